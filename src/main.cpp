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
    // Before any X call: a recording reads its frames on a thread of its own.
    npPlatformXThreads();
    // Line-buffered, so a console log piped elsewhere arrives as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // `vexa | head` closing the pipe ends the printing, not the program.
    npPlatformIgnoreBrokenPipe();

    // --help, --version and a wrong option end here, before any window.
    static NPcmdLine line;
    if (int status = npCmdLineParse(argc, argv, &line); status >= 0) return status;

    int status = 0;
    NPdata* data = npAppStart(&line, &status);
    if (!data) return status;
    // From the first frame on, the frame's large arrays each on pages of their
    // own. Not before: start-up decodes the texture maps and the fonts through
    // many large blocks freed at once, which the heap's own rule reuses (fresh
    // mappings for them took start-up from 210 to 300 ms).
    npMemoryHeapSetUp();
    if (line.batch.active) npBatchStart(data, line.batch);
    return npAppRun(data);
}
