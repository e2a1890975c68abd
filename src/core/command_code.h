// SPDX-License-Identifier: MIT
// Command codes: the numbers key bindings, files and the dispatcher share. Lower
// layers name a code (the file layer's handler, a pick that clears marks) without
// reaching the dispatcher itself.
#ifndef VEXA_CORE_COMMAND_CODE_H
#define VEXA_CORE_COMMAND_CODE_H

#include <cstdint>

enum : int32_t {
    // file commands
    kNPcmdOpenDialog = 1,
    kNPcmdOpenFile = 2,
    kNPcmdSaveDialog = 3,
    kNPcmdSaveFile = 4,
    kNPcmdSaveDialog2 = 5,
    kNPcmdOpenChannels = 6,
    kNPcmdOpenDialog2 = 7,
    kNPcmdRecordPage = 107,

    // global commands
    kNPcmdReservedToggle1 = 4242,
    kNPcmdReservedToggle2 = 4296,
    kNPcmdBackground = 4297,
    kNPcmdNormalize = 4301,
    kNPcmdShadeModel = 4302,
    kNPcmdAlphaMode = 4303,
    kNPcmdFullScreen = 4330,
    kNPcmdStereoRequest = 4332,

    // selection and creation
    kNPcmdNew = 4244,
    kNPcmdDelete = 4245,
    kNPcmdNextPin = 4246,
    kNPcmdChild = 4248,
    kNPcmdGrid = 4250,
    kNPcmdCamera = 4251,
    kNPcmdToggleSelect = 4252,
    kNPcmdSelectAll = 4253,
    kNPcmdSelectNone = 4255,
    kNPcmdSelectOn = 4256,
    kNPcmdSelectOff = 4257,
    kNPcmdSlot1 = 4258,
    kNPcmdSlot2 = 4259,
    kNPcmdSlot3 = 4260,
    kNPcmdAxes = 4269,

    // preset scenes
    kNPcmdPreset1 = 4261,
    kNPcmdPreset2 = 4262,
    kNPcmdPreset3 = 4263,
    kNPcmdPreset4 = 4264,
    kNPcmdPreset5 = 4265,
    kNPcmdPreset6 = 4266,
    kNPcmdPreset7 = 4267,
    kNPcmdPreset8 = 4268,

    // motion (press and release pairs)
    kNPcmdMoveXPlus = 4270,
    kNPcmdMoveXPlusStop = 4271,
    kNPcmdMoveXMinus = 4272,
    kNPcmdMoveXMinusStop = 4273,
    kNPcmdMoveYPlus = 4274,
    kNPcmdMoveYPlusStop = 4275,
    kNPcmdMoveYMinus = 4276,
    kNPcmdMoveYMinusStop = 4277,
    kNPcmdMoveZPlus = 4278,
    kNPcmdMoveZPlusStop = 4279,
    kNPcmdMoveZMinus = 4280,
    kNPcmdMoveZMinusStop = 4281,
    kNPcmdTurnYMinus = 4282,
    kNPcmdTurnYMinusStop = 4283,
    kNPcmdTurnYPlus = 4284,
    kNPcmdTurnYPlusStop = 4285,
    kNPcmdTurnXPlus = 4286,
    kNPcmdTurnXPlusStop = 4287,
    kNPcmdTurnXMinus = 4288,
    kNPcmdTurnXMinusStop = 4289,
    kNPcmdTurnZMinus = 4290,
    kNPcmdTurnZMinusStop = 4291,
    kNPcmdTurnZPlus = 4292,
    kNPcmdTurnZPlusStop = 4293,
    kNPcmdScaleRate = 4294,
    kNPcmdScaleRateStop = 4295,

    // node properties
    kNPcmdChannelPrev = 4299,
    kNPcmdChannelNext = 4300,
    kNPcmdColorPrev = 4304,
    kNPcmdColorNext = 4307,
    kNPcmdAlphaUp = 4309,
    kNPcmdAlphaDown = 4310,
    kNPcmdTexture = 4315,
    kNPcmdFreeze = 4316,
    kNPcmdHide = 4317,
    kNPcmdClearLimits = 4318,
    kNPcmdPointSize = 4321,
    kNPcmdLineWidth = 4322,
    kNPcmdSegments = 4323,
    kNPcmdShader = 4324,
    kNPcmdGeometry = 4325,
    kNPcmdTopo = 4326,
    kNPcmdLowerLimit = 4328,
    kNPcmdUpperLimit = 4329,
    kNPcmdRatio = 4331,

    // codes that are routed but do nothing
    kNPcmdFileSpare1 = 108,        // file codes
    kNPcmdFileSpare2 = 109,
    kNPcmdPropertySpare = 4243,    // a property code
};

#endif
