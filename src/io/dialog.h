// SPDX-License-Identifier: MIT
// The program folder, the open and save dialogs behind the dialog commands, and
// the record web page of the selected node. Main thread only (the dialogs are
// modal and GTK's).
#ifndef VEXA_IO_DIALOG_H
#define VEXA_IO_DIALOG_H

#include <cstdio>

#include "core/data.h"

// Dialog kinds: what a dialog command does with the choice.
enum : int32_t {
    kNPdialogOpenDiscard = 0,   // open dialog, nothing read
    kNPdialogOpenFile = 1,      // open dialog, the open file returned
    kNPdialogSaveDiscard = 2,   // save dialogs, nothing written
    kNPdialogSaveDiscard2 = 3,
    kNPdialogSavePath = 4,      // save dialog, the chosen path returned
    kNPdialogOpenDiscard2 = 5,
    kNPdialogSaveDiscard3 = 6,
    kNPdialogSaveAs = 8,        // save-as dialog (new names allowed), the path returned
};
constexpr int32_t kNPopenNameMax = 260;    // the open dialog's file-name buffer
constexpr int32_t kNPsaveNameMax = 1040;   // the save dialog's file-name buffer

// Fills `path` (at least kNPpathMax bytes) with the running program's folder,
// ending in "/", and stores in *length the length of the program's full path (the
// characters after the folder are NULs). Prints "CWD Path: " and those characters.
// When the program's path cannot be had (or is longer than 256 characters) the
// folder is empty, so names resolve against the working directory.
void npGetAppPath(char* path, int32_t* length);

// Shows the open dialog; returns the chosen file opened for reading without
// sharing (the caller closes it), or NULL on cancel or when it cannot be opened.
FILE* npOpenFileDialog();
// Shows the save dialog, which accepts only an existing file; returns the chosen
// path (valid until the next call), or NULL on cancel. Nothing is written.
const char* npSaveFileDialog();
// Shows the save-as dialog, which may name a new file and asks before replacing
// one; returns the chosen path (valid until the next call), or NULL on cancel
// ("Save As cancelled"). Nothing is written.
const char* npSaveAsFileDialog();
// Runs the dialog of `kind`; returns the FILE* for kind 1, the path (const char*)
// for kinds 4 and 8 and NULL for every other kind. Discarded open files are closed.
void* npFileDialog(NPdata* data, int32_t kind);

// Opens record_page_address + "?id=" + the selected node's record id with the
// desktop's URL opener, as one argument and never through a shell. Returns at
// once and prints nothing.
void npOpenRecordPage(NPdata* data);

#endif
