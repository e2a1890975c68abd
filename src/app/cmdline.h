// SPDX-License-Identifier: MIT
// The command line, read whole before anything starts (so --help, --version and
// a wrong option never open a window) by the reader both programs share
// (platform/args.h). What is not an option stays for the first frame: a node
// file ("-" is standard input), or the record page address when it starts with
// http:// or https://.
#ifndef VEXA_APP_CMDLINE_H
#define VEXA_APP_CMDLINE_H

#include <cstdio>
#include <string>
#include <vector>

#include "app/batch.h"
#include "platform/args.h"

struct NPcmdLine {
    std::vector<const char*> sets;   // the values of --set, in order
    NPbatchOptions batch;
    bool quiet;                      // -q: the per-line load listing stays off the terminal
    // The program name and the other arguments in order, NULL-terminated: what
    // the first frame processes (data->argv points here).
    std::vector<char*> argv;
};

// The options, in the order the usage text lists them. To add one, add a row to
// kOptions in cmdline.cpp and read it in npCmdLineParse.
const NParg* npCmdLineOptions(int* count);

// Reads the command line into *line. Returns -1 when the program is to start;
// otherwise the exit status: 0 after --help or --version (printed on the
// console), 2 after a wrong option or value (one line and a pointer to --help
// on `errors`).
int npCmdLineParse(int argc, char** argv, NPcmdLine* line, FILE* errors = stderr);

// The usage text (what --help prints).
std::string npCmdLineUsage();

#endif
