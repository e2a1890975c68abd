// The program's start-up sequence and main loop, and the hooks every layer
// installs for the calls that go upward.
#include "app/app.h"

#include <GL/freeglut.h>

#include <cstdlib>

#include "app/eye_scene.h"
#include "app/frame.h"
#include "app/pick_frame.h"
#include "commands/command.h"
#include "core/console.h"
#include "display/hud.h"
#include "display/stereo.h"
#include "display/window.h"
#include "input/keyboard.h"
#include "sdk/ox_common.h"

void npAppInstallHooks() {
    // The head-tracking kit prints on the program's console.
    orrex::common::setMessageSink(npPutBytes);
    NPdataHooks* hooks = npDataHooks();
    npCommandsInstallHooks(hooks);
    npInputInstallHooks(hooks);
    npDisplayInstallHooks(hooks);
    hooks->frame_update = npFrameUpdate;
    hooks->pick_frame = npMousePickFrame;
    hooks->eye_scene = npDrawEyeScene;
}

NPdata* npAppStart(int argc, char** argv, int* status) {
    npAppInstallHooks();
    NPdata* data = npDataNew();
    if (!data) {  // "err 4213" has been printed
        *status = EXIT_FAILURE;
        return nullptr;
    }
    data->argc = argc;
    data->argv = argv;
    npInputReset(data);
    // Without its memory the program runs on without the on-screen layer.
    (void)npHudInit(data);

    npWindowCreate(data);

    // STEREO START-UP (log, holder, set-up, initialise, create, logo, initial view)
    npStereoLogCreate();
    if (npStereoLogExists()) npStereoLogWrite(2, "HeadTracking startup.\n");
    npStereoHolderCreate();
    npStereoSetup();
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
