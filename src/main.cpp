// Vexa: the program entry. Runs the start-up sequence and the GLUT main loop
// (src/app/).
#include <cstdio>

#include "app/app.h"

int main(int argc, char** argv) {
    // Line-buffered, so a console log piped elsewhere arrives as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    int status = 0;
    NPdata* data = npAppStart(argc, argv, &status);
    if (!data) return status;
    return npAppRun(data);
}
