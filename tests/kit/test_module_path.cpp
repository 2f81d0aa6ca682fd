// Finding and loading the module: what TARNVIK_MODULE or a folder beside the binary holds is
// loaded only when it is a regular file, and anything else fails at once with its path named
// (a FIFO would make the load wait for a writer for ever).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "filter_module.h"

namespace {

using tarnvik::kit::BinaryFolder;
using tarnvik::kit::LoadModuleBeside;

struct Outcome {
    bool finished;      // false: still loading after the wait
    std::string error;  // the load's line (empty when it loaded)
};

// Loads in a child process, so that a load that waits for ever fails the test instead of
// hanging it; `named` goes into TARNVIK_MODULE when it is not empty.
Outcome LoadInChild(const std::string& named, const std::string& place)
{
    int channel[2];
    EXPECT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        if (named.empty())
            unsetenv("TARNVIK_MODULE");
        else
            setenv("TARNVIK_MODULE", named.c_str(), 1);
        std::string error;
        const bool loaded = LoadModuleBeside(reinterpret_cast<const void*>(&LoadInChild), error, {place}) != nullptr;
        const std::string report = loaded ? std::string() : error.empty() ? std::string("?") : error;
        ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    pollfd waiting = {channel[0], POLLIN, 0};
    const bool finished = poll(&waiting, 1, 10000) == 1;
    std::string report;
    char buffer[512];
    for (ssize_t got; finished && (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(got));
    close(channel[0]);
    if (!finished)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return {finished, report};
}

class ModulePath : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of each test's own: CTest runs the tests at once, each in its own process.
        folder_ = BinaryFolder(reinterpret_cast<const void*>(&LoadInChild)) + "module-path-tests/" + TestName() + "/";
        ASSERT_EQ(system(("rm -rf '" + folder_ + "' && mkdir -p '" + folder_ + "'").c_str()), 0);
    }
    static std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    std::string folder_;
};

TEST_F(ModulePath, WhatIsNoRegularFileIsRefusedAtOnceWithItsPath)
{
    const std::string fifo = folder_ + "fifo.so", subfolder = folder_ + "folder.so";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(subfolder.c_str(), 0700), 0);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {{"a FIFO", fifo}, {"a folder", subfolder}, {"a device", "/dev/zero"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.what);
        const Outcome outcome = LoadInChild(entry.path, "");
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.error, "cannot load the filter module " + entry.path + ": it is not a regular file");
    }
}

TEST_F(ModulePath, AFifoBesideTheBinaryIsNoModuleThere)
{
    const std::string place = "module-path-tests/" + TestName() + "/beside/";
    ASSERT_EQ(mkdir((folder_ + "beside").c_str(), 0700), 0);
    const std::string fifo = folder_ + "beside/" + tarnvik::kit::kModuleFileName;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const Outcome outcome = LoadInChild("", place);
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.error, "no filter module at " + fifo);
}

} // namespace
