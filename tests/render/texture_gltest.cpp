// SPDX-License-Identifier: MIT
#include <GL/gl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/desktop_dirs.h"
#include "render/texture.h"
#include "render/view.h"
#include "render/hostile_images.h"

namespace fs = std::filesystem;

// Runs each case in a fresh GL context (texture names start at 1) and in a
// scratch working directory, since the images are looked up below it.
class TextureTest : public GLTest {
protected:
    int window = 0;
    fs::path old_cwd, dir;
    std::string old_data_dirs;
    bool had_data_dirs = false;
    void SetUp() override {
        GLTest::SetUp();
        window = npTestGLFreshWindow();
        old_cwd = fs::current_path();
        char tmpl[] = "/tmp/vexa-texture-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::current_path(dir);
        // No maps of an installed copy: the data folders are the scratch one.
        if (const char* v = getenv("XDG_DATA_DIRS")) old_data_dirs = v, had_data_dirs = true;
        setenv("XDG_DATA_DIRS", dir.c_str(), 1);
    }
    void TearDown() override {
        if (had_data_dirs) setenv("XDG_DATA_DIRS", old_data_dirs.c_str(), 1);
        else unsetenv("XDG_DATA_DIRS");
        fs::current_path(old_cwd);
        fs::remove_all(dir);
        npTestGLDestroyWindow(window);
        GLTest::TearDown();
    }
    static fs::path asset(int n) {
        char name[32];
        snprintf(name, sizeof name, "map%05d.jpg", n);
        return fs::path(VEXA_TEST_DATA) / ".." / ".." / "assets" / "vexamaps" / name;
    }
    std::string load() { return capture([&] { npLoadTextures(data); }); }
};

// Mean red minus mean blue of a texture's level 0.
static int redOverBlue(GLuint name) {
    GLint w = 0, h = 0;
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    std::vector<GLubyte> px(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    long long r = 0, b = 0;
    for (size_t i = 0; i < px.size(); i += 4) { r += px[i]; b += px[i + 2]; }
    return px.empty() ? 0 : static_cast<int>((r - b) / static_cast<long long>(px.size() / 4));
}

// ## texture-2: images found get the names 1, 2, ... in number order; missing,
//    unpadded and out-of-range files are skipped silently, undecodable ones named
TEST_F(TextureTest, NamesFollowTheImagesFound) {
    fs::create_directory("vexamaps");
    fs::copy_file(asset(1), "vexamaps/map00001.jpg");
    fs::copy_file(asset(3), "vexamaps/map00003.jpg");  // image 2 is missing
    fs::copy_file(fs::path(VEXA_TEST_DATA) / "render" / "progressive.jpg", "vexamaps/map00004.jpg");
    FILE* junk = fopen("vexamaps/map00005.jpg", "w");
    ASSERT_NE(junk, nullptr);
    fputs("not an image\n", junk);
    fclose(junk);
    fs::copy_file(asset(2), "vexamaps/map00257.jpg");
    fs::copy_file(asset(2), "vexamaps/map6.jpg");

    // The progressive image decodes too; the junk is named and skipped.
    EXPECT_EQ(load(), "\nSearching For Textures\nLoaded textureID: 1\nLoaded textureID: 2\n"
                      "Loaded textureID: 3\n"
                      "Texture vexamaps/map00005.jpg skipped: it is not an image this program reads\n"
                      "Done Loading Textures\n\n") << "texture-2.1";
    EXPECT_EQ(data->texture_count, 3) << "texture-2.1";
    // Name 2 holds image 3 (orange rings), name 1 image 1 (blue and sand).
    EXPECT_GT(redOverBlue(2), 60) << "texture-2.2";
    EXPECT_LT(redOverBlue(1), redOverBlue(2) - 60) << "texture-2.2";

    // Loaded again into the same context: new names, the old ones stay.
    EXPECT_EQ(load(), "\nSearching For Textures\nLoaded textureID: 4\nLoaded textureID: 5\n"
                      "Loaded textureID: 6\n"
                      "Texture vexamaps/map00005.jpg skipped: it is not an image this program reads\n"
                      "Done Loading Textures\n\n") << "texture-2.3";
    EXPECT_EQ(data->texture_count, 6) << "texture-2.3";
    EXPECT_TRUE(glIsTexture(1)) << "texture-2.3";
}

// ## texture-3: without the folder: "Could Not Find Textures" and no texture; after
//    an earlier success the count is kept and the search reports done
TEST_F(TextureTest, NoFolder) {
    EXPECT_EQ(load(), "\nSearching For Textures\nCould Not Find Textures\n\n") << "texture-3.1";
    EXPECT_EQ(data->texture_count, 0) << "texture-3.1";
    data->texture_count = 5;
    EXPECT_EQ(load(), "\nSearching For Textures\nDone Loading Textures\n\n") << "texture-3.2";
    EXPECT_EQ(data->texture_count, 5) << "texture-3.2";
}

// ## texture-4: hostile images (damaged copies of the build's maps), a FIFO and a
//    folder under map names are named and skipped; the maps after them still load
TEST_F(TextureTest, HostileFilesSkipped) {
    fs::create_directory("vexamaps");
    char path[64];
    int n = 1;
    std::string expected = "\nSearching For Textures\n";
    for (const NPtestHostileImage& h : npTestHostileImages()) {
        npTexturePath(n++, path, sizeof path);
        std::ofstream(path, std::ios::binary) << h.bytes;
    }
    npTexturePath(n++, path, sizeof path);
    ASSERT_EQ(mkfifo(path, 0644), 0);
    const std::string fifo = path;
    npTexturePath(n++, path, sizeof path);
    fs::create_directory(path);
    npTexturePath(n, path, sizeof path);
    fs::copy_file(asset(3), path);

    std::string out = load();
    EXPECT_NE(out.find("Texture " + fifo + " skipped: it is not a regular file"), std::string::npos)
        << "texture-4.1 " << out;
    EXPECT_NE(out.find("Loaded textureID: "), std::string::npos) << "texture-4.2";
    // Every file before the good one was reported, one line each.
    size_t lines = 0;
    for (size_t at = 0; (at = out.find("skipped: ", at)) != std::string::npos; at++) lines++;
    size_t loaded = 0;
    for (size_t at = 0; (at = out.find("Loaded textureID: ", at)) != std::string::npos; at++) loaded++;
    EXPECT_EQ(lines + loaded, (size_t)n) << "texture-4.3 " << out;
    EXPECT_GT(redOverBlue((GLuint)data->texture_count), 60) << "texture-4.4 the last is image 3";
    EXPECT_EQ(data->render.texture_map_count, (int32_t)loaded) << "texture-4.5";
}

// ## texture-5: without vexamaps below the working directory the maps come from
//    an installed data folder (XDG_DATA_DIRS here); with it, the working
//    directory's alone, as before
TEST_F(TextureTest, InstalledMapsWhenTheWorkingDirectoryHasNone) {
    for (const std::string& folder : npPlatformDataFolders())
        if (fs::is_directory(folder + "vexamaps") && folder.find(dir.string()) != 0)
            GTEST_SKIP() << "an installed copy at " << folder << " comes first";
    const fs::path data_dir = dir / "data";
    fs::create_directories(data_dir / "vexa" / "vexamaps");
    fs::copy_file(asset(1), data_dir / "vexa" / "vexamaps" / "map00001.jpg");
    fs::copy_file(asset(2), data_dir / "vexa" / "vexamaps" / "map00002.jpg");
    setenv("XDG_DATA_DIRS", data_dir.c_str(), 1);  // put back by TearDown

    EXPECT_EQ(npTextureFolder(), (data_dir / "vexa").string() + "/");
    std::string out = load();
    EXPECT_EQ(out, "\nSearching For Textures\nLoaded textureID: 1\nLoaded textureID: 2\n"
                   "Done Loading Textures\n\n");
    EXPECT_EQ(data->render.texture_map_count, 2);

    // A vexamaps folder of the working directory wins, even with fewer maps.
    fs::create_directory("vexamaps");
    fs::copy_file(asset(3), "vexamaps/map00001.jpg");
    EXPECT_EQ(npTextureFolder(), "");
    npTestGLDestroyWindow(window);
    window = npTestGLFreshWindow();
    data->texture_count = 0;
    out = load();
    EXPECT_EQ(out, "\nSearching For Textures\nLoaded textureID: 1\nDone Loading Textures\n\n");
}
