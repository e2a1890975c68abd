// TEMPORARY scaffolding while subsystems are written in parallel: weak fallbacks
// so that every target links. A real definition anywhere in vexa_lib overrides
// them. This file is deleted once every subsystem has landed.
#include <cstdio>
#include <cstdlib>

#include "commands/motion.h"
#include "commands/preset.h"
#include "commands/property.h"
#include "display/window.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "io/channel.h"
#include "io/file.h"
#include "render/update.h"

// With GCC and Clang a weak definition yields to a normal one of the same name at link time, with
// no duplicate-symbol error, and is used when no normal one is linked in.
#define VEXA_WEAK __attribute__((weak))

// Each signature has to match its header exactly: C++ encodes parameter types in the symbol name,
// so a stub with different types would be a separate overload and the real call would stay
// unresolved.
VEXA_WEAK void npPropertyCommand(int32_t, NPdata*) {}
VEXA_WEAK void npChannelCommand(int32_t, NPnode*, NPdata*) {}
// This fallback leaves the index unwrapped and the colour unwritten, unlike the definition in
// palette.cpp that takes its place.
VEXA_WEAK void npPaletteColor(int32_t*, NPubyteRGBA*) {}
VEXA_WEAK void npMotionCommand(int32_t, NPdata*) {}
VEXA_WEAK void npPresetCommand(int32_t, NPdata*) {}
VEXA_WEAK void npUpdateNodes(NPdata*) {}
VEXA_WEAK void npMouseAverage(NPdata*) {}
VEXA_WEAK void npCameraOrbit(NPdata*, NPnode*) {}
VEXA_WEAK void npCameraMouse(NPnode*, NPdata*) {}
VEXA_WEAK void npMoveSelected(NPnode*, NPdata*) {}
VEXA_WEAK void npMouseHistoryReset() {}
VEXA_WEAK void npKeyBindingsInit(NPdata*) {}
VEXA_WEAK void npFileLoad(const char*, NPdata*) {}
// The save call takes over the buffer, so even this stub must free it or each call would leak. The
// buffer therefore has to come from malloc or its relatives; null is fine.
VEXA_WEAK void npFileSave(NPdata*, const char*, char* buffer) { free(buffer); }
VEXA_WEAK void npFileCommand(int32_t, NPdata*) {}
VEXA_WEAK void npChannelPlay(NPnode*, NPdata*) {}
VEXA_WEAK void npFullScreenToggle() {}

#include "display/stereo.h"
#include "io/field_map.h"
#include "render/scene.h"

// A namespace-scope const has internal linkage in C++, so extern is needed for other files to see
// these tables. npInitNodeTables stores the addresses of all five, and the single zero row gives
// each one an object to point at.
VEXA_WEAK extern const NPmapRow kNPtypeMap[] = {{0, 0, nullptr, nullptr}};
VEXA_WEAK extern const NPmapRow kNPnodeMap[] = {{0, 0, nullptr, nullptr}};
VEXA_WEAK extern const NPmapRow kNPcameraMap[] = {{0, 0, nullptr, nullptr}};
VEXA_WEAK extern const NPmapRow kNPgridMap[] = {{0, 0, nullptr, nullptr}};
VEXA_WEAK extern const NPmapRow kNPpinMap[] = {{0, 0, nullptr, nullptr}};
VEXA_WEAK void npWindowCreate(NPdata*) {}
VEXA_WEAK void npDrawLogoCube(NPlogo*) {}
VEXA_WEAK void npStereoRequest(NPstereoHolder*) {}
VEXA_WEAK void npMouseButton(int, int, int, int) {}
VEXA_WEAK void npMouseMotion(int, int) {}
VEXA_WEAK void npKeyDown(unsigned char, int, int) {}
VEXA_WEAK void npKeyUp(unsigned char, int, int) {}
VEXA_WEAK void npSpecialDown(int, int, int) {}
VEXA_WEAK void npSpecialUp(int, int, int) {}
VEXA_WEAK void npSetView(NPdata*) {}
VEXA_WEAK void npSetViewScaled(NPdata*) {}
VEXA_WEAK void npReshape(int, int) {}
VEXA_WEAK void npDisplay() {}
VEXA_WEAK void npIdle() {}
VEXA_WEAK void npGLFrameState(NPdata*) {}
VEXA_WEAK void npGLShading(NPdata*) {}
VEXA_WEAK void npDrawScene(NPdata*) {}
VEXA_WEAK void npDrawEyeScene(NPstereoHolder*) {}
VEXA_WEAK void npChannelFileLoad(NPdata*) {}
VEXA_WEAK void npKeyEvent(NPdata*, int32_t, int32_t, int32_t) {}
VEXA_WEAK void npSelectNode(NPdata*, NPnode*) {}
VEXA_WEAK void npPick(NPdata*, int, int) {}
