// The tarnvik program when things go wrong around it: interrupted while writing, a full disk,
// images past the memory budget, names that look like loader options.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command/command_fixture.h"

extern char** environ;

namespace {

// A suite of its own: each file's fixture is its own class to GoogleTest.
class TarnvikTrouble : public TarnvikHost {
protected:
    // Waits (some 10 s at most) for a file of the test's folder whose name begins with `prefix`
    // (a temporary, hidden from globs); false when none appeared.
    bool WaitForFile(const std::string& prefix) const
    {
        for (int i = 0; i < 1500; ++i) {
            for (const std::string& name : Files())
                if (name.rfind(prefix, 0) == 0)
                    return true;
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }
};

// Starts the command with `arguments` with SIGINT and SIGHUP at their defaults (a test runner
// may have them ignored, which the command respects), reading `input` as its standard input when
// given; its process id.
pid_t Start(const std::vector<std::string>& arguments, int input = -1)
{
    std::vector<char*> argv = {const_cast<char*>(TARNVIK_COMMAND)};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, TARNVIK_COMMAND, &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The savers (libvips' classes) behind the extensions `--list-formats` says the command writes.
std::set<std::string> SaversWritten()
{
    std::set<std::string> savers;
    FILE* list = popen((std::string(TARNVIK_COMMAND) + " --list-formats").c_str(), "r");
    char line[4096];
    while (fgets(line, sizeof line, list)) {
        if (strncmp(line, "writes:", 7) != 0)
            continue;
        std::istringstream extensions(line + 7);
        for (std::string extension; extensions >> extension;)
            if (const char* saver = vips_foreign_find_save(("x" + extension).c_str()))
                savers.insert(saver);
    }
    pclose(list);
    return savers;
}

// Every saver, interrupted while it writes: the input comes through a pipe that is fed half of a
// PNG and then left open, so the save has begun (its temporary file or Deep Zoom folder is there)
// and waits for pixels for as long as the test likes, whatever the saver's speed. The interrupt
// ends the command with 128 plus the signal, the old output stays as it was, and nothing named
// .tmp- is left.
TEST_F(TarnvikTrouble, InterruptedWhileWritingRemovesItsTemporaryAndKeepsTheOldOutput)
{
    const struct {
        const char* output;  // with saver options
        const char* old;     // what the save would replace
        int signal;
    } cases[] = {{"old.png", "old.png", SIGINT},     {"old.png", "old.png", SIGTERM},
                 {"old.png", "old.png", SIGHUP},     {"old.jpg", "old.jpg", SIGINT},
                 {"old.webp", "old.webp", SIGINT},   {"old.tif", "old.tif", SIGINT},
                 {"old.gif", "old.gif", SIGINT},     {"old.avif", "old.avif", SIGINT},
                 {"old.heic", "old.heic", SIGINT},   {"old.jp2", "old.jp2", SIGINT},
                 {"old.jxl", "old.jxl", SIGINT},     {"old.ppm", "old.ppm", SIGINT},
                 {"old.pgm", "old.pgm", SIGINT},     {"old.pbm", "old.pbm", SIGINT},
                 {"old.pfm", "old.pfm", SIGINT},     {"old.pnm", "old.pnm", SIGINT},
                 {"old.v", "old.v", SIGINT},         {"old.raw", "old.raw", SIGINT},
                 {"old.fits", "old.fits", SIGINT},   {"old.hdr", "old.hdr", SIGINT},
                 {"old.csv", "old.csv", SIGINT},     {"old.mat", "old.mat", SIGINT},
                 {"old.bmp", "old.bmp", SIGINT},     {"old.dz", "old.dz", SIGINT},
                 {"old.szi", "old.szi", SIGINT},     {"old.dz[container=fs]", "old.dzi", SIGINT}};
    const std::set<std::string> written = SaversWritten();
    std::set<std::string> tested;
    const std::string png = ReadFile(WriteRgb("in.png", 1000, 1000, 3, 21));
    for (const auto& c : cases) {
        const std::string output = c.output, name = output.substr(0, output.find('['));
        SCOPED_TRACE(output + ", signal " + std::to_string(c.signal));
        const char* saver = vips_foreign_find_save(Path(name).c_str());
        if (saver == nullptr || written.count(saver) == 0) {
            printf("skipped %s: this build does not write it\n", c.output);
            continue;
        }
        tested.insert(saver);
        WriteFile(Path(c.old), "old contents");
        int feed[2];
        ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
        const pid_t pid = Start({"--threads", "1", "-", Path(output)}, feed[0]);
        close(feed[0]);
        ASSERT_GT(pid, 0);
        // Half the file, then the pipe stays open; the writes end when the command has read them
        // or has gone (EPIPE: the thread's SIGPIPE is blocked).
        std::thread feeder([&] {
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (size_t at = 0; at < png.size() / 2;) {
                const ssize_t wrote = write(feed[1], png.data() + at, png.size() / 2 - at);
                if (wrote <= 0)
                    break;
                at += size_t(wrote);
            }
        });
        EXPECT_TRUE(WaitForFile("." + name + ".tmp-")) << "no hidden temporary appeared";
        kill(pid, c.signal);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        feeder.join();
        close(feed[1]);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        EXPECT_EQ(ReadFile(Path(c.old)), "old contents");
        // A temporary folder goes once the command's writer threads are gone with it: wait, 10 s
        // at most.
        const auto left = [&] {
            std::vector<std::string> names = Files();
            names.erase(std::remove_if(names.begin(), names.end(),
                                       [](const std::string& entry) { return entry.find(".tmp-") == std::string::npos; }),
                        names.end());
            return names;
        };
        for (int i = 0; i < 1500 && !left().empty(); ++i) {
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_EQ(left(), std::vector<std::string>{});
        std::vector<std::string> expected = {"in.png", c.old}, names = Files();
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, expected);
        remove(Path(c.old).c_str());
    }
    // A saver the command writes with no case above is a gap in this table.
    for (const std::string& saver : written)
        EXPECT_EQ(tested.count(saver), 1u) << saver << " is written but never interrupted here";
}

TEST_F(TarnvikTrouble, AMappedInputCutShortWhileReadFailsWithALineAndLeavesNoTemporary)
{
    // libvips maps binary PPM and its own .v files (read only with --trust-input): pages cut off
    // behind it raise a bus error.
    for (const char* name : {"big.ppm", "big.v"}) {
        SCOPED_TRACE(name);
        Save(RandomImage(3000, 3000, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 41), Path(name));
        const pid_t pid = Start({"--trust-input", "--threads", "1", Path(name), Path("one.png[compression=9]")});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(WaitForFile(".one.png.tmp-")) << "no hidden temporary appeared";
        ASSERT_EQ(truncate(Path(name).c_str(), 100), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
        EXPECT_EQ(Files(), std::vector<std::string>{name});
        remove(Path(name).c_str());
    }
}

TEST_F(TarnvikTrouble, AnInterruptedBatchEndsItsWorkersAndLeavesNoTemporary)
{
    const std::string first = WriteRgb("first.png", 2500, 2500, 3, 31), second = Path("second.png");
    WriteFile(second, ReadFile(first));
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    const pid_t pid = Start({"--jobs", "2", "--threads", "1", first, second, "--out-dir", Path("out")});
    ASSERT_GT(pid, 0);
    // The workers write; only the parent is told to end, as `kill` tells it.
    const auto outputs = [&] { return Files("out"); };
    for (int i = 0; i < 1500 && outputs().size() < 2; ++i) {
        const timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_EQ(outputs().size(), 2u) << "the two temporaries did not appear";
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    // The workers end on their own once their parent has: wait for them, some 10 s at most.
    for (int i = 0; i < 1500 && !outputs().empty(); ++i) {
        const timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(outputs().empty()) << "a worker's file was left or moved into place";
}

TEST_F(TarnvikTrouble, FullDiskFailsTheFileAndKeepsTheOldOutput)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const std::string input = WriteRgb("in.png", 1500, 1500, 3, 8);  // over 2 MB in every format
    const std::string disk = Path("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << strerror(errno);
    // Every kind of saver: some of libvips' hang on a failed write unless written through a target
    // that never fails them (JPEG 2000, Deep Zoom's zip and szi). Each run is under `timeout`.
    const struct {
        const char* name;
        const char* options;
    } savers[] = {{"old.tif", ""},  {"old.png", ""},           {"old.jpg", "[Q=100]"},
                  {"old.gif", ""},  {"old.webp", "[lossless]"}, {"old.jp2", "[lossless]"},
                  {"old.dz", "[suffix=.png]"}, {"old.szi", "[suffix=.png]"}, {"old.dz", "[container=fs,suffix=.png]"}};
    for (const auto& saver : savers) {
        SCOPED_TRACE(std::string(saver.name) + saver.options);
        const std::string old = disk + "/" + saver.name;
        WriteFile(old, "old contents");
        const Result result =
            RunLine("timeout 60 " + Command() + " '" + input + "' '" + old + saver.options + "' </dev/null");
        EXPECT_EQ(result.status, 1) << result.output;
        EXPECT_NE(result.output.find(old), std::string::npos) << result.output;
        EXPECT_TRUE(ReadFile(old) == "old contents") << "the old file was replaced";
        remove(old.c_str());
        EXPECT_EQ(system(("test -z \"$(ls -A '" + disk + "')\"").c_str()), 0) << "a temporary was left";
        ASSERT_EQ(system(("rm -rf '" + disk + "'/* '" + disk + "'/.[!.]*").c_str()), 0);
    }
    EXPECT_EQ(umount(disk.c_str()), 0);
}

TEST_F(TarnvikTrouble, MaxMemorySetsTheBudgetForWholeImageDecoders)
{
    // A real progressive JPEG: libjpeg holds all its coefficients, about 6 MB here.
    Save(RandomImage(1024, 1024, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6),
         Path("progressive.jpg[interlace,subsample-mode=off]"));
    const std::string arguments = " '" + Path("progressive.jpg") + "' '" + Path("out.png") + "'";
    const Result refused = Run("--max-memory 4M" + arguments);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("past the memory budget of 4 MB"), std::string::npos) << refused.output;
    EXPECT_FALSE(Exists(Path("out.png")));
    const Result taken = Run("--max-memory 8M" + arguments);
    EXPECT_EQ(taken.status, 0) << taken.output;
    EXPECT_TRUE(Exists(Path("out.png")));
}

// libvips caches two rows of a tiled TIFF's tiles across the image: a budget below that refuses
// the file from its header, whatever the image's height; one above reads it.
TEST_F(TarnvikTrouble, ATiledTiffsCachedTilesCountInTheBudget)
{
    Save(RandomImage(4096, 3072, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6),
         Path("tiled.tif[tile,tile-width=1024,tile-height=1024]"));
    Save(RandomImage(4096, 3072, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), Path("strips.tif"));
    const std::string out = " '" + Path("out.png") + "'";
    const Result refused = Run("--max-memory 20M '" + Path("tiled.tif") + "'" + out);  // 24 MB in two rows
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("past the memory budget of 20 MB"), std::string::npos) << refused.output;
    EXPECT_FALSE(Exists(Path("out.png")));
    const Result strips = Run("--max-memory 20M '" + Path("strips.tif") + "'" + out);
    EXPECT_EQ(strips.status, 0) << strips.output;
    const Result taken = Run("--max-memory 40M '" + Path("tiled.tif") + "'" + out);
    EXPECT_EQ(taken.status, 0) << taken.output;
    ExpectRecoloured(Decode(Path("tiled.tif")), Decode(Path("out.png")), "tiled");
    // The same from standard input, where libvips names no file to find the tiles in.
    remove(Path("out.png").c_str());
    const Result piped = RunLine(Command() + " --max-memory 20M -" + out + " < '" + Path("tiled.tif") + "'");
    EXPECT_EQ(piped.status, 1) << piped.output;
    EXPECT_NE(piped.output.find("standard input: image of 4096 x 3072 pixels is too large"), std::string::npos)
        << piped.output;
    EXPECT_NE(piped.output.find("past the memory budget of 20 MB"), std::string::npos) << piped.output;
    EXPECT_FALSE(Exists(Path("out.png")));
    const Result pipedTaken = RunLine(Command() + " --max-memory 40M -" + out + " < '" + Path("tiled.tif") + "'");
    EXPECT_EQ(pipedTaken.status, 0) << pipedTaken.output;
}

// A TIFF of 100,000 one-pixel pages: libtiff and libvips hold some 1.5 KB for each directory
// they count, 170 to 210 MB here, before any estimate of the image. Its pages are counted before
// a decoder sees it, and it is refused, from a file or standard input, within the budget.
TEST_F(TarnvikTrouble, ATiffOfMorePagesThanTheBudgetCanCountIsRefusedFirst)
{
    std::string file = "II*" + std::string(1, '\0') + std::string("\x08\0\0\0", 4);
    const auto little = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += char(value >> (8 * i));
        return out;
    };
    const int pages = 100000;
    for (int page = 0; page < pages; ++page) {
        const uint32_t at = uint32_t(file.size()), pixel = at + 2 + 9 * 12 + 4;
        const uint32_t tags[][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                    {273, 4, pixel}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
        file += little(9, 2);
        for (const auto& tag : tags)
            file += little(tag[0], 2) + little(tag[1], 2) + little(1, 4) + little(tag[2], 4);
        file += little(page + 1 < pages ? pixel + 2 : 0, 4) + std::string(1, char(page)) + std::string(1, '\0');
    }
    WriteFile(Path("pages.tif"), file);
    const struct {
        const char* what;
        std::string line;
        const char* named;
    } runs[] = {
        {"to TIFF", Command() + " --max-memory 100M '" + Path("pages.tif") + "' '" + Path("out.tif") + "'", "pages.tif"},
        {"to PNG", Command() + " --max-memory 100M '" + Path("pages.tif") + "' '" + Path("out.png") + "'", "pages.tif"},
        {"piped", "cat '" + Path("pages.tif") + "' | " + Command() + " --max-memory 100M - '" + Path("out.tif") + "'",
         "standard input"},
    };
    for (const auto& run : runs) {
        const Result result = RunLine("/usr/bin/time -f 'peak %M KB' sh -c \"" + run.line + "\"");
        EXPECT_EQ(result.status, 1) << run.what << ": " << result.output;
        EXPECT_NE(result.output.find(std::string(run.named) + ": its count of 100000 TIFF directories of 245 MB would "
                                     "be held at once, past the memory budget of 100 MB"),
                  std::string::npos)
            << run.what << ": " << result.output;
        const size_t peak = result.output.find("peak ");
        ASSERT_NE(peak, std::string::npos) << result.output;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        EXPECT_LT(strtoull(result.output.c_str() + peak + 5, nullptr, 10), 100u * 1024) << run.what;
#endif
        EXPECT_FALSE(Exists(Path("out.tif")) || Exists(Path("out.png"))) << run.what;
    }
}

// A smooth `width` x `height` image of `bands` bands (4 with `cmyk`: CMYK), quick to encode in
// any format; the caller unrefs it.
VipsImage* SmoothImage(int width, int height, int bands, bool cmyk = false)
{
    VipsImage *xy = nullptr, *scaled = nullptr, *two = nullptr, *first = nullptr, *three = nullptr, *out = nullptr;
    EXPECT_EQ(vips_xyz(&xy, width, height, nullptr), 0);
    EXPECT_EQ(vips_linear1(xy, &scaled, 0.1, 0.0, nullptr), 0);
    EXPECT_EQ(vips_cast_uchar(scaled, &two, nullptr), 0);
    EXPECT_EQ(vips_extract_band(two, &first, 0, nullptr), 0);
    EXPECT_EQ(vips_bandjoin2(two, first, &three, nullptr), 0);
    if (bands == 4)
        EXPECT_EQ(vips_bandjoin_const1(three, &out, 200.0, nullptr), 0);
    else
        out = three, g_object_ref(three);
    for (VipsImage* image : {xy, scaled, two, first, three})
        g_object_unref(image);
    out->Type = cmyk ? VIPS_INTERPRETATION_CMYK : VIPS_INTERPRETATION_sRGB;
    return out;
}

// Peak resident memory of the command run with `arguments`, in bytes; its status in `status`.
// Read from its high-water mark while it runs: the rusage of a child spawned from this large
// process counts this process's memory too.
uint64_t PeakMemory(const std::vector<std::string>& arguments, int& status)
{
    const pid_t pid = Start(arguments);
    uint64_t peak = 0;
    for (;;) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(file, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::max<uint64_t>(peak, strtoull(line.c_str() + 6, nullptr, 10) * 1024);
        if (waitpid(pid, &status, WNOHANG) == pid)
            return peak;
        const timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

TEST_F(TarnvikTrouble, TheBudgetsEstimatesCoverWhatTheDecodersHold)
{
    // What a decoder holding the whole image holds (peak memory less that of the same pixels from
    // a streaming PNG) stays within the estimate the budget refuses by; each image is refused from
    // its header under a budget just below it. 4 megapixels, four threads.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory hides what the decoders hold";
#endif
    const int side = 2000;
    // The same pixels streamed: a PNG, or for CMYK a sequential JPEG, which is converted the same way.
    const struct {
        const char* name;
        int bands;
        bool cmyk;
        const char* stream;
    } cases[] = {{"rgb.avif", 3, false, "stream.png"},       {"rgba.avif", 4, false, "stream.png"},
                 {"lossless.webp[lossless]", 4, false, "stream.png"}, {"lossy.webp", 3, false, "stream.png"},
                 {"cmyk.jpg[interlace]", 4, true, "stream.jpg"}, {"rgb.jpg[interlace]", 3, false, "stream.png"},
                 {"frame.gif", 3, false, "stream.png"},      {"rgba.png[interlace]", 4, false, "stream.png"},
                 {"rgb.jxl", 3, false, "stream.png"},        {"rgb.jp2", 3, false, "stream.png"},
                 {"tiled.tif[tile,tile-width=512,tile-height=512]", 3, false, "stream.png"}};
    for (const auto& c : cases) {
        const std::string file = Path(std::string(c.name).substr(0, std::string(c.name).find('[')));
        SCOPED_TRACE(file);
        Save(SmoothImage(side, side, c.bands, c.cmyk), Path(c.name));
        Save(SmoothImage(side, side, c.bands, c.cmyk), Path(c.stream));
        const Result refused = Run("--trust-input --max-memory 1M '" + file + "' '" + Path("out.v") + "'");
        const size_t at = refused.output.find("would hold about ");
        if (refused.status == 0 && at == std::string::npos) {
            printf("skipped %s: this libvips streams it\n", c.name);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << refused.output;
        const uint64_t estimate = strtoull(refused.output.c_str() + at + 17, nullptr, 10) << 20;
        const std::string below = std::to_string((estimate >> 20) - 1) + "M";
        const Result under = Run("--trust-input --max-memory " + below + " '" + file + "' '" + Path("out.v") + "'");
        EXPECT_EQ(under.status, 1) << under.output;
        EXPECT_NE(under.output.find("past the memory budget of " + std::to_string((estimate >> 20) - 1) + " MB"),
                  std::string::npos)
            << under.output;
        int status = 0;
        const std::vector<std::string> common = {"--trust-input", "--threads", "4",
                                                 "--max-memory", std::to_string(estimate >> 20) + "M"};
        std::vector<std::string> decoding = common, streaming = common;
        decoding.insert(decoding.end(), {file, Path("out.v")});
        streaming.insert(streaming.end(), {Path(c.stream), Path("out.v")});
        const uint64_t peak = PeakMemory(decoding, status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const uint64_t base = PeakMemory(streaming, status);
        // 4 MB for what varies from run to run (the allocator's arenas, the threads' buffers).
        EXPECT_LE(peak, base + estimate + (4 << 20))
            << "held " << ((peak - base) >> 20) << " MB, estimated " << (estimate >> 20);
        remove(file.c_str());
    }
}

// The anonymous resident memory (the heap, the decoders' buffers) of process `pid` and all its
// descendants, in bytes. Not VmRSS: the libraries' pages, which every worker shares, would count
// once for each of them.
uint64_t FamilyMemory(pid_t pid)
{
    uint64_t bytes = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("RssAnon:", 0) == 0)
            bytes += strtoull(line.c_str() + 8, nullptr, 10) * 1024;
    // A child is listed under the thread that started it.
    if (DIR* tasks = opendir(("/proc/" + std::to_string(pid) + "/task").c_str())) {
        while (const dirent* task = readdir(tasks)) {
            if (task->d_name[0] == '.')
                continue;
            std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + task->d_name + "/children");
            for (pid_t child; children >> child;)
                bytes += FamilyMemory(child);
        }
        closedir(tasks);
    }
    return bytes;
}

// In a batch the budget holds for the files in flight together. Four progressive JPEGs, each
// estimated at 55 % of the budget, with a worker each: every one fits alone, so all are written,
// but only one at a time. Seen two ways while the batch runs: the output folder never holds two
// temporaries at once (a file takes its share before it writes, and gives it back only once its
// output is in place), and the workers' memory together stays within the budget.
TEST_F(TarnvikTrouble, TheBatchBudgetHoldsForTheFilesInFlightTogether)
{
    const std::vector<std::string> names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    Save(SmoothImage(4096, 4096, 3), Path("a.jpg[interlace,subsample-mode=off]"));
    for (size_t i = 1; i < names.size(); ++i)
        WriteFile(Path(names[i]), ReadFile(Path(names[0])));
    const Result refused = Run("--max-memory 1M '" + Path("a.jpg") + "' '" + Path("one.jpg") + "'");
    const size_t at = refused.output.find("would hold about ");
    ASSERT_NE(at, std::string::npos) << refused.output;
    const uint64_t estimate = strtoull(refused.output.c_str() + at + 17, nullptr, 10) << 20;
    const uint64_t budget = estimate * 100 / 55;
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    std::vector<std::string> arguments = {"--jobs", std::to_string(names.size()), "--threads", "1", "--max-memory",
                                          std::to_string(budget >> 20) + "M", "--out-dir", Path("out")};
    for (const std::string& name : names)
        arguments.push_back(Path(name));
    const pid_t pid = Start(arguments);
    ASSERT_GT(pid, 0);
    size_t mostTemporaries = 0;
    uint64_t mostMemory = 0;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        size_t temporaries = 0;
        for (const std::string& name : Files("out"))
            temporaries += name.find(".tmp-") != std::string::npos;
        mostTemporaries = std::max(mostTemporaries, temporaries);
        mostMemory = std::max(mostMemory, FamilyMemory(pid));
        const timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a file was refused or failed: " << status;
    EXPECT_EQ(Files("out"), names);
    EXPECT_EQ(mostTemporaries, 1u) << "files past the budget together were written at once";
    printf("estimate %llu MB a file, budget %llu MB, the batch held at most %llu MB\n",
           (unsigned long long)(estimate >> 20), (unsigned long long)(budget >> 20),
           (unsigned long long)(mostMemory >> 20));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their shadow memory counts too
    // 64 MB for the processes themselves and the pipeline's rows beyond the decoders.
    EXPECT_LE(mostMemory, budget + (64 << 20)) << "the files in flight held more than the budget together";
#endif
}

TEST_F(TarnvikTrouble, AnInputNamedLikeLoaderOptionsIsTheFileOfThatName)
{
    const std::string input = WriteRgb("in.png", 9, 7, 3, 12);
    WriteFile(Path("shot[1]"), ReadFile(input));
    const Result result = Run("'" + Path("shot[1]") + "' '" + Path("out.png") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(Decode(input), Decode(Path("out.png")), "shot[1]");
}

} // namespace
