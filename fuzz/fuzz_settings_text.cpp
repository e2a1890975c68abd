// SPDX-License-Identifier: MIT
// The settings file parser: any text is parsed line by line; afterwards every
// setting holds either its default or a value its key accepts, and no report
// line runs away with a hostile line.
#include <cmath>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    npFuzzInit();
    NPstereoSettings settings;
    npStereoSettingsDefaults(&settings);
    NPsettingKey keys[kNPstereoSettingCount];
    npStereoSettingKeys(&settings, keys);

    npFuzzCaptureBegin();
    npSettingsParse(keys, kNPstereoSettingCount,
                    std::string_view(reinterpret_cast<const char*>(bytes), size), "fuzz.conf");
    const std::string out = npFuzzCaptureEnd();
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        if (end - start > 300) npFuzzFail("a report line of %zu characters", end - start);
        start = end + 1;
    }

    for (const NPsettingKey& key : keys) {
        switch (key.kind) {
        case kNPsettingNumber: {
            const float v = *static_cast<const float*>(key.field);
            if (!std::isfinite(v) || v < key.min || v > key.max)
                npFuzzFail("%s = %g, outside %g..%g", key.name, double(v), double(key.min),
                           double(key.max));
            break;
        }
        case kNPsettingFlag:
            if (*static_cast<const uint8_t*>(key.field) > 1) npFuzzFail("%s not 0 or 1", key.name);
            break;
        case kNPsettingChoice: {
            const int32_t v = *static_cast<const int32_t*>(key.field);
            int32_t n = 0;
            while (key.choices[n]) n++;
            if (v < 0 || v >= n) npFuzzFail("%s = %d, not a choice", key.name, v);
            break;
        }
        }
    }
    return 0;
}
