// SPDX-License-Identifier: MIT
// Find over a scene of 100,000 imported records (a name, a city and a number
// each): building the index, then every keystroke of typing a name and of a text
// found nowhere (the whole index is read), beside the time of a frame at 60 Hz,
// which each keystroke's update of the list must fit in.
//   vexa_bench_find [--rounds N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_scene.h"
#include "bench_support.h"
#include "commands/find.h"
#include "core/console.h"
#include "import/import.h"

namespace {

NPdata* importedScene(int32_t rows) {
    static const char* const kCities[] = {"Lyon", "Zürich", "Київ", "大阪", "São Paulo", "Reykjavík"};
    std::string text = "id,name,city,amount\n";
    for (int32_t i = 1; i <= rows; i++)
        text += std::to_string(i) + ",Person " + std::to_string(i * 7919 % 1000003) + "," + kCities[i % 6] +
                "," + std::to_string(i % 977) + "\n";
    NPdata* data = benchNewContext();
    benchImportTable(data, text, "name", "vexa_bench_find");
    return data;
}

// The slowest keystroke of typing `text` one character at a time from an empty field.
double slowestKeystroke(NPfind& find, const std::string& text) {
    double slowest = 0.0;
    find.setQuery("");
    for (size_t n = 1; n <= text.size(); n++) {
        const double start = benchNow();
        find.setQuery(std::string_view(text).substr(0, n));
        slowest = std::max(slowest, benchNow() - start);
        benchKeep(find.matches());
    }
    return slowest;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
    constexpr int32_t kRows = 100000;
    NPdata* data = importedScene(kRows);
    NPfind find;
    auto build = [&]() {
        NPfind fresh;
        const double start = benchNow();
        fresh.refresh(data);
        return benchNow() - start;
    };
    find.refresh(data);
    const std::string name = "person 500";   // typed as a user would, case and all: "Person 500"
    auto typing = [&]() { return slowestKeystroke(find, name); };
    auto nowhere = [&]() { return slowestKeystroke(find, "Qx"); };
    auto broad = [&]() {
        find.setQuery("");
        const double start = benchNow();
        find.setQuery("o");   // nearly every record
        return benchNow() - start;
    };
    std::vector<double> minimums;
    std::vector<double> m = benchMedians({build, typing, nowhere, broad}, rounds, &minimums);
    printf("find over %s records (%zu nodes indexed)\n", benchFormat("%d", kRows).c_str(), find.size());
    benchLine("index built (labels and values folded)", m[0], minimums[0], "once per change of the scene");
    benchLine("slowest keystroke typing \"Person 500\"", m[1], minimums[1], "");
    benchLine("slowest keystroke of a text found nowhere", m[2], minimums[2], "the whole index read");
    find.setQuery("o");
    benchLine("one letter matching nearly all", m[3], minimums[3],
              benchFormat("%zu matches", find.matches().size()));
    const double worst = std::max({m[1], m[2], m[3]});
    benchRatio("find, 100,000 records: a keystroke", "slowest keystroke", worst, "a frame at 60 Hz",
               1.0 / 60.0, 1.0);
    benchFreeContext(data);
    return 0;
}
