// SPDX-License-Identifier: MIT
// Vexa: the program entry. Runs the start-up sequence and the GLUT main loop
// (src/app/).
#include <cstdio>

#include "app/app.h"
#include "app/batch.h"
#include "app/cmdline.h"
#include "platform/memory.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Line-buffered, so a console log piped elsewhere arrives as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Before any thread: the frame's large arrays each on pages of their own.
    npMemoryHeapSetUp();
    // `vexa | head` closing the pipe ends the printing, not the program.
    npPlatformIgnoreBrokenPipe();

    // --help, --version and a wrong option end here, before any window.
    static NPcmdLine line;
    if (int status = npCmdLineParse(argc, argv, &line); status >= 0) return status;

    int status = 0;
    NPdata* data = npAppStart(&line, &status);
    if (!data) return status;
    if (line.batch.active) npBatchStart(data, line.batch);
    return npAppRun(data);
}
