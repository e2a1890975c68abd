// SPDX-License-Identifier: MIT
// Settings: the file parser with its line reports, the value kinds and ranges,
// environment variables and the --set options.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/context.h"

namespace {

// Drives the settings code through a table of keys whose entries point into one settings struct,
// so a test sets a value by its key's name and then reads the struct's field. The fixture fills
// the struct with defaults and builds the table before each test; what the code prints is captured
// and compared too, since a refused value must both report and leave its field alone. Later tests
// turn values into text and back. The load test works without the fixture, on a temporary
// configuration folder and scoped environment variables.
class SettingsTest : public ContextTest {
protected:
    NPstereoSettings s;
    // Each entry holds the address of its field in s, so setting a key writes s directly.
    // Refilling s in place keeps the table valid.
    NPsettingKey keys[kNPstereoSettingCount];
    void SetUp() override {
        ContextTest::SetUp();
        npStereoSettingsDefaults(&s);
        npStereoSettingKeys(&s, keys);
    }
};

// Sets an environment variable for the life of the object, then puts back
// what was there.
struct ScopedEnv {
    std::string name, old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n) {
        const char* was = getenv(n);
        // Tells an unset variable from one set to an empty text, so that the destructor removes
        // the first and restores the second.
        had = was != nullptr;
        // Copied, because the setenv or unsetenv below may change the storage that getenv points
        // to.
        if (had) old = was;
        // A null value keeps the variable unset for the object's life, whatever the machine
        // running the tests has there.
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~ScopedEnv() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// A number as the shortest text that reads back to exactly that float.
std::string floatText(float value) {
    char text[32];
    // Nine significant digits tell any two 32-bit floats apart: the float after 100 becomes
    // 100.000008, where six digits would give 100 again.
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

}  // namespace

// ## settings-1: a file with good, bad and unknown lines, each bad one named by line
TEST_F(SettingsTest, FileLines) {
    const char* text =
        "# viewing geometry\n"
        "screen_width_mm = 597.7   # 27 inches\n"
        "\n"
        "  Eye_Separation_MM=58\r\n"
        "viewing_distance_mm = far\n"
        "colour = blue\n"
        "just words\n"
        "stereo_mapping = orthostereo\n"
        "invert_yaw = yes\n"
        "comfort_limit_deg = 50\n"
        "filter_beta = 0.2";
    std::string out;
    int32_t reported = 0;
    out = capture([&] { reported = npSettingsParse(keys, kNPstereoSettingCount, text, "vexa.conf"); });
    EXPECT_EQ(out,
              "vexa.conf line 5: bad value \"far\" for viewing_distance_mm (a number from 100 to 10000), ignored\n"
              "vexa.conf line 6: unknown setting \"colour\", ignored\n"
              "vexa.conf line 7: not \"key = value\", ignored\n"
              "vexa.conf line 10: bad value \"50\" for comfort_limit_deg (a number from 0.05 to 10), ignored\n");
    // The return value counts the reported lines: two bad values, one unknown key and one line
    // without a key.
    EXPECT_EQ(reported, 4);
    EXPECT_FLOAT_EQ(s.screen_width_mm, 597.7f);
    EXPECT_FLOAT_EQ(s.eye_separation_mm, 58.0f);
    EXPECT_FLOAT_EQ(s.viewing_distance_mm, 600.0f) << "a bad value keeps the default";
    // 50 is above the limit of 10 and is refused, not clamped, so the field holds the default 1
    // and not 10.
    EXPECT_FLOAT_EQ(s.comfort_limit_deg, 1.0f);
    EXPECT_EQ(s.mapping, kNPstereoOrthostereo);
    EXPECT_EQ(s.invert_yaw, 1);
    EXPECT_FLOAT_EQ(s.filter_beta, 0.2f) << "a last line without a line break";
}

// Files from other editors: a byte-order mark before the first key, and the
// three kinds of line end, each counted as one line.
TEST_F(SettingsTest, MarksAndLineEnds) {
    // The mark is a literal of its own because a hex escape takes every hex digit after it: the
    // "e" of eye_separation_mm would otherwise become part of \xBF.
    static const struct { const char* what; const char* text; } kCases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" "eye_separation_mm = 58\ncolour = 1\nfilter_beta = 0.2\n"},
        {"carriage returns alone", "eye_separation_mm = 58\rcolour = 1\rfilter_beta = 0.2\r"},
        {"both line ends", "eye_separation_mm = 58\r\ncolour = 1\r\nfilter_beta = 0.2"},
        {"mark and carriage returns", "\xEF\xBB\xBF" "eye_separation_mm = 58\rcolour = 1\rfilter_beta = 0.2"},
    };
    for (const auto& c : kCases) {
        // Without this reset the 58 and 0.2 of the case before would still be in s and hide a line
        // that was not read.
        npStereoSettingsDefaults(&s);
        std::string out = capture([&] { npSettingsParse(keys, kNPstereoSettingCount, c.text, "vexa.conf"); });
        EXPECT_EQ(out, "vexa.conf line 2: unknown setting \"colour\", ignored\n") << c.what;
        EXPECT_FLOAT_EQ(s.eye_separation_mm, 58.0f) << c.what;
        EXPECT_FLOAT_EQ(s.filter_beta, 0.2f) << c.what;
    }
}

// ## settings-2: values of each kind
TEST_F(SettingsTest, Values) {
    // Static because the static table below keeps the pointer from c_str().
    static const std::string kLongList(200, 'a');
    static const struct { const char* tn; const char* key; const char* value; bool good; } kCases[] = {
        {"settings-2.1", "eye_separation_mm", "63.5", true},
        {"settings-2.2", "eye_separation_mm", "-1", false},
        {"settings-2.3", "eye_separation_mm", "nan", false},
        {"settings-2.4", "eye_separation_mm", "1e3", false},
        {"settings-2.5", "eye_separation_mm", "60mm", false},
        {"settings-2.6", "eye_separation_mm", "", false},
        {"settings-2.7", "invert_x", "ON", true},
        {"settings-2.8", "invert_x", "maybe", false},
        {"settings-2.9", "stereo_mapping", "Comfort", true},
        {"settings-2.10", "stereo_mapping", "wide", false},
        {"settings-2.11", "glyph_raster", "gl", true},
        {"settings-2.12", "glyph_raster", "gpu", false},
        {"settings-2.13", "node_pages", "huge", true},
        {"settings-2.14", "node_pages", "large", false},
        {"settings-2.15", "panels_open", "find, outline,inspector", true},
        {"settings-2.16", "panels_open", "", true},
        {"settings-2.17", "panels_open", "find; rm -rf", false},
        {"settings-2.18", "panels_open", "Find", false},
        {"settings-2.19", "panels_open", kLongList.c_str(), false},
        {"settings-2.20", "panels", "off", true},
    };
    for (const auto& c : kCases) {
        bool good = false;
        // The last argument names the source and starts the message, as in "t: bad value".
        const std::string out = capture([&] { good = npSettingSet(keys, kNPstereoSettingCount, c.key, c.value, "t"); });
        EXPECT_EQ(good, c.good) << c.tn;
        // An accepted value prints nothing and a refused one must print something.
        EXPECT_EQ(out.empty(), c.good) << c.tn << ": " << out;
    }
    // The cases share s with no reset, so their order matters: 2.16 is the last accepted list, and
    // 2.17 to 2.19 come after it and must write nothing.
    EXPECT_STREQ(s.panels_open, "") << "a refused list leaves the last good one";
    ASSERT_TRUE(npSettingSet(keys, kNPstereoSettingCount, "panels_open", " legend ,find ", "t"));
    // The list is stored in one form whatever spacing came in: ends trimmed, names joined by a
    // comma and one space.
    EXPECT_STREQ(s.panels_open, "legend, find");
    // A hostile value is cut in the message.
    const std::string out = capture([&] {
        npSettingSet(keys, kNPstereoSettingCount, "invert_x", std::string(500, 'x'), "t"); });
    // The limit covers the whole message; quoting all 500 characters would pass it.
    EXPECT_LT(out.size(), 160u);
}

// ## settings-3: environment variables, then the values of --set options
TEST_F(SettingsTest, EnvironmentAndArguments) {
    // The variable's name is VEXA_ and the key in capitals. Spaces around the value are dropped,
    // so this reads as 700.
    setenv("VEXA_VIEWING_DISTANCE_MM", " 700 ", 1);
    setenv("VEXA_INVERT_Z", "bogus", 1);
    std::string out = capture([&] { npSettingsFromEnvironment(keys, kNPstereoSettingCount); });
    // Removed before the checks, so that later tests in this process do not read them.
    unsetenv("VEXA_VIEWING_DISTANCE_MM");
    unsetenv("VEXA_INVERT_Z");
    EXPECT_FLOAT_EQ(s.viewing_distance_mm, 700.0f);
    EXPECT_EQ(out, "VEXA_INVERT_Z: bad value \"bogus\" for invert_z (true or false), ignored\n");

    const char* values[] = {"eye_separation_mm=60", "stereo_mapping=orthostereo", "nokey"};
    out = capture([&] { npSettingsFromOptions(keys, kNPstereoSettingCount, values, 3); });
    EXPECT_FLOAT_EQ(s.eye_separation_mm, 60.0f);
    EXPECT_EQ(s.mapping, kNPstereoOrthostereo);
    EXPECT_EQ(out, "--set: \"nokey\" is not key=value, ignored\n");
}

// ## settings-4: a key written into the file's text replaces the line that set
// it (the last such line won when read, so the others go) or is appended;
// every other line, comments included, stays
TEST_F(SettingsTest, TextWithKey) {
    // Each wanted text is the whole file. In 4.3 the key matches in capitals, the replaced line
    // loses its own comment, and the last line gains a line break. In 4.4 the new line takes the
    // first one's place. In 4.5 neither a commented-out line nor the longer key panels_open counts
    // as a match.
    static const struct { const char* tn; const char* text; const char* want; } kCases[] = {
        {"settings-4.1", "", "panels = off\n"},
        {"settings-4.2", "# mine\neye_separation_mm = 60\n", "# mine\neye_separation_mm = 60\npanels = off\n"},
        {"settings-4.3", "PANELS=on # F10\ninvert_x = 1", "panels = off\ninvert_x = 1\n"},
        {"settings-4.4", "panels = on\nx = 1\npanels = on\n", "panels = off\nx = 1\n"},
        {"settings-4.5", "# panels = on\npanels_open = find\n", "# panels = on\npanels_open = find\npanels = off\n"},
    };
    for (const auto& c : kCases) EXPECT_EQ(npSettingsTextWith(c.text, "panels", "off"), c.want) << c.tn;
}

// Every key's value as the Settings panel writes it reads back to the same value.
TEST_F(SettingsTest, ValueTextReadsBack) {
    s.screen_width_mm = 597.7f;
    s.eye_separation_mm = 0.1f + 0.2f;   // no short decimal of its own
    s.filter_beta = 0.05f;
    s.mapping = kNPstereoOrthostereo;
    s.invert_pitch = 1;
    s.glyph_raster = 2;
    snprintf(s.panels_open, sizeof s.panels_open, "find, outline");
    std::string text;
    // No line for the key exists yet, so each call appends one; keys still at their default are
    // written too.
    for (const NPsettingKey& key : keys) text = npSettingsTextWith(text, key.name, npSettingValueText(key));
    // A second struct with its own table, so that its values can come only from the text and not
    // from s.
    NPstereoSettings back;
    npStereoSettingsDefaults(&back);
    NPsettingKey back_keys[kNPstereoSettingCount];
    npStereoSettingKeys(&back, back_keys);
    EXPECT_EQ(capture([&] { npSettingsParse(back_keys, kNPstereoSettingCount, text, "vexa.conf"); }), "");
    // Compared exactly, as EXPECT_FLOAT_EQ would let a float a few steps away pass.
    EXPECT_EQ(back.screen_width_mm, 597.7f);
    EXPECT_EQ(back.eye_separation_mm, s.eye_separation_mm);
    EXPECT_EQ(back.filter_beta, 0.05f);
    EXPECT_EQ(back.mapping, kNPstereoOrthostereo);
    EXPECT_EQ(back.invert_pitch, 1);
    EXPECT_EQ(back.glyph_raster, 2);
    EXPECT_STREQ(back.panels_open, "find, outline");
    // The round trip would accept any spelling the parser reads; these two checks fix the one
    // written, a word for a choice and "on" for a switch.
    EXPECT_NE(text.find("stereo_mapping = orthostereo\n"), std::string::npos);
    EXPECT_NE(text.find("invert_pitch = on\n"), std::string::npos);
}

// The real loader, as start-up calls it: the built-in default, then the
// settings file, then VEXA_<KEY>, then --set, each source winning over the ones
// before it key by key; a bad value in a later source keeps what the earlier
// one gave, and the reports come in the order the sources are read.
TEST(SettingsLoad, DefaultThenFileThenEnvironmentThenOptions) {
    // A writable array, because mkdtemp puts the folder's real name over the X's.
    char pattern[] = "/tmp/vexa-settings-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string config = pattern;
    ASSERT_TRUE(std::filesystem::create_directories(config + "/vexa"));
    const std::string path = config + "/vexa/vexa.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // loader reads it.
    std::ofstream(path) << "viewing_distance_mm = 700\n"
                           "eye_separation_mm = 58\n"
                           "comfort_limit_deg = 2\n"
                           "stereo_mapping = orthostereo\n"
                           "invert_x = off\n"
                           "filter_beta = loose\n";
    // These need names: an unnamed temporary would put the old value back at the end of its own
    // line, before the load.
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    ScopedEnv eye("VEXA_EYE_SEPARATION_MM", "60");
    ScopedEnv comfort("VEXA_COMFORT_LIMIT_DEG", "3");
    ScopedEnv invert("VEXA_INVERT_X", "on");
    ScopedEnv pitch("VEXA_INVERT_PITCH", "sideways");
    ScopedEnv cutoff("VEXA_FILTER_MIN_CUTOFF", nullptr);
    ScopedEnv raster("VEXA_GLYPH_RASTER", "gl");
    const char* sets[] = {"comfort_limit_deg=4", "stereo_mapping=wide", "glyph_raster=cpu", "filter_beta = 0.3"};

    NPstereoSettings s;
    npStereoSettingsDefaults(&s);
    const std::string out = npTestCapture([&] { npStereoSettingsLoad(&s, sets, 4); });
    std::filesystem::remove_all(config);

    EXPECT_FLOAT_EQ(s.filter_min_cutoff, 1.0f) << "nothing sets it: the default";
    EXPECT_FLOAT_EQ(s.viewing_distance_mm, 700.0f) << "the file over the default";
    EXPECT_FLOAT_EQ(s.eye_separation_mm, 60.0f) << "the environment over the file";
    EXPECT_EQ(s.invert_x, 1) << "the environment over the file";
    // Three sources set this key: 2 in the file, 3 in the environment, 4 in the option.
    EXPECT_FLOAT_EQ(s.comfort_limit_deg, 4.0f) << "--set over the environment and the file";
    EXPECT_EQ(s.glyph_raster, 1) << "--set over the environment";
    EXPECT_FLOAT_EQ(s.filter_beta, 0.3f) << "--set over a bad line of the file";
    EXPECT_EQ(s.mapping, kNPstereoOrthostereo) << "a bad --set keeps the file's value";
    EXPECT_EQ(s.invert_pitch, 0) << "a bad variable keeps the default";
    EXPECT_EQ(out, path + " line 6: bad value \"loose\" for filter_beta (a number from 0 to 100), ignored\n"
                   "VEXA_INVERT_PITCH: bad value \"sideways\" for invert_pitch (true or false), ignored\n"
                   "--set: bad value \"wide\" for stereo_mapping (comfort or orthostereo), ignored\n");
}

// Each numeric setting takes the value at either end of its range and refuses
// the nearest number past it (the next float), naming the range.
TEST_F(SettingsTest, NumericRangeEnds) {
    // The limits are written out here and not taken from the key table, so a changed limit fails
    // the test.
    static const struct { const char* key; float min, max; } kRanges[] = {
        {"screen_width_mm", 0.0f, 10000.0f},
        {"screen_height_mm", 0.0f, 10000.0f},
        {"viewing_distance_mm", 100.0f, 10000.0f},
        {"eye_separation_mm", 0.0f, 100.0f},
        {"comfort_limit_deg", 0.05f, 10.0f},
        {"filter_min_cutoff", 0.01f, 100.0f},
        {"filter_beta", 0.0f, 100.0f},
        {"import_memory_mb", 0.0f, 16777216.0f},
    };
    int32_t numeric = 0;
    for (const NPsettingKey& key : keys) numeric += key.kind == kNPsettingNumber;
    // Catches a number key added without a row here; the lookup below catches a row whose key is
    // gone.
    EXPECT_EQ(numeric, int32_t(std::size(kRanges))) << "a numeric setting without its range here";
    for (const auto& r : kRanges) {
        const NPsettingKey* key = nullptr;
        for (const NPsettingKey& k : keys)
            if (strcmp(k.name, r.key) == 0) key = &k;
        ASSERT_NE(key, nullptr) << r.key;
        float* field = static_cast<float*>(key->field);
        char range[80];
        // The message shows limits with %g, six significant digits, so 16777216 appears as
        // 1.67772e+07.
        snprintf(range, sizeof range, "(a number from %g to %g)", double(r.min), double(r.max));
        // The field first gets 12345, which is no row's limit, so finding the limit there
        // afterwards proves that the call wrote it.
        for (float end : {r.min, r.max}) {
            *field = 12345.0f;
            const std::string text = floatText(end);
            bool good = false;
            const std::string out = capture([&] { good = npSettingSet(keys, kNPstereoSettingCount, r.key, text, "t"); });
            EXPECT_TRUE(good) << r.key << " = " << text;
            EXPECT_EQ(out, "") << r.key << " = " << text;
            EXPECT_EQ(*field, end) << r.key << " = " << text;
        }
        // The step depends on the size of the limit: below 0 it is about -1.4e-45, above 16777216
        // it leads to 16777218.
        const float past[2] = {std::nextafter(r.min, -INFINITY), std::nextafter(r.max, INFINITY)};
        // The field first gets 7 as a marker, which a refused value must leave in place.
        for (float beyond : past) {
            *field = 7.0f;
            const std::string text = floatText(beyond);
            bool good = true;
            const std::string out = capture([&] { good = npSettingSet(keys, kNPstereoSettingCount, r.key, text, "t"); });
            EXPECT_FALSE(good) << r.key << " = " << text;
            EXPECT_EQ(out, "t: bad value \"" + text + "\" for " + r.key + " " + range + ", ignored\n");
            EXPECT_EQ(*field, 7.0f) << r.key << " = " << text << " left the field changed";
        }
    }
}
