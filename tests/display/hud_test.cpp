// SPDX-License-Identifier: MIT
// The on-screen layer's texts and switches, without a window: the status items,
// the box about a node, the marked count, and the pointer's rest (F1 and F2
// are driven through the whole key path in the program's tests).
#include <string>

#include "core/node_store.h"
#include "display/hud.h"
#include "support/context.h"

namespace {

class HudTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        ASSERT_TRUE(npHudInit(data));
    }
    std::string status(float fps = 0.0f, float ms = 0.0f) {
        char text[512];
        npHudStatusText(data, "mono", npHudMarkedCount(data), fps, ms, text, sizeof text);
        return text;
    }
    NPnode* newPin(NPnode* parent = nullptr) {
        NPnode* n = nullptr;
        capture([&] { n = npNodeNew(parent, data, kNPnodePin); });
        return n;
    }
};

// ## hud-1: the status items follow the state they name
TEST_F(HudTest, StatusItems) {
    // The initial scene has the camera selected.
    EXPECT_EQ(status(), "camera " + std::to_string(data->selected_node->id) +
                            "\nmarked 0\naxes XYZ\nblend Subtractive\nstereo mono\n" +
                            std::to_string(data->node_count) + " nodes\n-- fps");
    NPnode* root = newPin();
    ASSERT_NE(root, nullptr);
    NPnode* child = newPin(root);
    ASSERT_NE(child, nullptr);
    child->record_id = 1007;
    root->selected = 1;
    child->selected = 1;
    data->selected_node = child;
    data->axis_x = 0;
    data->axis_z = 0;
    data->alpha_mode = 3;
    const std::string s = status(59.6f, 2.25f);
    EXPECT_EQ(s.substr(0, s.find('\n')),
              "pin " + std::to_string(child->id) + "  record 1007  level 1");
    EXPECT_NE(s.find("\nmarked 2\naxes Y\nblend Dark\n"), std::string::npos) << s;
    EXPECT_NE(s.find("60 fps, draw 2.2 ms"), std::string::npos) << s;

    // While a channel cycle plays, the steps per second it really takes.
    data->frame_limit = 592;
    data->frame.playback_steps_per_s = 0.0f;
    EXPECT_NE(status(50.0f).find("fps, draw 0.0 ms\nplaying 592 steps: -- steps/s"), std::string::npos)
        << status(50.0f);
    data->frame.playback_steps_per_s = 27.6f;
    EXPECT_NE(status(28.0f).find("\nplaying 592 steps: 28 steps/s, 21.4 s a loop"), std::string::npos)
        << status(28.0f);
    data->frame_limit = 0;
    EXPECT_EQ(status(28.0f).find("playing"), std::string::npos);

    static const struct { int32_t mode; const char* name; } kBlend[] = {
        {0, "OFF"}, {1, "Subtractive"}, {2, "Additive"}, {3, "Dark"}, {9, "Subtractive"}};
    for (const auto& b : kBlend) {
        data->alpha_mode = b.mode;
        EXPECT_NE(status().find(std::string("blend ") + b.name + "\n"), std::string::npos) << b.mode;
    }
    data->axis_y = 0;
    EXPECT_NE(status().find("axes none"), std::string::npos);
    data->selected_node = nullptr;
    EXPECT_EQ(status().substr(0, 16), "nothing selected");
}

const char* twoFields(NPdata*, int32_t, int32_t record_id) {
    static char text[64];
    snprintf(text, sizeof text, "name: tower %d\nowner: lab\n", record_id);
    return text;
}
const char* noFields(NPdata*, int32_t, int32_t) { return nullptr; }

// ## hud-2: the box about a node shows its fields, and the source record's
// lines when the record hook has any
TEST_F(HudTest, HoverText) {
    NPnode* pin = newPin();
    ASSERT_NE(pin, nullptr);
    pin->record_id = 42;
    pin->geometry = kNPgeoTorus;
    pin->topo = kNPtopoSphere;
    pin->color_index = 3;
    pin->color = {10, 20, 30, 200};
    pin->translate = {1.5f, -2.0f, 0.25f};
    pin->scale = {1.0f, 2.0f, 3.0f};
    pin->channel = {4, 5, 6};
    pin->hide = 1;
    const std::string fields = "pin " + std::to_string(pin->id) +
        "   record 42   level 0\ngeometry 7 torus   topology 2 sphere\n"
        "colour 3: 10, 20, 30, alpha 200\nposition 1.50, -2.00, 0.25\nscale 1.00, 2.00, 3.00\n"
        "channels 4, 5, 6   hidden";
    static const struct { NPrecordFieldsFn hook; int32_t record_id; const char* extra; } kCases[] = {
        {nullptr, 42, ""},
        {noFields, 42, ""},
        {twoFields, 42, "\nname: tower 42\nowner: lab"},
        {twoFields, 0, ""},  // no record: the hook is not asked
    };
    for (const auto& c : kCases) {
        data->hooks.record_fields = c.hook;
        pin->record_id = c.record_id;
        char text[1024];
        npHudHoverText(data, pin, text, sizeof text);
        std::string expected = fields + c.extra;
        if (c.record_id == 0) expected.replace(expected.find("   record 42"), 12, "");
        EXPECT_EQ(text, expected);
    }
    char small[16];
    EXPECT_LT(npHudHoverText(data, pin, small, sizeof small), sizeof small) << "cut, not overrun";
}

// ## hud-4: the box waits for the pointer to rest, hides while it moves or a
// button is held, and a drag's end is where the pointer now rests
TEST_F(HudTest, PointerRest) {
    NPhud* hud = data->display.hud;
    npHudPointer(data, 100, 80, 1000000);
    hud->hover_id = 7;  // as a look found
    npHudPointer(data, 100, 80, 1100000);
    EXPECT_EQ(hud->hover_id, 7) << "the same position is no move";
    EXPECT_EQ(hud->pointer_moved_us, 1000000);
    npHudPointer(data, 101, 80, 1200000);
    EXPECT_EQ(hud->hover_id, 0);
    EXPECT_FALSE(npHudHoverUpdate(data, 1200000 + kNPhudHoverRestUs - 1)) << "not at rest yet";

    data->mouse_left_down = 1;
    data->mouse_x = 30;
    data->mouse_y = 40;
    EXPECT_FALSE(npHudHoverUpdate(data, 9000000));
    EXPECT_EQ(hud->pointer_x, 30);
    EXPECT_EQ(hud->pointer_y, 40);
    EXPECT_EQ(hud->pointer_moved_us, 9000000);
    data->mouse_left_down = 0;

    hud->help = 1;
    EXPECT_FALSE(npHudHoverUpdate(data, 20000000)) << "no look while help is open";
}

}  // namespace
