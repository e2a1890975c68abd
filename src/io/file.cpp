// SPDX-License-Identifier: MIT
// Loading and saving node files: by name, from an opened file, the shared text
// processing, the save through a temporary file, and the file commands.
#include "io/file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/command_code.h"
#include "core/console.h"
#include "core/load_report.h"
#include "core/node_pool.h"
#include "io/channel.h"
#include "io/csv.h"
#include "io/dialog.h"
#include "platform/desktop_dirs.h"
#include "io/id_map.h"
#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/thread.h"

// -----------------------------------------------------------------------------
// Text helpers

// Moves past the first line end at or after p: a line feed, a carriage return
// with one line feed directly after it, or a lone carriage return.
static const char* skipLine(const char* p, const char* end) {
    // Two vectorised searches beat one byte loop: the line feed, then a carriage
    // return before it.
    const char* lf = (const char*)memchr(p, '\n', (size_t)(end - p));
    const char* cr = (const char*)memchr(p, '\r', (size_t)((lf ? lf : end) - p));
    p = cr ? cr : lf;
    if (!p) return end;
    if (*p == '\r' && p + 1 < end && p[1] == '\n') return p + 2;
    return p + 1;
}

// The echo of a file's first lines shows its text, never raw control bytes: a
// binary file would otherwise write terminal commands to the console.
static void printUpTo(const char* p, const char* end, size_t count) {
    size_t left = (size_t)(end - p);
    if (left > count) left = count;
    char shown[128];
    size_t n = 0;
    for (size_t i = 0; i < left && n < sizeof shown; i++) {
        unsigned char c = (unsigned char)p[i];
        if (c >= 32 ? c != 127 : (c == '\n' || c == '\r' || c == '\t')) shown[n++] = (char)c;
    }
    npPutBytes(shown, n);
}

// A fresh text buffer of kNPtextBufferSize bytes (huge pages asked for), or NULL.
static char* textBufferNew() { return npTextBufferNew(kNPtextBufferSize); }

// -----------------------------------------------------------------------------
// What a file is

// A binary file (a picture, a program) has a NUL byte near its start, before
// anything that reads as a node line. Further in, or after a node line, a NUL
// only spoils its own line.
constexpr size_t kBinaryWindow = 4096;

// Columns of a line (commas + 1) up to its end, and the end.
static size_t lineColumns(const char* p, const char* end, const char** line_end) {
    size_t columns = 1;
    while (p < end && *p != '\n' && *p != '\r') {
        if (*p == ',') columns++;
        p++;
    }
    *line_end = p;
    return columns;
}

// A first line that can be a node file's header. The reader only skips the
// header, so a file of ours edited elsewhere (its names changed, upper-cased, the
// first node line cut short) stays a node file: a line of the node line's 94
// columns, or one starting with the id and type columns in any case. A shorter
// line that starts with an id column alone is one when a node line follows
// within the next lines; without one it is a table of the user's, which happens
// to have an id column, for the importer.
static bool isNodeHeader(const char* text, const char* end) {
    // A JSON tree is no node file however many commas its first line holds: one
    // written on a single line has thousands of them.
    const char* first = text;
    if (end - first >= 3 && memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
    while (first < end && (*first == ' ' || *first == '\t')) first++;
    if (first < end && (*first == '[' || *first == '{')) return false;
    const char* header_end = nullptr;
    if (lineColumns(text, end, &header_end) >= (size_t)kNPcsvColumns) return true;
    if (end - text < 3 || strncasecmp(text, "id,", 3) != 0) return false;
    static const char kIdType[] = "id,type";
    const size_t n = sizeof kIdType - 1;
    if ((size_t)(header_end - text) >= n && strncasecmp(text, kIdType, n) == 0 &&
        (text + n == header_end || text[n] == ','))
        return true;
    constexpr int kLinesLooked = 64;
    constexpr size_t kBytesLooked = 1 << 16;
    const char* stop = (size_t)(end - text) > kBytesLooked ? text + kBytesLooked : end;
    const char* p = skipLine(text, end);
    for (int i = 0; i < kLinesLooked && p < stop; i++, p = skipLine(p, end)) {
        const char* line_end = nullptr;
        if (lineColumns(p, stop, &line_end) >= (size_t)kNPcsvColumns) return true;
    }
    return false;
}

std::string npNodeFileProblem(const char* text, size_t length) {
    const char* end = text + length;
    size_t window = length < kBinaryWindow ? length : kBinaryWindow;
    if (const char* nul = (const char*)memchr(text, '\0', window)) {
        bool node_line = false;
        for (const char* p = text; p < nul && !node_line; p = skipLine(p, nul)) {
            const char* line_end = nullptr;
            node_line = lineColumns(p, nul, &line_end) >= (size_t)kNPcsvColumns && line_end < nul;
        }
        if (!node_line) return "binary data (NUL byte at offset " + std::to_string(nul - text) + ")";
    }
    if (length == 0 || text[0] == '\n' || text[0] == '\r') return "";   // the older layout
    // Another table: a header that is no node header, and a first row that is
    // no node line either (a node file with another header still loads).
    const char* header_end = nullptr;
    size_t columns = lineColumns(text, end, &header_end);
    if (isNodeHeader(text, end)) return "";
    const char* row = skipLine(text, end);
    const char* row_end = nullptr;
    if (row < end && lineColumns(row, end, &row_end) >= (size_t)kNPcsvColumns) return "";
    std::string shown;
    for (const char* c = text; c < header_end && shown.size() < 60; c++)
        if ((unsigned char)*c >= 32 && *c != 127) shown += *c;
    if (header_end - text > 60) shown += "...";
    return "the header has " + std::to_string(columns) + (columns == 1 ? " column (" : " columns (") +
           shown + "); a node file has " + std::to_string(kNPcsvColumns) + " starting id,type,data";
}

// -----------------------------------------------------------------------------
// Loading

bool npIsNodeText(const char* text, size_t length) {
    if (length == 0) return true;  // the loader has its own words for an empty file
    if (text[0] == '\n' || text[0] == '\r') return true;
    static const char kHead[] = "id,type,data,selected,parent_id";
    if (length >= sizeof kHead - 1 && memcmp(text, kHead, sizeof kHead - 1) == 0) return true;
    const char* end = text + length;
    if (isNodeHeader(text, end)) return true;
    const char* lf = (const char*)memchr(text, '\n', length);
    if (!lf) return false;
    NPcsvRow row;
    npCSVScanRow(lf + 1, end, &row);
    return row.count == kNPcsvColumns;
}

bool npFileReadText(FILE* file, char* buffer, NPfileText* out) {
    npPrintf("Reading File...\n");
    *out = NPfileText();
    out->buffer = buffer;
    struct stat st;
    const bool stated = fstat(fileno(file), &st) == 0;
    out->directory = stated && S_ISDIR(st.st_mode);
    // A regular file that fits the buffer, not read from yet, is mapped instead of
    // read: the text is then the system's cached copy of the file, with no copy
    // made and no buffer memory to fault in, which was half the time of a large
    // load. Anything else (a pipe, a file the system shows as empty but is not,
    // one that cannot be mapped) is read as before.
    size_t got = 0;
    if (stated && S_ISREG(st.st_mode) && st.st_size > 0 &&
        (uint64_t)st.st_size <= kNPtextBufferSize && ftell(file) == 0) {
        got = (size_t)st.st_size;
        out->view = npMemoryMapFile(fileno(file), got);
    }
    if (!out->view) {
        got = fread(buffer, 1, kNPtextBufferSize, file);
        // A file longer than the buffer would load cut off mid-line, with the last
        // numbers silently shortened; it is refused instead.
        out->too_long = got == kNPtextBufferSize && fgetc(file) != EOF;
    }
    out->text = out->view ? out->view : buffer;
    out->length = got;
    int32_t count = (int32_t)got;
    if (count <= 0) npPrintf("err 4218 - file read failure, returned: %d\n", count);
    npPrintf("Bytes Read: %d\n", count);
    int closed = fclose(file);
    if (closed != 0) npPrintf("err 4286 - file close failed, returned: %d\n", closed);
    return count > 0 && !out->too_long;
}

bool npFileTextImportable(const NPfileText& text) {
    return (int32_t)text.length > 0 && !text.too_long && !npIsNodeText(text.text, text.length) &&
           npNodeFileProblem(text.text, text.length).rfind("binary data", 0) != 0;
}

bool npFileTakeNodeText(NPdata* data, const NPfileText& text, const char* zero_message, const char* name) {
    const int32_t count = (int32_t)text.length;
    if (count > 0 && text.too_long) {
        npPrintf("err 4283 - file larger than %zu bytes, not loaded\n", kNPtextBufferSize);
    } else if (count > 0) {
        npPrintf("Loading File\n");
        std::string problem = npNodeFileProblem(text.text, text.length);
        if (!problem.empty()) {
            npPrintf("not a node file: %s\n", problem.c_str());
        } else {
            npCSVReadScene(data, text.text, text.length);
            npPrintf("Done\n\n");
            return true;
        }
    } else {
        npPrintf("%s", zero_message);
        if (text.directory) npPrintf("not a node file: %s is a directory\n", name ? name : "the file");
    }
    return false;
}

void npFileTextRelease(NPfileText* text) {
    npMemoryUnmapFile(text->view, text->length);
    npTextBufferFree(text->buffer);
    *text = NPfileText();
}

char* npFileLoadBuffer() {
    char* buffer = textBufferNew();
    if (!buffer) npPrintf("err 4285 - malloc failed, cannot write file");
    return buffer;
}

bool npFileLoadPath(const char* name, char* buffer, char* path) {
    if (!name) name = "";
    char folder[kNPpathMax];
    int32_t folder_length = 0;
    npGetAppPath(folder, &folder_length);
    // An absolute name (a command-line argument, say) is opened as given.
    const char* prefix = name[0] == '/' ? "" : folder;
    size_t length = strlen(prefix) + strlen(name);
    if (length >= (size_t)kNPpathMax) {
        npPrintf("err 4284 - file path too long: %zu characters, max %d\n", length, kNPpathMax - 1);
        npTextBufferFree(buffer);
        return false;
    }
    // Joined by hand: the length is checked above, where snprintf's own
    // truncation check cannot see it.
    const size_t prefix_length = strlen(prefix);
    memcpy(path, prefix, prefix_length);
    memcpy(path + prefix_length, name, length - prefix_length + 1);
    // A slot the program's folder does not hold comes from where an installed
    // program keeps its samples.
    if (prefix[0] != '\0') {
        const std::string found = npPlatformFindDataFile(prefix, name);
        if (found.size() < (size_t)kNPpathMax) snprintf(path, kNPpathMax, "%s", found.c_str());
    }
    npPrintf("\nOpen File: %s\n", path);
    return true;
}

FILE* npFileLoadOpenPath(const char* path, char* buffer) {
    int refusal = kNPfileOk;
    FILE* file = npPlatformOpenReadStream(path, &refusal);
    if (!file) {
        npSysError("Failed to open/create file");
        npPrintf("err 4288 - cannot open file \n");
        // A folder gets the words of the other not-a-node-file cases.
        if (refusal == kNPfileNotRegular && errno == EISDIR)
            npPrintf("not a node file: %s is a directory\n", path);
        else if (refusal != kNPfileSystem)
            npPrintf("Not loaded: %s %s\n", path, npPlatformRefusalText(refusal));
        npTextBufferFree(buffer);
    }
    return file;
}

FILE* npFileLoadStandardInputOpen(char** buffer) {
    *buffer = nullptr;
    npPrintf("\nOpen File: -\n");
    FILE* file = npPlatformOpenStandardInput();
    if (!file) {
        fprintf(stderr, "vexa: standard input not read: %s\n",
                errno == ENOTTY ? "it is a terminal" : strerror(errno));
        return nullptr;
    }
    *buffer = npFileLoadBuffer();
    if (!*buffer) {
        fclose(file);
        return nullptr;
    }
    return file;
}

bool npFileLoadOpenBuffer(FILE* file, char** buffer, std::string* path) {
    *buffer = npFileLoadBuffer();
    if (!*buffer) {
        if (file) fclose(file);
        return false;
    }
    if (!file) {
        npPrintf("err 4298 - cannot open file \n");
        npTextBufferFree(*buffer);
        *buffer = nullptr;
        return false;
    }
    if (!npPlatformStreamPath(file, path)) path->clear();
    return true;
}

// The node file alone: the steps of a load with nothing else to read.
static bool loadNodeStream(FILE* file, char* buffer, NPdata* data, const char* zero_message,
                           const char* name) {
    NPfileText text;
    npFileReadText(file, buffer, &text);
    bool loaded = npFileTakeNodeText(data, text, zero_message, name);
    npFileTextRelease(&text);
    return loaded;
}

bool npNodeFileLoad(const char* name, NPdata* data) {
    char* buffer = npFileLoadBuffer();
    if (!buffer) return false;
    char path[kNPpathMax];
    if (!npFileLoadPath(name, buffer, path)) return false;
    FILE* file = npFileLoadOpenPath(path, buffer);
    if (!file) return false;
    return loadNodeStream(file, buffer, data, "err 4287 - zero bytes read\n", path);
}

void npNodeFileLoadOpen(FILE* file, NPdata* data) {
    char* buffer = nullptr;
    std::string path;
    if (!npFileLoadOpenBuffer(file, &buffer, &path)) return;
    loadNodeStream(file, buffer, data, "err 4297 - zero bytes read\n", path.empty() ? nullptr : path.c_str());
}

// Lines are scanned in blocks: the line starts of a block are found first (a
// line starts after the line end that follows the previous start, whatever the
// scan of that line does), the block's lines are scanned on several threads, and
// the rows are then applied one by one in file order, so nodes, ids and every
// console line come out exactly as a line-by-line read gives them. While one
// block is applied, worker threads already scan the next one; whatever they have
// not taken when the apply ends, this thread scans itself. The workers also make
// the node memory the coming blocks will fill (mapped and faulted in), which
// would otherwise cost this thread a fresh block every five thousand nodes.
namespace {
constexpr int32_t kScanBlock = 8192;       // lines scanned ahead of the node creation
constexpr int32_t kScanThreadsMax = 8;
constexpr int32_t kScanChunk = 256;        // lines a thread takes at a time

// One block of lines: where each starts, the rows scanned from them, and how far
// the scan has got. `next` and `done` are guarded by the scanner's mutex.
struct LineBlock {
    std::vector<const char*> starts = std::vector<const char*>(kScanBlock);
    std::vector<int32_t> numbers = std::vector<int32_t>(kScanBlock);   // line numbers, 1 first
    std::vector<NPcsvRow> rows = std::vector<NPcsvRow>(kScanBlock);
    int32_t count = 0;                     // lines in the block
    int32_t next = 0;                      // first line no thread has taken yet
    int32_t done = 0;                      // lines scanned
};

// The worker threads of one load and the block they scan.
struct Scanner {
    std::mutex mutex;
    std::condition_variable posted;      // a block to scan, or the end
    std::condition_variable finished;    // a block's last line is done
    LineBlock* block = nullptr;
    int32_t blocks_wanted = 0;           // node memory blocks to make, taken before lines
    int32_t blocks_making = 0;           // being made now
    std::vector<void*> blocks_made;      // made, for this thread to give the pool
    bool quit = false;
    const char* end = nullptr;
    NPthread ids[kScanThreadsMax];
    int32_t threads = 0;
};

// Takes the next chunk of the current block and scans it, the mutex held on entry
// and on return (by `lock`). Returns false when nothing was left to take.
bool scanChunk(Scanner* s, LineBlock* b, std::unique_lock<std::mutex>& lock) {
    if (b->next >= b->count) return false;
    int32_t first = b->next;
    int32_t last = std::min(b->count, first + kScanChunk);
    b->next = last;
    lock.unlock();
    for (int32_t i = first; i < last; i++) npCSVScanRow(b->starts[i], s->end, &b->rows[i]);
    lock.lock();
    b->done += last - first;
    if (b->done == b->count) s->finished.notify_all();
    return true;
}

void* scanWorker(void* arg) {
    Scanner* s = (Scanner*)arg;
    std::unique_lock<std::mutex> lock(s->mutex);
    const size_t block_bytes = npNodePoolBlockBytes();
    for (;;) {
        s->posted.wait(lock, [s] {
            return s->quit || s->blocks_wanted > 0 || (s->block && s->block->next < s->block->count);
        });
        if (s->quit) break;
        if (s->blocks_wanted > 0) {
            s->blocks_wanted--;
            s->blocks_making++;
            lock.unlock();
            void* made = npMemoryMapAlignedNow(block_bytes, npNodePoolHugePages());
            lock.lock();
            s->blocks_making--;
            if (made) s->blocks_made.push_back(made);
            continue;
        }
        scanChunk(s, s->block, lock);
    }
    return nullptr;
}

// Starts up to kScanThreadsMax workers beside this thread; a load with fewer
// workers (none at all, if none can start) scans the rest itself.
void scannerStart(Scanner* s) {
    int32_t wanted = std::min<int32_t>(kScanThreadsMax, npThreadCores() - 1);
    while (s->threads < wanted && npThreadStart(&s->ids[s->threads], scanWorker, s)) s->threads++;
}

// Gives the pool the blocks the workers have made, then asks them for those
// still missing for `records` more nodes. Only while workers run: a small load
// takes its few blocks as it goes.
void scannerFeedPool(Scanner* s, int32_t records) {
    if (s->threads == 0) return;
    std::vector<void*> made;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        made.swap(s->blocks_made);
    }
    for (void* b : made)
        if (!npNodePoolAdopt(b)) npMemoryUnmap(b, npNodePoolBlockBytes());
    int32_t wanted = npNodePoolBlocksShort(records);
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        wanted -= s->blocks_wanted + s->blocks_making + (int32_t)s->blocks_made.size();
        if (wanted <= 0) return;
        s->blocks_wanted += wanted;
    }
    s->posted.notify_all();
}

void scannerStop(Scanner* s) {
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        s->quit = true;
    }
    s->posted.notify_all();
    for (int32_t t = 0; t < s->threads; t++) npThreadJoin(&s->ids[t]);
    s->threads = 0;
    for (void* b : s->blocks_made) npMemoryUnmap(b, npNodePoolBlockBytes());
    s->blocks_made.clear();
    npNodePoolTrim();
}

// Hands a block whose starts are set to the workers.
void scannerPost(Scanner* s, LineBlock* b) {
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        b->next = b->done = 0;
        s->block = b;
    }
    s->posted.notify_all();
}

// Scans what the workers have not taken of the posted block, then waits for the
// lines they are scanning: every row of the block is ready on return.
void scannerFinish(Scanner* s, LineBlock* b) {
    std::unique_lock<std::mutex> lock(s->mutex);
    while (scanChunk(s, b, lock)) {
    }
    s->finished.wait(lock, [b] { return b->done >= b->count; });
}

// Finds the starts of up to kScanBlock lines from *line on. Returns false when
// the text ended on the way.
bool findStarts(LineBlock* b, const char** line, int32_t* number, const char* end) {
    b->count = 0;
    while (b->count < kScanBlock) {
        *line = skipLine(*line, end);
        ++*number;
        if (*line >= end) return false;
        b->numbers[(size_t)b->count] = *number;
        b->starts[(size_t)b->count++] = *line;
    }
    return true;
}
}  // namespace

int32_t npCSVReadScene(NPdata* data, const char* text, size_t length) {
    const char* end = text + length;
    const char* p = text;
    int32_t version = 2;
    if (length > 0 && (text[0] == '\n' || text[0] == '\r')) {
        version = 1;
        p = skipLine(p, end);
    }
    npPrintf("File Version %d Contents:\n", version);
    printUpTo(p, end, 80);
    printUpTo(skipLine(p, end), end, 80);

    memset(data->load_id_map, 0, kNPnodeMax * sizeof(NPnode*));
    memset(data->orphan_ids, 0, kNPnodeMax * sizeof(int32_t));
    memset(data->orphan_parent_ids, 0, kNPnodeMax * sizeof(int32_t));
    data->orphan_count = 0;
    data->load_line_count = 0;
    npPrintf("Processing Nodes...\n");

    NPnode* last = nullptr;
    int32_t made = 0;
    Scanner scanner;
    scanner.end = end;
    LineBlock blocks[2];
    const char* line = p;
    int32_t number = version == 1 ? 2 : 1;   // the header's line
    npLoadReportBegin(data);
    bool more = findStarts(&blocks[0], &line, &number, end);
    // Threads only for a text of more than one block: small files load as they are.
    if (more) scannerStart(&scanner);
    // Node memory is asked for one block of lines beyond the lines scanned so far,
    // so that it is ready well before the nodes are made.
    scannerFeedPool(&scanner, blocks[0].count + kScanBlock);
    scannerPost(&scanner, &blocks[0]);
    scannerFinish(&scanner, &blocks[0]);
    for (int32_t current = 0;; current = 1 - current) {
        LineBlock& now = blocks[current];
        LineBlock& ahead = blocks[1 - current];
        ahead.count = 0;
        if (more) {
            more = findStarts(&ahead, &line, &number, end);
            scannerFeedPool(&scanner, now.count + ahead.count + (more ? kScanBlock : 0));
            scannerPost(&scanner, &ahead);
        }
        bool stop = false;
        for (int32_t i = 0; i < now.count && !stop; i++) {
            npLoadReportSetLine(data, now.numbers[(size_t)i]);
            last = npCSVApplyRow(data, &now.rows[(size_t)i], version);
            if (last) made++;
            stop = now.rows[(size_t)i].count == kNPscanEnd;
        }
        if (stop || ahead.count == 0) break;
        scannerFinish(&scanner, &ahead);
    }
    scannerStop(&scanner);
    if (last)
        npPrintf("\nid: %d   type: %d   branchLevel: %d   colorIndex: %d   recordID: %d\n",
                 last->id, last->type, last->branch_level, last->color_index, last->record_id);
    npLoadReportSetLine(data, 0);
    npAttachOrphans(data);
    npPrintf("\nNode Count: %d\n", made);
    npLoadReportEnd(data);

    data->root_index = data->pin_root_index = data->root_count - 1;
    data->selected_node = data->selected_pin = data->root_nodes[data->root_count - 1];
    if (version == 1) {
        NPnode* camera_root = data->root_nodes[1];
        NPnode* camera = nullptr;
        if (camera_root->child_index >= 0 && camera_root->child_index < camera_root->child_count)
            camera = camera_root->children[camera_root->child_index];
        // With no current child camera, the camera root itself is the view.
        if (!camera) camera = camera_root;
        data->root_index = 1;
        data->selected_node = data->selected_camera = camera;
    }
    npNoteSceneFile(data);
    return made;
}

// -----------------------------------------------------------------------------
// Saving

// One write call for the whole text, repeated only if the system takes less.
// OUT: error, why the system took no more (0 when it took everything).
static ssize_t writeAll(int fd, const char* text, size_t length, int* error) {
    size_t done = 0;
    *error = 0;
    while (done < length) {
        ssize_t n = write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = n < 0 ? errno : ENOSPC;  // a write of nothing: no room left
            break;
        }
        done += (size_t)n;
    }
    return (ssize_t)done;
}

// A failed save's cause in the system's words, after the numbered line.
static void sayNotSaved(const char* name, int error) {
    npPrintf("Not saved: %s: %s\n", name, strerror(error ? error : EIO));
}

static const char* inPlaceReason(int reason) {
    switch (reason) {
    case kNPinPlaceFolder: return "its folder is not writable";
    case kNPinPlaceLinks: return "it has other hard links";
    default: return "it belongs to another user";
    }
}

// The text goes to a new file beside the old one, which is replaced only by the
// complete, flushed new file, and then lives on as NAME~. Where that would
// change what the user has (another owner, other hard links) or cannot work (a
// folder closed to us), the old file is copied to NAME~ and rewritten in place.
bool npNodeFileWrite(NPdata* data, const char* name, char* buffer) {
    if (!name) name = "";
    npPrintf("\nSave File: %s\n", name);
    NPsaveFile target;
    int refusal = kNPfileOk;
    if (!buffer || !npPlatformSaveOpen(name, &target, &refusal)) {
        npSysError("Failed to open/create file");
        npPrintf("err 4215 - file open failed, cannot write file\n");
        if (refusal != kNPfileOk && refusal != kNPfileSystem)
            npPrintf("Not saved: %s %s\n", name, npPlatformRefusalText(refusal));
        npTextBufferFree(buffer);
        return false;
    }

    npPrintf("Processing...\n");
    int length = npCSVWriteScene(data, buffer);
    bool complete = false;
    if (length < 0) {
        npPrintf("err 4220 - scene does not fit the %zu-byte text buffer, file not written\n",
                 kNPtextBufferSize);
    } else {
        npPrintf("Writing...\n");
        int write_error = 0;
        ssize_t written = writeAll(target.fd, buffer, (size_t)length, &write_error);
        if (written <= 0) {
            npPrintf("err 4216 - file write failure, zero bytes written\n");
            sayNotSaved(name, write_error);
        } else {
            npPrintf("Bytes Written: %d\n", (int)written);
            char back[79];
            ssize_t n = pread(target.fd, back, sizeof back, 0);
            if (n < 1) npPrintf("err 4218 - file read failure, returned: %d\n", (int)n);
            npPrintf("File Contents:\n");
            if (n > 0) npPutBytes(back, (size_t)n);
            npPrintf("\n");
            if (written < length) {
                npPrintf("err 4221 - file write failure, %d of %d bytes written, file not replaced\n",
                         (int)written, length);
                sayNotSaved(name, write_error);
            } else {
                complete = npPlatformSaveFinish(&target, (size_t)length);
                // The disk may refuse the data only when it is flushed.
                if (!complete) sayNotSaved(name, errno);
            }
        }
    }
    int closed = npPlatformSaveClose(&target);
    if (closed != 0) {
        npPrintf("err 4286 - file close failed, returned: %d\n", closed);
        npPrintf("err 4217 - file close failed, return: %d\n", closed);
        complete = false;
    }
    if (complete && !npPlatformSaveReplace(&target)) {
        npSysError("Failed to open/create file");
        npPrintf("err 4222 - cannot replace file, file not written\n");
        complete = false;
    }
    if (!complete) npPlatformSaveAbort(&target);
    if (!complete && target.in_place && length > 0)
        npPrintf("%s may be partly rewritten: %s\n", target.path.c_str(),
                 target.backup_kept ? "its previous version is kept with ~ after the name"
                                    : "no backup could be kept");
    if (complete && target.in_place)
        npPrintf("%s was written in place: %s\n", target.path.c_str(), inPlaceReason(target.in_place));
    if (complete && target.existed && !target.backup_kept)
        npPrintf("No backup of %s kept: %s\n", target.path.c_str(), strerror(target.backup_errno));
    npCSVWriteRelease(data);
    npPrintf("Done\n\n");
    npTextBufferFree(buffer);
    return complete;
}

bool npNodeFileSave(NPdata* data, const char* name, char* buffer) {
    bool complete = npNodeFileWrite(data, name, buffer);
    if (complete) npNoteSceneFile(data);
    return complete;
}
