// SPDX-License-Identifier: MIT
// The panels in the interface layer's frame: Ctrl+F opens Find with the focus
// in its field, typing goes to the field and not to the scene, Return selects
// the match as a click would, F3 in the field steps to the next match and F3
// elsewhere keeps its meaning; F10 hides the panels with their bar.
#include "support/gl_window.h"
#include "support/records.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "app/keys.h"
#include "core/node_store.h"
#include "core/palette.h"
#include "import/import.h"
#include "import/records.h"
#include "input/keyboard.h"
#include "ui/panels.h"
#include "ui/ui.h"

namespace {

class PanelsGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(npUiInit(data, 96.0f));
        npPanelsInstall(data);
        const char* names[] = {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Hedy Lamarr"};
        const char* cities[] = {"London", "New York", "London", "Wien"};
        for (int i = 0; i < 4; i++) {
            NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
            npTestGiveRecord(data, n, 101 + i, names[i], std::string("city: ") + cities[i] + "\n");
            people[i] = n;
        }
    }
    void frames(int n = 2) {
        for (int i = 0; i < n; i++) {
            glViewport(0, 0, kNPtestGLSize, kNPtestGLSize);
            npUiFrame(data);
        }
    }
    // A key pressed and let go between two frames, and the frames that follow;
    // what the console got meanwhile.
    std::string key(int32_t k, int32_t modifiers = 0, bool special = false) {
        return capture([&] {
            npAppKeyEvent(data, modifiers, k, special ? kNPspecialDown : kNPkeyDown);
            npAppKeyEvent(data, modifiers, k, special ? kNPspecialUp : kNPkeyUp);
            frames();
        });
    }
    std::string type(const char* text) {
        std::string out;
        for (const char* c = text; *c; c++) out += key((unsigned char)*c);
        return out;
    }
    NPnode* people[4] = {};
};

TEST_F(PanelsGLTest, FindByTypingReturnAndF3) {
    data->ui->shown = 0;
    frames();
    ASSERT_FALSE(data->ui->wants_text);
    key(6, GLUT_ACTIVE_CTRL);   // Ctrl+F
    frames();
    EXPECT_TRUE(data->ui->shown) << "Ctrl+F shows the panels";
    EXPECT_TRUE(npUiPanelIsOpen(data, npUiPanelFind(data, "find")));
    ASSERT_TRUE(data->ui->wants_text) << "the focus is in the field";

    // "hopper" holds the keys of hide, geometry, the channel file, motion and
    // torus thickness: none of them reaches the scene.
    const int32_t nodes = data->node_count;
    const std::string typed = type("hopper");
    EXPECT_EQ(typed, "");
    EXPECT_EQ(people[1]->hide, 0);
    EXPECT_EQ(people[1]->geometry, people[0]->geometry);
    EXPECT_EQ(data->node_count, nodes);
    EXPECT_EQ(key('\r'), "recordID: 102 \n") << "the line of a click";
    EXPECT_EQ(data->selected_node, people[1]) << "Return selected the match";
    EXPECT_EQ(people[1]->selected, 1);
    EXPECT_EQ(data->root_nodes[data->pin_root_index], people[1]) << "the camera flies to it";

    // A value of a field: both Londoners, the first by Return, the next by F3.
    // Ctrl+F takes the whole query, so the new one replaces "hopper".
    key(6, GLUT_ACTIVE_CTRL);
    frames();
    ASSERT_TRUE(data->ui->wants_text);
    type("LONDON");
    key('\r');
    EXPECT_EQ(data->selected_node, people[0]);
    ASSERT_TRUE(data->ui->wants_text) << "Return leaves the focus in the field";
    EXPECT_EQ(key(GLUT_KEY_F3, 0, true), "recordID: 103 \n");
    EXPECT_EQ(data->selected_node, people[2]) << "F3 in the field: the next match";
    EXPECT_EQ(data->display.labels_hidden, 0) << "and not the labels";
    key(GLUT_KEY_F3, 0, true);
    EXPECT_EQ(data->selected_node, people[0]) << "round to the first";

    key(27);   // Escape leaves the field
    ASSERT_FALSE(data->ui->wants_text);
    key(GLUT_KEY_F3, 0, true);
    EXPECT_EQ(data->display.labels_hidden, 1) << "outside the field F3 is the labels' key";

    // Escape kept the search: back in the field, Return takes its first match.
    key(6, GLUT_ACTIVE_CTRL);
    frames();
    key('\r');
    EXPECT_EQ(data->selected_node, people[0]) << "the query is still LONDON";
}

// The bar of switches is there while the panels are shown, and goes with them.
TEST_F(PanelsGLTest, BarGoesWithThePanels) {
    auto lit = [&]() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        frames(1);
        int n = 0;
        for (const NPubyteRGBA& p : npTestReadFrame()) n += p.r + p.g + p.b > 60;
        return n;
    };
    data->ui->shown = 1;
    frames();
    const int with_bar = lit();
    EXPECT_GT(with_bar, 100);
    capture([&] { npAppKeyEvent(data, 0, GLUT_KEY_F10, kNPspecialDown); });
    EXPECT_EQ(lit(), 0) << "F10 took the bar away too";
}

}  // namespace

namespace {

// The legend of an import shows each colour category's swatch in its palette colour.
TEST_F(PanelsGLTest, LegendShowsTheColourSwatches) {
    const std::string table = "id,name,kind\n1,a,fruit\n2,b,fruit\n3,c,bread\n4,d,cheese\n5,e,fruit\n";
    NPimportOptions o;
    o.input = "shop.csv";
    o.colour = "kind";
    NPimportResult result;
    std::string error;
    bool ok = false;
    npRecordsClear(data);   // the fixture's people: this scene's records are the import's alone
    capture([&] { ok = npImportRun(data, o, table.data(), table.size(), &result, &error); });
    ASSERT_TRUE(ok) << error;
    const NPlegend* legend = nullptr;
    for (int32_t id : npRecordsTables(data))
        if (const NPlegend* l = npRecordsLegend(data, id); l && l->source == "shop.csv") legend = l;
    ASSERT_NE(legend, nullptr);
    ASSERT_EQ(legend->colour.how, kNPlegendCategories);
    ASSERT_EQ(legend->colour.values.size(), 3u);

    data->ui->shown = 1;
    for (const char* name : {"find", "outline", "inspector", "settings"})
        npUiPanelSetOpen(data, npUiPanelFind(data, name), false);
    npUiPanelSetOpen(data, npUiPanelFind(data, "legend"), true);
    frames();
    ImGui::SetCurrentContext(data->ui->imgui);
    ImGui::SetWindowPos("Legend", ImVec2(0, 0));
    ImGui::SetWindowSize("Legend", ImVec2(kNPtestGLSize, kNPtestGLSize));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    frames(1);
    const std::vector<NPubyteRGBA> frame = npTestReadFrame();
    for (const NPlegendValue& v : legend->colour.values) {
        int32_t index = v.code;
        NPubyteRGBA want = {};
        npPaletteColor(&index, &want);
        int n = 0;
        for (const NPubyteRGBA& p : frame) n += p.r == want.r && p.g == want.g && p.b == want.b;
        EXPECT_GT(n, 20) << v.value << ": swatch of palette entry " << v.code;
    }
}

}  // namespace

// Every panel keeps inside the window and above the status line, and is placed
// again when the window's size changes (it opens small, then takes the screen).
TEST_F(PanelsGLTest, PanelsKeepInsideTheWindow) {
    static const char* const kPanels[] = {"Find", "Outline", "Inspector", "Legend", "Settings"};
    data->ui->shown = 1;
    for (const char* name : {"find", "outline", "inspector", "legend", "settings"})
        npUiPanelSetOpen(data, npUiPanelFind(data, name), true);
    for (int side : {kNPtestGLSize / 2, kNPtestGLSize}) {
        for (int i = 0; i < 3; i++) {
            glViewport(0, 0, side, side);
            npUiFrame(data);
        }
        const float px = ImGui::GetFontSize();
        for (const char* name : kPanels) {
            const ImGuiWindow* w = ImGui::FindWindowByName(name);
            ASSERT_NE(w, nullptr) << name;
            EXPECT_GE(w->Pos.y, 0.0f) << name << " at " << side;
            EXPECT_GE(w->Pos.x, 0.0f) << name << " at " << side;
            EXPECT_LE(w->Pos.y + w->Size.y, side - 3.0f * px + 0.5f) << name << " at " << side << ": over the status line";
        }
    }
}
