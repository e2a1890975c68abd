// SPDX-License-Identifier: MIT
// Node file lines: the exact "%d"/"%f" field scanner and formatter, the writer of
// node, tree and scene texts, and the reader of one line.
// Sections: [scanner] [formatter] [writer] [reader] [version-1 conversion]
#include "io/csv.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <limits>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/load_report.h"
#include "core/tree_walk.h"
#include "io/field_map.h"
#include "io/id_map.h"
#include "platform/thread.h"

// -----------------------------------------------------------------------------
// [scanner]

// White space as isspace() knows it in the C locale.
static inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
static inline bool isDigit(char c) { return (unsigned)(c - '0') < 10u; }
static inline bool isHexDigit(char c) { return isDigit(c) || (unsigned)((c | 0x20) - 'a') < 6u; }
static inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c | 0x20) : c; }

int32_t npScanInt(const char** pos, const char* end, int32_t* value) {
    const char* p = *pos;
    while (p < end && isSpace(*p)) p++;
    if (p >= end) return kNPscanEnd;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        p++;
    }
    if (p >= end || !isDigit(*p)) return kNPscanFail;
    // strtol's arithmetic: the magnitude saturates at 64 bits ...
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; p < end && isDigit(*p); p++) {
        unsigned d = (unsigned)(*p - '0');
        if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
        else magnitude = magnitude * 10 + d;
    }
    int64_t wide;
    if (negative) {
        wide = (overflow || magnitude > (uint64_t)INT64_MAX + 1) ? INT64_MIN
                                                                 : (int64_t)(0 - magnitude);
    } else {
        wide = (overflow || magnitude > (uint64_t)INT64_MAX) ? INT64_MAX : (int64_t)magnitude;
    }
    // ... and "%d" keeps the low 32 bits of that long.
    *value = (int32_t)(uint32_t)(uint64_t)wide;
    *pos = p;
    return kNPscanOk;
}

// Powers of ten that a float holds exactly (5^10 < 2^24).
static const float kPow10f[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
// And those a double holds exactly (5^22 < 2^53).
static const double kPow10d[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The float nearest to mantissa / 10^fraction through one double division, or
// false when that road cannot promise it. The quotient of two exact doubles is
// the double nearest to the true value; rounding it on to a float gives the float
// nearest to the true value too, unless the double lies exactly halfway between
// two floats (the true value may lie on either side of it: 29 dropped bits of
// 1000...0). Subnormal and overflowing results take the general road.
static bool decimalViaDouble(uint64_t mantissa, int fraction, float* value) {
    if (mantissa > (uint64_t(1) << 53) || fraction > 22) return false;
    double d = (double)mantissa / kPow10d[fraction];
    if (!(d >= (double)std::numeric_limits<float>::min() &&
          d <= (double)std::numeric_limits<float>::max()))
        return false;
    uint64_t bits;
    memcpy(&bits, &d, sizeof bits);
    if ((bits & 0x1FFFFFFFu) == 0x10000000u) return false;
    *value = (float)d;
    return true;
}

// strtof in the "C" locale on a copy of [begin, end): the general road for hex
// floats and values from_chars reports out of range (overflow to infinity,
// underflow to zero). The locale is its own, never the process's, so a decimal
// comma locale set by a toolkit cannot change what a file says.
// The locale is made once (a thread-safe static) and only read after, so the
// scan's workers share it.
static float strtofCopy(const char* begin, const char* end) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    size_t n = (size_t)(end - begin);
    char small[128];
    if (n < sizeof small) {
        memcpy(small, begin, n);
        small[n] = '\0';
        return strtof_l(small, nullptr, c_locale);
    }
    std::string big(begin, n);
    return strtof_l(big.c_str(), nullptr, c_locale);
}

// Value of a decimal number text [begin, end) without sign: digits, an optional
// point and an exponent that has digits. `mantissa`, `digits` and `fraction`
// describe the mantissa when it had no exponent (digits < 0: not known).
static float decimalValue(const char* begin, const char* end, uint64_t mantissa, int digits,
                          int fraction) {
    if (digits >= 0 && digits <= 19) {
        // Both operands exact in float: one correctly rounded division is the
        // correctly rounded value, as strtof gives it. Trailing zeros of the
        // fraction ("571.750000") are dropped only when the mantissa is too big.
        if (mantissa > (1u << 24) || fraction > 10) {
            while (fraction > 0 && mantissa % 10 == 0) {
                mantissa /= 10;
                fraction--;
            }
        }
        if (mantissa <= (1u << 24) && fraction <= 10)
            return (float)mantissa / kPow10f[fraction];
        // Recorded values ("-123.456789") have more digits than a float holds.
        float v;
        if (decimalViaDouble(mantissa, fraction, &v)) return v;
    }
    float v = 0.0f;
    auto [ptr, ec] = std::from_chars(begin, end, v, std::chars_format::general);
    if (ec == std::errc() && ptr == end) return v;
    return strtofCopy(begin, end);
}

int32_t npScanFloat(const char** pos, const char* end, float* value) {
    const char* p = *pos;
    while (p < end && isSpace(*p)) p++;
    if (p >= end) return kNPscanEnd;
    const char* start = p;
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        if (++p >= end) return kNPscanFail;
    }

    // "nan" and "inf"/"infinity": glibc takes exactly these letters; a partial
    // word is a matching failure.
    char c = lower(*p);
    if (c == 'n' || c == 'i') {
        const char* word = c == 'n' ? "nan" : "inf";
        for (int i = 0; i < 3; i++, p++)
            if (p >= end || lower(*p) != word[i]) return kNPscanFail;
        float v = std::numeric_limits<float>::quiet_NaN();
        if (c == 'i') {
            v = std::numeric_limits<float>::infinity();
            if (p < end && lower(*p) == 'i') {
                for (const char* rest = "inity"; *rest; rest++, p++)
                    if (p >= end || lower(*p) != *rest) return kNPscanFail;
            }
        }
        *value = negative ? -v : v;
        *pos = p;
        return kNPscanOk;
    }

    // Hex float: "0x" then hex digits, a point and a "p" exponent.
    if (*p == '0' && p + 1 < end && lower(p[1]) == 'x') {
        p += 2;
        bool digit = false, dot = false;
        for (; p < end; p++) {
            if (isHexDigit(*p)) digit = true;
            else if (*p == '.' && !dot) dot = true;
            else break;
        }
        if (p == start + 2 + (start[0] == '-' || start[0] == '+')) return kNPscanFail;  // "0x" alone
        if (digit && p < end && lower(*p) == 'p') {
            p++;
            if (p < end && (*p == '-' || *p == '+')) p++;
            while (p < end && isDigit(*p)) p++;
        }
        // strtof reads what it can of the collected text ("0x." is 0, "0x1p" is 1).
        *value = strtofCopy(start, p);
        *pos = p;
        return kNPscanOk;
    }

    // Decimal: digits, one point, then an exponent only after a digit.
    const char* number = p;
    uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    bool dot = false;
    for (; p < end; p++) {
        if (isDigit(*p)) {
            if (digits < 19) mantissa = mantissa * 10 + (uint64_t)(*p - '0');
            digits++;
            if (dot) fraction++;
        } else if (*p == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
    }
    if (digits == 0) return kNPscanFail;  // "", "." or a sign alone
    const char* number_end = p;
    if (p < end && lower(*p) == 'e') {
        p++;
        if (p < end && (*p == '-' || *p == '+')) p++;
        const char* exp_digits = p;
        while (p < end && isDigit(*p)) p++;
        // A dangling "e" or "e+" is consumed but adds nothing to the value.
        if (p > exp_digits) {
            number_end = p;
            digits = -1;
        }
    }
    float v = decimalValue(number, number_end, mantissa, digits, fraction);
    *value = negative ? -v : v;
    *pos = p;
    return kNPscanOk;
}

float npParseFloatPrefix(const char* begin, const char* end) {
    // Where the scanner takes a number, strtof takes the same one; where it
    // refuses, strtof backs off to a shorter number only in an unfinished
    // "infinity" (every other refusal has no number: 0.0).
    const char* q = begin;
    float v = 0.0f;
    if (npScanFloat(&q, end, &v) == kNPscanOk) return v;
    const char* p = begin;
    while (p < end && isSpace(*p)) p++;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (end - p >= 3 && lower(p[0]) == 'i' && lower(p[1]) == 'n' && lower(p[2]) == 'f')
        return negative ? -std::numeric_limits<float>::infinity()
                        : std::numeric_limits<float>::infinity();
    return 0.0f;
}

// -----------------------------------------------------------------------------
// [formatter]

char* npFormatInt(char* out, int32_t v) {
    return std::to_chars(out, out + kNPintTextMax, v).ptr;
}

// Six digits of n (0..999999), zero padded.
static inline char* putSixDigits(char* out, uint32_t n) {
    for (int i = 5; i >= 0; i--) {
        out[i] = (char)('0' + n % 10);
        n /= 10;
    }
    return out + 6;
}

char* npFormatFloat(char* out, float v) {
    double d = v;
    // A float times 10^6 is exact in double (24 + 20 significant bits), so one
    // round-half-even to an integer gives exactly the six decimals printf prints.
    if (std::isfinite(d) && std::fabs(d) < 1e12) {
        double scaled = std::nearbyint(std::fabs(d) * 1e6);
        uint64_t n = (uint64_t)scaled;
        if (std::signbit(d)) *out++ = '-';
        out = std::to_chars(out, out + 20, n / 1000000u).ptr;
        *out++ = '.';
        return putSixDigits(out, (uint32_t)(n % 1000000u));
    }
    return std::to_chars(out, out + kNPfloatTextMax, d, std::chars_format::fixed, 6).ptr;
}

// -----------------------------------------------------------------------------
// [writer]

namespace {
struct LineWriter {
    char* p;
    void i(int32_t v) { p = npFormatInt(p, v); *p++ = ','; }
    void u(uint8_t v) { p = npFormatInt(p, v); *p++ = ','; }
    void f(float v) { p = npFormatFloat(p, v); *p++ = ','; }
    void i3(const NPintXYZ& v) { i(v.x); i(v.y); i(v.z); }
    void u3(const NPboolXYZ& v) { u(v.x); u(v.y); u(v.z); }
    void f3(const NPfloatXYZ& v) { f(v.x); f(v.y); f(v.z); }
};
}  // namespace

// The node's line at `start` (kNPcsvLineMax bytes are room enough); returns its end.
static char* writeLine(const NPnode& n, char* start) {
    LineWriter w{start};
    w.i(n.id);
    w.i(n.type);
    w.i(n.id);
    w.i(n.selected);
    w.i(n.parent ? n.parent->id : 0);
    w.i(n.branch_level);
    w.i(n.id);
    w.i(n.child_index);
    w.i(n.child_count);
    w.i3(n.channel);
    w.i3(n.channel_index);
    w.i3(n.average);
    w.i3(n.interval);
    w.f(n.rotate_vec.x);
    w.f(n.rotate_vec.y);
    w.f(n.rotate_vec.z);
    w.f(n.rotate_vec.s);
    w.f3(n.scale);
    w.f3(n.translate);
    w.f3(n.origin);
    w.f3(n.rotate_rate);
    w.f3(n.rotate);
    w.f3(n.scale_rate);
    w.f3(n.translate_rate);
    w.f3(n.translate_vec);
    w.i(n.shader);
    w.i(n.geometry);
    w.f(n.line_width);
    w.f(n.point_size);
    w.f(n.ratio);
    w.i(n.color_index);
    w.u(n.color.r);
    w.u(n.color.g);
    w.u(n.color.b);
    w.u(n.color.a);
    w.u(n.color_fade);
    w.i(n.texture_id);
    w.u(n.hide);
    w.u(n.freeze);
    w.i(n.topo);
    w.i(n.facet);
    w.i3(n.auto_zoom);
    w.u3(n.trigger_hi);
    w.u3(n.trigger_lo);
    w.f3(n.limit_hi);
    w.f3(n.limit_lo);
    w.f3(n.proximity);
    w.u3(n.proximity_mode);
    w.i3(n.segments);
    w.i(n.value);
    w.i(n.format_id);
    w.i(n.table_id);
    w.i(n.record_id);
    w.p = npFormatInt(w.p, n.size);
    *w.p++ = '\n';
    return w.p;
}

int npCSVWriteNode(NPnode* node, NPdata* data) {
    char* start = data->write_cursor;
    if (!start || !data->io.write_end || data->io.write_end - start < kNPcsvLineMax) return -1;
    data->write_cursor = writeLine(*node, start);
    return (int)(data->write_cursor - start);
}

int npCSVWriteNodeInto(const NPnode* node, char* line, size_t capacity) {
    if (!line || capacity < (size_t)kNPcsvLineMax) return -1;
    return (int)(writeLine(*node, line) - line);
}

void npCSVWriteRelease(NPdata* data) {
    data->write_cursor = nullptr;
    data->io.write_end = nullptr;
}

// Parents before children, with the context's tree walker, so a deep chain of
// nodes cannot exhaust the call stack.
int npCSVWriteTree(NPnode* node, NPdata* data) {
    NPtreeWalk* walk = npTreeWalkGet(&data->io.write_walk);
    if (!walk) return -1;
    int total = 0;
    walk->start(node);
    for (NPnode* n = walk->nextPre(); n; n = walk->nextPre()) {
        if (n->branch_level <= 0) continue;
        int written = npCSVWriteNode(n, data);
        if (written < 0) return -1;
        total += written;
    }
    return walk->failed() ? -1 : total;
}

struct NPcsvScenePart {
    int64_t length = 0;     // its lines' bytes
    int64_t last_line = 0;  // the length of its last line (0: none)
    int64_t offset = 0;     // where its lines go in the buffer
    bool failed = false;    // a corrupt tree its walk gave up on
};
NPcsvSceneMeasure::NPcsvSceneMeasure() = default;
NPcsvSceneMeasure::~NPcsvSceneMeasure() = default;

namespace {
constexpr int32_t kSceneNodesForParts = 16384;

struct SceneJob {
    NPdata* data;
    char* buffer;
    bool measure;  // the first pass: lengths only
    std::vector<NPcsvScenePart>* parts;
};

// Every line of the part's roots with their subtrees, in the writer's order,
// handed to visit(node).
template <class Visit>
bool sceneLines(NPdata* data, int32_t part, int32_t parts, Visit&& visit) {
    const int64_t roots = data->root_count;
    const int32_t first = (int32_t)(roots * part / parts), last = (int32_t)(roots * (part + 1) / parts);
    NPtreeWalk walk;
    for (int32_t i = first; i < last; i++) {
        NPnode* root = data->root_nodes[i];
        if (!root) continue;
        visit(*root);
        if (root->child_count == 0) continue;
        walk.start(root);
        for (NPnode* n = walk.nextPre(); n; n = walk.nextPre())
            if (n->branch_level > 0) visit(*n);
        if (walk.failed()) return false;
    }
    return true;
}

void scenePart(void* arg, int32_t index) {
    SceneJob& job = *static_cast<SceneJob*>(arg);
    NPcsvScenePart& part = (*job.parts)[(size_t)index];
    const int32_t parts = (int32_t)job.parts->size();
    if (job.measure) {
        char line[kNPcsvLineMax];
        part.failed = !sceneLines(job.data, index, parts, [&](const NPnode& n) {
            part.last_line = writeLine(n, line) - line;
            part.length += part.last_line;
        });
    } else {
        char* at = job.buffer + part.offset;
        sceneLines(job.data, index, parts, [&](const NPnode& n) { at = writeLine(n, at); });
    }
}
}  // namespace

// A large scene's text is made on the worker threads, the roots shared out in
// parts: each part's lines are first only measured, so that every part then
// writes at its own place in the buffer. The text, and whether it fits, are
// those of the writer that goes line by line.
void npCSVMeasureScene(NPdata* data, NPcsvSceneMeasure* measure) {
    *measure = NPcsvSceneMeasure();
    const int32_t width = npThreadParallelWidth();
    if (data->node_count < kSceneNodesForParts || data->root_count <= 1 || width <= 1) return;
    char header[kNPcsvLineMax];  // about 1,100 bytes
    measure->measured = true;
    measure->parts.resize((size_t)std::min(data->root_count, 4 * width));
    SceneJob job{data, nullptr, true, &measure->parts};
    npThreadParallel((int32_t)measure->parts.size(), scenePart, &job);
    int64_t at = npCSVWriteHeader(data, header);
    for (NPcsvScenePart& part : measure->parts) {
        if (part.failed) measure->failed = true;
        part.offset = at;
        if (part.last_line > 0) measure->last_start = at + part.length - part.last_line;
        at += part.length;
    }
    measure->length = at;
}

int npCSVWriteMeasured(NPdata* data, const NPcsvSceneMeasure& measure, char* buffer, size_t capacity) {
    data->write_cursor = buffer;
    data->io.write_end = buffer + capacity;
    if (capacity < (size_t)kNPcsvLineMax) return -1;  // the header is about 1,100 bytes
    data->write_cursor += npCSVWriteHeader(data, buffer);
    if (measure.measured) {
        if (measure.failed) return -1;
        // As line by line: each line starts with kNPcsvLineMax bytes left.
        if (measure.last_start >= 0 && (int64_t)capacity - measure.last_start < kNPcsvLineMax) return -1;
        std::vector<NPcsvScenePart> parts = measure.parts;
        SceneJob job{data, buffer, false, &parts};
        npThreadParallel((int32_t)parts.size(), scenePart, &job);
        data->write_cursor = buffer + measure.length;
        return (int)measure.length;
    }
    for (int32_t i = 0; i < data->root_count; i++) {
        NPnode* root = data->root_nodes[i];
        if (!root) continue;
        if (npCSVWriteNode(root, data) < 0) return -1;
        if (root->child_count != 0 && npCSVWriteTree(root, data) < 0) return -1;
    }
    return (int)(data->write_cursor - buffer);
}

int npCSVWriteSceneSized(NPdata* data, char* buffer, size_t capacity) {
    if (capacity < (size_t)kNPcsvLineMax) {
        data->write_cursor = buffer;
        data->io.write_end = buffer + capacity;
        return -1;
    }
    NPcsvSceneMeasure measure;
    npCSVMeasureScene(data, &measure);
    return npCSVWriteMeasured(data, measure, buffer, capacity);
}

int npCSVWriteScene(NPdata* data, char* buffer) {
    return npCSVWriteSceneSized(data, buffer, kNPtextBufferSize);
}

// -----------------------------------------------------------------------------
// [reader]

namespace {
// The read conversion of each column: 'd' for "%d", 'f' for "%f".
constexpr char kReadKinds[kNPcsvColumns + 1] =
    "ddddddddddddddddddddd"          // 1-21 ids, tree, channels
    "ffffffffffffffffffffffffffff"   // 22-49 vectors
    "dd"                             // 50-51 shader, geometry
    "fff"                            // 52-54 line width, point size, ratio
    "dddddddddddddddddddd"           // 55-74 colour, flags, triggers
    "fffffffffffffff"                // 75-89 limits, proximity, its mode, segments
    "ddddd";                         // 90-94 value .. size
static_assert(sizeof kReadKinds == kNPcsvColumns + 1, "one conversion per column");

struct Row {
    const NPcsvRow& r;
    int32_t i(int column) const { return r.v[column - 1].i; }
    float f(int column) const { return r.v[column - 1].f; }
};

// Scans the 94 conversions joined by commas, as sscanf does with that format;
// returns the number converted, or kNPscanEnd when the text ended before the
// first. A line whose first field is preceded by a line end is blank: 0.
int32_t scanRow(const char* p, const char* end, NPcsvRow* row, const char** scan_end, bool* crossed) {
    *crossed = false;
    const char* q = p;
    while (q < end && isSpace(*q)) {
        if (*q == '\n' || *q == '\r') *crossed = true;
        q++;
    }
    *scan_end = q;
    if (q >= end) return kNPscanEnd;
    if (*crossed) return 0;
    int32_t count = 0;
    for (int c = 0; c < kNPcsvColumns; c++) {
        if (c > 0) {
            if (q >= end || *q != ',') break;
            q++;
            // White space before a later field may run over a line end.
            if (q < end && isSpace(*q))
                for (const char* s = q; s < end && isSpace(*s); s++)
                    if (*s == '\n' || *s == '\r') *crossed = true;
        }
        int32_t r = kReadKinds[c] == 'd' ? npScanInt(&q, end, &row->v[c].i)
                                         : npScanFloat(&q, end, &row->v[c].f);
        if (r != kNPscanOk) {
            if (r == kNPscanEnd && count == 0) count = kNPscanEnd;
            break;
        }
        count++;
    }
    *scan_end = q;
    return count;
}

// Truncates toward zero into an int; NaN gives 0 and values beyond the int
// range saturate (a bare cast would be undefined there).
int32_t truncToInt(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return (int32_t)v;
}

uint8_t low8(int32_t v) { return (uint8_t)(uint32_t)v; }

NPintXYZ ints(const Row& r, int c) { return {r.i(c), r.i(c + 1), r.i(c + 2)}; }
NPfloatXYZ floats(const Row& r, int c) { return {r.f(c), r.f(c + 1), r.f(c + 2)}; }
NPboolXYZ bytes(const Row& r, int c) { return {low8(r.i(c)), low8(r.i(c + 1)), low8(r.i(c + 2))}; }

// Stores columns 4, 8 and 10 to 93 (ids, tree shape and size are not stored).
void storeRow(NPnode* n, const Row& r) {
    n->selected = r.i(4);
    // The current child indexes the 266-entry child list wherever it is used; a
    // value outside it is brought to the nearest end.
    int32_t child_index = r.i(8);
    n->child_index = child_index < 0 ? 0 : child_index >= kNPnodeChildMax ? kNPnodeChildMax - 1
                                                                          : child_index;
    n->channel = ints(r, 10);
    n->channel_index = ints(r, 13);
    n->average = ints(r, 16);
    n->interval = ints(r, 19);
    n->rotate_vec = {r.f(22), r.f(23), r.f(24), r.f(25)};
    n->scale = floats(r, 26);
    n->translate = floats(r, 29);
    n->origin = floats(r, 32);
    n->rotate_rate = floats(r, 35);
    n->rotate = floats(r, 38);
    n->scale_rate = floats(r, 41);
    n->translate_rate = floats(r, 44);
    n->translate_vec = floats(r, 47);
    n->shader = r.i(50);
    n->geometry = r.i(51);
    n->line_width = r.f(52);
    n->point_size = r.f(53);
    n->ratio = r.f(54);
    n->color_index = r.i(55);
    n->color = {low8(r.i(56)), low8(r.i(57)), low8(r.i(58)), low8(r.i(59))};
    n->color_fade = low8(r.i(60));
    n->texture_id = r.i(61);
    n->hide = low8(r.i(62));
    n->freeze = low8(r.i(63));
    n->topo = r.i(64);
    n->facet = r.i(65);
    n->auto_zoom = ints(r, 66);
    n->trigger_hi = bytes(r, 69);
    n->trigger_lo = bytes(r, 72);
    n->limit_hi = floats(r, 75);
    n->limit_lo = floats(r, 78);
    n->proximity = floats(r, 81);
    n->proximity_mode = {low8(truncToInt(r.f(84))), low8(truncToInt(r.f(85))),
                         low8(truncToInt(r.f(86)))};
    n->segments = {truncToInt(r.f(87)), truncToInt(r.f(88)), truncToInt(r.f(89))};
    n->value = r.i(90);
    n->format_id = r.i(91);
    n->table_id = r.i(92);
    n->record_id = r.i(93);
}
}  // namespace

void npCSVScanRow(const char* line, const char* end, NPcsvRow* row) {
    row->count = scanRow(line, end, row, &row->scan_end, &row->crossed);
}

NPnode* npCSVApplyRow(NPdata* data, const NPcsvRow* scanned, int32_t version) {
    int32_t count = scanned->count;
    if (count <= 0) return nullptr;
    Row row{*scanned};
    int32_t file_id = row.i(1);
    if (count < kNPcsvColumns) {
        if (npLoadReportCount(data, "err", 4256)) {
            npPrintf("err 4256 - scanNumRet: %d  id: %d\n", count, file_id);
            npLoadReportLine(data, "%d of %d numbers read; a node line has %d numbers separated by commas",
                             count, kNPcsvColumns, kNPcsvColumns);
        }
        return nullptr;
    }
    if (row.i(94) != kNPnodeRecordSize && npLoadReportCount(data, "err", 4257)) {
        npPrintf("err 4257 - unexpected end line size: %d\n", row.i(94));
        npLoadReportLine(data, "the last number (size) is %d, a node line ends with %d; the line is read all the same",
                         row.i(94), kNPnodeRecordSize);
    }
    int32_t type = row.i(2);
    if (version == 1 && type == 8) type = kNPnodePin;

    NPnode* node = npCSVNodeForLine(data, row.i(6), file_id, type, row.i(5), version);
    if (!node) return nullptr;
    npNoteNodeChange(data, node);  // a reused root or camera is overwritten
    storeRow(node, row);
    if (version == 1) npCSVConvertV1(node);

    int32_t lines = ++data->load_line_count;
    if (npConsoleQuiet()) return node;
    if (lines < 12)
        npPrintf("file id: %d   type: %d   branchLevel: %d   colorIndex: %d   recordID: %d\n",
                 file_id, node->type, node->branch_level, node->color_index, node->record_id);
    else if (lines == 12)
        npPrintf("... ");
    if (lines % 100 == 0) npPrintf("%d ", file_id);
    return node;
}

NPnode* npCSVReadNodeAt(NPdata* data, int32_t* scan_count, int32_t version, const char* line,
                        const char* end, const char** scan_end, bool* crossed) {
    NPcsvRow row;
    npCSVScanRow(line, end, &row);
    *scan_count = row.count;
    *scan_end = row.scan_end;
    *crossed = row.crossed;
    return npCSVApplyRow(data, &row, version);
}

NPnode* npCSVReadNode(NPdata* data, int32_t* scan_count, int32_t version, const char* line,
                      const char* end) {
    const char* scan_end = nullptr;
    bool crossed = false;
    return npCSVReadNodeAt(data, scan_count, version, line, end, &scan_end, &crossed);
}

// -----------------------------------------------------------------------------
// [version-1 conversion]

void npCSVConvertV1(NPnode* node) {
    const float k = kNPradToDeg;
    node->record_id = truncToInt(node->proximity.x);
    node->line_width = 1.0f;
    switch (node->type) {
    case kNPnodePin:
        node->rotate.z = -node->rotate.y * k;
        node->rotate_rate.z = -node->rotate_rate.y * k;
        node->rotate.y = 0.0f;
        node->rotate_rate.y = 0.0f;
        if (node->branch_level >= 2) {
            node->translate.z = node->translate.x;
            node->translate.x = node->rotate.x * k;
            if (node->branch_level == 2) node->translate.x -= 90.0f;
            node->translate_rate.x = node->rotate_rate.x * k;
            node->rotate.x = 0.0f;
            node->rotate_rate.x = 0.0f;
        }
        break;
    case kNPnodeCamera:
        node->rotate.x = 90.0f - node->rotate.x * k;
        node->rotate.y = node->rotate.y * k;
        node->rotate_rate.x = -node->rotate_rate.x * k;
        node->rotate_rate.y = node->rotate_rate.y * k;
        node->rotate.z = 0.0f;
        node->rotate_rate.z = 0.0f;
        break;
    case kNPnodeGrid:
        // One step below a third and a half, as older files were drawn.
        node->scale.x = node->scale.y = std::nextafter(1.0f / 3.0f, 0.0f);
        node->scale.z = std::nextafter(0.5f, 0.0f);
        node->texture_id = 1;
        node->segments = {16, 16, 1};
        if (node->data) {
            NPgrid* grid = (NPgrid*)node->data;
            grid->segments = {30.0f, 30.0f, 30.0f};
        }
        break;
    default:
        break;
    }
    node->rotate_vec = {0.0f, 0.0f, 1.0f, 0.0f};
}
