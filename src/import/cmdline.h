// SPDX-License-Identifier: MIT
// vexa-import's command line, read by the reader both programs share
// (platform/args.h), so its options behave as the viewer's do.
#ifndef VEXA_IMPORT_CMDLINE_H
#define VEXA_IMPORT_CMDLINE_H

#include <cstdio>
#include <string>
#include <vector>

#include "import/import.h"
#include "platform/args.h"

struct NPimportCmdLine {
    NPimportOptions options;            // input and folder set by npImportCmdLineCheck
    std::string output;                 // -o
    std::vector<const char*> inputs;    // the arguments that are not options, in order
};

// The options, in the order the usage text lists them.
const NParg* npImportCmdLineOptions(int* count);

// The usage text (what --help prints).
std::string npImportUsage();

// Reads the command line into *line. Returns -1 when the import is to run;
// otherwise the exit status: 0 after --help or --version (printed on `out`), 2
// after a wrong option or value (one line and a pointer to --help on `errors`).
int npImportCmdLineParse(int argc, char** argv, NPimportCmdLine* line, FILE* out = stdout,
                         FILE* errors = stderr);

// What the import needs beyond well-formed options: one input (or --dir), an
// output that is not the input. Returns -1 when the import can run, else 2
// after one line and the pointer to --help on `errors`.
int npImportCmdLineCheck(NPimportCmdLine* line, FILE* errors = stderr);

#endif
