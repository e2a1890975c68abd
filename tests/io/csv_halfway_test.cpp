// SPDX-License-Identifier: MIT
// The float scanner on decimals with more digits than a float holds, right beside
// the halfway points between two floats, where one rounding too many shows.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "io/csv.h"

namespace {

// The decimal text of mantissa / 10^fraction.
std::string decimal(uint64_t mantissa, int fraction) {
    std::string s = std::to_string(mantissa);
    while ((int)s.size() <= fraction) s.insert(0, "0");
    if (fraction > 0) s.insert(s.size() - (size_t)fraction, ".");
    return s;
}

// ## csv_halfway-1: decimals at, just below and just above a halfway point between
// two floats scan to the same bits as strtof
TEST(CsvHalfway, ScansAsStrtofBesideHalfwayPoints) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<float> magnitude(1e-3f, 1e7f);
    int checked = 0;
    for (int i = 0; i < 20000; i++) {
        float a = magnitude(rng);
        double halfway = ((double)a + (double)std::nextafter(a, INFINITY)) / 2.0;
        for (int fraction = 0; fraction <= 12; fraction++) {
            double scaled = halfway * std::pow(10.0, fraction);
            if (scaled > 9e15) break;
            for (int delta = -1; delta <= 1; delta++) {
                std::string text = decimal((uint64_t)std::llround(scaled) + (uint64_t)delta, fraction);
                float want = strtof(text.c_str(), nullptr), got = 0.0f;
                const char* p = text.data();
                ASSERT_EQ(npScanFloat(&p, text.data() + text.size(), &got), kNPscanOk) << text;
                ASSERT_EQ(memcmp(&got, &want, sizeof got), 0)
                    << "csv_halfway-1 " << text << " gives " << got << ", strtof " << want;
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 100000);
}

// ## csv_halfway-2: recorded values of 7 to 19 digits, six decimals and others
TEST(CsvHalfway, LongDecimalsScanAsStrtof) {
    std::mt19937_64 rng(12);
    for (int i = 0; i < 300000; i++) {
        int digits = 7 + (int)(rng() % 13);
        uint64_t mantissa = 0;
        for (int k = 0; k < digits; k++) mantissa = mantissa * 10 + rng() % 10;
        int fraction = i % 2 ? 6 : (int)(rng() % (uint64_t)(digits + 1));
        std::string text = (rng() & 1 ? "-" : "") + decimal(mantissa, fraction);
        float want = strtof(text.c_str(), nullptr), got = 0.0f;
        const char* p = text.data();
        ASSERT_EQ(npScanFloat(&p, text.data() + text.size(), &got), kNPscanOk) << text;
        ASSERT_EQ(memcmp(&got, &want, sizeof got), 0) << "csv_halfway-2 " << text;
    }
}

}  // namespace
