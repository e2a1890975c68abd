// SPDX-License-Identifier: MIT
// The command-line reader both programs share (getopt_long underneath), so that
// `vexa` and `vexa-import` take their options the same way: long options with
// "=value" or the value as the next argument, unique abbreviations of long
// names, "--" ending the options, "-" as an ordinary argument (standard input),
// and one line plus a pointer to --help for anything wrong.
#ifndef VEXA_PLATFORM_ARGS_H
#define VEXA_PLATFORM_ARGS_H

#include <cstdio>
#include <string>
#include <vector>

// One option of a program's table.
struct NParg {
    const char* name;    // the long name without "--"
    char letter;         // the short letter, 0 for none
    const char* value;   // the name of the value it takes ("FILE"), NULL for none
    const char* help;    // one line of the usage text
};

// One thing read from the command line, in the order given: an option (its row
// in the table and its value, NULL for none), or an operand (option -1).
struct NPargItem {
    int option;
    const char* value;
};

constexpr int kNPargsUsageStatus = 2;

// Reads argv[1..argc-1] against the table. Returns 0 with every option and
// operand in *items, or kNPargsUsageStatus after writing one line saying what is
// wrong and "Try 'PROGRAM --help' for more information." to `errors` (nothing
// when NULL). argv is left as it was.
int npArgsParse(const char* program, const NParg* options, int count, int argc, char** argv,
                std::vector<NPargItem>* items, FILE* errors);

// The option rows of a usage text, one per option: "  -h, --help   text".
std::string npArgsUsageRows(const NParg* options, int count);

#endif
