// SPDX-License-Identifier: MIT
// The yardsticks: naive loader and writer, strtof channel parser, and the floors.
#include "naive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "io/csv.h"
#include "io/field_map.h"

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

namespace {
// The read conversion of each of the 94 columns.
constexpr char kKinds[] =
    "ddddddddddddddddddddd"
    "ffffffffffffffffffffffffffff"
    "dd"
    "fff"
    "dddddddddddddddddddd"
    "fffffffffffffff"
    "ddddd";
// sizeof counts the closing NUL as well, so 94 letters give 95, which is kNPcsvColumns + 1. A
// letter lost or added in the runs above stops the build.
static_assert(sizeof kKinds == kNPcsvColumns + 1, "one conversion per column");

// Both members are four bytes at one address, so the same pointer serves a %d or a %f conversion,
// and a row of fields can be copied as plain bytes.
union Field {
    int32_t i;
    float f;
};

// "%d,%d,...,%f,...,%d": the 94 conversions joined by commas.
const char* scanFormat() {
    // Each conversion takes two characters and 93 of them a comma too: 2 * 94 + 93 = 281, plus the
    // NUL, fits the 283 bytes here.
    static char format[kNPcsvColumns * 3 + 1];
    // Static storage starts zeroed, so an empty first character means not built yet. Later calls
    // return the finished string.
    if (!format[0]) {
        char* p = format;
        for (int c = 0; c < kNPcsvColumns; c++) {
            if (c > 0) *p++ = ',';
            *p++ = '%';
            *p++ = kKinds[c];
        }
        *p = '\0';
    }
    return format;
}

// The index pack expands to &v[0], &v[1] and so on, one pointer per conversion, in a single sscanf
// call. The result is the number of fields converted before the first mismatch, or EOF for an
// empty line.
template <size_t... I>
int scanLine(const char* line, Field* v, std::index_sequence<I...>) {
    return sscanf(line, scanFormat(), (void*)&v[I]...);
}

// Reads the whole file with one read into a fresh buffer of the program's size.
char* readWhole(const char* path, size_t* length) {
    // The extra byte holds the NUL even when fread fills the whole buffer. A longer file is cut at
    // kNPtextBufferSize.
    char* buffer = (char*)malloc(kNPtextBufferSize + 1);
    if (!buffer) return nullptr;
    FILE* f = fopen(path, "rb");
    if (!f) {
        free(buffer);
        return nullptr;
    }
    *length = fread(buffer, 1, kNPtextBufferSize, f);
    fclose(f);
    buffer[*length] = '\0';
    return buffer;
}

// Returns `end` when no line feed is left, which ends the callers' `< end` loops.
const char* afterLine(const char* p, const char* end) {
    const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
    return nl ? nl + 1 : end;
}
}  // namespace

//------------------------------------------------------------------------------
// Loading
//------------------------------------------------------------------------------

int32_t npNaiveLoad(const char* path, std::vector<void*>* records) {
    size_t length = 0;
    char* text = readWhole(path, &length);
    if (!text) return -1;
    char* end = text + length;
    char* line = (char*)afterLine(text, end);  // the header
    int32_t lines = 0;
    Field row[kNPcsvColumns];
    while (line < end) {
        char* nl = (char*)memchr(line, '\n', (size_t)(end - line));
        char* next = nl ? nl + 1 : end;
        // A last line without a line feed already ends at the NUL that readWhole put after the
        // text.
        if (nl) *nl = '\0';  // glibc's sscanf measures its whole input first
        int n = scanLine(line, row, std::make_index_sequence<kNPcsvColumns>());
        // The larger of the two sizes, so that the copy of the row fits whatever size NPnode has.
        void* record = calloc(1, sizeof(NPnode) > sizeof row ? sizeof(NPnode) : sizeof row);
        if (record) {
            memcpy(record, row, sizeof row);
            records->push_back(record);
        }
        // A line that stops early still gets its record but is not counted, so `records` can grow
        // by more than the returned number.
        if (n == kNPcsvColumns) lines++;
        line = next;
    }
    free(text);
    return lines;
}

namespace {
// Each search starts one past the last line feed found, and memchr over zero bytes ends the loop.
// "h\na\nb\n" has three line feeds, so two node lines.
int32_t countLines(const char* text, size_t length) {
    int32_t lines = 0;
    const char* end = text + length;
    for (const char* p = text; (p = (const char*)memchr(p, '\n', (size_t)(end - p))); p++) lines++;
    return lines - 1;  // the header
}

// The node records of `lines` lines, zeroed in one block.
void zeroRecords(int32_t lines, void** block) {
    size_t bytes = (size_t)lines * sizeof(NPnode);
    *block = malloc(bytes);
    // The compiler would fold malloc and memset into a calloc, which touches no
    // page of a fresh mapping: the block must really be written.
    asm volatile("" : : "g"(*block) : "memory");
    // A failed allocation leaves *block null while the callers still return the line count, so the
    // pointer has to be tested separately.
    if (*block) memset(*block, 0, bytes);
}
}  // namespace

int32_t npFloorLoad(const char* path, void** block) {
    size_t length = 0;
    char* text = readWhole(path, &length);
    if (!text) return -1;
    int32_t lines = countLines(text, length);
    free(text);
    zeroRecords(lines, block);
    return lines;
}

int32_t npFloorLoadMapped(const char* path, void** block) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat st;
    // mmap refuses a length of zero, so an empty file returns -1 here, as a failed open does.
    // *block is then left untouched.
    if (fstat(fd, &st) != 0 || st.st_size <= 0) {
        close(fd);
        return -1;
    }
    size_t length = (size_t)st.st_size;
    // MAP_POPULATE reads the pages in during the call, so the count below does not fault on them
    // one by one.
    void* text = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (text == MAP_FAILED) return -1;
    int32_t lines = countLines((const char*)text, length);
    munmap(text, length);
    zeroRecords(lines, block);
    return lines;
}

//------------------------------------------------------------------------------
// Writing
//------------------------------------------------------------------------------

namespace {
// A cursor over the output buffer. Each helper appends a value and its comma, then moves p by the
// characters written without the NUL, so the next field overwrites that NUL: 7 becomes "7," and p
// moves by 2.
struct NaiveWriter {
    char* p;
    char* end;
    void i(int32_t v) { p += snprintf(p, (size_t)(end - p), "%d,", v); }
    void u(uint8_t v) { p += snprintf(p, (size_t)(end - p), "%d,", v); }
    void f(float v) { p += snprintf(p, (size_t)(end - p), "%f,", (double)v); }
    void i3(const NPintXYZ& v) { i(v.x); i(v.y); i(v.z); }
    void u3(const NPboolXYZ& v) { u(v.x); u(v.y); u(v.z); }
    void f3(const NPfloatXYZ& v) { f(v.x); f(v.y); f(v.z); }

    void node(const NPnode& n) {
        // Room is tested once per line, not per field. With fewer than kNPcsvLineMax bytes left
        // the node is left out and p stays put.
        if (end - p < kNPcsvLineMax) return;
        // The order from here on must match the columns of kKinds: 21 integers, then 28 floats,
        // and so on. The id fills columns 1, 3 and 7, and a node without a parent writes 0 as its
        // parent id.
        i(n.id); i(n.type); i(n.id); i(n.selected); i(n.parent ? n.parent->id : 0);
        i(n.branch_level); i(n.id); i(n.child_index); i(n.child_count);
        i3(n.channel); i3(n.channel_index); i3(n.average); i3(n.interval);
        f(n.rotate_vec.x); f(n.rotate_vec.y); f(n.rotate_vec.z); f(n.rotate_vec.s);
        f3(n.scale); f3(n.translate); f3(n.origin); f3(n.rotate_rate); f3(n.rotate);
        f3(n.scale_rate); f3(n.translate_rate); f3(n.translate_vec);
        i(n.shader); i(n.geometry); f(n.line_width); f(n.point_size); f(n.ratio);
        i(n.color_index); u(n.color.r); u(n.color.g); u(n.color.b); u(n.color.a);
        u(n.color_fade); i(n.texture_id); u(n.hide); u(n.freeze); i(n.topo); i(n.facet);
        i3(n.auto_zoom); u3(n.trigger_hi); u3(n.trigger_lo);
        f3(n.limit_hi); f3(n.limit_lo); f3(n.proximity); u3(n.proximity_mode);
        i3(n.segments); i(n.value); i(n.format_id); i(n.table_id); i(n.record_id);
        // The last field ends the line with a line feed in place of the comma.
        p += snprintf(p, (size_t)(end - p), "%d\n", n.size);
    }

    // Writes a parent before its children, depth first. Level 0 is skipped because
    // npNaiveWriteScene has already written the root.
    void tree(const NPnode& n) {
        if (n.branch_level > 0) node(n);
        // Both bounds are needed: child_count may exceed the slots of the children array, and a
        // slot within it may be null.
        for (int32_t c = 0; c < n.child_count && c < kNPnodeChildMax; c++)
            if (n.children[c]) tree(*n.children[c]);
    }
};
}  // namespace

size_t npNaiveWriteScene(NPdata* data, char* buffer, size_t capacity) {
    NaiveWriter w{buffer, buffer + capacity};
    w.p += npCSVWriteHeader(data, buffer);
    for (int32_t r = 0; r < data->root_count; r++) {
        const NPnode* root = data->root_nodes[r];
        if (!root) continue;
        w.node(*root);
        if (root->child_count != 0) w.tree(*root);
    }
    return (size_t)(w.p - buffer);
}

//------------------------------------------------------------------------------
// Channels
//------------------------------------------------------------------------------

int32_t npNaiveChannelParse(const char* text, size_t length, float* table) {
    const char* end = text + length;
    const char* p = afterLine(text, end);  // the header
    int32_t samples = 0;
    while (p < end && samples < kNPchannelSampleMax) {
        for (int k = 0; k < kNPchannelFileColumns; k++) {
            char* after = nullptr;
            // The table holds each channel as one run of samples: field 2 of sample 5 lands at 2 *
            // 65535 + 5 = 131075.
            table[(size_t)k * kNPchannelSampleMax + (size_t)samples] = strtof(p, &after);
            // Where strtof finds no number it stores 0 and leaves `after` at p, and the loop below
            // then skips to the next separator.
            p = after;
            while (p < end && *p != ',' && *p != '\n') p++;
            // At the end of the text p stays on the closing NUL, so the remaining fields of a
            // cut-off last sample read as 0 and the sample still counts.
            if (p < end) p++;
        }
        samples++;
    }
    return samples;
}
