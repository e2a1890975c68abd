// SPDX-License-Identifier: MIT
// The command line with its batch options: the input, split at NUL bytes, is
// the argument vector after the program name. Whatever it holds, it is read
// without reading or writing past the vector, the vector is left as it was,
// the arguments kept are others in their order, and the values point into the
// arguments.
#include <cstring>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/cmdline.h"
#include "core/console.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    npFuzzAbsoluteArtifacts(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::vector<std::string> args = {"vexa"};
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (bytes[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(char(bytes[i]));
        }
    }
    if (!current.empty()) args.push_back(current);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::vector<char*> before = argv;
    int argc = int(args.size());

    NPcmdLine line;
    npConsoleMute(true);  // --help and --version print
    int status = npCmdLineParse(argc, argv.data(), &line, nullptr);
    npConsoleMute(false);
    const NPbatchOptions& options = line.batch;

    if (status != -1 && status != 0 && status != kNPbatchUsageStatus) npFuzzFail("unexpected status");
    if (argv != before) npFuzzFail("the argument vector changed");
    if (status == -1) {
        if (line.argv.empty() || line.argv.back() != nullptr || line.argv[0] != before[0])
            npFuzzFail("the kept vector is not the program name, arguments and NULL");
        size_t at = 1;  // the kept arguments are a subsequence of the given ones
        for (size_t i = 1; i + 1 < line.argv.size(); i++) {
            while (at < args.size() && before[at] != line.argv[i]) at++;
            if (at == args.size()) npFuzzFail("a kept argument out of order");
            at++;
        }
        status = 0;
    } else {
        status = 1;  // nothing more to check
    }
    if (status == 0) {
        for (const char* value : {options.screenshot, options.movie}) {
            if (!value) continue;
            bool inside = false;
            for (const std::string& a : args)
                inside |= value >= a.data() && value <= a.data() + a.size();
            if (!inside || !*value) npFuzzFail("a file name outside the arguments");
        }
        if (options.active && (options.width < kNPbatchSideMin || options.width > kNPbatchSideMax ||
                               options.height < kNPbatchSideMin ||
                               options.height > kNPbatchSideMax || options.frames < 1 ||
                               options.frames > kNPbatchFramesMax))
            npFuzzFail("a value out of range");
    }
    return 0;
}
