// Per-line messages of a load (see load_report.h).
#include "core/load_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"

// Limits repeated messages while a node text loads and sums up the rest at the end. Begin opens
// the report in the context, SetLine names the current line, and Count tells the caller whether to
// print. End prints the totals and closes the report.
std::string npGroupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // For 1234567, commas go in where 6 and 3 digits remain: 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

void npLoadReportBegin(NPdata* data) {
    data->load_report.active = 1;
    data->load_report.line = 0;
    data->load_report.kinds = 0;
    data->load_report.full_lines = 0;
}

void npLoadReportSetLine(NPdata* data, int32_t line) { data->load_report.line = line; }

// Keeps the kind pointer, not a copy, so the text must outlive the report.
bool npLoadReportCount(NPdata* data, const char* kind, int32_t code) {
    NPloadReport& r = data->load_report;
    if (!r.active) return true;
    for (int32_t i = 0; i < r.kinds; i++) {
        NPloadRepeat& seen = r.repeats[i];
        // True for the first kNPloadRepeatMax occurrences; later ones are only counted.
        if (seen.code == code && strcmp(seen.kind, kind) == 0) return ++seen.count <= kNPloadRepeatMax;
    }
    // More kinds than the table holds are simply not collapsed.
    if (r.kinds < kNPloadRepeatKinds) r.repeats[r.kinds++] = {kind, code, 1};
    return true;
}

void npLoadReportLine(NPdata* data, const char* fmt, ...) {
    const NPloadReport& r = data->load_report;
    // Without a current line there is nothing to point at, so nothing prints.
    if (!r.active || r.line <= 0) return;
    char words[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(words, sizeof words, fmt, args);
    va_end(args);
    npPrintf("line %d: %s\n", r.line, words);
}

void npLoadReportFull(NPdata* data) {
    if (data->load_report.active) data->load_report.full_lines++;
}

void npLoadReportEnd(NPdata* data) {
    NPloadReport& r = data->load_report;
    if (!r.active) return;
    for (int32_t i = 0; i < r.kinds; i++) {
        const NPloadRepeat& seen = r.repeats[i];
        if (seen.count <= kNPloadRepeatMax) continue;
        // Subtracts the occurrences already allowed through, leaving the held-back ones.
        npPrintf("... and %s more like this (%s %d)\n",
                 npGroupedNumber(seen.count - kNPloadRepeatMax).c_str(), seen.kind, seen.code);
    }
    if (r.full_lines > 0)
        npPrintf("the node table is full: %s %s not loaded\n", npGroupedNumber(r.full_lines).c_str(),
                 r.full_lines == 1 ? "line was" : "lines were");
    r.active = 0;
    r.line = 0;
}
