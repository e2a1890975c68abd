// Glyph primitives: the geometry display lists built from freeglut's shapes, the
// pin, the ratio-following torus and per-glyph texturing.
// Dependencies: freeglut shapes, OpenGL 1.x display lists and texture generation.
#include "render/glyph.h"

#include <GL/freeglut.h>

//------------------------------------------------------------------------------
// Module state
//------------------------------------------------------------------------------

// First name of the newest block of 20 lists; list base + k holds geometry code k.
static int geometry_lists = 0;

static constexpr float kNPtorusDefaultRatio = 0.1f;
static constexpr float kNPtorusRingRadius = 1.5f;

//------------------------------------------------------------------------------
// Display lists
//------------------------------------------------------------------------------

void npInitGlyphLists() { geometry_lists = npBuildGeometryLists(); }

int npBuildGeometryLists() {
    GLuint first = glGenLists(kNPgeoCount);
    if (first == 0) return 0;
    for (int32_t k = 0; k < kNPgeoCount; k++) {
        glNewList(first + k, GL_COMPILE);
        npDrawPrimitive(k);
        glEndList();
    }
    return static_cast<int>(first);
}

int npGlyphListBase() { return geometry_lists; }

void npGlyphListBaseSet(int base) { geometry_lists = base; }

void npDrawPrimitive(int32_t geometry) {
    switch (geometry) {
    case kNPgeoCubeWire:   glutWireCube(1.4142); break;
    case kNPgeoCube:       glutSolidCube(1.4142); break;
    case kNPgeoSphereWire: glutWireSphere(1.0, 24, 12); break;
    case kNPgeoSphere:     glutSolidSphere(1.0, 24, 12); break;
    case kNPgeoConeWire:   glutWireCone(1.0, 2.0, 24, 1); break;
    case kNPgeoCone:       glutSolidCone(1.0, 2.0, 24, 1); break;
    case kNPgeoTorusWire:  glutWireTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoTorus:      glutSolidTorus(0.15, 1.5, 7, 16); break;
    case kNPgeoDodecaWire:
        glScalef(0.6f, 0.6f, 0.6f);
        glutWireDodecahedron();
        glScalef(1.666667f, 1.666667f, 1.666667f);
        break;
    case kNPgeoDodeca:
        glScalef(0.6f, 0.6f, 0.6f);
        glutSolidDodecahedron();
        glScalef(1.666667f, 1.666667f, 1.666667f);
        break;
    case kNPgeoOctaWire:   glutWireOctahedron(); break;
    case kNPgeoOcta:       glutSolidOctahedron(); break;
    case kNPgeoTetraWire:  glutWireTetrahedron(); break;
    case kNPgeoTetra:      glutSolidTetrahedron(); break;
    case kNPgeoIcosaWire:  glutWireIcosahedron(); break;
    case kNPgeoIcosa:      glutSolidIcosahedron(); break;
    case kNPgeoPin:        npPinSolid(); break;
    case kNPgeoPinWire:    npPinWire(); break;
    case kNPgeoTeapotWire: glutWireTeapot(2.0); break;
    case kNPgeoTeapot:     glutSolidTeapot(2.0); break;
    default: break;
    }
}

// NOTE: both pins end with the matrix still 5 units up; callers push and pop.
void npPinSolid() {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glutSolidCone(0.5, 5.0, 10, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    glutSolidSphere(0.5, 10, 10);
}

void npPinWire() {
    glTranslatef(0.0f, 0.0f, 5.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    glutWireCone(0.5, 5.0, 10, 1);
    glRotatef(-180.0f, 0.0f, 1.0f, 0.0f);
    glutWireSphere(0.5, 10, 10);
}

//------------------------------------------------------------------------------
// Glyphs
//------------------------------------------------------------------------------

void npDrawGlyph(NPnode* node, NPdata* data) {
    glPushMatrix();
    if (node->texture_id != 0) npTextureBind(data, node->texture_id);

    if (node->geometry == kNPgeoTorus)
        npDrawTorus(kNPgeoTorus, node->ratio);
    else if (node->geometry >= 0 && node->geometry < kNPgeoCount && geometry_lists != 0)
        glCallList(static_cast<GLuint>(geometry_lists + node->geometry));

    if (node->texture_id != 0) glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

void npTextureBind(NPdata* data, int32_t texture) {
    if (data->pick_pass) return;  // the id colour must come through untouched

    static const GLfloat kPlaneS[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    static const GLfloat kPlaneT[4] = {0.0f, 1.0f, 0.0f, 0.0f};

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, kPlaneS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, kPlaneT);
}

void npDrawTorus(int32_t geometry, float ratio) {
    float r = ratio;
    if (r == 0.0f) r = kNPtorusDefaultRatio;

    if (r == kNPtorusDefaultRatio) {
        if (geometry_lists != 0) glCallList(static_cast<GLuint>(geometry_lists + geometry));
        return;
    }
    const double tube = static_cast<double>(r * kNPtorusRingRadius);
    if (geometry == kNPgeoTorusWire)
        glutWireTorus(tube, kNPtorusRingRadius, 8, 16);
    else
        glutSolidTorus(tube, kNPtorusRingRadius, 8, 12);
}
