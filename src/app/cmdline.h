// The command line: a small table of options, checked before anything starts
// (so --help and a wrong option never open a window) and applied once the
// context exists. Every other argument stays for the first frame: a node file,
// or the record page address when it starts with http:// or https://.
#ifndef VEXA_APP_CMDLINE_H
#define VEXA_APP_CMDLINE_H

#include <string>

#include "core/data.h"

// One option. To add one, add a row to kOptions in cmdline.cpp.
struct NPoption {
    const char* name;       // the long name without "--"
    char letter;            // the short letter, 0 for none
    const char* value;      // the name of the value it takes ("FILE"), NULL for none
    const char* help;       // one line for the usage text
    // Ends the program before start-up, returning its exit status (--help).
    int (*early)();
    // Applies the option to the context; false (after saying why on the error
    // stream) ends the program with status 2.
    bool (*apply)(NPdata* data, const char* value);
};

// Checks the arguments and runs the early options. Returns true when the
// program is to end now, with *status set (0 after --help, 2 after a wrong
// option, with the usage text on the error stream).
bool npCmdLineCheck(int argc, char** argv, int* status);

// Applies the options to the context and leaves data->argc and data->argv with
// the program name and the other arguments only (moved to the front of argv).
// Returns false when an option refused its value.
bool npCmdLineApply(NPdata* data, int argc, char** argv);

// The usage text (what --help prints).
std::string npCmdLineUsage();

#endif
