// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from our
// own files: scenes built through the node store and preset commands and written
// by the node file writer, a channel text, small BMPs, key and command sequences.
// Usage: vexa_make_corpus CORPUS_DIR   (run once; the seeds are kept in git)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "commands/command.h"
#include "core/console.h"
#include "core/data.h"
#include "io/csv.h"

namespace {

// Set once by main from the command line before the first seed function runs; put builds every
// path from it, so nothing may be written earlier.
std::string s_root;

// Writes one seed as root/target/name. The bytes go out by length and in binary mode, so zero
// bytes and CRLF line ends survive, and a file of the same name is overwritten. A failed open or a
// short write ends the whole run with exit code 1.
void put(const std::string& target, const std::string& name, const std::string& bytes) {
    std::string dir = s_root + "/" + target;
    // The results are ignored because the folders usually exist already. mkdir makes one level
    // only, so a root whose own parent is missing shows up at the fopen below.
    mkdir(s_root.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
        exit(1);
    }
    fclose(f);
}

// The scene text of a fresh context after the given commands.
std::string sceneAfter(const std::vector<int32_t>& codes) {
    npConsoleMute(true);
    // The hooks go in before the context is made, the same order npFuzzNewData keeps.
    npAppInstallHooks();
    NPdata* data = npDataNew();
    for (int32_t code : codes) npCommand(code, data);
    // Sized from the node count after the commands have run: one longest line per node and two
    // lines to spare.
    std::vector<char> text((size_t)(data->node_count + 2) * kNPcsvLineMax);
    int n = npCSVWriteSceneSized(data, text.data(), text.size());
    npDataFree(data);
    npConsoleMute(false);
    // A failed write (negative length) becomes an empty string here, and callers that index the
    // lines of a scene need a real one.
    return std::string(text.data(), n > 0 ? (size_t)n : 0);
}

// Splits a text into lines that each keep their newline, so they can be joined again with plain +.
// Index 0 of a scene is its header and nodes start at 1. "a\nb" gives "a\n" and "b": at the end of
// the text substr clamps the length. An empty text gives no lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        out.push_back(text.substr(at, nl - at + 1));
        at = nl + 1;
    }
    return out;
}

// A line with fields (1-based column, text) replaced.
std::string edit(std::string line, const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<std::string> v;
    size_t at = 0;
    // The newline comes off first, or it would belong to the last field and vanish when that
    // column is replaced. The return puts exactly one back.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    for (;;) {
        size_t comma = line.find(',', at);
        // Empty fields are kept, since dropping one would shift every later column: "a,,b" splits
        // into three.
        v.push_back(line.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    // Columns are not range-checked, so each must exist in the line. With "a,b,c\n", the pair {2,
    // "x"} gives "a,x,c\n".
    for (const auto& [column, text] : fields) v[(size_t)column - 1] = text;
    std::string out;
    for (size_t i = 0; i < v.size(); i++) out += (i ? "," : "") + v[i];
    return out + "\n";
}

void nodeSeeds() {
    std::string fresh = sceneAfter({});
    std::string tree = sceneAfter({kNPcmdPreset1});
    std::string pins = sceneAfter({kNPcmdNew, kNPcmdNew, kNPcmdChild, kNPcmdChild, kNPcmdGrid});
    put("fuzz_node_text", "initial.csv", fresh);
    put("fuzz_node_text", "preset1.csv", tree);
    put("fuzz_node_text", "pins.csv", pins);

    // The fixed indices below rely on the order in which the writer puts out the preset 1 scene,
    // and on at least 13 lines. A change to the initial scene or to the preset moves them.
    std::vector<std::string> l = lines(tree);
    // Children before their parent: orphans attached after the last line; one
    // names the world root and is dropped; one names a missing parent.
    std::string orphans = l[0] + l[9] + l[10] + l[8] + l[1] + l[2] + l[3] + l[4] + l[5] + l[6] + l[7] +
                          edit(l[11], {{5, "1"}}) + edit(l[12], {{5, "300000"}});
    put("fuzz_node_text", "orphans.csv", orphans);
    // Version 1: an empty first line, a header, pins of type 8, CRLF line ends.
    std::string v1 = "\r\n" + l[0];
    // Columns 1, 2, 5 and 6 are id, type, parent_id and branch_level. The three pins form a chain:
    // 20 at level 0, 21 under 20 at level 1, 22 under 21 at level 2.
    v1 += edit(l[8], {{1, "20"}, {2, "8"}, {5, "0"}, {6, "0"}});
    v1 += edit(l[9], {{1, "21"}, {2, "8"}, {5, "20"}, {6, "1"}});
    v1 += edit(l[10], {{1, "22"}, {2, "8"}, {5, "21"}, {6, "2"}, {29, "5"}, {38, "1"}});
    v1 += edit(l[2], {{1, "3"}, {5, "2"}});
    v1 += edit(l[7], {{1, "7"}});
    // Starts at 1 so that i - 1 is valid; the leading CRLF is left as it is. The insert pushes the
    // newline one place on, and the i++ inside it steps along, so the same newline is not met
    // twice.
    for (size_t i = 1; i < v1.size(); i++)
        if (v1[i] == '\n' && v1[i - 1] != '\r') v1.insert(i++, "\r");
    put("fuzz_node_text", "version1.csv", v1);

    // The leading byte is a literal of its own joined with +, so the hex escape cannot swallow
    // digits that follow it. It is 2 for lines in the written form and 1 for the pin of type 8.
    put("fuzz_node_line", "pin_root", "\x02" + l[8]);
    put("fuzz_node_line", "child_pin", "\x02" + l[9]);
    put("fuzz_node_line", "camera", "\x02" + l[3]);
    put("fuzz_node_line", "grid", "\x02" + l[7]);
    put("fuzz_node_line", "v1_pin", "\x01" + edit(l[9], {{2, "8"}, {5, "2"}, {6, "2"}}));
    // Values at or past the edges of number parsing: -2147483649 is one below the smallest
    // int32_t, and 1e999 is too large for a double.
    put("fuzz_node_line", "hostile",
        "\x02" + edit(l[9], {{5, "-2147483649"}, {29, "1e999"}, {30, "nan"}, {51, "-7"},
                             {87, "1e30"}, {10, "126"}, {94, "421"}}));
}

void channelSeeds() {
    // Eight bytes of channel numbers and position (x 3, y 1, z 4, sample 2), then text.
    std::string head("\x03\x00\x01\x00\x04\x00\x02\x00", 8);
    std::string text = "t,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z,A,B,C\n";
    for (int i = 0; i < 12; i++) {
        // Thirty values to a row, matching the thirty header names, and each one different: row 0
        // runs from 0.5 to 29.5, row 1 starts at 30.5 and the last value is 359.5.
        for (int k = 0; k < 30; k++) text += (k ? "," : "") + std::to_string(i * 30 + k) + ".5";
        text += "\n";
    }
    put("fuzz_channel_text", "samples", head + text);
    // Here the lines are uneven: 29 fields, then 30 with some that are not numbers, then a short
    // line that begins with an empty field.
    std::string odd = "header\r\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29\r\n"
                      "300,-7,1e3,x,'q,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30\n"
                      ",2,3\n";
    put("fuzz_channel_text", "odd_lines", head + odd);
}

// Builds an uncompressed 24-bit BMP: a 14-byte file header, a 40-byte info header, then the pixel
// rows. Header fields not set below stay zero, which includes the compression field.
std::string bmp(int32_t w, int32_t h) {
    // BMP rows are padded to a multiple of four bytes. Width 5 needs 15 bytes and takes 16, so a 5
    // x 2 image is 54 + 2 * 16 = 86 bytes.
    size_t row = ((size_t)w * 3 + 3) & ~(size_t)3;
    std::string b(54 + row * (size_t)h, '\0');
    // Writes byte by byte, low byte first, so the result does not depend on the host's byte order
    // or alignment.
    auto u32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; i++) b[at + i] = (char)(v >> (8 * i)); };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, (uint32_t)b.size());
    u32(10, 54);
    u32(14, 40);
    u32(18, (uint32_t)w);
    u32(22, (uint32_t)h);
    b[26] = 1;
    b[28] = 24;
    // A repeatable pattern that also fills the row padding; it wraps at 256, so the first byte is
    // 54 * 7 = 378, stored as 122.
    for (size_t i = 54; i < b.size(); i++) b[i] = (char)(i * 7);
    return b;
}

void bmpSeeds() {
    put("fuzz_logo_bmp", "1x1.bmp", bmp(1, 1));
    put("fuzz_logo_bmp", "5x2.bmp", bmp(5, 2));
    put("fuzz_logo_bmp", "8x8.bmp", bmp(8, 8));
}

// Key events: modifier mask, kind (1 + low bits), key.
std::string keys(const std::vector<std::vector<int>>& events) {
    std::string s;
    // Each event needs three numbers and becomes three bytes; {1, 1, 'N'} is stored as 1, 0, 'N'.
    // Appending a list keeps the zero bytes, which a C string would end at.
    for (const auto& e : events) s += {(char)e[0], (char)(e[1] - 1), (char)e[2]};
    return s;
}

void keySeeds() {
    put("fuzz_key_events", "create", keys({{0, 1, 'n'}, {1, 1, 'N'}, {0, 1, '\r'}, {0, 1, '\r'},
                                           {0, 1, '\t'}, {1, 1, '\t'}, {0, 1, 'g'}, {0, 1, 'c'},
                                           {0, 1, 127}, {0, 1, 8}}));
    put("fuzz_key_events", "move", keys({{0, 1, 'd'}, {0, 1, 'a'}, {0, 2, 'd'}, {0, 3, 100},
                                         {0, 4, 100}, {1, 1, 'z'}, {0, 2, 'z'}, {0, 3, 1}}));
    put("fuzz_key_events", "mark", keys({{0, 1, ' '}, {0, 1, '4'}, {0, 1, '='}, {0, 1, 'o'},
                                         {0, 1, 'j'}, {0, 1, '`'}, {0, 1, '.'}, {1, 1, ','}}));
    put("fuzz_key_events", "files", keys({{1, 1, '!'}, {0, 1, 'k'}, {0, 1, 'l'}, {0, 1, 'p'},
                                          {0, 1, '1'}, {5, 1, '@'}}));
}

// Commands: index into the target's code table, flags. The table starts with
// eight unknown codes, then 1..7, 108, 109, then 4242.. without 4330.
uint8_t code(int32_t c) {
    // Must stay in step with the code table of the target, or the seeds run other commands. 1 to 7
    // give 8 to 14, 108 and 109 give 15 and 16, and 4242 gives 17.
    if (c >= 1 && c <= 7) return (uint8_t)(8 + c - 1);
    if (c == 108 || c == 109) return (uint8_t)(15 + c - 108);
    int index = 17 + (c - 4242);
    // Codes after the left-out one move down by one: 4329 gives 104 and 4331 gives 105.
    if (c > 4330) index--;
    return (uint8_t)index;
}

std::string commands(const std::vector<std::pair<int32_t, int>>& steps) {
    std::string s;
    for (const auto& [c, flags] : steps) s += {(char)code(c), (char)flags};
    return s;
}

void commandSeeds() {
    put("fuzz_commands", "build", commands({{kNPcmdNew, 0}, {kNPcmdChild, 0}, {kNPcmdChild, 4},
                                            {kNPcmdGrid, 0}, {kNPcmdNew, 1}, {kNPcmdNextPin, 1},
                                            {kNPcmdDelete, 4}}));
    put("fuzz_commands", "marked", commands({{kNPcmdPreset1, 0}, {kNPcmdSelectAll, 0},
                                             {kNPcmdColorNext, 0}, {kNPcmdGeometry, 1},
                                             {kNPcmdTopo, 0}, {kNPcmdMoveXPlus, 4},
                                             {kNPcmdSelectNone, 0}}));
    put("fuzz_commands", "files", commands({{kNPcmdNew, 0}, {kNPcmdSlot1, 1}, {kNPcmdOpenFile, 0},
                                            {kNPcmdSaveFile, 0}, {kNPcmdSaveDialog, 0},
                                            {kNPcmdOpenChannels, 0}, {kNPcmdSlot2, 0}}));
    // A loaded scene first: a pin root whose selected column holds INT_MIN, a child
    // with extreme values; then marking, stepping and property commands on them.
    std::string scene = sceneAfter({kNPcmdNew, kNPcmdChild});
    std::vector<std::string> l = lines(scene);
    // Both lines come back from edit with a newline, so adding "==\n" below completes the "\n==\n"
    // marker at which npFuzzSplit parts the text from the events.
    std::string text = l[0] + edit(l[8], {{4, "-2147483648"}, {51, "2147483647"}, {55, "-2147483648"}}) +
                       edit(l[9], {{4, "7"}, {29, "1e999"}, {64, "-9"}, {87, "nan"}, {10, "126"}});
    put("fuzz_commands", "loaded_scene", text + "==\n" +
        commands({{kNPcmdNextPin, 0}, {kNPcmdToggleSelect, 0}, {kNPcmdGeometry, 0}, {kNPcmdColorPrev, 4},
                  {kNPcmdChild, 0}, {kNPcmdToggleSelect, 4}, {kNPcmdTopo, 1}, {kNPcmdSegments, 0}}));
    put("fuzz_key_events", "loaded_scene", text + "==\n" +
        keys({{0, 1, '\t'}, {0, 1, ' '}, {0, 1, 'o'}, {0, 1, '\r'}, {0, 1, ' '}, {0, 1, 'j'}, {1, 1, 'j'}}));
    put("fuzz_commands", "presets", commands({{kNPcmdPreset2, 0}, {kNPcmdPreset3, 4},
                                              {kNPcmdCamera, 1}, {kNPcmdAxes, 0},
                                              {kNPcmdBackground, 0}, {kNPcmdAlphaMode, 0}}));
}

// The history: flags bit 2 undoes, bit 3 redoes instead of the command.
void undoSeeds() {
    // The 0 in undo and redo steps is a filler, since the flag makes the target ignore the code.
    // Preset 4 follows two undos and one redo, so a new edit arrives while an undone step is still
    // waiting.
    put("fuzz_undo", "edit_undo_redo",
        commands({{kNPcmdNew, 0}, {kNPcmdChild, 0}, {kNPcmdColorNext, 0}, {kNPcmdDelete, 0},
                  {0, 4}, {0, 4}, {0, 8}, {kNPcmdPreset4, 0}, {0, 4}, {kNPcmdGeometry, 0}}));
    put("fuzz_undo", "marked_motion",
        commands({{kNPcmdPreset1, 0}, {kNPcmdSelectAll, 0}, {kNPcmdMoveXPlus, 0},
                  {kNPcmdMoveXPlusStop, 0}, {kNPcmdTopo, 1}, {0, 4}, {kNPcmdSelectNone, 0},
                  {0, 4}, {0, 4}, {0, 8}}));
    // The scripted chooser offers the first slot file only once it exists and cancels otherwise,
    // so the slot 1 step comes before the opens.
    put("fuzz_undo", "files", commands({{kNPcmdNew, 0}, {kNPcmdSlot1, 1}, {kNPcmdOpenFile, 0},
                                        {0, 4}, {kNPcmdDelete, 0}, {kNPcmdOpenFile, 0}, {0, 4},
                                        {0, 8}}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    s_root = argv[1];
    // The seed functions can run in any order, as each builds its own scenes and no two write the
    // same file.
    nodeSeeds();
    channelSeeds();
    bmpSeeds();
    keySeeds();
    commandSeeds();
    undoSeeds();
    return 0;
}
