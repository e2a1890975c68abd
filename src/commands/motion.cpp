// SPDX-License-Identifier: MIT
// Motion commands: a key press sets one rate of selected_node, its release clears
// that rate only while it still has the press's sign, so an opposite key pressed in
// the meantime keeps its own rate. Shift is read at the press only.
// DEPENDENCIES: the context's motion steps, modifier and axis flags. Prints nothing.
#include "commands/motion.h"

#include <iterator>

#include "commands/command.h"

//------------------------------------------------------------------------------
// Tables
//------------------------------------------------------------------------------

enum RateField : int32_t { kTranslate, kRotate };
enum RateAxis : int32_t { kAxisX, kAxisY, kAxisZ };

// One press/release pair: the press code sets the rate to sign * 0.25 * step; the
// release code (press + 1) clears it when its sign is still `sign`.
struct MotionPair {
    int32_t press;
    RateField field;
    RateAxis axis;
    int32_t sign;
};

static const MotionPair kPairs[] = {
    {kNPcmdMoveXPlus, kTranslate, kAxisX, 1},  {kNPcmdMoveXMinus, kTranslate, kAxisX, -1},
    {kNPcmdMoveYPlus, kTranslate, kAxisY, 1},  {kNPcmdMoveYMinus, kTranslate, kAxisY, -1},
    {kNPcmdMoveZPlus, kTranslate, kAxisZ, 1},  {kNPcmdMoveZMinus, kTranslate, kAxisZ, -1},
    {kNPcmdTurnYMinus, kRotate, kAxisY, -1},   {kNPcmdTurnYPlus, kRotate, kAxisY, 1},
    {kNPcmdTurnXPlus, kRotate, kAxisX, 1},     {kNPcmdTurnXMinus, kRotate, kAxisX, -1},
    {kNPcmdTurnZMinus, kRotate, kAxisZ, -1},   {kNPcmdTurnZPlus, kRotate, kAxisZ, 1},
};
static_assert(std::size(kPairs) == 12, "twelve press/release pairs up to the scale rate");

//------------------------------------------------------------------------------
// Helpers
//------------------------------------------------------------------------------

static float* rateOf(NPnode* node, RateField field, RateAxis axis) {
    NPfloatXYZ* rate = field == kTranslate ? &node->translate_rate : &node->rotate_rate;
    switch (axis) {
    case kAxisX: return &rate->x;
    case kAxisY: return &rate->y;
    default: return &rate->z;
    }
}

// The rate a press gives: a quarter of the step, worked out in double precision and
// stored as a float (0.05 normally, 0.5 with Shift).
static float pressRate(const NPdata* data, int32_t sign) {
    const float step = data->shift_down ? data->motion_step_fast : data->motion_step;
    return (float)((double)sign * 0.25 * (double)step);
}

static void scaleRate(NPnode* node, const NPdata* data) {
    // Not scaled by the step; Shift reverses it.
    const float rate = data->shift_down ? -0.003f : 0.003f;
    if (data->axis_x) node->scale_rate.x = rate;
    if (data->axis_y) node->scale_rate.y = rate;
    if (data->axis_z) node->scale_rate.z = rate;
}

//------------------------------------------------------------------------------
// Commands
//------------------------------------------------------------------------------

void npMotionCommand(int32_t code, NPdata* data) {
    NPnode* node = data->selected_node;
    if (!node) return;
    if (code == kNPcmdScaleRate) {
        scaleRate(node, data);
        return;
    }
    if (code == kNPcmdScaleRateStop) {
        // All three, whatever the axis flags say now.
        node->scale_rate = {0.0f, 0.0f, 0.0f};
        return;
    }
    for (const MotionPair& pair : kPairs) {
        float* rate = rateOf(node, pair.field, pair.axis);
        if (code == pair.press) {
            *rate = pressRate(data, pair.sign);
            return;
        }
        if (code == pair.press + 1) {
            if ((pair.sign > 0 && *rate > 0.0f) || (pair.sign < 0 && *rate < 0.0f)) *rate = 0.0f;
            return;
        }
    }
}
