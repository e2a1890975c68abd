// SPDX-License-Identifier: MIT
// Settings: the key table lookup, the file parser, environment variables and the
// command-line form.
#include "core/settings.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "core/console.h"
#include "platform/files.h"
#include "platform/settings_file.h"

// Returns a view into the same characters, so the result lives no longer than the text passed in.
// A carriage return is stripped from the end only. Text that is all blanks comes back empty.
static std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Only `a` is lowered, so `b` must already be lower case or its capitals can never match. The
// lengths are compared first, so a prefix such as "panel" does not match "panels".
static bool equalsNoCase(std::string_view a, const char* b) {
    const size_t n = strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// Quotes text for a message, cut so that a hostile line cannot flood the console.
static std::string shown(std::string_view text) {
    constexpr size_t kMax = 60;
    std::string out;
    // The cast keeps bytes above 127 from reaching isprint as negative values, which is undefined.
    // The cut counts bytes, and substr clamps when the text is shorter than kMax.
    for (char c : text.substr(0, kMax)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    if (text.size() > kMax) out += "...";
    return out;
}

// The whole text must be one finite number, and *out is written only then. from_chars ignores the
// locale and accepts no leading blank or plus sign, so callers trim first.
static bool parseNumber(std::string_view text, float* out) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The end check refuses trailing text: "63mm" stops at the first m. The finite check is needed
    // because from_chars also reads "inf" and "nan".
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// Accepts the listed words in any case and nothing else, so "2" or an empty text is refused and
// *out keeps its value.
static bool parseFlag(std::string_view text, uint8_t* out) {
    static const char* const kTrue[] = {"true", "yes", "on", "1"};
    static const char* const kFalse[] = {"false", "no", "off", "0"};
    for (const char* word : kTrue)
        if (equalsNoCase(text, word)) { *out = 1; return true; }
    for (const char* word : kFalse)
        if (equalsNoCase(text, word)) { *out = 0; return true; }
    return false;
}

bool npSettingSet(const NPsettingKey* keys, int32_t count, std::string_view name,
                  std::string_view value, const char* where) {
    // The search stops at the first key that matches, so with duplicate names in a table the later
    // entry is never reached.
    const NPsettingKey* key = nullptr;
    for (int32_t i = 0; i < count && !key; ++i)
        if (equalsNoCase(name, keys[i].name)) key = &keys[i];
    if (!key) {
        npPrintf("%s: unknown setting \"%s\", ignored\n", where, shown(name).c_str());
        return false;
    }
    bool good = false;
    switch (key->kind) {
    case kNPsettingNumber: {
        float number = 0.0f;
        // Both bounds are allowed values. For comfort_limit_deg, 0.05 passes and 0.04 is refused.
        // The number goes through a local so that a refused one never touches the field.
        good = parseNumber(value, &number) && number >= key->min && number <= key->max;
        if (good) *static_cast<float*>(key->field) = number;
        else
            npPrintf("%s: bad value \"%s\" for %s (a number from %g to %g), ignored\n", where,
                     shown(value).c_str(), key->name, double(key->min), double(key->max));
        break;
    }
    case kNPsettingFlag: {
        uint8_t flag = 0;
        good = parseFlag(value, &flag);
        if (good) *static_cast<uint8_t*>(key->field) = flag;
        else
            npPrintf("%s: bad value \"%s\" for %s (true or false), ignored\n", where,
                     shown(value).c_str(), key->name);
        break;
    }
    // The field receives the position of the name in the list, so "CPU" for glyph_raster stores 1.
    // The loop also collects the names for the message, such as "auto or cpu or gl".
    case kNPsettingChoice: {
        std::string names;
        for (int32_t i = 0; key->choices && key->choices[i]; ++i) {
            if (equalsNoCase(value, key->choices[i])) {
                *static_cast<int32_t*>(key->field) = i;
                good = true;
            }
            names += (i ? " or " : "") + std::string(key->choices[i]);
        }
        if (!good)
            npPrintf("%s: bad value \"%s\" for %s (%s), ignored\n", where, shown(value).c_str(),
                     key->name, names.c_str());
        break;
    }
    case kNPsettingWords: {
        // Names only, so a value read back is always one the program wrote.
        std::string words;
        // Starting from true lets an empty value through, which stores an empty list: this is how
        // a user clears it.
        good = true;
        std::string_view rest = value;
        while (good && !rest.empty()) {
            const size_t comma = rest.find(',');
            const std::string_view word = trim(rest.substr(0, comma));
            // The npos case needs its own branch: npos + 1 wraps to 0, so substr would return the
            // whole rest again and the loop would never end.
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            // Empty items are dropped and the separators rewritten, so "find,,inspector," is
            // stored as "find, inspector". Upper-case letters are refused, not lowered.
            if (word.empty()) continue;
            for (char c : word)
                if (!(std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'))
                    good = false;
            if (!words.empty()) words += ", ";
            words += word;
        }
        // The strict comparison leaves room for the terminating zero: at most 159 characters plus
        // that zero fill the 160-byte field. The length is that of the rewritten list, not of the
        // text given.
        good = good && words.size() < kNPsettingWordsMax;
        if (good) memcpy(key->field, words.c_str(), words.size() + 1);
        else
            npPrintf("%s: bad value \"%s\" for %s (names of lower-case letters, digits and _, "
                     "comma-separated), ignored\n", where, shown(value).c_str(), key->name);
        break;
    }
    }
    return good;
}

int32_t npSettingsParse(const NPsettingKey* keys, int32_t count, std::string_view text,
                        const char* file_label) {
    // Lines are applied in order and a bad one does not stop the rest, so when a key appears twice
    // the last good value stands.
    int32_t reported = 0;
    int32_t line_number = 0;
    // Editors on other systems start a file with a byte-order mark, which is no
    // part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    while (!text.empty()) {
        // A line ends in a line feed, a carriage return and a line feed, or a
        // carriage return alone (an older editor's way).
        const size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        // A carriage return and line feed are removed together, so the pair counts as one line and
        // the reported numbers match an editor's. The size test guards a carriage return that is
        // the last character.
        if (end == std::string_view::npos) text = std::string_view();
        else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') text.remove_prefix(end + 2);
        else text.remove_prefix(end + 1);
        // Counted before blank and comment lines are skipped, so messages give the line's real
        // position in the file.
        ++line_number;
        // A # starts a comment wherever it stands, so no value can contain one. Trimming comes
        // after the cut, which turns "panels = on  # note" into "panels = on".
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const std::string where = std::string(file_label) + " line " + std::to_string(line_number);
        // The first equals sign splits the line; any later ones belong to the value.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            npPrintf("%s: not \"key = value\", ignored\n", where.c_str());
            ++reported;
            continue;
        }
        if (!npSettingSet(keys, count, trim(line.substr(0, equals)), trim(line.substr(equals + 1)),
                          where.c_str()))
            ++reported;
    }
    return reported;
}

void npSettingsFromEnvironment(const NPsettingKey* keys, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        std::string variable = "VEXA_";
        for (const char* c = keys[i].name; *c; ++c)
            variable += char(toupper(static_cast<unsigned char>(*c)));
        // A variable that is set but empty still counts as given: it clears a list of words, while
        // a number reports it as a bad value.
        if (const char* value = getenv(variable.c_str()))
            npSettingSet(keys, count, keys[i].name, trim(value), variable.c_str());
    }
}

// Applies one "key=value" of --set.
static void setFromOption(const NPsettingKey* keys, int32_t count, std::string_view text) {
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        npPrintf("--set: \"%s\" is not key=value, ignored\n", shown(text).c_str());
        return;
    }
    npSettingSet(keys, count, trim(text.substr(0, equals)), trim(text.substr(equals + 1)), "--set");
}

void npSettingsFromOptions(const NPsettingKey* keys, int32_t count, const char* const* values,
                           int32_t value_count) {
    // Null entries are skipped, and a key given twice ends with the later good value.
    for (int32_t i = 0; i < value_count; ++i)
        if (values[i]) setFromOption(keys, count, values[i]);
}

//------------------------------------------------------------------------------
// Stereo settings
//------------------------------------------------------------------------------

void npStereoSettingsDefaults(NPstereoSettings* s) {
    *s = {};
    // The fields were all zeroed just before, so only defaults other than zero need a line here.
    // Those left at zero include the screen size, glyph_raster, node_pages and import_memory_mb.
    s->viewing_distance_mm = 600.0f;
    s->eye_separation_mm = 63.0f;
    s->comfort_limit_deg = 1.0f;
    s->mapping = kNPstereoComfort;
    s->filter_min_cutoff = 1.0f;
    s->filter_beta = 0.05f;
    s->panels = 1;
}

// The keys point into *s, so *s must stay in place for as long as they are used. The name lists
// are static because the keys keep pointers to them after the return.
void npStereoSettingKeys(NPstereoSettings* s, NPsettingKey keys[kNPstereoSettingCount]) {
    // The position of each name is the stored value, so the order must follow NPstereoMapping. The
    // same holds for the numbers documented at glyph_raster and node_pages.
    static const char* const kMappings[] = {"comfort", "orthostereo", nullptr};
    static const char* const kRasters[] = {"auto", "cpu", "gl", nullptr};
    static const char* const kPages[] = {"small", "huge", nullptr};
    const NPsettingKey table[] = {
        {"screen_width_mm", kNPsettingNumber, &s->screen_width_mm, 0.0f, 10000.0f, nullptr},
        {"screen_height_mm", kNPsettingNumber, &s->screen_height_mm, 0.0f, 10000.0f, nullptr},
        {"viewing_distance_mm", kNPsettingNumber, &s->viewing_distance_mm, 100.0f, 10000.0f, nullptr},
        {"eye_separation_mm", kNPsettingNumber, &s->eye_separation_mm, 0.0f, 100.0f, nullptr},
        {"comfort_limit_deg", kNPsettingNumber, &s->comfort_limit_deg, 0.05f, 10.0f, nullptr},
        {"stereo_mapping", kNPsettingChoice, &s->mapping, 0.0f, 0.0f, kMappings},
        {"filter_min_cutoff", kNPsettingNumber, &s->filter_min_cutoff, 0.01f, 100.0f, nullptr},
        {"filter_beta", kNPsettingNumber, &s->filter_beta, 0.0f, 100.0f, nullptr},
        {"invert_x", kNPsettingFlag, &s->invert_x, 0.0f, 0.0f, nullptr},
        {"invert_y", kNPsettingFlag, &s->invert_y, 0.0f, 0.0f, nullptr},
        {"invert_z", kNPsettingFlag, &s->invert_z, 0.0f, 0.0f, nullptr},
        {"invert_yaw", kNPsettingFlag, &s->invert_yaw, 0.0f, 0.0f, nullptr},
        {"invert_pitch", kNPsettingFlag, &s->invert_pitch, 0.0f, 0.0f, nullptr},
        {"invert_roll", kNPsettingFlag, &s->invert_roll, 0.0f, 0.0f, nullptr},
        {"glyph_raster", kNPsettingChoice, &s->glyph_raster, 0.0f, 0.0f, kRasters},
        {"node_pages", kNPsettingChoice, &s->node_pages, 0.0f, 0.0f, kPages},
        {"panels", kNPsettingFlag, &s->panels, 0.0f, 0.0f, nullptr},
        {"panels_open", kNPsettingWords, s->panels_open, 0.0f, 0.0f, nullptr},
        {"import_memory_mb", kNPsettingNumber, &s->import_memory_mb, 0.0f, 16777216.0f, nullptr},
    };
    // A row added or removed without changing kNPstereoSettingCount fails to compile here;
    // otherwise the copy below and the callers' arrays would have the wrong size.
    static_assert(sizeof table / sizeof table[0] == size_t(kNPstereoSettingCount));
    for (int32_t i = 0; i < kNPstereoSettingCount; ++i) keys[i] = table[i];
}

void npStereoSettingsLoad(NPstereoSettings* settings, const char* const* set_values,
                          int32_t set_count) {
    // No defaults are set here: a field that no source names keeps what it held, so
    // npStereoSettingsDefaults has to run first.
    NPsettingKey keys[kNPstereoSettingCount];
    npStereoSettingKeys(settings, keys);
    const std::string path = npPlatformSettingsPath();
    // Without a path only the file is skipped; the environment and the options still apply.
    if (!path.empty()) {
        std::string text;
        const int error = npPlatformReadTextFile(path.c_str(), kNPsettingsFileMax, &text);
        if (error == 0)
            npSettingsParse(keys, kNPstereoSettingCount, text, path.c_str());
        else if (error != ENOENT && error != ENOTDIR)
            npPrintf("Settings file %s not read: %s\n", path.c_str(),
                     error == EFBIG ? "larger than 1 MiB" : strerror(error));
    }
    // The order of the calls is the precedence, since each source overwrites the fields set by the
    // one before.
    npSettingsFromEnvironment(keys, kNPstereoSettingCount);
    if (set_values) npSettingsFromOptions(keys, kNPstereoSettingCount, set_values, set_count);
}

//------------------------------------------------------------------------------
// Writing the settings file
//------------------------------------------------------------------------------

std::string npSettingsTextWith(std::string_view text, std::string_view name, std::string_view value) {
    std::string out;
    bool done = false;
    const std::string line_for = std::string(name) + " = " + std::string(value) + "\n";
    // With "panels = on", "# x" and "panels = off" as lines, setting panels to off gives "panels =
    // off" and "# x": the first match is replaced in place and later ones are dropped.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Cutting at the # keeps a commented-out "# panels = on" from being taken for the setting.
        // A comment behind a replaced value goes with the old line.
        std::string_view body = line.substr(0, line.find('#'));
        const size_t equals = body.find('=');
        if (equals != std::string_view::npos && equalsNoCase(trim(body.substr(0, equals)), std::string(name).c_str())) {
            if (!done) out += line_for;  // a second line for the key would win: it goes
            done = true;
            continue;
        }
        // Kept lines are copied whole, comment and any carriage return included. A last line
        // without a line feed gains one, so an appended setting starts on its own line.
        out += line;
        out += '\n';
    }
    if (!done) out += line_for;
    return out;
}

bool npSettingsFileWrite(const char* const* names, const char* const* values, int32_t count) {
    const std::string path = npPlatformSettingsPath();
    if (path.empty()) return false;
    std::string text;
    const int error = npPlatformReadTextFile(path.c_str(), kNPsettingsFileMax, &text);
    // A missing file is fine, as it is about to be created. Any other read error stops here,
    // because going on would replace the user's file with one that lacks its contents.
    if (error != 0 && error != ENOENT) {
        npPrintf("Settings file %s not written: %s\n", path.c_str(),
                 error == EFBIG ? "larger than 1 MiB" : strerror(error));
        return false;
    }
    // Each pass edits the result of the one before, so all the keys go out in a single save.
    for (int32_t i = 0; i < count; i++) text = npSettingsTextWith(text, names[i], values[i]);
    if (!npPlatformSettingsFolderMake(path.c_str())) {
        npPrintf("Settings file %s not written: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    NPsaveFile save;
    int refusal = 0;
    bool good = npPlatformSaveOpen(path.c_str(), &save, &refusal);
    if (!good) {
        npPrintf("Settings file %s not written: %s\n", path.c_str(), npPlatformRefusalText(refusal));
        return false;
    }
    size_t written = 0;
    while (good && written < text.size()) {
        // pwrite may take only part of the text, so each turn continues from the count already
        // written. An interrupted call is retried, and a return of 0 counts as failure so the loop
        // cannot spin.
        const ssize_t n = pwrite(save.fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) good = false;
        else written += static_cast<size_t>(n);
    }
    // The save is finished only when every byte was written, and it replaces the settings file
    // only after finishing succeeds.
    good = good && npPlatformSaveFinish(&save, text.size());
    if (good) {
        npPlatformSaveClose(&save);
        good = npPlatformSaveReplace(&save);
    } else {
        // The abort may change errno, so the cause of the failure is kept for the message below.
        const int why = errno;
        npPlatformSaveAbort(&save);
        errno = why;
    }
    if (!good) npPrintf("Settings file %s not written: %s\n", path.c_str(), strerror(errno));
    return good;
}

std::string npSettingValueText(const NPsettingKey& key) {
    switch (key.kind) {
    case kNPsettingNumber: {
        char text[32];
        const auto res = std::to_chars(text, text + sizeof text, *static_cast<const float*>(key.field));
        // to_chars writes no terminating zero, so the end pointer gives the length. The shortest
        // form of a float fits well within 32 characters.
        return std::string(text, res.ptr);
    }
    case kNPsettingFlag: return *static_cast<const uint8_t*>(key.field) ? "on" : "off";
    case kNPsettingChoice: {
        const int32_t index = *static_cast<const int32_t*>(key.field);
        for (int32_t i = 0; key.choices && key.choices[i]; i++)
            if (i == index) return key.choices[i];
        // An index outside the list falls back to the first name, so a stereo_mapping of 7 gives
        // "comfort".
        return key.choices && key.choices[0] ? key.choices[0] : "";
    }
    case kNPsettingWords: {
        const char* words = static_cast<const char*>(key.field);
        // The bounded length keeps the read inside the field even if it holds no terminating zero.
        return std::string(words, strnlen(words, kNPsettingWordsMax));
    }
    default: return std::string();
    }
}
