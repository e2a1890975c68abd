// SPDX-License-Identifier: MIT
// The field scanner and formatter against the C library: every case is checked
// against sscanf "%d"/"%f" (NUL-terminated copies) and snprintf "%d"/"%f".
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/csv.h"

namespace {

// One scan outcome in sscanf's terms, so that expectSameScan can compare the library's answer with
// ourScan's field by field. Each producer starts from result 0, consumed -1 and bits 0, and the
// last two count only when result is 1.
struct LibScan {
    int result;     // sscanf's return
    int consumed;   // %n, when the conversion succeeded
    // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself, which comparing floats
    // would not; int and float results share the field.
    uint32_t bits;  // the value's bits
};

LibScan libInt(const std::string& s) {
    LibScan r{0, -1, 0};
    int v = 0, n = -1;
    // %n is reached only after %d has converted and does not add to the return value: "12abc"
    // gives result 1 and n 2, while "-x" leaves n at -1.
    r.result = sscanf(s.c_str(), "%d%n", &v, &n);
    r.consumed = n;
    memcpy(&r.bits, &v, 4);
    return r;
}

LibScan libFloat(const std::string& s) {
    LibScan r{0, -1, 0};
    float v = 0;
    int n = -1;
    r.result = sscanf(s.c_str(), "%f%n", &v, &n);
    r.consumed = n;
    memcpy(&r.bits, &v, 4);
    return r;
}

LibScan ourScan(const std::string& s, bool is_float) {
    LibScan r{0, -1, 0};
    // Scan from a heap copy without a terminator, so reading past the end trips
    // the sanitizers.
    std::vector<char> text(s.begin(), s.end());
    // An empty text may have a null data(); begin and begin + 0 still form a valid empty range.
    const char* begin = text.data();
    const char* pos = begin;
    int32_t iv = 0;
    float fv = 0;
    int32_t got = is_float ? npScanFloat(&pos, begin + text.size(), &fv)
                           : npScanInt(&pos, begin + text.size(), &iv);
    // sscanf returns EOF when the input ends before a conversion. Other codes pass through
    // unchanged, so kNPscanOk has to equal 1 for the results to match.
    r.result = got == kNPscanEnd ? EOF : got;
    // After a failed scan the position and value are ignored, so these tests do not pin down where
    // the scanner leaves pos.
    if (got == kNPscanOk) {
        r.consumed = (int)(pos - begin);
        if (is_float) memcpy(&r.bits, &fv, 4);
        else memcpy(&r.bits, &iv, 4);
    }
    return r;
}

// A failing ASSERT returns from this helper only; the calling loops go on to their next text.
void expectSameScan(const std::string& s, bool is_float) {
    LibScan want = is_float ? libFloat(s) : libInt(s);
    LibScan got = ourScan(s, is_float);
    ASSERT_EQ(got.result, want.result) << (is_float ? "%f" : "%d") << " of \"" << s << "\"";
    if (want.result == 1) {
        ASSERT_EQ(got.consumed, want.consumed) << "consumed of \"" << s << "\"";
        ASSERT_EQ(got.bits, want.bits) << "value of \"" << s << "\"";
    }
}

// Lengths run from 0 to max_length inclusive, so empty texts occur too. The alphabet must not be
// empty, since its length is the divisor below.
std::string randomText(std::mt19937& rng, const char* alphabet, int max_length) {
    size_t letters = strlen(alphabet);
    int length = (int)(rng() % (unsigned)(max_length + 1));
    std::string s;
    for (int i = 0; i < length; i++) s.push_back(alphabet[rng() % letters]);
    return s;
}

// ## csv_scan-1: "%d" fields scan as glibc scans them, out-of-range values included
TEST(CsvScan, IntMatchesLibrary) {
    // Several values sit one step either side of the 32-bit and 64-bit limits; what an overflowing
    // text must yield is whatever the library stores for it.
    static const char* const kCases[] = {
        "0", "-0", "+0", "42", "-42", "+42", "  7", "\n\r\t\v\f 9", "007", "12abc", "1,2",
        "-", "+", "", " ", "\n", "-x", "+-1", "--1", "0x1f", "1e5", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616",
        "99999999999999999999999999", "-99999999999999999999999999", "1.5", "a1",
    };
    for (const char* c : kCases) expectSameScan(c, false);
    std::mt19937 rng(1);
    for (int i = 0; i < 100000; i++) expectSameScan(randomText(rng, "0123456789+- \n,x", 24), false);
}

// ## csv_scan-2: "%f" fields scan as glibc scans them: value bits and consumed length
TEST(CsvScan, FloatMatchesLibrary) {
    // Includes ties between neighbouring floats, which round to the even one: 8388608.5 goes down
    // to 8388608, but 8388609.5 goes up to 8388610. Likewise 0x1p-150 is half the smallest
    // subnormal and becomes 0.
    static const char* const kCases[] = {
        "0", "-0", "-0.0", "0.0", "1", "-15.000000", "0.100000", "571.750000", "1e-7", "1E-7",
        "123456789.5", "16777217", "16777216.5", "0.000001", "1e38", "3.4028235e38",
        "3.4028236e38", "1e39", "1e999", "-1e999", "1e-38", "1e-45", "1.4e-45", "7e-46",
        "1e-46", "1e-999", ".5", "5.", ".", "-.", "+.5", "-", "+", "", "  ", "\n", "e5",
        "1e", "1e+", "1e-", "1e+5", "1ee5", "1.2.3", "1..2", "nan", "NaN", "-nan", "+nan",
        "nan(123)", "na", "n", "inf", "-inf", "INF", "infinity", "Infinity", "-INFINITY",
        "infin", "infx", "in", "i", "0x", "0x1", "0x1p4", "0X1P-4", "0x1.8p1", "0x.8",
        "0x.", "0xp1", "0x1p", "0x1p+", "-0x1p-149", "0x1p-150", "0xffffffp0", "0x1e3",
        "00000000000000000000001.5", "1234567890123456789012345678901234567890",
        "0.00000000000000000000000000000000000000000000140129846432481707",
        "340282356779733661637539395458142568447.99", "8388608.5", "8388609.5",
        "33554433", "2.5e-1,", "1.000000000000000000000000000001", " \t-3.25x",
        "4.9406564584124654e-324", "1e-7\n", "1,", "-,",
    };
    for (const char* c : kCases) expectSameScan(c, true);

    std::mt19937 rng(2);
    for (int i = 0; i < 200000; i++)
        expectSameScan(randomText(rng, "0123456789+-.eExXpPnNaAiIfFtTy ,\n", 14), true);
    // Printed values in every form the library produces, from random bit patterns.
    char text[128];
    for (int i = 0; i < 100000; i++) {
        // Raw patterns reach subnormals, infinities and NaNs as well as ordinary values.
        uint32_t bits = (uint32_t)rng();
        float v;
        memcpy(&v, &bits, 4);
        static const char* const kForms[] = {"%.9g", "%.6f", "%a", "%.3e", "%.17g", "%.2f"};
        snprintf(text, sizeof text, kForms[i % 6], (double)v);
        expectSameScan(text, true);
    }
    // Decimals with few digits: the exact fast road and its edges.
    for (int i = 0; i < 100000; i++) {
        // The width pads with zeros but never cuts: 42 at width 5 prints "00042", at width 0 "42".
        // The fraction therefore has one to seven digits.
        snprintf(text, sizeof text, "%s%u.%0*u", (rng() & 1) ? "-" : "", (unsigned)(rng() % 100000u),
                 (int)(rng() % 8), (unsigned)(rng() % 10000000u));
        expectSameScan(text, true);
    }
}

// ## csv_scan-3: the leading number of a text, as strtof takes it
TEST(CsvScan, FloatPrefixMatchesStrtof) {
    // Texts without a leading number, such as "x" or "'9", must give 0, as strtof does.
    static const char* const kCases[] = {
        "", "x", "5", " -2.5abc", "1e", "1e+", "infin", "inf", "-infinity", "nan", "0x",
        "0x1p3", "0x1p", "1,2", "\n12", ".", "-", "3.5\n7", "'9", "1e39", "1e-39",
    };
    for (const char* c : kCases) {
        std::string s = c;
        std::vector<char> text(s.begin(), s.end());
        float got = npParseFloatPrefix(text.data(), text.data() + text.size());
        float want = strtof(s.c_str(), nullptr);
        // The "nan" case needs the bit comparison, because a NaN never equals itself as a float.
        uint32_t gb, wb;
        memcpy(&gb, &got, 4);
        memcpy(&wb, &want, 4);
        EXPECT_EQ(gb, wb) << "\"" << s << "\"";
    }
}

// ## csv_scan-4: "%d" and "%f" output is byte-identical to snprintf
TEST(CsvScan, FormatMatchesLibrary) {
    char want[512], got[512];
    auto checkFloat = [&](float v) {
        snprintf(want, sizeof want, "%f", (double)v);
        *npFormatFloat(got, v) = '\0';
        ASSERT_STREQ(got, want) << "value " << (double)v;
        // The limit covers the text alone, without the terminator this test writes at the returned
        // end pointer.
        ASSERT_LE(strlen(got), (size_t)kNPfloatTextMax);
    };
    // The stored value decides the rounding, not the literal: 5e-7f is held slightly below 5e-7,
    // so "%f" prints 0.000000.
    static const float kFloats[] = {
        0.0f, -0.0f, 1e-7f, -1e-7f, 5e-7f, 4.9999997e-7f, 5.0000004e-7f, 1.5e-6f, 2.5e-6f,
        123456789.5f, 0.1f, -15.0f, 571.75f, 0.33333331f, 0.49999997f, 1e12f, 999999995904.0f,
        1.0000001e12f, 1e15f, 1e30f, FLT_MAX, -FLT_MAX, FLT_MIN, FLT_TRUE_MIN, -FLT_TRUE_MIN,
        INFINITY, -INFINITY, NAN, -NAN, 16777216.0f, 8388608.5f, 0.0000005f, 0.0000015f,
    };
    for (float v : kFloats) checkFloat(v);
    std::mt19937 rng(3);
    // Odd rounds keep the sign and fraction bits but replace the exponent field with 112 to 151,
    // giving magnitudes from 2^-15 to just under 2^25. Even rounds use the raw pattern.
    for (int i = 0; i < 300000; i++) {
        uint32_t bits = (uint32_t)rng();
        // Half of the patterns from the range node files really hold.
        if (i & 1) bits = (bits & 0x807fffffu) | ((0x70u + (bits >> 23) % 40u) << 23);
        float v;
        memcpy(&v, &bits, 4);
        checkFloat(v);
    }
    // INT_MIN has no positive counterpart in 32 bits, so a formatter cannot simply negate it; 9,
    // 10 and -10 cover the step to a second digit.
    static const int32_t kInts[] = {0, 1, -1, 9, 10, -10, 255, 420, INT_MAX, INT_MIN, 1000000000};
    for (int32_t v : kInts) {
        snprintf(want, sizeof want, "%d", v);
        *npFormatInt(got, v) = '\0';
        EXPECT_STREQ(got, want);
    }
}

}  // namespace
