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

// The file dialog as the test scripts it: npTestScriptDialogs(true) puts it in
// place of the desktop's, answering every dialog with npTestDialogAnswer() (an
// empty answer, or one too long for the caller, is a cancel); false gives the
// desktop's back and forgets the answer.
std::string& npTestDialogAnswer();
void npTestScriptDialogs(bool on);

// Each test starts from a fresh context, as the program does at start-up.
class ContextTest : public ::testing::Test {
protected:
    NPdata* data = nullptr;
    void SetUp() override { data = npTestNewData(); ASSERT_NE(data, nullptr); }
    void TearDown() override { npTestFreeData(data); data = nullptr; }
    std::string capture(const std::function<void()>& fn) { return npTestCapture(fn); }
};

#endif
