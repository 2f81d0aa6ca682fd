// tarnvik_blue.so inside the frei0r hosts themselves, Debian's ffmpeg, GStreamer and melt, found
// through FREI0R_PATH in the build's plug-in folder: every pixel of every frame is checked
// against the exact model applied to the same frames taken before the filter.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rgba_frames.h"

namespace {

struct HostRun {
    int status;  // the exit status, -1 when the host died of a signal
    std::string log;
};

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class Frei0rHosts : public ::testing::Test {
protected:
    std::string dir;

    // A folder of the test's own under the build tree, with GStreamer's registry in it, so
    // that neither the user's registry nor another test's is read or written.
    void SetUp() override
    {
        dir = std::string(TARNVIK_FREI0R_TEST_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Runs `command` in the test's folder with the build's plug-in folder as the only frei0r one.
    HostRun Host(const std::string& command, const std::string& environment = "") const
    {
        const std::string log = Path("host.log");
        const std::string line = "cd '" + dir + "' && env FREI0R_PATH='" + TARNVIK_FREI0R_DIR + "' GST_REGISTRY='" +
                                 Path("registry.bin") + "' " + environment + " " + command + " >'" + log +
                                 "' 2>&1 </dev/null";
        const int raw = system(line.c_str());
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return HostRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    // Checks out.rgba against in.rgba, frames of `pixels` pixels each (`frames` of them).
    void ExpectRecoloured(size_t pixels, int frames) const
    {
        const std::vector<uint8_t> in = ReadBytes(Path("in.rgba")), out = ReadBytes(Path("out.rgba"));
        ASSERT_EQ(in.size(), pixels * 4 * size_t(frames));
        ASSERT_EQ(out.size(), in.size());
        const long wrong = rgbaframes::FirstWrongPixel(in.data(), out.data(), in.size() / 4);
        EXPECT_EQ(wrong, -1) << "frame " << wrong / long(pixels) << ", pixel " << wrong % long(pixels);
    }
};

// One ffmpeg run splits the source so that both files hold the very same frames.
std::string FfmpegLine(const std::string& source, int frames, const std::string& filter)
{
    const std::string count = " -frames:v " + std::to_string(frames) + " -f rawvideo -pix_fmt rgba -y ";
    return "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i \"" + source +
           "\" -filter_complex \"[0]format=rgba,split[in][f];[f]" + filter + "[out]\" -map '[in]'" + count +
           "in.rgba -map '[out]'" + count + "out.rgba";
}

// ffmpeg 5.1 hands frei0r plug-ins rows padded to 64 bytes, so frames narrower or wider than a
// multiple of 16 pixels are padded before the plug-in and cropped after it (README).
TEST_F(Frei0rHosts, FfmpegRecoloursFramesAndKeepsAlpha)
{
    const struct {
        const char* name;
        const char* source;
        int width, height, frames;
        const char* filter;
    } cases[] = {
        {"colour bars 1 x 1", "smptebars=size=1x1", 1, 1, 2, "frei0r=tarnvik_blue"},
        {"colour bars with an alpha ramp", "smptebars=size=16x9,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*16+Y'",
         16, 9, 2, "frei0r=filter_name=tarnvik_blue"},
        {"noise 17 x 9, padded", "nullsrc=size=17x9,format=rgba,geq=r='random(1)*255':g='random(2)*255':b='random(3)*255':a='random(4)*255'",
         17, 9, 3, "pad=32:9,frei0r=tarnvik_blue,crop=17:9:0:0"},
        {"gradients 1920 x 1080, translucent", "gradients=size=1920x1080:seed=1", 1920, 1080, 2, "frei0r=tarnvik_blue"},
        {"noisy test pattern 1920 x 1080", "testsrc2=size=1920x1080,format=rgba,noise=alls=60:allf=u:all_seed=7", 1920,
         1080, 2, "frei0r=tarnvik_blue"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HostRun run = Host(FfmpegLine(c.source, c.frames, c.filter));
        ASSERT_EQ(run.status, 0) << run.log;
        ExpectRecoloured(size_t(c.width) * c.height, c.frames);
    }
}

// GStreamer's test patterns are opaque: the alpha element gives them a constant or a keyed
// alpha (it changes the colours slightly, before the tee, so both files see the same).
TEST_F(Frei0rHosts, GstreamerElementRecoloursFramesAndKeepsAlpha)
{
    const struct {
        const char* pattern;
        int width, height, frames;
        const char* alpha;
    } cases[] = {{"smpte", 1, 1, 2, "alpha alpha=0.5"},
                 {"colors", 17, 9, 3, "alpha method=green"},
                 {"colors", 1920, 1080, 2, "alpha method=blue angle=40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" ") + std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string line = "gst-launch-1.0 -q videotestsrc num-buffers=" + std::to_string(c.frames) +
                                 " pattern=" + c.pattern + " ! video/x-raw,format=RGBA,width=" +
                                 std::to_string(c.width) + ",height=" + std::to_string(c.height) + " ! " + c.alpha +
                                 " ! video/x-raw,format=RGBA ! tee name=t ! queue ! frei0r-filter-tarnvik-blue"
                                 " ! filesink location=out.rgba t. ! queue ! filesink location=in.rgba";
        const HostRun run = Host(line);
        ASSERT_EQ(run.status, 0) << run.log;
        ExpectRecoloured(size_t(c.width) * c.height, c.frames);
    }
}

// Kdenlive and Shotcut projects (MLT XML) with the effect on a clip of 256 x 256 frames that
// hold every (largest, smallest) pair with alpha, rendered losslessly by melt and, as Kdenlive
// renders, by kdenlive_render from a playlist that names its consumer. MLT's frei0r folders are
// the build's and the system's, as a user's would be.
TEST_F(Frei0rHosts, VideoEditorProjectsRenderExactly)
{
    const std::string frames = " -frames:v 3 -f rawvideo -pix_fmt rgba -y ";
    const HostRun source = Host(
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i \"nullsrc=size=256x256:rate=25,format=rgba,"
        "geq=r='X':g='Y':b='(X+Y)/2+N':a='mod(X+7*Y+N,256)'\" -frames:v 4 -c:v rawvideo -pix_fmt rgba -y in.nut"
        " && ffmpeg -nostdin -loglevel error -i in.nut" + frames + "in.rgba");
    ASSERT_EQ(source.status, 0) << source.log;
    const std::string consumer = "vcodec=rawvideo pix_fmt=rgba an=1";
    const struct {
        const char* name;
        const char* project;
        const char* prepare;  // a command run first, in the test's folder
        std::string command;  // one command, which the host's environment is given to
    } cases[] = {
        {"Kdenlive project in melt", "kdenlive_project.kdenlive", "true",
         "melt -silent kdenlive_project.kdenlive -consumer avformat:out.nut " + consumer},
        {"Kdenlive project in kdenlive_render", "kdenlive_project.kdenlive",
         "sed 's|</mlt>|<consumer mlt_service=\"avformat\" target=\"out.nut\" vcodec=\"rawvideo\" "
         "pix_fmt=\"rgba\" an=\"1\"/></mlt>|' kdenlive_project.kdenlive >render.mlt",
         "QT_QPA_PLATFORM=offscreen kdenlive_render " MELT " render.mlt out.nut"},
        {"Shotcut project in melt", "shotcut_project.mlt", "true",
         "melt -silent shotcut_project.mlt -consumer avformat:out.nut " + consumer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system(("cp '" TARNVIK_PROJECTS_DIR "/" + std::string(c.project) + "' '" + dir + "/' && cd '" + dir +
                          "' && rm -f out.nut out.rgba && " + c.prepare).c_str()), 0);
        const std::string system_folder = std::string(" FREI0R_PATH='") + TARNVIK_FREI0R_DIR + ":" FREI0R_SYSTEM_DIR "'";
        const HostRun run = Host(c.command, system_folder);
        ASSERT_EQ(run.status, 0) << run.log;
        const HostRun unpack = Host("ffmpeg -nostdin -loglevel error -i out.nut" + frames + "out.rgba");
        ASSERT_EQ(unpack.status, 0) << run.log << unpack.log;
        ExpectRecoloured(256 * 256, 3);
    }
}

// The plug-in's constructor gives no instance: ffmpeg reports it and stops; GStreamer, which
// makes an instance when it registers the element, leaves the element out; MLT goes on calling
// the null instance, which leaves its frames alone. No crash, and the plug-in's reason is in
// the log.
TEST_F(Frei0rHosts, HostsFailCleanlyWithoutAUsableModule)
{
    const std::string modules[] = {Path("missing/Tarnvik.so"), TARNVIK_NULL_MODULE};
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const std::string environment = "TARNVIK_MODULE='" + module + "'";
        const HostRun ffmpeg = Host(FfmpegLine("smptebars=size=16x16", 1, "frei0r=tarnvik_blue"), environment);
        EXPECT_EQ(ffmpeg.status, 1) << ffmpeg.log;
        EXPECT_NE(ffmpeg.log.find("tarnvik_blue: "), std::string::npos) << ffmpeg.log;
        EXPECT_NE(ffmpeg.log.find(module), std::string::npos) << ffmpeg.log;
        EXPECT_NE(ffmpeg.log.find("Impossible to load frei0r instance"), std::string::npos) << ffmpeg.log;

        ASSERT_EQ(remove(Path("registry.bin").c_str()) == 0 || errno == ENOENT, true);  // a fresh registration
        const HostRun gst = Host("gst-launch-1.0 -q videotestsrc num-buffers=1 ! frei0r-filter-tarnvik-blue ! fakesink",
                                 environment);
        EXPECT_EQ(gst.status, 1) << gst.log;
        EXPECT_NE(gst.log.find("tarnvik_blue: "), std::string::npos) << gst.log;
        EXPECT_NE(gst.log.find("no element \"frei0r-filter-tarnvik-blue\""), std::string::npos) << gst.log;

        const HostRun melt = Host("melt -silent color:red out=2 -filter frei0r.tarnvik_blue -consumer avformat:out.nut "
                                  "vcodec=rawvideo pix_fmt=rgba",
                                  environment);
        // The shell reports a signal as 128 + its number.
        EXPECT_TRUE(melt.status >= 0 && melt.status < 128) << "melt died of a signal: " << melt.status << melt.log;
        EXPECT_NE(melt.log.find("tarnvik_blue: "), std::string::npos) << melt.log;
        EXPECT_NE(melt.log.find(module), std::string::npos) << melt.log;
    }
}

} // namespace
