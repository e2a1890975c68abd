// SPDX-License-Identifier: MIT
// The command-line options and the usage text (see cmdline.h).
#include "app/cmdline.h"

#include <cstring>

#include "core/console.h"

namespace {

// Turns the command line into an NPcmdLine and writes the usage text, both from one option table.
// npArgsParse splits the arguments into items, and npCmdLineParse sorts these into settings,
// flags, batch options and the remaining arguments for the first frame. An enumerator's value is
// the index of its row in kOptions, so the two lists must keep the same order.
enum Option { kHelp, kVersion, kQuiet, kSet, kScreenshot, kMovie, kSize, kFrames, kPlay };

// Row 6 is "size" and kSize is 6; a row inserted without its enumerator at the same place would
// shift every later option. The batch rows' names are also the strings npBatchOptionSet compares
// with.
const NParg kOptions[] = {
    {"help", 'h', nullptr, "print this help and exit"},
    {"version", 0, nullptr, "print the version and exit"},
    {"quiet", 'q', nullptr, "keep the line-by-line listing of loads off the terminal"},
    {"set", 0, "KEY=VALUE", "one setting, as in vexa.conf (may be repeated)"},
    {"screenshot", 0, "FILE", "batch run: save the last frame drawn as FILE (PNG), exit"},
    {"movie", 0, "FILE", "batch run: record the frames drawn into FILE (MP4), exit"},
    {"size", 0, "WxH", "batch run: the hidden window's size (1280x720)"},
    {"frames", 0, "N", "batch run: frames to draw before writing (1)"},
    {"play", 0, nullptr, "batch run: load the channel file and play it"},
};
constexpr int kOptionCount = int(sizeof kOptions / sizeof kOptions[0]);

}  // namespace

// The table is static: the caller reads it and frees nothing.
const NParg* npCmdLineOptions(int* count) {
    *count = kOptionCount;
    return kOptions;
}

// The option rows come from kOptions, so a new row shows up by itself; the keys and files are
// plain text to be kept in step by hand.
std::string npCmdLineUsage() {
    std::string out("Usage: vexa [OPTION]... [FILE]... [ADDRESS]\n"
          "Shows node files as towers of glyphs in 3D and lets you edit and save them.\n"
          "\n"
          "  FILE      a node file to load at start; a relative name is found from the\n"
          "            working directory, and - is standard input. A table, a JSON tree\n"
          "            or a folder is imported (vexa-import --help tells how)\n"
          "  ADDRESS   an argument starting with http:// or https:// is the record page\n"
          "            address: key U opens it with ?id= and the selected node's record id\n"
          "\n"
          "Options:\n");
    out += npArgsUsageRows(kOptions, kOptionCount);
    out += "  After -- every argument is a file, even one starting with -.\n"
          "\n"
          "Main keys:\n"
          "  mouse       left drag orbits the selected tower, right drag flies, the wheel\n"
          "              zooms; click a glyph to select it, drag it to move it\n"
          "  Tab         next tower (Shift+Tab: previous); Return steps into a tower\n"
          "  N           new pin; Delete or Backspace deletes the selection\n"
          "  1 2 3       load slot 1 to 3; Shift+1 to Shift+3 save it\n"
          "  L, K        open a file with the dialog; save slot 1\n"
          "  Escape      full screen on or off\n"
          "  Ctrl+Z      undo (Ctrl+Y: redo); F1 shows every key on screen\n"
          "  Ctrl+Q      quit (twice with unsaved changes), or close the window to quit\n"
          "  F12         save a picture (Shift+F12: record a movie)\n"
          "\n"
          "Files:\n"
          "  VEXA0001.CSV to VEXA0003.CSV   slots: loaded from the program's folder (else\n"
          "                                 share/vexa), saved into the working directory\n"
          "  ZOD00001.CSV                   the channel file (key P): the program's folder,\n"
          "                                 else share/vexa\n"
          "  vexamaps/map00001.jpg ...      textures: below the working directory, else\n"
          "                                 share/vexa and the folders of XDG_DATA_DIRS\n"
          "  HeadTracking.log               the stereo log, in the working directory\n"
          "  pictures and movies            XDG_PICTURES_DIR/Vexa and XDG_VIDEOS_DIR/Vexa\n"
          "                                 (xdg-user-dirs), else the working directory\n";
    return out;
}

// Clears what an earlier call left in *line, so one object can be read into again.
int npCmdLineParse(int argc, char** argv, NPcmdLine* line, FILE* errors) {
    line->sets.clear();
    npBatchOptionsDefault(&line->batch);
    line->quiet = false;
    line->argv.clear();
    // Slot 0 is filled even without an argv, because npAppStart takes the argument count as size
    // minus one.
    line->argv.push_back(argc > 0 && argv ? argv[0] : const_cast<char*>("vexa"));

    std::vector<NPargItem> items;
    if (int status = npArgsParse("vexa", kOptions, kOptionCount, argc, argv, &items, errors))
        return status;
    // Only noted in the loop and acted on after it, so a wrong batch value after --help still
    // returns its error, and --help wins over --version in either order.
    bool help = false, version = false;
    for (const NPargItem& item : items) {
        switch (item.option) {
        // An item with option -1 is a plain argument; the cast is there because argv holds char*.
        case -1: line->argv.push_back(const_cast<char*>(item.value)); break;
        case kHelp: help = true; break;
        case kVersion: version = true; break;
        case kQuiet: line->quiet = true; break;
        case kSet: line->sets.push_back(item.value); break;
        // The options from kScreenshot to kPlay land here and go on by name, since the batch
        // reader does not know this enum.
        default:
            if (int status = npBatchOptionSet(&line->batch, kOptions[item.option].name, item.value,
                                              errors))
                return status;
            break;
        }
    }
    // Comes before npBatchOptionsCheck, so --help with a lone --size prints the help instead of a
    // refusal.
    if (help) {
        npPrintf("%s", npCmdLineUsage().c_str());
        return 0;
    }
    if (version) {
        npPrintf("vexa %s\n", VEXA_VERSION);
        return 0;
    }
    if (int status = npBatchOptionsCheck(&line->batch, errors)) return status;
    // Added last, once nothing more is pushed: "vexa -q a.csv" ends as "vexa", "a.csv", NULL, a
    // size of 3 and so an argument count of 2.
    line->argv.push_back(nullptr);
    // Not an exit status: 0 already means that help or version was printed and the program should
    // end.
    return -1;
}
