// SPDX-License-Identifier: MIT
// The program's start-up sequence and main loop, and the hooks every layer
// installs for the calls that go upward.
#include "app/app.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include "app/batch.h"
#include "app/callbacks.h"
#include "app/cmdline.h"
#include "app/keys.h"
#include "commands/command.h"
#include "core/console.h"
#include "core/node_pool.h"
#include "core/settings.h"
#include "display/capture.h"
#include "display/hud.h"
#include "display/stereo.h"
#include "display/window.h"
#include "import/import.h"
#include "import/records.h"
#include "input/keyboard.h"
#include "platform/desktop_dirs.h"
#include "platform/files.h"
#include "render/soft_raster.h"
#include "sdk/ox_common.h"
#include "ui/panels.h"
#include "ui/ui.h"

void npAppInstallHooks() {
    // The head-tracking kit prints on the program's console.
    orrex::common::setMessageSink(npPutBytes);
    NPdataHooks* hooks = npDataHooks();
    npCommandsInstallHooks(hooks);
    hooks->full_screen_toggle = npAppFullScreenToggle;
    // The hover box shows the source record's fields.
    hooks->record_fields = npRecordFields;
}

NPdata* npAppStart(NPcmdLine* line, int* status) {
    const NPbatchOptions* batch = line->batch.active ? &line->batch : nullptr;
    npConsoleSetQuiet(line->quiet);
    npAppInstallHooks();
    NPdata* data = npDataNew();
    if (!data) {  // "err 4213" has been printed
        *status = EXIT_FAILURE;
        return nullptr;
    }
    // The settings file, VEXA_<KEY> variables, then "--set key=value" options.
    npStereoSettingsLoad(&data->core.settings, line->sets.data(), int32_t(line->sets.size()));
    npSoftSetMode(data->core.settings.glyph_raster);
    npNodePoolSetHugePages(data->core.settings.node_pages == 1);
    // The files and the page address, for the first frame.
    data->argc = int32_t(line->argv.size()) - 1;
    data->argv = line->argv.data();
    // Killed saves, imports, pictures and movies leave hidden temporary files in
    // the working directory, where they are written by default; a day-old one of
    // ours is debris.
    npPlatformRemoveStaleTemporaries(".", kNPtempStaleSeconds);
    // And in the desktop's folders for pictures and movies, where they exist
    // (looked at, never made here).
    for (const char* kind : {"PICTURES", "VIDEOS"}) {
        const std::string dir = npPlatformUserDir(kind);
        if (!dir.empty()) npPlatformRemoveStaleTemporaries((dir + "/Vexa").c_str(), kNPtempStaleSeconds);
    }
    npInputReset(data);
    // Without its memory (or a font) the program runs on without the layer.
    if (npUiInit(data)) {
        data->ui->persist = batch ? 0 : 1;
        npPanelsInstall(data);
        // A batch picture shows the scene and its status, never the panels
        // (nor their switches), whatever vexa.conf leaves open.
        if (batch) data->ui->shown = 0;
    }
    (void)npHudInit(data);
    npSceneKeysInstall(data);

    if (batch) npWindowCreateHidden(data, batch->width, batch->height);
    else npWindowCreate(data);
    npAppRegisterWindow(npWindowHandlers());
    npCaptureInstall(data);

    // STEREO START-UP (log, holder, set-up, initialise, create, logo, initial view)
    npStereoLogCreate();
    if (npStereoLogExists()) npStereoLogWrite(2, "HeadTracking startup.\n");
    npStereoHolderCreate();
    npStereoSetup();
    npAppRegisterView(npStereoHandlers());  // the stereo path draws from now on
    if (!npStereoInitialize()) {
        npStereoTeardown();
        npStereoLogWrite(2, "Error synchronizing eyes.\n");
        npStereoLogClose();
        *status = -1;
        return nullptr;
    }
    if (!npStereoCreate()) {
        npStereoTeardown();
        npStereoLogWrite(2, "Error initializing stereo window.\n");
        npStereoLogClose();
        *status = -1;
        return nullptr;
    }
    npStereoApplySettings(data);
    NPlogo* logo = npLogoInit();
    npStereoInitialView();
    if (NPstereoHolder* holder = npStereoHolderGet()) holder->logo = logo;
    *status = 0;
    return data;
}

int npAppRun(NPdata* data) {
    glutMainLoop();
    npDataFree(data);
    return 0;
}
