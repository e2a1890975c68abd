// vexa-import: turns a delimited table, a JSON tree or a folder into a node file
// and its record file, for `vexa scene.csv`.
//
//   vexa-import INPUT [options] -o scene.csv
//   vexa-import --dir FOLDER [options] -o scene.csv
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/console.h"
#include "core/data.h"
#include "import/import.h"
#include "import/records.h"
#include "import/tree.h"
#include "platform/data_files.h"

namespace {

// Goes to stdout with status 0 for --help, and to stderr with status 2 after a mistake. The text
// ends in its own newline, so neither place adds one.
const char* const kUsage =
    "Usage: vexa-import INPUT [options] -o SCENE.csv\n"
    "       vexa-import --dir FOLDER [options] -o SCENE.csv\n"
    "Turns a table (comma, tab or semicolon separated, with a header), a JSON tree\n"
    "({\"name\": ..., \"children\": [...], \"value\": ...}) or a folder into a scene for vexa.\n"
    "Writes SCENE.csv and, beside it, SCENE.records.csv with each node's source fields.\n"
    "\n"
    "  -o, --output FILE     the node file to write\n"
    "      --dir FOLDER      one node per folder and file (links are not followed)\n"
    "      --delimiter C     the table's separator: , ; or tab (detected otherwise)\n"
    "      --id COL          hierarchy: the id column ...\n"
    "      --parent COL      ... and the column naming each row's parent\n"
    "      --path COL        hierarchy: a column of paths like a/b/c\n"
    "      --levels A,B,C    hierarchy: rows grouped by these columns, outermost first\n"
    "      --label COL       the name shown above towers and in the pointer box\n"
    "      --size COL        a numeric column: the height of the glyphs\n"
    "      --colour COL      colours: a category column (palette) or a numeric one (ramp)\n"
    "      --shape COL       a category column: the shapes of the glyphs\n"
    "      --linear, --log   the size scale (log is chosen when sizes span 3 decades)\n"
    "      --max-nodes N     keep at most N nodes; the rest is summarised\n"
    "  -q, --quiet           no progress lines\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "Columns not named are chosen from the header; give \"none\" to leave one out.\n";

// Long options without a short form start at 256, above any character code, so a value returned by
// getopt_long can't be mistaken for 'o', 'q' or 'h'.
enum : int {
    kOptDir = 256, kOptDelimiter, kOptId, kOptParent, kOptPath, kOptLevels, kOptLabel, kOptSize,
    kOptColour, kOptShape, kOptLinear, kOptLog, kOptMaxNodes, kOptVersion,
};

// Entries with a letter share the case of the short option in main's switch. Both spellings of
// colour return the same code. The all-zero entry must stay last, since getopt_long finds the end
// of the table by it.
const struct option kOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"dir", required_argument, nullptr, kOptDir},
    {"delimiter", required_argument, nullptr, kOptDelimiter},
    {"id", required_argument, nullptr, kOptId},
    {"parent", required_argument, nullptr, kOptParent},
    {"path", required_argument, nullptr, kOptPath},
    {"levels", required_argument, nullptr, kOptLevels},
    {"label", required_argument, nullptr, kOptLabel},
    {"size", required_argument, nullptr, kOptSize},
    {"colour", required_argument, nullptr, kOptColour},
    {"color", required_argument, nullptr, kOptColour},
    {"shape", required_argument, nullptr, kOptShape},
    {"linear", no_argument, nullptr, kOptLinear},
    {"log", no_argument, nullptr, kOptLog},
    {"max-nodes", required_argument, nullptr, kOptMaxNodes},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptVersion},
    {nullptr, 0, nullptr, 0},
};

// Returns the exit status instead of exiting, so main has to return what this gives back.
int usageError(const char* message) {
    fprintf(stderr, "vexa-import: %s\n%s", message, kUsage);
    return 2;
}

}  // namespace

// Returns 0 on success, 1 when the import or the writing fails, 2 for a bad command line and 130
// when stopped.
int main(int argc, char** argv) {
    // Without this, stdout into a pipe or file would be held back in blocks; now each finished
    // line goes out at once.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    NPimportOptions o;
    o.progress = true;
    o.for_file = true;
    std::string out;
    bool have_dir = false;
    int c;
    // INPUT may stand before the options, as in the usage text: getopt_long moves plain arguments
    // behind them, and optind then points at the first.
    while ((c = getopt_long(argc, argv, "o:qh", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'o': out = optarg; break;
        case kOptDir: o.input = optarg, o.folder = true, have_dir = true; break;
        case kOptDelimiter:
            // Accepts the word tab and the two characters \t, which a shell may pass on unchanged.
            // The length test below comes before strchr because strchr would also match the
            // terminating null of an empty argument.
            if (strcmp(optarg, "tab") == 0 || strcmp(optarg, "\\t") == 0) o.delimiter = '\t';
            else if (strlen(optarg) == 1 && strchr(",;\t|", optarg[0])) o.delimiter = optarg[0];
            else return usageError("the delimiter is one of , ; | or tab");
            break;
        case kOptId: o.id = optarg; break;
        case kOptParent: o.parent = optarg; break;
        case kOptPath: o.path = optarg; break;
        case kOptLevels: {
            std::string list = optarg;
            size_t at = 0;
            // Splits at commas and skips empty names: "a,,b" gives a at 0, nothing at 2, then b at
            // 3. The last piece ends at list.size(), so at becomes one more than that and ends the
            // loop.
            while (at <= list.size()) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                if (comma > at) o.levels.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
            break;
        }
        case kOptLabel: o.label = optarg; break;
        case kOptSize: o.size = optarg; break;
        case kOptColour: o.colour = optarg; break;
        case kOptShape: o.shape = optarg; break;
        case kOptLinear: o.size_scale = kNPscaleLinear; break;
        case kOptLog: o.size_scale = kNPscaleLog; break;
        case kOptMaxNodes: {
            char* end = nullptr;
            long long n = strtoll(optarg, &end, 10);
            // *end refuses trailing text such as "10k"; an empty argument parses as 0 and fails
            // the n < 1 test.
            if (!end || *end || n < 1) return usageError("--max-nodes takes a count of 1 or more");
            o.node_budget = n;
            break;
        }
        case 'q': o.progress = false; break;
        case 'h': fputs(kUsage, stdout); return 0;
        case kOptVersion: puts("vexa-import 1.0"); return 0;
        // getopt_long has already printed what was wrong with the option, so only the usage
        // follows.
        default: fputs(kUsage, stderr); return 2;
        }
    }
    if (optind < argc) {
        // A plain argument can't be combined with --dir, and a second one is refused too.
        if (have_dir || optind + 1 < argc) return usageError("give one input");
        o.input = argv[optind];
        // A folder given as INPUT is therefore handled as one without --dir.
        o.folder = npPlatformIsFolder(o.input.c_str());
    }
    if (o.input.empty()) return usageError("no input given");
    if (out.empty()) return usageError("no output given (-o SCENE.csv)");
    // Two files get written, so both names are checked: by the usage text, -o scene.csv also
    // writes scene.records.csv, which can't then be the input.
    if (out == o.input || npRecordFilePath(out) == o.input)
        return usageError("the output would replace the input");

    npPlatformCatchInterrupt();
    npConsoleMute(true);  // the initial scene's own lines
    NPdata* data = npDataNew();
    // Output is turned back on before data is tested, so the mute covers npDataNew alone.
    npConsoleMute(false);
    if (!data) return 1;
    NPimportResult result;
    std::string error;
    bool ok = npImportRun(data, o, nullptr, 0, &result, &error);
    // Writing starts only after a successful import, and its outcome replaces ok, so both kinds of
    // failure share the report below.
    if (ok) {
        npImportPrint(result);
        ok = npImportWriteFiles(data, result, out, &error);
        if (ok)
            printf("Wrote %s and %s\n", out.c_str(), npRecordFilePath(out).c_str());
    }
    npDataFree(data);
    if (!ok) {
        // Looked at only after a failure: an interrupt that arrives once the files are written
        // still ends with status 0. 130 is the shell's convention for Ctrl-C, 128 plus signal 2.
        if (npPlatformInterrupted() || result.stopped) {
            fprintf(stderr, "vexa-import: stopped; no file was written\n");
            return 130;
        }
        fprintf(stderr, "vexa-import: %s: %s\n", o.input.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
