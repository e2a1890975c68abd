// SPDX-License-Identifier: MIT
// The tables a user reads about the keys and the mouse: made here once, from the
// binding table and the key mapping the program really uses, for the README's
// tables (checked by its test) and the on-screen help alike, so the two cannot
// disagree with each other or with what the keys do.
#ifndef VEXA_INPUT_HELP_TABLES_H
#define VEXA_INPUT_HELP_TABLES_H

#include "core/data.h"

// One bound key.
struct NPkeyTableRow {
    char label[16];          // "A", "1", "Grave accent", "Backspace", "Left"
    int32_t key_index;
    int32_t press;           // command code sent on press (0: none)
    int32_t release;         // command code sent on release (0: none)
    const char* what;        // what it does in a few words; NULL when not described
};

// Every key index bound in `data`'s press or release bank, in the README's order:
// letters, digits, symbols, named keys, arrows. Returns the number of rows (at
// most kNPkeyMax); `rows` must hold kNPkeyMax.
int32_t npKeyTableRows(const NPdata* data, NPkeyTableRow* rows);

// The label the help shows for a row on the user's keyboard layout: a key
// named by its US symbol ("-", "1", "Grave accent") gets the symbol its place
// has on the layout now (")" and "&" on a French keyboard); letters, named
// keys and a place the layout gives a letter keep their label.
void npKeyTableLayoutLabel(const NPkeyTableRow& row, char* out, size_t size);

// What a command code does, as the tables say it; NULL for a code not described.
const char* npCommandWhat(int32_t code);

// One row of the mouse table.
struct NPmouseTableRow {
    const char* action;      // "Left drag"
    const char* over_node;
    const char* over_empty;
};
const NPmouseTableRow* npMouseTableRows(int32_t* count);
// The line the README prints under the mouse table.
extern const char* const kNPmouseTableNote;

#endif
