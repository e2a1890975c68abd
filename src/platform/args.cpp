// SPDX-License-Identifier: MIT
// The shared command-line reader (see args.h), over getopt_long.
#include "platform/args.h"

#include <getopt.h>

#include <cstring>

namespace {

constexpr int kLongBase = 256;  // getopt_long's code for the long option of row i

void complain(FILE* errors, const char* program, const std::string& what) {
    if (!errors) return;
    fprintf(errors, "%s: %s\nTry '%s --help' for more information.\n", program, what.c_str(),
            program);
}

// The rows whose long name starts with the text of `arg` before any '='.
int prefixMatches(const NParg* options, int count, const char* arg) {
    const char* eq = strchr(arg, '=');
    const size_t length = eq ? size_t(eq - arg) : strlen(arg);
    int matches = 0;
    for (int i = 0; i < count; i++)
        if (strncmp(options[i].name, arg, length) == 0) matches++;
    return matches;
}

}  // namespace

int npArgsParse(const char* program, const NParg* options, int count, int argc, char** argv,
                std::vector<NPargItem>* items, FILE* errors) {
    items->clear();
    if (argc < 2 || !argv) return 0;
    std::string letters = "-:";  // operands in order; ':' tells a missing value apart
    std::vector<option> longs;
    for (int i = 0; i < count; i++) {
        if (options[i].letter) {
            letters += options[i].letter;
            if (options[i].value) letters += ':';
        }
        longs.push_back({options[i].name, options[i].value ? required_argument : no_argument,
                         nullptr, kLongBase + i});
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    // getopt may reorder the vector it is given; the caller's stays as it was.
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);

    auto rowOf = [&](int code) {
        if (code >= kLongBase) return code - kLongBase;
        for (int i = 0; i < count; i++)
            if (options[i].letter == code) return i;
        return -1;
    };
    auto nameOf = [&](int row) { return std::string("--") + options[row].name; };
    optind = 0;  // a fresh scan (glibc), also for a second call in one process
    opterr = 0;  // the messages are ours
    int code;
    while ((code = getopt_long(argc, args.data(), letters.c_str(), longs.data(), nullptr)) != -1) {
        const char* given = args[size_t(optind > 0 ? optind - 1 : 0)];
        if (code == 1) {
            items->push_back({-1, optarg});
        } else if (code == ':') {
            const int row = rowOf(optopt);
            std::string shown = optopt >= kLongBase && row >= 0 ? nameOf(row)
                                                                : std::string("-") + char(optopt);
            complain(errors, program, "option '" + shown + "' needs a value (" +
                                          (row >= 0 ? options[row].value : "?") + ")");
            items->clear();
            return kNPargsUsageStatus;
        } else if (code == '?') {
            std::string what;
            if (optopt >= kLongBase) {
                what = "option '" + nameOf(optopt - kLongBase) + "' takes no value";
            } else if (optopt != 0) {
                what = std::string("unknown option '-") + char(optopt) + "'";
            } else {
                std::string arg = given ? given : "";
                const size_t eq = arg.find('=');
                if (eq != std::string::npos) arg.resize(eq);
                if (arg.size() > 2 && prefixMatches(options, count, arg.c_str() + 2) > 1)
                    what = "option '" + arg + "' is ambiguous";
                else
                    what = "unknown option '" + arg + "'";
            }
            complain(errors, program, what);
            items->clear();
            return kNPargsUsageStatus;
        } else {
            const int row = rowOf(code);
            if (row < 0) {  // not a code of ours; cannot happen with our own string
                complain(errors, program, "unknown option");
                items->clear();
                return kNPargsUsageStatus;
            }
            items->push_back({row, options[row].value ? optarg : nullptr});
        }
    }
    // After "--" every argument is an operand, whatever it looks like.
    for (int i = optind; i < argc; i++) items->push_back({-1, args[size_t(i)]});
    return 0;
}

std::string npArgsUsageRows(const NParg* options, int count) {
    std::string out;
    for (int i = 0; i < count; i++) {
        const NParg& o = options[i];
        std::string left = o.letter ? std::string("-") + o.letter + ", " : std::string("    ");
        left += std::string("--") + o.name;
        if (o.value) left += std::string("=") + o.value;
        char line[512];
        snprintf(line, sizeof line, "  %-26s %s\n", left.c_str(), o.help);
        out += line;
    }
    return out;
}
