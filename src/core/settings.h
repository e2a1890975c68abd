// SPDX-License-Identifier: MIT
// Settings a user may change: a table of keys, each writing one field, filled
// from a "key = value" file, from VEXA_<KEY> environment variables and from
// "--set key=value" options, in that order (later sources win). Bad lines and
// values are reported with where they came from and ignored; the field keeps
// the value it had.
#ifndef VEXA_CORE_SETTINGS_H
#define VEXA_CORE_SETTINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum NPsettingKind : int32_t {
    kNPsettingNumber = 0,    // float within [min, max]
    kNPsettingFlag = 1,      // uint8_t: true/false, yes/no, on/off, 1/0
    kNPsettingChoice = 2,    // int32_t: the index of one of `choices`
    kNPsettingWords = 3,     // char[kNPsettingWordsMax]: names of [a-z0-9_], comma-separated
};
constexpr size_t kNPsettingWordsMax = 160;

struct NPsettingKey {
    const char* name;            // lower case, digits and '_'
    int32_t kind;                // NPsettingKind
    void* field;                 // float*, uint8_t* or int32_t* by kind
    float min, max;              // numbers only
    const char* const* choices;  // choices only: names, NULL-terminated
};

// Sets one key from text. `where` names the source for messages ("vexa.conf line
// 3", "VEXA_EYE_SEPARATION_MM", "--set"). Unknown keys and bad values print a
// message and return false with nothing changed.
bool npSettingSet(const NPsettingKey* keys, int32_t count, std::string_view name,
                  std::string_view value, const char* where);

// Parses a settings file's text: "key = value" lines, '#' starts a comment, blank
// lines are skipped. `file_label` begins every message ("vexa.conf"). Returns the
// number of lines reported.
int32_t npSettingsParse(const NPsettingKey* keys, int32_t count, std::string_view text,
                        const char* file_label);

// For every key, VEXA_ followed by the key in upper case, when set.
void npSettingsFromEnvironment(const NPsettingKey* keys, int32_t count);

// Applies the values of "--set key=value" options (each "key=value"), in order;
// one that is not key=value is reported and ignored.
void npSettingsFromOptions(const NPsettingKey* keys, int32_t count, const char* const* values,
                           int32_t value_count);

//------------------------------------------------------------------------------
// Viewing geometry, comfort and head tracking
//------------------------------------------------------------------------------

enum NPstereoMapping : int32_t { kNPstereoComfort = 0, kNPstereoOrthostereo = 1 };

struct NPstereoSettings {
    float screen_width_mm;       // [0] 0: from the X server, else a 24-inch 16:9 screen
    float screen_height_mm;      // [0]
    float viewing_distance_mm;   // [600] eyes to screen
    float eye_separation_mm;     // [63]
    float comfort_limit_deg;     // [1] largest on-screen disparity under comfort
    int32_t mapping;             // [comfort] NPstereoMapping
    float filter_min_cutoff;     // [1] Hz, One Euro filter: smoothing at rest
    float filter_beta;           // [0.05] One Euro filter: less lag as speed rises
    uint8_t invert_x, invert_y, invert_z;
    uint8_t invert_yaw, invert_pitch, invert_roll;
    // Who draws the glyphs seen from afar: 0 auto (our rasteriser on all cores
    // when GL itself is a software renderer), 1 always ours, 2 always GL.
    int32_t glyph_raster;        // [auto]
    // The pages of node memory: 0 small (4 KiB), 1 huge (2 MiB, where granted).
    int32_t node_pages;          // [small]
    // The interface layer's panels: shown at all (F10), and which are open.
    uint8_t panels;              // [true]
    char panels_open[kNPsettingWordsMax];  // [""] "find, inspector"
    // What one import may take, in MiB: 0 is a quarter of the physical memory.
    float import_memory_mb;      // [0]
};

constexpr float kNPscreenDefaultWidthMm = 531.3f;   // 24 inches across at 16:9
constexpr float kNPscreenDefaultHeightMm = 298.9f;

void npStereoSettingsDefaults(NPstereoSettings* settings);
// Fills `settings` from the user's settings file (reported by name when it cannot
// be read; a missing file is no error), then VEXA_<KEY> variables, then the
// values of the "--set" options.
void npStereoSettingsLoad(NPstereoSettings* settings, const char* const* set_values = nullptr,
                          int32_t set_count = 0);
constexpr size_t kNPsettingsFileMax = 1 << 20;  // a settings file is a few lines

// The settings file's text with `name = value` in place of every line that
// sets `name` (case as written), or that line appended: the rest, comments
// included, stays as it was.
std::string npSettingsTextWith(std::string_view text, std::string_view name, std::string_view value);
// Writes `count` keys into the user's settings file that way, making its folder
// when missing, through a safe save. False (a message printed) when it cannot.
bool npSettingsFileWrite(const char* const* names, const char* const* values, int32_t count);
// A key's current value as a settings file writes it: numbers in the shortest
// text that reads back to the same float ("63", "0.05"), flags "on" or "off",
// choices by name, lists of words as they are.
std::string npSettingValueText(const NPsettingKey& key);

constexpr int32_t kNPstereoSettingCount = 19;
// OUT: keys, the table of the stereo settings writing into `settings`.
void npStereoSettingKeys(NPstereoSettings* settings, NPsettingKey keys[kNPstereoSettingCount]);

#endif
