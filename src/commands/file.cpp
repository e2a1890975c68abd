// SPDX-License-Identifier: MIT
// Loading and saving by name and from an opened file, and the file commands
// (see file.h): io's steps of a node file, the importer for anything else.
#include "commands/file.h"

#include <string>

#include "core/command_code.h"
#include "core/console.h"
#include "io/channel.h"
#include "io/dialog.h"
#include "io/file.h"
#include "import/import.h"
#include "platform/data_files.h"
#include "platform/files.h"
#include "platform/memory.h"

// -----------------------------------------------------------------------------
// Loading

// Takes the text read from an open file: a text that is no node file (nor a
// binary one) is the importer's, a node file io's, with the records beside it.
// `name` (NULL when unknown) names the file to the importer and the records.
static bool loadStream(FILE* file, char* buffer, NPdata* data, const char* zero_message,
                       const char* name) {
    NPfileText text;
    npFileReadText(file, buffer, &text);
    bool loaded = false;
    if (npFileTextImportable(text) && npImportLoad(data, name, text.text, text.length)) {
        npPrintf("Done\n\n");
        loaded = true;
    } else if (npFileTakeNodeText(data, text, zero_message, name)) {
        loaded = true;
        npImportRecordsLoad(data, name);
    }
    npFileTextRelease(&text);
    return loaded;
}

bool npFileLoad(const char* name, NPdata* data) {
    char* buffer = npFileLoadBuffer();
    if (!buffer) return false;
    char path[kNPpathMax];
    if (!npFileLoadPath(name, buffer, path)) return false;
    // A folder is the importer's: one node per folder and file below it.
    if (npPlatformIsFolder(path) && npImportLoad(data, path, nullptr, 0)) {
        npPrintf("Done\n\n");
        npTextBufferFree(buffer);
        return true;
    }
    FILE* file = npFileLoadOpenPath(path, buffer);
    if (!file) return false;
    return loadStream(file, buffer, data, "err 4287 - zero bytes read\n", path);
}

bool npFileLoadStandardInput(NPdata* data) {
    char* buffer = nullptr;
    FILE* file = npFileLoadStandardInputOpen(&buffer);
    if (!file) return false;
    return loadStream(file, buffer, data, "err 4287 - zero bytes read\n", nullptr);
}

void npFileLoadOpen(FILE* file, NPdata* data) {
    char* buffer = nullptr;
    std::string path;
    if (!npFileLoadOpenBuffer(file, &buffer, &path)) return;
    loadStream(file, buffer, data, "err 4297 - zero bytes read\n", path.empty() ? nullptr : path.c_str());
}

// -----------------------------------------------------------------------------
// Saving

bool npFileSave(NPdata* data, const char* name, char* buffer) {
    if (!name) name = "";
    bool complete = npNodeFileWrite(data, name, buffer);
    // The records go beside the node file only once it is complete, so a
    // record file never pairs with ids that did not reach the disk.
    if (complete) npImportRecordsSave(data, name);
    if (complete) npNoteSceneFile(data);
    return complete;
}

// -----------------------------------------------------------------------------
// Commands

void npFileCommand(int32_t code, NPdata* data) {
    switch (code) {
    case kNPcmdOpenDialog:
        npFileDialog(data, kNPdialogOpenDiscard);
        break;
    case kNPcmdOpenFile:
        npFileLoadOpen((FILE*)npFileDialog(data, kNPdialogOpenFile), data);
        break;
    case kNPcmdSaveDialog:
        npFileDialog(data, kNPdialogSaveDiscard3);
        break;
    case kNPcmdSaveFile: {
        char* buffer = npTextBufferNew(kNPtextBufferSize);
        if (!buffer) {
            npPrintf("4214 error - malloc failed, cannot write file\n");
            break;
        }
        npFileSave(data, "VEXA0001.CSV", buffer);
        break;
    }
    case kNPcmdSaveDialog2:
        npFileDialog(data, kNPdialogSaveDiscard2);
        break;
    case kNPcmdOpenChannels:
        npChannelFileLoad(data);
        break;
    case kNPcmdOpenDialog2:
        npFileDialog(data, kNPdialogOpenDiscard2);
        break;
    case kNPcmdRecordPage:
        npOpenRecordPage(data);
        break;
    default:
        break;  // 108, 109 and anything else
    }
}
