// SPDX-License-Identifier: MIT
// The importer beside the load of the node file it writes: a generated table of
// 1,000,000 rows (id, parent, three numeric and two text columns) into a scene
// capped at the node file's limits, and one of 200,000 rows that fits whole.
// Both sides start from the file on disk: the import reads, parses, fits, builds
// and writes the node and record files; the load reads and builds the scene.
//   vexa_bench_import [--rounds N] --dir TMPDIR
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench_scene.h"
#include "bench_support.h"
#include "core/console.h"
#include "import/import.h"
#include "commands/file.h"
#include "io/file.h"

namespace {

// Rows in file order; each names a parent among the rows before it, so the tree
// has a few thousand roots and bushy, uneven families, as real exports do.
std::string tableText(int32_t rows, uint32_t seed) {
    std::mt19937 rng(seed);
    static const char* const kGroups[] = {"north", "south", "east", "west", "centre", "coast", "hills"};
    std::string text = "id,parent,amount,score,count,name,group\n";
    text.reserve((size_t)rows * 48);
    char line[160];
    for (int32_t i = 1; i <= rows; i++) {
        int32_t parent = i <= 3000 ? 0 : 1 + (int32_t)(rng() % (uint32_t)(i - 1));
        double amount = std::exp((double)(rng() % 1000) / 80.0);  // about five decades
        int n = snprintf(line, sizeof line, "%d,%s,%.2f,%u,%u,item %d,%s\n", i,
                         parent ? std::to_string(parent).c_str() : "", amount, (unsigned)(rng() % 100),
                         (unsigned)(rng() % 5000), i, kGroups[rng() % 7]);
        text.append(line, (size_t)n);
    }
    return text;
}

void measure(const std::string& dir, int32_t rows, int rounds, const char* name) {
    std::string input = dir + "/table" + std::to_string(rows) + ".csv";
    std::string output = dir + "/scene" + std::to_string(rows) + ".csv";
    if (!benchWriteFile(input, tableText(rows, 20261223u))) exit(1);
    int64_t nodes = 0;
    auto import = [&]() {
        NPdata* data = benchNewContext();
        NPimportOptions o;
        o.input = input;
        o.for_file = true;
        NPimportResult result;
        std::string error;
        double start = benchNow();
        bool ok = npImportRun(data, o, nullptr, 0, &result, &error) &&
                  npImportWriteFiles(data, result, output, &error);
        double seconds = benchNow() - start;
        if (!ok) {
            fprintf(stderr, "vexa_bench_import: %s\n", error.c_str());
            exit(1);
        }
        nodes = result.nodes;
        benchFreeContext(data);
        return seconds;
    };
    auto load = [&]() {
        NPdata* data = benchNewContext();
        npConsoleMute(true);
        double start = benchNow();
        npFileLoad(output.c_str(), data);
        double seconds = benchNow() - start;
        npConsoleMute(false);
        benchFreeContext(data);
        return seconds;
    };
    import();  // the node file the load reads
    std::vector<double> minimums;
    std::vector<double> m = benchMedians({import, load}, rounds, &minimums);
    printf("%s: %s rows into %lld nodes\n", name, benchFormat("%d", rows).c_str(), (long long)nodes);
    benchLine("import (read, fit, build, write both files)", m[0], minimums[0], "");
    benchLine("load of the node file it wrote", m[1], minimums[1], "");
    benchRatio(name, "import", m[0], "load", m[1], 2.0);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
    }
    if (dir.empty()) {
        fprintf(stderr, "usage: vexa_bench_import [--rounds N] --dir TMPDIR\n");
        return 2;
    }
    measure(dir, 1000000, rounds, "import of 1,000,000 rows, capped");
    measure(dir, 200000, rounds, "import of 200,000 rows, whole");
    return 0;
}
