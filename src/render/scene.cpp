// One scene pass: depth, lighting, clear and blending; culling, shading and normal
// rescaling; then the roots far to near and the grid root last.
// Dependencies: draw order, pin and grid drawing.
#include "render/scene.h"

#include <GL/gl.h>

#include "render/draw_order.h"
#include "render/pin_grid.h"

//------------------------------------------------------------------------------
// Fixed lights (positional, fixed in world coordinates)
//------------------------------------------------------------------------------

static const GLfloat kLight0Position[4] = {-1500.0f, 1200.0f, -1800.0f, 1.0f};
static const GLfloat kLight1Position[4] = {1500.0f, -1200.0f, 1800.0f, 1.0f};
static const GLfloat kLightWhite[4] = {1.0f, 1.0f, 1.0f, 0.0f};
static const GLfloat kLightAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};

static void setLight(GLenum light, const GLfloat* position) {
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_SPECULAR, kLightWhite);
    glLightfv(light, GL_AMBIENT, kLightAmbient);
    glLightfv(light, GL_DIFFUSE, kLightWhite);
}

//------------------------------------------------------------------------------
// Scene pass
//------------------------------------------------------------------------------

void npGLFrameState(NPdata* data) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);

    if (data->pick_pass) {
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    } else {
        glEnable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glClearColor(data->background_color.r, data->background_color.g,
                     data->background_color.b, 1.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Modes other than 0 only choose the function: in the pick pass blending stays off.
    switch (data->alpha_mode) {
    case 0: glDisable(GL_BLEND); break;
    case 2: glBlendFunc(GL_SRC_ALPHA, GL_DST_COLOR); break;
    case 3: glBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA); break;
    default: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
    }

    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    setLight(GL_LIGHT0, kLight0Position);
    setLight(GL_LIGHT1, kLight1Position);
}

void npGLShading(NPdata* data) {
    glEnable(GL_CULL_FACE);
    glShadeModel(data->shade_mode == 1 ? GL_SMOOTH : GL_FLAT);
    switch (data->normalize_mode) {
    case 1:
        glDisable(GL_NORMALIZE);
        data->normalize_mode = 2;  // one pass without rescaling
        break;
    case 2: glEnable(GL_NORMALIZE); break;
    default: glDisable(GL_NORMALIZE); break;
    }
}

void npDrawScene(NPdata* data) {
    npSortRoots(data);

    NPnode* current = nullptr;
    if (data->root_index >= 0 && data->root_index < data->root_count)
        current = data->root_nodes[data->root_index];

    for (int32_t i = 3; i < data->root_count; i++) {
        NPnode* root = data->draw_order[i];
        if (!root || root->hide) continue;
        switch (root->type) {
        case kNPnodeType3: npDrawType3(root, data); break;
        case kNPnodePin: npDrawPin(root, root == current, data); break;
        case kNPnodeGrid: npDrawGrid(root, data); break;
        default: break;  // world, cameras, types 2 and 4 are never drawn
        }
    }
    // Last, after every pin, whatever its hide (the grid honours hide itself).
    if (data->root_count > 2 && data->root_nodes[2]) npDrawGrid(data->root_nodes[2], data);
}
