// SPDX-License-Identifier: MIT
// Motion commands: press sets a rate, release clears it by sign.
#include "commands/motion.h"

#include <vector>

#include "commands/command.h"
#include "core/node_store.h"
#include "support/context.h"

namespace {

class MotionTest : public ContextTest {
protected:
    NPnode* pin = nullptr;
    void SetUp() override {
        ContextTest::SetUp();
        pin = npNodeNew(nullptr, data, kNPnodePin);   // current, root 3
        ASSERT_NE(pin, nullptr);
    }
    void send(int32_t code, int shift = 0) {
        data->shift_down = shift;
        EXPECT_EQ(capture([&] { npCommand(code, data); }), "") << "motion prints nothing";
    }
    // The nine rates in order: translate x y z, rotate x y z, scale x y z.
    static std::vector<float> rates(const NPnode* n) {
        return {n->translate_rate.x, n->translate_rate.y, n->translate_rate.z,
                n->rotate_rate.x,    n->rotate_rate.y,    n->rotate_rate.z,
                n->scale_rate.x,     n->scale_rate.y,     n->scale_rate.z};
    }
    static std::vector<float> only(int slot, float value) {
        std::vector<float> v(9, 0.0f);
        v[slot] = value;
        return v;
    }
};

// Press code, the rate slot it drives (see rates()) and the sign of the press.
static const struct { const char* tn; int32_t press; int slot; int sign; } kPairs[] = {
    {"motion-1.1", kNPcmdMoveXPlus, 0, 1},    {"motion-1.2", kNPcmdMoveXMinus, 0, -1},
    {"motion-1.3", kNPcmdMoveYPlus, 1, 1},    {"motion-1.4", kNPcmdMoveYMinus, 1, -1},
    {"motion-1.5", kNPcmdMoveZPlus, 2, 1},    {"motion-1.6", kNPcmdMoveZMinus, 2, -1},
    {"motion-1.7", kNPcmdTurnXPlus, 3, 1},    {"motion-1.8", kNPcmdTurnXMinus, 3, -1},
    {"motion-1.9", kNPcmdTurnYPlus, 4, 1},    {"motion-1.10", kNPcmdTurnYMinus, 4, -1},
    {"motion-1.11", kNPcmdTurnZPlus, 5, 1},   {"motion-1.12", kNPcmdTurnZMinus, 5, -1},
};

// ## motion-1: each press sets its own rate to a quarter step, its release clears it
TEST_F(MotionTest, PressAndRelease) {
    for (const auto& c : kPairs) {
        send(c.press);
        EXPECT_EQ(rates(pin), only(c.slot, c.sign * 0.05f)) << c.tn;
        send(c.press);   // key repeat sends the press again: the rate holds
        EXPECT_EQ(rates(pin), only(c.slot, c.sign * 0.05f)) << c.tn;
        send(c.press + 1);
        EXPECT_EQ(rates(pin), only(c.slot, 0.0f)) << c.tn;
        send(c.press, 1);   // Shift at the press: ten times faster
        EXPECT_EQ(rates(pin), only(c.slot, c.sign * 0.5f)) << c.tn;
        send(c.press + 1, 1);
        EXPECT_EQ(rates(pin), only(c.slot, 0.0f)) << c.tn;
        send(c.press, 1);   // the release clears by sign, Shift or not
        send(c.press + 1, 0);
        EXPECT_EQ(rates(pin), only(c.slot, 0.0f)) << c.tn;
    }
}

// ## motion-2: releasing one key keeps the rate of the opposite key pressed meanwhile
TEST_F(MotionTest, OppositeKeysOverlap) {
    for (const auto& c : kPairs) {
        if (c.sign < 0) continue;
        const int32_t plus = c.press;
        const int32_t minus = c.press == kNPcmdTurnYPlus ? kNPcmdTurnYMinus
                              : c.press == kNPcmdTurnZPlus ? kNPcmdTurnZMinus
                                                           : c.press + 2;
        send(plus);
        send(minus);
        send(plus + 1);    // release of the first key
        EXPECT_EQ(rates(pin), only(c.slot, -0.05f)) << c.tn;
        send(minus + 1);
        EXPECT_EQ(rates(pin), only(c.slot, 0.0f)) << c.tn;
        send(minus);       // and the other way round
        send(plus);
        send(minus + 1);
        EXPECT_EQ(rates(pin), only(c.slot, 0.05f)) << c.tn;
        send(plus + 1);
        EXPECT_EQ(rates(pin), only(c.slot, 0.0f)) << c.tn;
    }
}

// ## motion-3: the scale rate goes to the active axes, its release clears all three
TEST_F(MotionTest, ScaleRateOnActiveAxes) {
    data->axis_x = 1;
    data->axis_y = 0;
    data->axis_z = 0;
    send(kNPcmdScaleRate);
    EXPECT_EQ(rates(pin), only(6, 0.003f));                          // motion-3.1
    data->axis_x = 0;
    data->axis_z = 1;
    send(kNPcmdScaleRate, 1);                                        // motion-3.2: Shift reverses
    EXPECT_EQ(rates(pin), (std::vector<float>{0, 0, 0, 0, 0, 0, 0.003f, 0, -0.003f}));
    send(kNPcmdScaleRateStop);                                       // motion-3.3
    EXPECT_EQ(rates(pin), only(0, 0.0f));
    data->axis_x = data->axis_y = 1;
    data->motion_step = 4.0f;                                        // motion-3.4: not scaled by the step
    send(kNPcmdScaleRate);
    EXPECT_EQ(rates(pin), (std::vector<float>{0, 0, 0, 0, 0, 0, 0.003f, 0.003f, 0.003f}));
    send(kNPcmdMoveYPlus);                                           // while the step is
    EXPECT_EQ(pin->translate_rate.y, 1.0f);
}

// ## motion-4: with the current pin marked every marked pin gets the rate
TEST_F(MotionTest, MarkedPinsMoveTogether) {
    NPnode* second = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* third = npNodeNew(nullptr, data, kNPnodePin);
    NPnode* unmarked = npNodeNew(nullptr, data, kNPnodePin);
    pin->selected = second->selected = third->selected = 1;
    data->selected_node = pin;
    data->root_index = 3;
    send(kNPcmdMoveYPlus);
    for (NPnode* n : {pin, second, third}) EXPECT_EQ(n->translate_rate.y, 0.05f) << n->id;
    EXPECT_EQ(unmarked->translate_rate.y, 0.0f);
    send(kNPcmdMoveYPlusStop);
    for (NPnode* n : {pin, second, third}) EXPECT_EQ(n->translate_rate.y, 0.0f) << n->id;
    EXPECT_EQ(data->selected_node, pin);
}

}  // namespace
