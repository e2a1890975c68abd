// SPDX-License-Identifier: MIT
// Header-only helpers for the hostile-input tests: the scene whose every value is
// one a field cannot hold, as unit and GL tests both load it.
#ifndef VEXA_TESTS_IO_HOSTILE_SCENE_H
#define VEXA_TESTS_IO_HOSTILE_SCENE_H

#include <string>
#include <utility>
#include <vector>

#include "io/io_support.h"

using NPtestCols = std::vector<std::pair<int, std::string>>;

// A node line with id, type, parent id and branch level, and further columns.
inline std::string npTestTreeLine(int id, int type, int parent, int level, NPtestCols more = {}) {
    more.insert(more.begin(), {{1, std::to_string(id)}, {2, std::to_string(type)},
                               {5, std::to_string(parent)}, {6, std::to_string(level)}});
    return npTestNodeLine(more);
}

// Values that overflow, underflow, are not numbers, or sit on the edge of a table.
inline const char* const kNPtestExtremeFills[] = {
    "1e999", "-1e999", "nan", "-nan", "3.4e38", "-3.4e38", "1e-45", "2147483647",
    "-2147483648", "-2147483649", "99999999999999999999", "-1", "0", "265", "266",
};

// Every kind of node at several levels with every column but the tree's (id,
// type, parent, level) and the size set to `fill`, then two lines that are `fill`
// through and through. Header included.
inline std::string npTestExtremeScene(const std::string& fill) {
    NPtestCols cols;
    for (int c = 3; c <= 93; c++)
        if (c != 5 && c != 6) cols.push_back({c, fill});
    static const int kTree[][4] = {
        {1, 0, 0, 0},  {2, 1, 0, 0},   {3, 1, 2, 1},   {50, 1, 2, 1},  {7, 6, 0, 0},
        {60, 6, 7, 1}, {10, 5, 0, 0},  {11, 5, 10, 1}, {12, 5, 11, 2}, {13, 2, 11, 2},
        {14, 3, 10, 1}, {15, 4, 10, 1}, {16, 6, 12, 3}, {17, 1, 12, 3}, {20, 0, 0, 0},
    };
    std::string text = npTestHeader();
    for (const auto& t : kTree) text += npTestTreeLine(t[0], t[1], t[2], t[3], cols);
    std::string all;
    for (int c = 1; c <= 94; c++) all += (c > 1 ? "," : "") + fill;
    return text + all + "\n" + all + "\n";
}

#endif
