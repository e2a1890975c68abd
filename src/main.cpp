// Vexa: the program entry. Runs the start-up sequence and the GLUT main loop
// (src/app/).
#include <cstdio>

#include "app/app.h"
#include "app/batch.h"

int main(int argc, char** argv) {
    // Line-buffered, so a console log piped elsewhere arrives as it is printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    // Batch options leave the vector before anything starts; what stays are files.
    NPbatchOptions batch;
    if (int status = npBatchOptionsTake(&argc, argv, &batch)) return status;

    int status = 0;
    NPdata* data = npAppStart(argc, argv, &status, batch.active ? &batch : nullptr);
    if (!data) return status;
    if (batch.active) npBatchStart(data, batch);
    return npAppRun(data);
}
