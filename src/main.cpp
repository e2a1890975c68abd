// Vexa: the program entry. Runs the start-up sequence and the GLUT main loop;
// everything else lives in vexa_lib.
#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "core/data.h"
#include "display/labels.h"
#include "display/stereo.h"
#include "display/window.h"
#include "import/import.h"

int main(int argc, char** argv) {
    // Line-buffered, so a console log piped elsewhere arrives as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    NPdata* data = npDataNew();
    if (!data) return EXIT_FAILURE;  // "err 4213" has been printed
    data->argc = argc;
    data->argv = argv;
    npInputReset(data);
    npImportInstall(data);
    npLabelsInstall(data);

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
        return -1;
    }
    if (!npStereoCreate()) {
        npStereoTeardown();
        npStereoLogWrite(2, "Error initializing stereo window.\n");
        npStereoLogClose();
        return -1;
    }
    NPlogo* logo = npLogoInit();
    npStereoInitialView();
    if (NPstereoHolder* holder = npStereoHolderGet()) holder->logo = logo;

    glutMainLoop();

    npDataFree(data);
    return 0;
}
