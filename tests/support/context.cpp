#include "support/context.h"

#include "core/frame.h"

NPdata* npTestNewData() {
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
