// SPDX-License-Identifier: MIT
// The importer beside the load of the node file it writes: a generated table of
// 1,000,000 rows (id, parent, three numeric and two text columns) into a scene
// capped at the node file's limits, and one of 200,000 rows that fits whole.
// Both sides start from the file on disk: the import reads, parses, fits, builds
// and writes the node and record files; the load reads and builds the scene.
// Then where the import's time goes: its phases, the writing (which ends with
// both files on the disk, so a busy disk shows there), and the CPU time of all
// threads beside that of the calling thread (the part that no core shares).
// --threads 1 runs the import on the calling thread alone, for comparison.
//   vexa_bench_import [--rounds N] [--threads N] --dir TMPDIR
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_scene.h"
#include "bench_support.h"
#include "core/console.h"
#include "import/import.h"
#include "commands/file.h"
#include "io/file.h"

namespace {

// CPU seconds of the process (who 0) or of the calling thread (who 1).
double cpuSeconds(int who) {
    struct rusage u;
    getrusage(who == 0 ? RUSAGE_SELF : RUSAGE_THREAD, &u);
    return (double)u.ru_utime.tv_sec + (double)u.ru_stime.tv_sec + 1e-6 * (double)(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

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

void measure(const std::string& dir, int32_t rows, int rounds, int32_t threads, const char* name) {
    std::string input = dir + "/table" + std::to_string(rows) + ".csv";
    std::string output = dir + "/scene" + std::to_string(rows) + ".csv";
    if (!benchWriteFile(input, tableText(rows, 20261223u))) exit(1);
    int64_t nodes = 0;
    // Each timed import's phases, its writing, the rest (the table and tree
    // freed), and CPU seconds of all threads and of this one.
    std::vector<std::pair<const char*, std::vector<double>>> phases;
    std::vector<double> writes, rests, cpu_all, cpu_this;
    auto import = [&]() {
        NPdata* data = benchNewContext();
        NPimportOptions o;
        o.input = input;
        o.for_file = true;
        o.threads = threads;
        NPimportResult result;
        std::string error;
        const double all = cpuSeconds(0), own = cpuSeconds(1);
        double start = benchNow();
        bool ok = npImportRun(data, o, nullptr, 0, &result, &error);
        const double built = benchNow();
        ok = ok && npImportWriteFiles(data, result, output, &error);
        double seconds = benchNow() - start;
        cpu_all.push_back(cpuSeconds(0) - all);
        cpu_this.push_back(cpuSeconds(1) - own);
        if (!ok) {
            fprintf(stderr, "vexa_bench_import: %s\n", error.c_str());
            exit(1);
        }
        double in_phases = 0.0;
        for (size_t k = 0; k < result.phases.size(); k++) {
            if (phases.size() <= k) phases.push_back({result.phases[k].first, {}});
            phases[k].second.push_back(result.phases[k].second);
            in_phases += result.phases[k].second;
        }
        writes.push_back(start + seconds - built);
        rests.push_back(built - start - in_phases);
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
    phases.clear(), writes.clear(), rests.clear(), cpu_all.clear(), cpu_this.clear();
    std::vector<double> minimums;
    std::vector<double> m = benchMedians({import, load}, rounds, &minimums);
    printf("%s: %s rows into %lld nodes\n", name, benchFormat("%d", rows).c_str(), (long long)nodes);
    benchLine("import (read, fit, build, write both files)", m[0], minimums[0], "");
    benchLine("load of the node file it wrote", m[1], minimums[1], "");
    benchRatio(name, "import", m[0], "load", m[1], 2.0);
    printf("  the import's time by phase (medians):\n");
    for (const auto& [phase, seconds] : phases) benchLine(phase, median(seconds), "");
    benchLine("the rest (table and tree freed)", median(rests), "");
    benchLine("write both files (to the disk)", median(writes), "");
    benchLine("CPU time, all threads", median(cpu_all), "");
    benchLine("CPU time, the calling thread", median(cpu_this), "the part no other core takes");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    int32_t threads = 0;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) threads = atoi(argv[++i]);
        else if (strcmp(argv[i], "--dir") == 0 && i + 1 < argc) dir = argv[++i];
    }
    if (dir.empty()) {
        fprintf(stderr, "usage: vexa_bench_import [--rounds N] [--threads N] --dir TMPDIR\n");
        return 2;
    }
    measure(dir, 1000000, rounds, threads, "import of 1,000,000 rows, capped");
    measure(dir, 200000, rounds, threads, "import of 200,000 rows, whole");
    return 0;
}
