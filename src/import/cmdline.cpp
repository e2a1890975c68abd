// SPDX-License-Identifier: MIT
// vexa-import's options and usage text (see cmdline.h).
#include "import/cmdline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "import/records.h"
#include "platform/data_files.h"

namespace {

// The parser hands these back as item.option, which indexes kOptions, so the enumerators and the
// rows of that table must stay in the same order and number. A new option goes in the same place
// in both, and gets a case in npImportCmdLineParse.
enum Option {
    kOutput, kDir, kDelimiter, kDecimalComma, kId, kParent, kPath, kLevels, kLabel, kSize, kColour, kColor,
    kShape, kLinear, kLog, kMaxNodes, kQuiet, kHelp, kVersion,
};

// The rows with nullptr as third field are the switches that take no value; their cases in the
// parse never use v.
const NParg kOptions[] = {
    {"output", 'o', "FILE", "the node file to write"},
    {"dir", 0, "FOLDER", "one node per folder and file (links are not followed)"},
    {"delimiter", 0, "C", "the table's separator: , ; | or tab (detected otherwise)"},
    {"decimal-comma", 0, nullptr, "numbers are written 1.234,5 (detected for ; tables)"},
    {"id", 0, "COL", "hierarchy: the id column ..."},
    {"parent", 0, "COL", "... and the column naming each row's parent"},
    {"path", 0, "COL", "hierarchy: a column of paths like a/b/c"},
    {"levels", 0, "A,B,C", "hierarchy: rows grouped by these columns, outermost first"},
    {"label", 0, "COL", "the name shown above towers and in the pointer box"},
    {"size", 0, "COL", "a numeric column: the height of the glyphs"},
    {"colour", 0, "COL", "colours: a category column (palette) or a numeric one (ramp)"},
    {"color", 0, "COL", "the same as --colour"},
    {"shape", 0, "COL", "a category column: the shapes of the glyphs"},
    {"linear", 0, nullptr, "a linear size scale"},
    {"log", 0, nullptr, "a log size scale (chosen when sizes span 3 decades)"},
    {"max-nodes", 0, "N", "keep at most N nodes; the rest is summarised"},
    {"quiet", 'q', nullptr, "no progress line"},
    {"help", 'h', nullptr, "print this help and exit"},
    {"version", 0, nullptr, "print the version and exit"},
};
constexpr int kOptionCount = int(sizeof kOptions / sizeof kOptions[0]);

// Returns the status so that a caller can report and leave in one statement. With a null `errors`
// the message is dropped but the status stays.
int refuse(FILE* errors, const std::string& what) {
    if (errors)
        fprintf(errors, "vexa-import: %s\nTry 'vexa-import --help' for more information.\n",
                what.c_str());
    return kNPargsUsageStatus;
}

}  // namespace

// The table is static, so the caller must not free it; `count` must not be null.
const NParg* npImportCmdLineOptions(int* count) {
    *count = kOptionCount;
    return kOptions;
}

std::string npImportUsage() {
    std::string out =
        "Usage: vexa-import [OPTION]... INPUT -o SCENE.csv\n"
        "       vexa-import --dir FOLDER [OPTION]... -o SCENE.csv\n"
        "Turns a table (comma, tab or semicolon separated, with a header), a JSON tree\n"
        "({\"name\": ..., \"children\": [...], \"value\": ...}) or a folder into a scene for vexa.\n"
        "Writes SCENE.csv and, beside it, SCENE.records.csv with each node's source fields.\n"
        "\n"
        "Options:\n";
    // Built from the table the parser reads, so the help cannot list an option the parser lacks.
    out += npArgsUsageRows(kOptions, kOptionCount);
    out += "Columns not named are chosen from the header; give \"none\" to leave one out.\n"
           "INPUT - is standard input (a table or a JSON tree). After -- every argument\n"
           "is an input, even one starting with -.\n";
    return out;
}

// Options are applied in order: a repeated one overwrites the earlier value, except --levels,
// which appends. `inputs` keeps bare pointers, so the argument text must outlive *line.
int npImportCmdLineParse(int argc, char** argv, NPimportCmdLine* line, FILE* out, FILE* errors) {
    *line = NPimportCmdLine();
    NPimportOptions& o = line->options;
    o.progress = true;
    o.for_file = true;
    std::vector<NPargItem> items;
    if (int status = npArgsParse("vexa-import", kOptions, kOptionCount, argc, argv, &items, errors))
        return status;
    // Only noted in the loop, so a bad value elsewhere on the line is still refused, even beside
    // --help. When both are given, help wins.
    bool help = false, version = false;
    for (const NPargItem& item : items) {
        const char* v = item.value;
        switch (item.option) {
        case -1: line->inputs.push_back(v); break;
        case kOutput: line->output = v; break;
        case kDir: o.input = v, o.folder = true; break;
        case kDelimiter:
            // Tab may be spelled as the word or as a backslash and t. The length test also keeps
            // out an empty value, for which strchr would match the string's terminating zero.
            if (strcmp(v, "tab") == 0 || strcmp(v, "\\t") == 0) o.delimiter = '\t';
            else if (strlen(v) == 1 && strchr(",;\t|", v[0])) o.delimiter = v[0];
            else return refuse(errors, "the delimiter is one of , ; | or tab");
            break;
        case kDecimalComma: o.decimal_comma = 1; break;
        case kId: o.id = v; break;
        case kParent: o.parent = v; break;
        case kPath: o.path = v; break;
        case kLevels: {
            const std::string list = v;
            size_t at = 0;
            // Empty names are skipped: "A,,B" pushes A (at 0, comma 1), nothing at 2, then B at 3,
            // and ends with at = 5 past the size of 4.
            while (at <= list.size()) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (comma > at) o.levels.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
            break;
        }
        case kLabel: o.label = v; break;
        case kSize: o.size = v; break;
        case kColour:
        case kColor: o.colour = v; break;
        case kShape: o.shape = v; break;
        case kLinear: o.size_scale = kNPscaleLinear; break;
        case kLog: o.size_scale = kNPscaleLog; break;
        case kMaxNodes: {
            char* end = nullptr;
            // strtoll sets errno only on failure, so a stale ERANGE would refuse a good number.
            errno = 0;
            const long long n = strtoll(v, &end, 10);
            // Refuses an empty value, trailing text such as "10k", zero and negatives. An overflow
            // comes back as the largest long long, which n < 1 would let through, hence ERANGE.
            if (!*v || !end || *end || n < 1 || errno == ERANGE)
                return refuse(errors, "--max-nodes takes a count of 1 or more");
            o.node_budget = n;
            break;
        }
        case kQuiet: o.progress = false; break;
        case kHelp: help = true; break;
        case kVersion: version = true; break;
        }
    }
    if (help) {
        if (out) fputs(npImportUsage().c_str(), out);
        return 0;
    }
    if (version) {
        if (out) fprintf(out, "vexa-import %s\n", VEXA_VERSION);
        return 0;
    }
    return -1;
}

// Runs after a parse that returned -1, and moves the lone positional argument into the options.
int npImportCmdLineCheck(NPimportCmdLine* line, FILE* errors) {
    NPimportOptions& o = line->options;
    if (!line->inputs.empty()) {
        // --dir has already set o.folder, so a positional input beside it counts as a second one.
        if (o.folder || line->inputs.size() > 1) return refuse(errors, "give one input");
        o.input = line->inputs[0];
        // "-" means standard input, so it is never looked up as a folder.
        o.folder = o.input != "-" && npPlatformIsFolder(o.input.c_str());
    }
    if (o.input.empty()) return refuse(errors, "no input given");
    if (line->output.empty()) return refuse(errors, "no output given (-o SCENE.csv)");
    // The same file under another name (a link, "./x", standard input) counts too.
    const std::string records = npRecordFilePath(line->output);
    // The record file is written too, so its name is checked like the output's: with -o a.csv, an
    // input a.records.csv is refused.
    if (line->output == o.input || records == o.input ||
        npPlatformSameFile(line->output.c_str(), o.input.c_str()) ||
        npPlatformSameFile(records.c_str(), o.input.c_str()))
        return refuse(errors, "the output would replace the input");
    return -1;
}
