// The tarnvik program when things go wrong around it: interrupted while writing, a full disk,
// images past the memory budget, names that look like loader options.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "command/command_fixture.h"

extern char** environ;

namespace {

// A suite of its own: each file's fixture is its own class to GoogleTest.
class TarnvikTrouble : public TarnvikHost {};

// Starts the command with `arguments` with SIGINT and SIGHUP at their defaults (a test runner
// may have them ignored, which the command respects); its process id.
pid_t Start(const std::vector<std::string>& arguments)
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
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, TARNVIK_COMMAND, nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

TEST_F(TarnvikTrouble, InterruptedWhileWritingRemovesItsTemporaryAndKeepsTheOldOutput)
{
    // Big enough to take a good part of a second to encode on one thread.
    const std::string input = WriteRgb("big.png", 2500, 2500, 3, 21);
    const struct {
        int signal, status;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const auto& c : cases) {
        WriteFile(Path("old.png"), "old contents");
        const pid_t pid = Start({"--threads", "1", input, Path("old.png")});
        ASSERT_GT(pid, 0);
        // Wait (some 10 s at most) for the temporary, hidden from globs, to appear; then interrupt.
        bool writing = false;
        for (int i = 0; i < 1500 && !writing; ++i) {
            for (const std::string& name : Files())
                writing = writing || name.rfind(".old.png.tmp-", 0) == 0;
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_TRUE(writing) << "no hidden temporary appeared";
        kill(pid, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << c.signal << ": ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), c.status) << "signal " << c.signal;
        EXPECT_EQ(ReadFile(Path("old.png")), "old contents") << "signal " << c.signal;
        EXPECT_EQ(Files(), (std::vector<std::string>{"big.png", "old.png"})) << "signal " << c.signal;
    }
}

// Deep Zoom writes a folder of tiles through a temporary folder: an interrupt removes that too,
// and the command still ends with the interrupt's status.
TEST_F(TarnvikTrouble, AnInterruptedDeepZoomSaveRemovesItsTemporaryFolder)
{
    const std::string input = WriteRgb("big.png", 2500, 2500, 3, 23);
    for (const char* output : {"tiles.dz", "fs.dz[container=fs]"}) {
        const std::string name = std::string(output).substr(0, std::string(output).find('['));
        const pid_t pid = Start({"--threads", "1", input, Path(output)});
        ASSERT_GT(pid, 0);
        bool writing = false;
        for (int i = 0; i < 1500 && !writing; ++i) {
            for (const std::string& file : Files())
                writing = writing || file.rfind("." + name + ".tmp-", 0) == 0;
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_TRUE(writing) << output << ": no hidden temporary folder appeared";
        kill(pid, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << output << ": " << status;
        // The folder goes once the command's writer threads are gone with it: wait, 10 s at most.
        for (int i = 0; i < 1500 && Files().size() > 1; ++i) {
            const timespec pause = {0, 2000000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_EQ(Files(), std::vector<std::string>{"big.png"}) << output;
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
    for (const char* name : {"old.tif", "old.png", "old.jpg"}) {
        const std::string old = disk + "/" + name;
        WriteFile(old, "old contents");
        const Result result = Run("'" + input + "' '" + old + (name[4] == 'j' ? "[Q=100]'" : "'"));
        EXPECT_EQ(result.status, 1) << name << ": " << result.output;
        EXPECT_NE(result.output.find(old), std::string::npos) << result.output;
        EXPECT_EQ(ReadFile(old), "old contents") << name;
        remove(old.c_str());
        EXPECT_EQ(system(("test -z \"$(ls -A '" + disk + "')\"").c_str()), 0) << name << ": a temporary was left";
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

TEST_F(TarnvikTrouble, AnInputNamedLikeLoaderOptionsIsTheFileOfThatName)
{
    const std::string input = WriteRgb("in.png", 9, 7, 3, 12);
    WriteFile(Path("shot[1]"), ReadFile(input));
    const Result result = Run("'" + Path("shot[1]") + "' '" + Path("out.png") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(Decode(input), Decode(Path("out.png")), "shot[1]");
}

} // namespace
