// SPDX-License-Identifier: MIT
// Test support: a fresh context per test and console capture.
#ifndef VEXA_TESTS_SUPPORT_CONTEXT_H
#define VEXA_TESTS_SUPPORT_CONTEXT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/console.h"
#include "core/data.h"

// Builds a fresh context (initial scene, defaults) with its start-up lines muted.
NPdata* npTestNewData();
void npTestFreeData(NPdata* data);
// Runs fn and returns everything it printed on the console.
std::string npTestCapture(const std::function<void()>& fn);

// Each test starts from a fresh context, as the program does at start-up.
class ContextTest : public ::testing::Test {
protected:
    NPdata* data = nullptr;
    void SetUp() override { data = npTestNewData(); ASSERT_NE(data, nullptr); }
    void TearDown() override { npTestFreeData(data); data = nullptr; }
    std::string capture(const std::function<void()>& fn) { return npTestCapture(fn); }
};

#endif
