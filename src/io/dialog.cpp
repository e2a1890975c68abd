// SPDX-License-Identifier: MIT
// Program folder, file dialogs and the record web page, over the platform layer.
#include "io/dialog.h"

#include <cerrno>
#include <cstring>

#include "core/console.h"
#include "platform/platform.h"

// -----------------------------------------------------------------------------
// Program folder

void npGetAppPath(char* path, int32_t* length) {
    int32_t n = npPlatformExePath(path, kNPappPathMax + 1);
    // Cut back to the last separator, which stays; the length keeps counting the
    // cleared characters, and they print as NULs.
    int32_t i = n - 1;
    while (i >= 0 && path[i] != '/') path[i--] = '\0';
    if (i < 0) n = 0;
    path[n] = '\0';
    *length = n;
    npPrintf("CWD Path: ");
    npPutBytes(path, (size_t)n);
    npPrintf("\n");
}

// -----------------------------------------------------------------------------
// Dialogs

FILE* npOpenFileDialog() {
    char name[kNPopenNameMax];
    if (!npPlatformChooseFile(kNPchooseOpen, name, sizeof name)) {
        npPrintf("File Open Dialog cancelled by user\n");
        return nullptr;
    }
    FILE* file = npPlatformOpenUnshared(name);
    if (file) npPrintf("File Open\n");
    else if (errno == EINVAL) npPrintf("Not opened: %s is not a regular file\n", name);
    return file;
}

// The chosen name stays in the dialog's own buffer until the next dialog: one
// dialog at a time, modal, on the main thread.
const char* npSaveFileDialog() {
    static char name[kNPsaveNameMax];
    npPrintf("\nSave File Dialog Function Called\n");
    if (!npPlatformChooseFile(kNPchooseSave, name, sizeof name)) {
        npPrintf("\nSave Returned False\n");
        return nullptr;
    }
    return name;
}

// The same, in a buffer of its own.
const char* npSaveAsFileDialog() {
    static char name[kNPsaveNameMax];
    if (!npPlatformChooseFile(kNPchooseSaveAs, name, sizeof name)) {
        npPrintf("Save As cancelled\n");
        return nullptr;
    }
    return name;
}

void* npFileDialog(NPdata* /*data*/, int32_t kind) {
    switch (kind) {
    case kNPdialogOpenFile:
        return npOpenFileDialog();
    case kNPdialogOpenDiscard:
    case kNPdialogOpenDiscard2: {
        // Opened read-only and closed unread: the chosen file is never changed.
        FILE* file = npOpenFileDialog();
        if (file) fclose(file);
        return nullptr;
    }
    case kNPdialogSavePath:
        return (void*)npSaveFileDialog();
    case kNPdialogSaveAs:
        return (void*)npSaveAsFileDialog();
    case kNPdialogSaveDiscard:
    case kNPdialogSaveDiscard2:
    case kNPdialogSaveDiscard3:
        npSaveFileDialog();
        return nullptr;
    default:
        return nullptr;
    }
}

// -----------------------------------------------------------------------------
// Record page

void npOpenRecordPage(NPdata* data) {
    if (!data->selected_node) return;
    // The address is used unchanged, whatever query it already holds.
    char url[kNPpageAddressMax + 32];
    size_t n = strnlen(data->record_page_address, kNPpageAddressMax - 1);
    memcpy(url, data->record_page_address, n);
    snprintf(url + n, sizeof url - n, "?id=%d", data->selected_node->record_id);
    npPlatformOpenUrl(url);  // a rejected URL is not reported
}
