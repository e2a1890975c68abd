// SPDX-License-Identifier: MIT
// The default key bindings: which command each key index gives on a press and on
// a release. A table of numbers only (key indices and command codes), so the
// context's defaults set it directly; the keyboard (input/keyboard.h) maps keys
// to indices and dispatches what the table holds.
#include "core/key_bindings.h"

#include "core/command_code.h"

// Key index, press code, release code (0: none).
static const struct { int32_t index; int32_t press; int32_t release; } kDefaultBindings[] = {
    {0, kNPcmdMoveXMinus, kNPcmdMoveXMinusStop},
    {1, kNPcmdMoveYMinus, kNPcmdMoveYMinusStop},
    {2, kNPcmdMoveXPlus, kNPcmdMoveXPlusStop},
    {3, kNPcmdFreeze, 0},
    {4, kNPcmdHide, 0},
    {5, kNPcmdGrid, 0},
    {6, kNPcmdScaleRate, kNPcmdScaleRateStop},
    {7, kNPcmdAxes, 0},
    {8, kNPcmdCamera, 0},
    {11, kNPcmdBackground, 0},
    {12, kNPcmdMoveZMinus, kNPcmdMoveZMinusStop},
    {13, kNPcmdMoveYPlus, kNPcmdMoveYPlusStop},
    {14, kNPcmdMoveZPlus, kNPcmdMoveZPlusStop},
    {15, kNPcmdRatio, 0},
    {16, kNPcmdSegments, 0},
    {17, kNPcmdTexture, 0},
    {18, kNPcmdSlot1, 0},
    {19, kNPcmdSlot2, 0},
    {20, kNPcmdSlot3, 0},
    {21, kNPcmdSelectAll, 0},
    {22, kNPcmdPreset2, 0},
    {23, kNPcmdPreset1, 0},
    {24, kNPcmdColorNext, 0},
    {25, kNPcmdAlphaDown, 0},
    {26, kNPcmdPreset3, 0},
    {27, kNPcmdColorPrev, 0},
    {28, kNPcmdAlphaMode, 0},
    {29, kNPcmdAlphaUp, 0},
    {30, kNPcmdUpperLimit, 0},
    {31, kNPcmdGeometry, 0},
    {32, kNPcmdRecordPage, 0},
    {33, kNPcmdLowerLimit, 0},
    {34, kNPcmdStereoRequest, 0},
    {35, kNPcmdOpenChannels, 0},
    {36, kNPcmdChild, 0},
    {37, kNPcmdOpenFile, 0},
    {38, kNPcmdTopo, 0},
    {40, kNPcmdSaveFile, 0},
    {42, 4320, 0},   // reaches the property handler, which does nothing with it
    {43, kNPcmdChannelPrev, 0},
    {45, kNPcmdNew, 0},
    {46, kNPcmdReservedToggle1, 0},
    {47, kNPcmdChannelNext, 0},
    {48, kNPcmdNextPin, 0},
    {49, kNPcmdToggleSelect, 0},
    {50, kNPcmdSelectNone, 0},
    {51, kNPcmdDelete, 0},
    {52, kNPcmdDelete, 0},
    {53, kNPcmdFullScreen, 0},
    {123, kNPcmdTurnYMinus, kNPcmdTurnYMinusStop},
    {124, kNPcmdTurnYPlus, kNPcmdTurnYPlusStop},
    {125, kNPcmdTurnXMinus, kNPcmdTurnXMinusStop},
    {126, kNPcmdTurnXPlus, kNPcmdTurnXPlusStop},
};

void npKeyBindingsInit(NPdata* data) {
    data->shift_down = 0;
    data->alt_down = 0;
    data->input.modifier_keys = 0;
    for (auto& bank : data->key_commands)
        for (int32_t& code : bank) code = 0;
    for (const auto& binding : kDefaultBindings) {
        data->key_commands[kNPkeyBankPress][binding.index] = binding.press;
        data->key_commands[kNPkeyBankRelease][binding.index] = binding.release;
    }
}
