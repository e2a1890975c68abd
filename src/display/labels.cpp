// SPDX-License-Identifier: MIT
// Labels above the root towers (see labels.h).
#include "display/labels.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "import/records.h"
#include "ui/ui.h"

namespace {
constexpr float kPinHeight = 5.0f;     // a pin's head stands this high at scale 1
constexpr float kAboveTop = 1.0f;      // the label's anchor above the head
constexpr int32_t kCell = 8;           // occupancy grid cell, pixels
constexpr int32_t kGap = 3;            // free pixels kept round a label
constexpr size_t kLabelChars = 40;     // longer labels are cut for the scene


// The label as shown: at most kLabelChars bytes, cut at a character boundary.
const char* shownLabel(const char* label, char* buffer, size_t capacity) {
    // A label that fits is returned as it is, without a copy; a longer one is built in the buffer,
    // so the result holds only until the buffer's next use. With a two-byte character in bytes 39
    // and 40, the cut at 40 steps back to 39 and the dots follow there.
    size_t n = strlen(label);
    if (n <= kLabelChars) return label;
    n = std::min(kLabelChars, capacity - 4);
    while (n > 0 && ((unsigned char)label[n] & 0xC0) == 0x80) n--;
    memcpy(buffer, label, n);
    memcpy(buffer + n, "...", 4);
    return buffer;
}

// The interface layer's font: the labels are text in every script it has.
int32_t uiWidth(const char* text) {
    return (int32_t)(npUiTextWidth(npGetData(), text) + 0.99f);
}

}  // namespace

void npLabelsToggle(NPdata* data) {
    data->display.labels_hidden = !data->display.labels_hidden;
    npPrintf("Labels %s\n", data->display.labels_hidden ? "off" : "on");
}

std::vector<NPlabelPlace> npLabelsPlace(NPdata* data, const float mv[16], const float pr[16],
                                        const int32_t vp[4], float world_scale,
                                        int32_t (*text_width)(const char*)) {
    struct Candidate {
        int32_t root;
        float x, y, depth;
    };
    std::vector<Candidate> candidates;
    std::vector<NPlabelPlace> placed;
    if (!npRecordsAny(data) || vp[2] <= 0 || vp[3] <= 0) return placed;
    for (int32_t i = 3; i < data->root_count; i++) {
        const NPnode* n = data->root_nodes[i];
        if (!n || n->type != kNPnodePin || n->hide || !npNodeRecordLabel(data, n)) continue;
        float p[3] = {n->translate.x, n->translate.y,
                      n->translate.z + (kPinHeight + kAboveTop) * n->scale.z};
        for (float& c : p) c *= world_scale;
        float eye[4], clip[4];
        for (int r = 0; r < 4; r++) eye[r] = mv[r] * p[0] + mv[4 + r] * p[1] + mv[8 + r] * p[2] + mv[12 + r];
        for (int r = 0; r < 4; r++)
            clip[r] = pr[r] * eye[0] + pr[4 + r] * eye[1] + pr[8 + r] * eye[2] + pr[12 + r] * eye[3];
        if (clip[3] <= 1e-6f) continue;  // behind the eye
        float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
        if (nx < -1.2f || nx > 1.2f || ny < -1.2f || ny > 1.2f || nz < -1.0f || nz > 1.0f) continue;
        candidates.push_back({i, vp[0] + (nx + 1.0f) * 0.5f * (float)vp[2],
                              vp[1] + (ny + 1.0f) * 0.5f * (float)vp[3], clip[3]});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.depth < b.depth; });

    // The text's extent above and below its baseline, in the layer's font (a
    // 12-pixel line without one: tests place labels without a window).
    const NPui* ui = data->ui;
    const float text_height = ui && ui->font ? ui->font->Ascent : 12.0f;
    const float text_descent = ui && ui->font ? -ui->font->Descent : 3.0f;
    // One byte per cell of the viewport: taken or free.
    const int32_t cols = vp[2] / kCell + 1, rows = vp[3] / kCell + 1;
    std::vector<uint8_t> taken((size_t)cols * (size_t)rows, 0);
    char buffer[kLabelChars + 8];
    for (const Candidate& c : candidates) {
        if ((int32_t)placed.size() >= kNPlabelMax) break;
        const char* text = shownLabel(npNodeRecordLabel(data, data->root_nodes[c.root]), buffer, sizeof buffer);
        float width = (float)text_width(text);
        float x = c.x - width / 2.0f, y = c.y;
        int32_t x0 = (int32_t)((x - kGap - vp[0]) / kCell), x1 = (int32_t)((x + width + kGap - vp[0]) / kCell);
        int32_t y0 = (int32_t)((y - text_descent - kGap - vp[1]) / kCell),
                y1 = (int32_t)((y + text_height + kGap - vp[1]) / kCell);
        if (x0 < 0 || y0 < 0 || x1 >= cols || y1 >= rows) continue;  // would leave the window
        bool free_cells = true;
        for (int32_t gy = y0; gy <= y1 && free_cells; gy++)
            for (int32_t gx = x0; gx <= x1 && free_cells; gx++) free_cells = !taken[(size_t)gy * cols + gx];
        if (!free_cells) continue;
        for (int32_t gy = y0; gy <= y1; gy++)
            for (int32_t gx = x0; gx <= x1; gx++) taken[(size_t)gy * cols + gx] = 1;
        placed.push_back({c.root, x, y, width, c.depth});
    }
    return placed;
}

void npLabelsDraw(NPdata* data, float world_scale) {
    if (data->pick_pass || data->display.labels_hidden || !npRecordsAny(data)) return;
    float mv[16], pr[16];
    GLint vp[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    int32_t viewport[4] = {vp[0], vp[1], vp[2], vp[3]};
    std::vector<NPlabelPlace> places = npLabelsPlace(data, mv, pr, viewport, world_scale, uiWidth);
    if (places.empty()) return;

    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(vp[0], vp[0] + vp[2], vp[1], vp[1] + vp[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    char buffer[kLabelChars + 8];
    if (npUiTextBegin(data)) {
        for (const NPlabelPlace& p : places) {
            const char* label = npNodeRecordLabel(data, data->root_nodes[p.root_index]);
            if (!label) continue;
            const char* text = shownLabel(label, buffer, sizeof buffer);
            // A dark copy one pixel down and right keeps the text readable on any ground.
            static const uint8_t kShadow[4] = {0, 0, 0, 255}, kText[4] = {255, 255, 217, 255};
            npUiTextAdd(data, p.x + 1.0f, p.y - 1.0f, text, kShadow);
            npUiTextAdd(data, p.x, p.y, text, kText);
        }
        npUiTextEnd(data);
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode((GLenum)mode);
}
