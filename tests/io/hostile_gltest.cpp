// SPDX-License-Identifier: MIT
// Hostile scenes drawn: values no field can hold, in every node kind, through the
// scene pass and the pick pass; and a chain deeper than any matrix stack.
#include <GL/gl.h>

#include <string>

#include "commands/select.h"
#include "core/node_check.h"
#include "io/hostile_scene.h"
#include "io/io_support.h"
#include "render/view.h"

namespace {

class HostileDrawTest : public GLTest {
protected:
    void drawBoth() {
        npTestView({0.0f, -60.0f, 40.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        npTestScenePass(data, false);
        npTestView({0.0f, -60.0f, 40.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f});
        npTestScenePass(data, true);
    }
};

// ## hostile_draw-1: every extreme value draws, picks and leaves GL without an error
TEST_F(HostileDrawTest, ExtremeValues) {
    for (const char* fill : kNPtestExtremeFills) {
        SCOPED_TRACE(std::string("hostile_draw-1 fill ") + fill);
        npTestFreeData(data);
        data = npTestNewData();
        npTestLoadText(data, npTestExtremeScene(fill));
        while (glGetError() != GL_NO_ERROR) {
        }
        drawBoth();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        // Whatever the pick pass left under the pointer selects a live node or none.
        npTestCapture([&] { npPickSelect(data, npTestPickAt(kNPtestGLSize / 2, kNPtestGLSize / 2)); });
        std::string why;
        EXPECT_TRUE(npNodeCheckInvariants(data, &why)) << why;
    }
}

// ## hostile_draw-2: chains 5,000 levels deep (pins, and grids below the grid root)
//    draw down to the drawing depth limit
TEST_F(HostileDrawTest, DeepChain) {
    std::string text = npTestHeader() + npTestTreeLine(7, 6, 0, 0);  // the grid root
    for (int i = 0; i < 5000; i++)
        text += npTestTreeLine(100 + i, 5, i ? 99 + i : 0, i ? 1 : 0);
    for (int i = 0; i < 5000; i++)
        text += npTestTreeLine(10000 + i, 6, i ? 9999 + i : 7, i + 1);
    npTestLoadText(data, text);
    ASSERT_EQ(data->root_nodes[2]->child_count, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    drawBoth();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    GLint depth = -1;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);  // every push of the pass was popped
}

}  // namespace
