// The command-line options and the usage text (see cmdline.h).
#include "app/cmdline.h"

#include <cstdio>
#include <cstring>

#include "core/console.h"

#ifndef VEXA_VERSION
#define VEXA_VERSION "unknown"
#endif

// The text goes through "%s" so that a percent sign in it would not be read as a format. The 0
// becomes the exit status.
static int printHelp() {
    npPrintf("%s", npCmdLineUsage().c_str());
    return 0;
}

static int printVersion() {
    npPrintf("vexa %s\n", VEXA_VERSION);
    return 0;
}

// The options, in the order the usage text lists them.
static const NPoption kOptions[] = {
    {"help", 'h', nullptr, "print this help and exit", printHelp, nullptr},
    {"version", 0, nullptr, "print the version and exit", printVersion, nullptr},
    // Taken out of argv by the settings (core/settings) before the others apply.
    {"set", 0, "KEY=VALUE", "one setting, as in vexa.conf (may be repeated)", nullptr, nullptr},
    // Batch runs (app/batch.h): main takes these out of argv before the check, so
    // they never reach the walk; the rows give the usage text.
    {"screenshot", 0, "FILE", "batch run: save the last frame drawn as FILE (PNG), exit",
     nullptr, nullptr},
    {"movie", 0, "FILE", "batch run: record the frames drawn into FILE (MP4), exit", nullptr,
     nullptr},
    {"size", 0, "WxH", "batch run: the hidden window's size (1280x720)", nullptr, nullptr},
    {"frames", 0, "N", "batch run: frames to draw before writing (1)", nullptr, nullptr},
    {"play", 0, nullptr, "batch run: load the channel file and play it", nullptr, nullptr},
};

// The option lines come from kOptions, so a new row shows up here by itself; the keys and files
// below are plain text to keep up by hand.
std::string npCmdLineUsage() {
    std::string out("Usage: vexa [OPTION]... [FILE]... [ADDRESS]\n"
          "Shows node files as towers of glyphs in 3D and lets you edit and save them.\n"
          "\n"
          "  FILE      a node file to load at start; a relative name is found from the\n"
          "            working directory\n"
          "  ADDRESS   an argument starting with http:// or https:// is the record page\n"
          "            address: key U opens it with ?id= and the selected node's record id\n"
          "\n"
          "Options:\n");
    for (const NPoption& o : kOptions) {
        // The short form "-h, " is as wide as the four spaces of the other branch, which keeps the
        // "--" in one column. snprintf cuts an overlong text instead of overrunning the buffer.
        char left[64];
        if (o.letter)
            snprintf(left, sizeof left, "-%c, --%s%s%s", o.letter, o.name, o.value ? "=" : "",
                     o.value ? o.value : "");
        else
            snprintf(left, sizeof left, "    --%s%s%s", o.name, o.value ? "=" : "", o.value ? o.value : "");
        char line[256];
        snprintf(line, sizeof line, "  %-24s %s\n", left, o.help);
        out += line;
    }
    out += "\n"
          "Main keys:\n"
          "  mouse       left drag orbits the selected tower, right drag flies, the wheel\n"
          "              zooms; click a glyph to select it, drag it to move it\n"
          "  Tab         next tower (Shift+Tab: previous); Return steps into a tower\n"
          "  N           new pin; Delete or Backspace deletes the selection\n"
          "  1 2 3       load slot 1 to 3; Shift+1 to Shift+3 save it\n"
          "  L, K        open a file with the dialog; save slot 1\n"
          "  Escape      full screen on or off\n"
          "  close the window to quit\n"
          "\n"
          "Files:\n"
          "  VEXA0001.CSV to VEXA0003.CSV   slots: loaded from the program's folder,\n"
          "                                 saved into the working directory\n"
          "  ZOD00001.CSV                   the channel file (key P), program's folder\n"
          "  vexamaps/map00001.jpg ...      textures, below the working directory\n"
          "  HeadTracking.log               the stereo log, in the working directory\n";
    return out;
}

// The row of a long option ("name" or "name=value": *value then points past '=').
static const NPoption* findLong(const char* arg, const char** value) {
    // Only the first '=' splits: "set=KEY=VALUE" gives the name "set" and the value "KEY=VALUE".
    // Lengths must be equal, so a shortened name such as "vers" finds nothing.
    const char* eq = strchr(arg, '=');
    size_t length = eq ? (size_t)(eq - arg) : strlen(arg);
    for (const NPoption& o : kOptions)
        if (strlen(o.name) == length && strncmp(o.name, arg, length) == 0) {
            *value = eq ? eq + 1 : nullptr;
            return &o;
        }
    return nullptr;
}

static const NPoption* findLetter(char letter) {
    for (const NPoption& o : kOptions)
        if (o.letter && o.letter == letter) return &o;
    return nullptr;
}

// Walks the arguments once: each option with its value, each other argument.
// `onOption` and `onOther` return false to stop the walk; the walk itself
// stops at a wrong option (after saying so) and returns false.
template <typename Option, typename Other>
static bool walk(int argc, char** argv, Option onOption, Other onOther) {
    bool options_end = false;
    for (int i = 1; i < argc; i++) {
        char* arg = argv[i];
        if (!arg) continue;
        if (options_end || arg[0] != '-' || arg[1] == '\0') {   // "-" alone is a name
            // A callback that stops the walk is no error, so the result is still true; false is
            // kept for a wrong option.
            if (!onOther(i)) return true;
            continue;
        }
        if (strcmp(arg, "--") == 0) {
            options_end = true;
            continue;
        }
        const NPoption* o = nullptr;
        const char* value = nullptr;
        if (arg[1] == '-') {
            o = findLong(arg + 2, &value);
        } else {
            o = findLetter(arg[1]);
            // Text right after the letter is its value if the option takes one. "-hx" is refused
            // as unknown, since help takes none.
            if (o && arg[2] != '\0') {
                if (!o->value) o = nullptr;   // letters do not combine
                else value = arg + 2;
            }
        }
        if (!o) {
            fprintf(stderr, "vexa: unknown option '%s'\n", arg);
            return false;
        }
        // An empty value, as in "--movie=", is not NULL and counts as given; only a bare option
        // takes the next argument.
        if (o->value && !value) {
            if (i + 1 >= argc) {
                fprintf(stderr, "vexa: option '%s' needs a value (%s)\n", arg, o->value);
                return false;
            }
            // Stepping i here keeps the value from being walked again as an argument of its own.
            value = argv[++i];
        } else if (!o->value && value) {
            fprintf(stderr, "vexa: option '--%s' takes no value\n", o->name);
            return false;
        }
        if (!onOption(o, value)) return true;
    }
    return true;
}

// The walk stops at the first early option, so "--help --bad" ends with 0 and "--bad --help" with
// 2. *status is not written when the result is false.
bool npCmdLineCheck(int argc, char** argv, int* status) {
    bool end = false;
    bool ok = walk(
        argc, argv,
        [&](const NPoption* o, const char*) {
            if (!o->early) return true;
            *status = o->early();
            end = true;
            return false;
        },
        [](int) { return true; });
    // A wrong option also returns true: the result says that the program ends, and *status says
    // how.
    if (!ok) {
        fputs(npCmdLineUsage().c_str(), stderr);
        *status = 2;
        return true;
    }
    return end;
}

// Meant to run after npCmdLineCheck has passed the same arguments, since the walk's own result is
// not looked at here.
bool npCmdLineApply(NPdata* data, int argc, char** argv) {
    // Slot 0 keeps the program name. kept never gets past the index being read, so argv can be
    // packed in place without losing an unread entry.
    int kept = 1;
    bool refused = false;
    walk(
        argc, argv,
        [&](const NPoption* o, const char* value) {
            if (o->apply && !o->apply(data, value)) refused = true;
            return !refused;
        },
        [&](int i) {
            argv[kept++] = argv[i];
            return true;
        });
    // "vexa -- a.csv b.csv" packs to three entries and NULL goes into argv[3]; with nothing
    // dropped, argv already ends in NULL.
    if (kept < argc) argv[kept] = nullptr;
    data->argc = kept;
    // Only the pointer is stored: processArguments in frame.cpp reads argv in the first frame, so
    // the array must live until then.
    data->argv = argv;
    return !refused;
}
