// SPDX-License-Identifier: MIT
// Pictures and movies without a window: PNG files written and read back, the
// names that never overwrite, and the movie writer with ffmpeg and with the
// folder of PNG frames.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/capture_name.h"
#include "io/io_support.h"
#include "io/movie.h"
#include "io/png.h"
#include "platform/platform.h"

namespace {

// A width x height picture, rows bottom first, each pixel's colour from its place
// (RGB, or RGBX with `pixel` 4).
std::vector<uint8_t> pattern(int width, int height, size_t stride, uint8_t seed, int pixel = 3) {
    std::vector<uint8_t> rgb(stride * size_t(height), 0xEE);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            uint8_t* p = rgb.data() + size_t(y) * stride + size_t(x) * size_t(pixel);
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 11);
            p[2] = uint8_t(x ^ y);
        }
    return rgb;
}

// The same picture top row first, unpadded: what a PNG reader gives.
std::vector<uint8_t> topFirst(const std::vector<uint8_t>& rgb, int width, int height,
                              size_t stride) {
    std::vector<uint8_t> out;
    for (int y = height - 1; y >= 0; y--)
        out.insert(out.end(), rgb.begin() + long(size_t(y) * stride),
                   rgb.begin() + long(size_t(y) * stride + size_t(width) * 3));
    return out;
}

// ## png-1: what is written reads back pixel for pixel, top row first, for
// padded rows and odd sizes, compressed fast or small
TEST(Png, RoundTrip) {
    NPtestDir dir;
    struct Case { int width, height; size_t stride; int pixel; bool fast; };
    const Case cases[] = {{1, 1, 3, 3, false}, {5, 3, 16, 3, false}, {64, 33, 192, 3, true},
                          {7, 5, 28, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::vector<uint8_t> rgb = pattern(c.width, c.height, c.stride, 3, c.pixel);
        const std::string path = dir.file("p.png");
        ASSERT_TRUE(npPngWrite(path.c_str(), rgb.data(), c.width, c.height, c.stride, c.pixel,
                               c.fast));
        std::vector<uint8_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(npPngRead(path.c_str(), &back, &w, &h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(back == topFirst(pattern(c.width, c.height, size_t(c.width) * 3, 3),
                                     c.width, c.height, size_t(c.width) * 3));
    }
}

// ## png-2: a picture that cannot be written leaves the old file as it was
TEST(Png, Failures) {
    NPtestDir dir;
    const std::vector<uint8_t> rgb = pattern(4, 4, 12, 0);
    const std::string old = dir.file("old.png");
    ASSERT_TRUE(npTestWriteFile(old, "not a picture"));
    EXPECT_FALSE(npPngWrite(old.c_str(), rgb.data(), 0, 4, 12, 3, false));         // png-2.1
    EXPECT_FALSE(npPngWrite(old.c_str(), rgb.data(), 4, 4, 11, 3, false));         // png-2.2
    EXPECT_EQ(npTestReadFile(old), "not a picture");
    EXPECT_FALSE(npPngWrite(dir.file("none/x.png").c_str(), rgb.data(), 4, 4, 12, 3, false));
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    EXPECT_FALSE(npPngRead(old.c_str(), &back, &w, &h));                        // png-2.3
    EXPECT_FALSE(npPngRead(dir.file("missing.png").c_str(), &back, &w, &h));
}

// ## names-1: the stem takes a counter while any of its files exists
TEST(CaptureNames, Counter) {
    NPtestDir dir;
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const char* stamp = "20261223-170102";
    EXPECT_EQ(npCaptureStem(stamp, {".png"}), "vexa-20261223-170102");         // names-1.1
    npTestWriteFile("vexa-20261223-170102.png", "");
    EXPECT_EQ(npCaptureStem(stamp, {".png"}), "vexa-20261223-170102-2");       // names-1.2
    EXPECT_EQ(npCaptureStem(stamp, {"-sbs.png"}), "vexa-20261223-170102");
    npTestWriteFile("vexa-20261223-170102-2-sbs.png", "");
    EXPECT_EQ(npCaptureStem(stamp, {".png", "-sbs.png"}), "vexa-20261223-170102-3");
    std::filesystem::create_directory("vexa-20261223-170102-frames");
    EXPECT_EQ(npCaptureStem(stamp, {".mp4", "-frames"}), "vexa-20261223-170102-2");
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_EQ(npCaptureFramesFolder("out.mp4"), "out-frames");                 // names-1.3
    EXPECT_EQ(npCaptureFramesFolder("dir/clip"), "dir/clip-frames");
    EXPECT_EQ(npCaptureFramesFolder(".mp4"), ".mp4-frames");
}

// Records `count` frames of pattern pictures, each shown `repeat` times.
NPmovieResult record(const NPmovieRequest& request, int count, bool* to_folder, int repeat = 1) {
    std::string error;
    NPmovieResult result = {};
    NPmovie* movie = npMovieStart(request, to_folder, &error);
    EXPECT_NE(movie, nullptr) << error;
    if (!movie) return result;
    const size_t stride = size_t(request.width) * kNPmovieBytesPerPixel;
    for (int i = 0; i < count; i++) {
        uint8_t* frame = npMovieFrame(movie);
        if (!frame) continue;
        const std::vector<uint8_t> rgb =
            pattern(request.width, request.height, stride, uint8_t(i), kNPmovieBytesPerPixel);
        std::copy(rgb.begin(), rgb.end(), frame);
        npMovieSubmit(movie, repeat);
    }
    npMovieFinish(movie, &result);
    return result;
}

// ## movie-1: without ffmpeg the frames are numbered PNG pictures, each drawn
// frame once
TEST(Movie, FramesFolder) {
    NPtestDir dir;
    const std::string folder = dir.file("clip-frames");
    NPmovieRequest request = {"", folder.c_str(), 6, 4, 60, true, true, false};
    const std::string path = dir.file("clip.mp4");
    request.path = path.c_str();
    bool to_folder = false;
    NPmovieResult result = record(request, 3, &to_folder, 2);
    EXPECT_TRUE(to_folder);
    EXPECT_TRUE(result.ok) << result.error;                                     // movie-1.1
    EXPECT_EQ(result.frames, 3);
    EXPECT_EQ(result.dropped, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(npPngRead((folder + "/frame-000003.png").c_str(), &back, &w, &h));
    EXPECT_TRUE(back == topFirst(pattern(6, 4, 18, 2), 6, 4, 18));              // movie-1.2
    EXPECT_FALSE(std::filesystem::exists(folder + "/frame-000004.png"));

    std::string error;
    EXPECT_EQ(npMovieStart(request, &to_folder, &error), nullptr);                 // movie-1.3
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
}

// ## movie-2: a writer that is behind drops frames and counts them; every frame
// is either written or dropped
TEST(Movie, DropsWhenBehind) {
    NPtestDir dir;
    const std::string folder = dir.file("f"), path = dir.file("f.mp4");
    NPmovieRequest request = {path.c_str(), folder.c_str(), 512, 512, 60, false, true, false};
    bool to_folder = false;
    NPmovieResult result = record(request, 40, &to_folder);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.frames + result.dropped, 40);                              // movie-2.1
    EXPECT_GE(result.frames, 1);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files += entry.exists();
    EXPECT_EQ(files, size_t(result.frames));
}

// Frames of an MP4 file as ffprobe counts them; -1 without ffprobe.
long probeFrames(const std::string& path) {
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 "
                                "-show_entries stream=nb_read_frames -of csv=p=0 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    long frames = -1;
    if (fscanf(pipe, "%ld", &frames) != 1) frames = -1;
    pclose(pipe);
    return frames;
}

// ## movie-3: through ffmpeg: an MP4 of exactly the frames handed over, each as
// often as asked, put in place only when complete; odd sizes are refused
TEST(Movie, Ffmpeg) {
    if (system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    NPtestDir dir;
    const std::string folder = dir.file("m-frames"), path = dir.file("-m.mp4");
    NPmovieRequest request = {path.c_str(), folder.c_str(), 64, 48, 30, true, false, false};
    bool to_folder = true;
    NPmovieResult result = record(request, 6, &to_folder, 2);
    EXPECT_FALSE(to_folder);
    EXPECT_TRUE(result.ok) << result.error;                                     // movie-3.1
    EXPECT_EQ(result.frames, 12);
    EXPECT_EQ(probeFrames(path), 12);
    EXPECT_FALSE(std::filesystem::exists(folder));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) files += entry.exists();
    EXPECT_EQ(files, 1u);  // no temporary file left

    request.width = 63;
    std::string error;
    EXPECT_EQ(npMovieStart(request, &to_folder, &error), nullptr);                 // movie-3.2
    EXPECT_NE(error.find("even"), std::string::npos);
}

// ## movie-6: the movie shows what was handed over: decoded again, each
// quarter of a frame has its colour (red and blue not swapped) in its place
// (the rows handed over bottom first are the picture's bottom)
TEST(Movie, FfmpegFrameDecodesAsHandedOver) {
    if (system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    for (const bool bgr : {false, true}) {
        SCOPED_TRACE(bgr ? "B, G, R" : "R, G, B");
        NPtestDir dir;
        constexpr int kW = 64, kH = 48;
        const std::string folder = dir.file("q-frames"), path = dir.file("q.mp4");
        NPmovieRequest request = {path.c_str(), folder.c_str(), kW, kH, 30, true, false, false};
        request.bgr = bgr;
        // Quarters as handed over (rows bottom first): the picture's bottom left
        // red, bottom right green, top left blue, top right a dark yellow.
        struct Quarter { int x, y; uint8_t rgb[3]; } kQuarters[] = {
            {0, 0, {230, 20, 30}}, {1, 0, {20, 200, 40}}, {0, 1, {30, 40, 220}}, {1, 1, {120, 110, 10}}};
        bool to_folder = true;
        NPmovie* movie = npMovieStart(request, &to_folder, nullptr);
        ASSERT_NE(movie, nullptr);
        uint8_t* frame = npMovieFrame(movie);
        ASSERT_NE(frame, nullptr);
        for (int y = 0; y < kH; y++)
            for (int x = 0; x < kW; x++) {
                const Quarter& q = kQuarters[(y >= kH / 2) * 2 + (x >= kW / 2)];
                uint8_t* p = frame + (size_t(y) * kW + size_t(x)) * kNPmovieBytesPerPixel;
                for (int c = 0; c < 3; c++) p[c] = q.rgb[bgr ? 2 - c : c];
                p[3] = 0x5A;  // the unused byte must not matter
            }
        npMovieSubmit(movie, 1);
        NPmovieResult result = {};
        npMovieFinish(movie, &result);
        ASSERT_TRUE(result.ok) << result.error;

        const std::string command = "ffmpeg -v error -i '" + path +
                                    "' -frames:v 1 -f rawvideo -pix_fmt rgb24 pipe:1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
        const size_t got = fread(rgb.data(), 1, rgb.size(), pipe);
        pclose(pipe);
        ASSERT_EQ(got, rgb.size());
        for (const Quarter& q : kQuarters) {
            // The quarter's middle, in the decoded picture's rows (top first).
            const int x = q.x * kW / 2 + kW / 4, y = kH - 1 - (q.y * kH / 2 + kH / 4);
            const uint8_t* p = rgb.data() + (size_t(y) * kW + size_t(x)) * 3;
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(p[c], q.rgb[c], 12) << "quarter " << q.x << "," << q.y << " channel " << c;
        }
    }
}

// Starts a recording, lets `plant` put something in its way, then records
// `count` frames and finishes.
NPmovieResult recordPlanted(const NPmovieRequest& request, int count, const std::function<void()>& plant) {
    std::string error;
    bool to_folder = false;
    NPmovieResult result = {};
    NPmovie* movie = npMovieStart(request, &to_folder, &error);
    EXPECT_NE(movie, nullptr) << error;
    if (!movie) return result;
    plant();
    for (int i = 0; i < count; i++) {
        if (uint8_t* frame = npMovieFrame(movie)) {
            std::fill(frame, frame + size_t(request.width) * size_t(request.height) * kNPmovieBytesPerPixel, 0x40);
            npMovieSubmit(movie, 1);
        }
    }
    npMovieFinish(movie, &result);
    return result;
}

// ## movie-5: names planted by someone else: the PNG folder is closed to
// others and a link planted in it is never written through; a movie's name
// that is a link, FIFO or device is refused before recording, and a name taken
// while a new movie records is left as it was
TEST(Movie, PlantedNames) {
    alarm(120);  // a FIFO opened by mistake would block here for good
    NPtestDir dir;
    const std::string victim = dir.file("victim");
    ASSERT_TRUE(npTestWriteFile(victim, "keep me"));
    const std::string folder = dir.file("clip-frames"), path = dir.file("clip.mp4");
    NPmovieRequest request = {path.c_str(), folder.c_str(), 6, 4, 60, true, true, false};
    NPmovieResult result = recordPlanted(request, 2, [&] {
        struct stat st;
        ASSERT_EQ(stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "movie-5.1";
        ASSERT_EQ(symlink(victim.c_str(), (folder + "/frame-000001.png").c_str()), 0);
    });
    EXPECT_FALSE(result.ok) << "movie-5.2";
    EXPECT_NE(result.error.find("frame-000001.png: File exists"), std::string::npos) << result.error;
    EXPECT_EQ(npTestReadFile(victim), "keep me") << "movie-5.2";

    if (system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string fifo = dir.file("fifo.mp4"), link = dir.file("link.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    struct Case { const char* tn; std::string name; const char* error; } kCases[] = {
        {"movie-5.3 a link", link, "the name is a symbolic link"},
        {"movie-5.4 a FIFO", fifo, "the name is not a regular file"},
        {"movie-5.5 a device", "/dev/null", "the name is not a regular file"},
    };
    for (const Case& c : kCases) {
        NPmovieRequest named = {c.name.c_str(), folder.c_str(), 64, 48, 30, true, false, true};
        std::string error;
        bool to_folder = false;
        EXPECT_EQ(npMovieStart(named, &to_folder, &error), nullptr) << c.tn;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.tn << ": " << error;
    }
    EXPECT_EQ(npTestReadFile(victim), "keep me");

    // A new movie's name taken while it records: the recording fails, the
    // file found there stays, and no temporary file is left.
    const std::string fresh = dir.file("vexa-new.mp4");
    NPmovieRequest fresh_request = {fresh.c_str(), folder.c_str(), 64, 48, 30, true, false, false};
    result = recordPlanted(fresh_request, 3, [&] { ASSERT_TRUE(npTestWriteFile(fresh, "someone's")); });
    EXPECT_FALSE(result.ok) << "movie-5.6";
    EXPECT_NE(result.error.find("File exists"), std::string::npos) << result.error;
    EXPECT_EQ(npTestReadFile(fresh), "someone's");
    // A recording killed halfway leaves no file at all: ffmpeg writes a file
    // that has no name until it is complete.
    const std::string killed = dir.file("killed.mp4");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        NPmovieRequest kill_request = {killed.c_str(), folder.c_str(), 64, 48, 30, true, false, true};
        bool to_folder = false;
        NPmovie* movie = npMovieStart(kill_request, &to_folder, nullptr);
        if (!movie) _exit(2);
        for (int i = 0; i < 20; i++)
            if (uint8_t* frame = npMovieFrame(movie)) {
                frame[0] = uint8_t(i);
                npMovieSubmit(movie, 1);
            }
        raise(SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "movie-5.7 exit " << WEXITSTATUS(status);
    npPlatformSleepMs(500);  // ffmpeg sees the pipe close and ends
    EXPECT_FALSE(std::filesystem::exists(killed)) << "movie-5.7";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        EXPECT_NE(entry.path().filename().string().rfind(".vexa-writing-", 0), 0u) << entry.path();
    alarm(0);
}

// ## movie-4: ffmpeg's arguments: raw RGBX from the pipe, flipped, H.264 in
// yuv420p, and the output always a file name
TEST(Movie, FfmpegArguments) {
    const std::vector<std::string> args = npMovieFfmpegArgs(640, 480, 60, "-y.mp4");
    std::string joined;
    for (const std::string& a : args) joined += a + " ";
    EXPECT_EQ(args.front(), "ffmpeg");
    EXPECT_EQ(args.back(), "file:-y.mp4");
    for (const char* part : {"-f rawvideo", "-pixel_format rgb0", "-video_size 640x480",
                             "-framerate 60", "-i pipe:0", "-vf vflip", "-c:v libx264",
                             "-pix_fmt yuv420p", "-f mp4"})
        EXPECT_NE(joined.find(part), std::string::npos) << part;
    std::string bgr;
    for (const std::string& a : npMovieFfmpegArgs(640, 480, 60, "x.mp4", true)) bgr += a + " ";
    EXPECT_NE(bgr.find("-pixel_format bgr0"), std::string::npos) << bgr;
}

}  // namespace
