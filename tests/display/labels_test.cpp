// SPDX-License-Identifier: MIT
// Placing the labels above root towers: nearest first, none overlapping, none
// behind the eye, fewer as the camera pulls back. No window: the placement
// takes the matrices as numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/node_store.h"
#include "display/hud.h"
#include "display/labels.h"
#include "import/import.h"
#include "import/records.h"
#include "support/context.h"

namespace {

int32_t sixPixelsEach(const char* text) { return 6 * (int32_t)strlen(text); }

class LabelsTest : public ContextTest {
protected:
    // A camera on the z axis looking down at the ground from `height`: the eye
    // sees -z, x to the right and y up; a 90-degree frustum.
    float modelview[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1.333f, 0, 0, 0, 0, -1.0002f, -1, 0, 0, -2.0002f, 0};  // near 1, far 10000
    int32_t viewport[4] = {0, 0, 640, 480};
    std::shared_ptr<NPrecordTable> records = std::make_shared<NPrecordTable>();

    void cameraAt(float height) { modelview[14] = -height; }
    NPnode* tower(float x, float y, float z, const char* label) {
        NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
        n->translate = {x, y, z};
        n->record_id = n->id;
        n->table_id = 1;
        records->addRow(n->record_id, label, {});
        npRecordsAddTable(data, 1, records);
        return n;
    }
    std::vector<NPlabelPlace> place() {
        return npLabelsPlace(data, modelview, projection, viewport, 1.0f, sixPixelsEach);
    }
};

// ## labels-1: the nearer of two towers in line wins; towers behind the eye or
// without a label get none
TEST_F(LabelsTest, NearestFirstAndNothingBehindTheEye) {
    cameraAt(100.0f);
    tower(0, 0, -60, "far");
    NPnode* near = tower(0, 0, 0, "near");
    tower(0, 0, 200, "behind");
    NPnode* bare = npNodeNew(nullptr, data, kNPnodePin);
    bare->translate = {30, 0, 0};
    std::vector<NPlabelPlace> places = place();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(data->root_nodes[places[0].root_index], near);
    // Centred over the tower's top, which projects to the middle of the view.
    EXPECT_NEAR(places[0].x + places[0].width / 2.0f, 320.0f, 1.0f);
}

// ## labels-2: a row of towers: all labelled close up, fewer from far away,
// and never two overlapping
TEST_F(LabelsTest, FewerAsTheCameraPullsBack) {
    std::vector<std::string> names;
    for (int i = 0; i < 20; i++) names.push_back(std::string(1, (char)('a' + i)));
    for (int i = 0; i < 20; i++) tower(-114.0f + 12.0f * (float)i, 0, 0, names[(size_t)i].c_str());
    cameraAt(140.0f);
    std::vector<NPlabelPlace> close_up = place();
    cameraAt(1500.0f);
    std::vector<NPlabelPlace> far_away = place();
    EXPECT_EQ(close_up.size(), 20u);
    EXPECT_GT(far_away.size(), 0u);
    EXPECT_LT(far_away.size(), close_up.size() / 2);
    for (size_t a = 0; a < far_away.size(); a++)
        for (size_t b = 0; b < a; b++) {
            bool apart = far_away[a].x >= far_away[b].x + far_away[b].width ||
                         far_away[b].x >= far_away[a].x + far_away[a].width;
            EXPECT_TRUE(apart) << a << " overlaps " << b;
        }
}

// ## labels-3: a scene without records has no labels
TEST_F(LabelsTest, NoRecordsNoLabels) {
    NPnode* n = npNodeNew(nullptr, data, kNPnodePin);
    n->record_id = 5;
    cameraAt(100.0f);
    EXPECT_TRUE(place().empty());
}

// ## labels-4: the pointer box shows the fields of an imported node's source row
TEST_F(LabelsTest, PointerBoxShowsSourceFields) {
    const std::string table = "id,name,parent,salary\n1,Ada,,9000\n2,Bo,1,5200\n";
    NPimportOptions o;
    o.input = "people.csv";
    NPimportResult result;
    std::string error;
    capture([&] { ASSERT_TRUE(npImportRun(data, o, table.data(), table.size(), &result, &error)); });
    data->hooks.record_fields = npRecordFields;
    const NPnode* bo = data->root_nodes[3]->children[0];
    char box[2048];
    npHudHoverText(data, bo, box, sizeof box);
    EXPECT_NE(std::string(box).find("\nid: 2\nname: Bo\nparent: 1\nsalary: 5200"), std::string::npos) << "box: [" << box << "] " << error;
}

}  // namespace
