// SPDX-License-Identifier: MIT
// Test support: a node given a record of its own ("column: value" lines), in a
// table of its own, as an import would leave it. Header only: the layers below
// import include it nowhere.
#ifndef VEXA_TESTS_SUPPORT_RECORDS_H
#define VEXA_TESTS_SUPPORT_RECORDS_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/import.h"
#include "import/records.h"
#include "support/context.h"

inline void npTestGiveRecord(NPdata* data, NPnode* node, int32_t record_id, const char* label,
                             std::string_view lines = {}) {
    auto table = std::make_shared<NPrecordTable>();
    std::vector<std::string> values;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
        const size_t colon = line.find(": ");
        table->columns.emplace_back(line.substr(0, colon));
        values.emplace_back(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 2));
    }
    std::vector<std::string_view> cells(values.begin(), values.end());
    table->addRow(record_id, label, cells);
    node->table_id = npRecordsFreeTableId(data);
    node->record_id = record_id;
    npRecordsAddTable(data, node->table_id, std::move(table));
}

// A subtree as text by its records' labels: "label(child,child(...))", children
// in list order, "?" for a node without a label.
inline std::string npTestShape(NPdata* data, const NPnode* n) {
    const char* label = npNodeRecordLabel(data, n);
    std::string s = label ? label : "?";
    if (n->child_count == 0) return s;
    s += "(";
    for (int32_t i = 0; i < n->child_count; i++) s += (i ? "," : "") + npTestShape(data, n->children[i]);
    return s + ")";
}

// A context that imports texts as the viewer's importer does.
class NPimportTest : public ContextTest {
protected:
    NPimportResult result;
    std::string error;
    // Imports a text with the options' hierarchy and mapping; true on success.
    bool run(const std::string& text, NPimportOptions o = {}) {
        if (o.input.empty()) o.input = "input";
        bool ok = false;
        capture([&] { ok = npImportRun(data, o, text.data(), text.size(), &result, &error); });
        return ok;
    }
};

#endif
