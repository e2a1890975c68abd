// SPDX-License-Identifier: MIT
// Per-line messages of a load (see load_report.h).
#include "core/load_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/console.h"

// Works on the digits without the sign, which is put back at the end so that it never counts
// towards a group of three.
std::string npGroupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (size_t i = 0; i < digits.size(); i++) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before the 2 (six left) and one before the 5 (three left). The i > 0 test keeps 123 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

void npLoadReportBegin(NPdata* data) {
    data->core.load_report.active = 1;
    data->core.load_report.line = 0;
    // Setting kinds to 0 is enough to forget the last load's repeats; the old entries are
    // overwritten as new kinds arrive.
    data->core.load_report.kinds = 0;
    data->core.load_report.full_lines = 0;
    data->core.load_report.full_roots = 0;
    data->core.load_report.full_ids = 0;
}

void npLoadReportSetLine(NPdata* data, int32_t line) { data->core.load_report.line = line; }

// The table keeps the kind pointer, not a copy of the text, so the string must stay valid until
// npLoadReportEnd prints it.
bool npLoadReportCount(NPdata* data, const char* kind, int32_t code) {
    NPloadReport& r = data->core.load_report;
    if (!r.active) return true;
    for (int32_t i = 0; i < r.kinds; i++) {
        NPloadRepeat& seen = r.repeats[i];
        // Counting goes on past the limit: the 20th message returns true, the 21st false, and the
        // end of the load needs the full total.
        if (seen.code == code && strcmp(seen.kind, kind) == 0) return ++seen.count <= kNPloadRepeatMax;
    }
    // More kinds than the table holds are simply not collapsed.
    if (r.kinds < kNPloadRepeatKinds) r.repeats[r.kinds++] = {kind, code, 1};
    return true;
}

void npLoadReportLine(NPdata* data, const char* fmt, ...) {
    const NPloadReport& r = data->core.load_report;
    if (!r.active || r.line <= 0) return;
    char words[512];
    va_list args;
    va_start(args, fmt);
    // Text beyond 511 characters is cut off.
    vsnprintf(words, sizeof words, fmt, args);
    va_end(args);
    npPrintf("line %d: %s\n", r.line, words);
}

void npLoadReportFull(NPdata* data, NPloadFull what) {
    NPloadReport& r = data->core.load_report;
    if (!r.active) return;
    r.full_lines++;
    if (what == kNPloadFullRoots) r.full_roots++;
    if (what == kNPloadFullIds) r.full_ids++;
}

void npLoadReportEnd(NPdata* data) {
    NPloadReport& r = data->core.load_report;
    if (!r.active) return;
    for (int32_t i = 0; i < r.kinds; i++) {
        const NPloadRepeat& seen = r.repeats[i];
        // 25 messages of one kind leave 5 to report here; exactly 20 leave none.
        if (seen.count <= kNPloadRepeatMax) continue;
        npPrintf("... and %s more like this (%s %d)\n",
                 npGroupedNumber(seen.count - kNPloadRepeatMax).c_str(), seen.kind, seen.code);
    }
    // Each says what really ran out: the nodes the table holds, the roots, or the
    // ids, which a session hands out in order and a new scene starts again.
    auto lines = [](int32_t n) { return npGroupedNumber(n) + (n == 1 ? " line was" : " lines were"); };
    // full_lines counts every refused line, so the node share is what remains: 10 lines with 3 for
    // roots and 2 for ids leave 5.
    const int32_t nodes = r.full_lines - r.full_roots - r.full_ids;
    if (nodes > 0)
        npPrintf("the node table is full: %s not loaded\n", lines(nodes).c_str());
    if (r.full_roots > 0)
        npPrintf("the root table is full (%s roots): %s not loaded\n",
                 npGroupedNumber(kNPnodeRootMax).c_str(), lines(r.full_roots).c_str());
    if (r.full_ids > 0)
        npPrintf("every node id up to %s has been given out (the scene holds %s nodes): %s not "
                 "loaded; a new scene (Ctrl+N) or a file opened in its place (Ctrl+O) starts "
                 "the ids again\n",
                 npGroupedNumber(kNPnodeIdMax).c_str(), npGroupedNumber(data->node_count).c_str(),
                 lines(r.full_ids).c_str());
    r.active = 0;
    r.line = 0;
}
