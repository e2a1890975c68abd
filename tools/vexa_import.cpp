// SPDX-License-Identifier: MIT
// vexa-import: turns a delimited table, a JSON tree or a folder into a node file
// and its record file, for `vexa scene.csv`.
//
//   vexa-import INPUT [options] -o scene.csv
//   vexa-import --dir FOLDER [options] -o scene.csv
#include <cstdio>
#include <new>
#include <string>

#include "core/console.h"
#include "core/data.h"
#include "import/cmdline.h"
#include "import/import.h"
#include "import/records.h"
#include "import/tree.h"
#include "platform/data_files.h"

static int run(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    NPimportCmdLine line;
    if (int status = npImportCmdLineParse(argc, argv, &line); status >= 0) return status;
    if (int status = npImportCmdLineCheck(&line); status >= 0) return status;
    NPimportOptions& o = line.options;
    const std::string& out = line.output;

    npPlatformCatchInterrupt();
    npConsoleMute(true);  // the initial scene's own lines
    // No camera is chosen in a scene nobody views here: its camera root keeps
    // the step its last preset camera left, as every node file this tool
    // writes has always had it.
    NPdata* data = npDataNew(false);
    npConsoleMute(false);
    if (!data) return 1;
    // The settings file and VEXA_IMPORT_MEMORY_MB give the memory budget.
    npStereoSettingsLoad(&data->core.settings);
    line.options.memory_budget = (uint64_t)((double)data->core.settings.import_memory_mb * 1048576.0);
    NPimportResult result;
    std::string error;
    bool ok = npImportRun(data, o, nullptr, 0, &result, &error);
    if (ok) {
        npImportPrint(result);
        ok = npImportWriteFiles(data, result, out, &error);
        if (ok)
            printf("Wrote %s and %s\n", out.c_str(), npRecordFilePath(out).c_str());
    }
    npDataFree(data);
    if (!ok) {
        if (npPlatformInterrupted() || result.stopped) {
            fprintf(stderr, "vexa-import: stopped; no file was written\n");
            return 130;
        }
        fprintf(stderr, "vexa-import: %s: %s\n", o.input.c_str(), error.c_str());
        return 1;
    }
    return 0;
}

// Memory that runs out anywhere ends the run with a message, never an abort.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        fprintf(stderr, "vexa-import: out of memory; no file was written\n");
        return 1;
    }
}
