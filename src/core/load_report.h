// SPDX-License-Identifier: MIT
// The per-line messages of a load, in words a user can act on: each is followed
// by "line N: ..." naming the line, and a message that comes more than
// kNPloadRepeatMax times in one load prints that many times, then once
// "... and N more like this (err C)" at the end of the load. Outside a load the
// messages print as they always do. Main thread only, as the console is.
#ifndef VEXA_CORE_LOAD_REPORT_H
#define VEXA_CORE_LOAD_REPORT_H

#include <string>

#include "core/data.h"

constexpr int32_t kNPloadRepeatMax = 20;

// A load begins: counts are cleared, no line is current.
void npLoadReportBegin(NPdata* data);
// The line the load is at now (1 is the first line of the text).
void npLoadReportSetLine(NPdata* data, int32_t line);
// Counts one message of `kind` ("err", "warning") and `code`; true when it is
// to be printed. Always true outside a load.
bool npLoadReportCount(NPdata* data, const char* kind, int32_t code);
// Prints "line N: " and the words, when a load is at a line.
void npLoadReportLine(NPdata* data, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// What a line that made no node ran out of.
enum NPloadFull : int32_t { kNPloadFullNodes = 0, kNPloadFullRoots = 1, kNPloadFullIds = 2 };
// Counts a line that made no node because no node, root or id was left.
void npLoadReportFull(NPdata* data, NPloadFull what = kNPloadFullNodes);
// The load ends: the collapsed counts and the lines the full table kept out.
void npLoadReportEnd(NPdata* data);

// 137865 as "137,865".
std::string npGroupedNumber(int64_t n);

#endif
