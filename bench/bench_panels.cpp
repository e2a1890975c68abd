// SPDX-License-Identifier: MIT
// The panels' cost per frame at 1920 x 1080: the interface layer's frame with
// Find (a query listing thousands of matches), the Outline (opened down to a
// deep selection), the Inspector, the Legend and Settings all open, over a scene of
// 100,000 imported records, beside the frame of the scene without the layer and
// the layer with its panels hidden (F10). Timed with glFinish, so the
// rasterising a software renderer does on the CPU counts too.
//   vexa_bench_panels [--rounds N]   (needs an X display; Xvfb will do)
#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_scene.h"
#include "bench_support.h"
#include "commands/select.h"
#include "core/console.h"
#include "display/window.h"
#include "import/import.h"
#include "input/app_keys.h"
#include "input/keyboard.h"
#include "render/glyph.h"
#include "ui/panels.h"
#include "ui/ui.h"

namespace {
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kFrames = 30;

void openWindow() {
    int argc = 1;
    static char name[] = "vexa_bench_panels";
    static char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
    glutInitWindowSize(kWidth, kHeight);
    glutCreateWindow("vexa panels benchmark");
    glutHideWindow();
    glViewport(0, 0, kWidth, kHeight);
    npInitGlyphLists();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(35.0, (double)kWidth / kHeight, 0.1, 2000.0);
    glMatrixMode(GL_MODELVIEW);
}

void importPeople(NPdata* data, int32_t rows) {
    static const char* const kCities[] = {"Lyon", "Zürich", "Київ", "大阪", "São Paulo"};
    std::string text = "id,parent,name,city\n";
    for (int32_t i = 1; i <= rows; i++)
        text += std::to_string(i) + "," + (i <= 200 ? std::string() : std::to_string(i / 7)) + ",Person " +
                std::to_string(i) + "," + kCities[i % 5] + "\n";
    benchImportTable(data, text, "name", "vexa_bench_panels");
}

void key(NPdata* data, int32_t k, int32_t modifiers = 0) {
    npUiKeyEvent(data, modifiers, k, kNPkeyDown);
    npUiKeyEvent(data, modifiers, k, kNPkeyUp);
}
}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 5;
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
    openWindow();
    NPdata* data = benchNewContext();
    importPeople(data, 100000);
    benchViewWhole(data);
    if (!npUiInit(data, 96.0f)) {
        fprintf(stderr, "vexa_bench_panels: the interface layer did not start (no font?)\n");
        return 1;
    }
    data->ui->persist = 0;
    npPanelsInstall(data);
    for (const char* name : {"find", "outline", "inspector", "legend", "settings"})
        npUiPanelSetOpen(data, npUiPanelFind(data, name), true);
    data->ui->shown = 1;
    // A query typed into Find, then a deep node selected: the outline opens down to it.
    npConsoleMute(true);
    key(data, 6, GLUT_ACTIVE_CTRL);
    for (int i = 0; i < 4; i++) npUiFrame(data);
    for (const char* c = "person 1"; *c; c++) {
        key(data, (unsigned char)*c);
        npUiFrame(data);
        npUiFrame(data);
    }
    key(data, 27);
    NPnode* deep = nullptr;
    for (int32_t id = data->core.node_id_high; id > 0 && !deep; id--)
        if (NPnode* n = data->node_by_id[id]; n && n->branch_level >= 3) deep = n;
    npSelectNode(data, deep);
    for (int i = 0; i < 4; i++) npUiFrame(data);
    npConsoleMute(false);

    const char* const kPanels[] = {"find", "outline", "inspector", "legend", "settings"};
    // `only`: that panel alone open; NULL: every one.
    auto layer = [&](bool shown, const char* only = nullptr) {
        return [&, shown, only]() {
            data->ui->shown = shown ? 1 : 0;
            for (const char* name : kPanels)
                npUiPanelSetOpen(data, npUiPanelFind(data, name), !only || strcmp(name, only) == 0);
            npDrawView(data);
            npUiFrame(data);
            glFinish();
            double total = 0.0;
            for (int f = 0; f < kFrames; f++) {
                npDrawView(data);
                glFinish();
                const double t0 = benchNow();
                npUiFrame(data);
                glFinish();
                total += benchNow() - t0;
            }
            return total / kFrames;
        };
    };
    auto bare = [&]() {
        double total = 0.0;
        for (int f = 0; f < kFrames; f++) {
            const double t0 = benchNow();
            npDrawView(data);
            glFinish();
            total += benchNow() - t0;
        }
        return total / kFrames;
    };
    std::vector<double> lo;
    std::vector<std::function<double()>> variants = {layer(true), layer(false), bare};
    for (const char* name : kPanels) variants.push_back(layer(true, name));
    const std::vector<double> m = benchMedians(variants, rounds, &lo);
    printf("panels at %d x %d over %s imported records (%d nodes), selection at branch level %d\n", kWidth,
           kHeight, "100,000", data->node_count, deep ? deep->branch_level : -1);
    benchLine("layer, every panel open", m[0], lo[0], "Find listing \"person 1\", Outline, Inspector, Legend, Settings");
    benchLine("layer, panels hidden (F10)", m[1], lo[1], "");
    benchLine("the scene's frame without the layer", m[2], lo[2], "");
    for (size_t i = 0; i < sizeof kPanels / sizeof kPanels[0]; i++)
        benchLine(benchFormat("  %s alone", kPanels[i]).c_str(), m[3 + i], lo[3 + i], "");
    benchRatio("panels: layer per frame", "every panel open", m[0], "1.5 ms", 0.0015, 1.0);
    benchFreeContext(data);
    return 0;
}
