// SPDX-License-Identifier: MIT
#include "support/context.h"

#include <cstring>

#include "platform/platform.h"

// The hooks of the layers this test executable links (VEXA_TEST_LAYER: 0 platform
// ... 8 ui, 9 display, 10 app): a layer's tests see its context as the program would, minus the
// calls into layers above it.
#if VEXA_TEST_LAYER >= 10
#include "app/app.h"
#else
#if VEXA_TEST_LAYER >= 2
#include "sdk/ox_common.h"
#endif
#if VEXA_TEST_LAYER >= 5
#include "commands/command.h"
#endif
#endif

static void installHooks() {
#if VEXA_TEST_LAYER >= 10
    npAppInstallHooks();
#else
    [[maybe_unused]] NPdataHooks* hooks = npDataHooks();
#if VEXA_TEST_LAYER >= 2
    orrex::common::setMessageSink(npPutBytes);
#endif
#if VEXA_TEST_LAYER >= 5
    npCommandsInstallHooks(hooks);
#endif
#endif
}

// Every test executable starts with the hooks of its layers in place, whether or
// not a test builds a context (the kit's messages reach the console capture).
static const bool s_hooks_installed = (installHooks(), true);

NPdata* npTestNewData() {
    installHooks();
    npConsoleCaptureBegin();
    NPdata* data = npDataNew();
    npConsoleCaptureEnd();
    return data;
}

void npTestFreeData(NPdata* data) { npDataFree(data); }

std::string npTestCapture(const std::function<void()>& fn) {
    npConsoleCaptureBegin();
    fn();
    return npConsoleCaptureEnd();
}

std::string& npTestDialogAnswer() {
    static std::string answer;
    return answer;
}

static bool answerFromTest(int, char* path, size_t capacity) {
    const std::string& answer = npTestDialogAnswer();
    if (answer.empty() || answer.size() >= capacity) return false;
    memcpy(path, answer.c_str(), answer.size() + 1);
    return true;
}

void npTestScriptDialogs(bool on) {
    npPlatformSetChooseAnswer(on ? answerFromTest : nullptr);
    if (!on) npTestDialogAnswer().clear();
}
