// The batch options of the command line: the input, split at NUL bytes, is the
// argument vector after the program name. Whatever it holds, the options are
// taken out without reading or writing past the vector, the arguments kept are
// the others in their order, and the values point into the arguments.
#include <cstring>
#include <string>
#include <vector>

#include "app/batch.h"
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

    NPbatchOptions options;
    const int status = npBatchOptionsTake(&argc, argv.data(), &options, nullptr);

    if (status != 0 && status != kNPbatchUsageStatus) npFuzzFail("unexpected status");
    if (argc < 1 || argc > int(args.size()) || argv[size_t(argc)] != nullptr)
        npFuzzFail("argument count out of range");
    if (argv[0] != before[0]) npFuzzFail("the program name moved");
    size_t at = 1;  // the kept arguments are a subsequence of the given ones
    for (int i = 1; i < argc; i++) {
        while (at < args.size() && before[at] != argv[size_t(i)]) at++;
        if (at == args.size()) npFuzzFail("a kept argument out of order");
        at++;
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
