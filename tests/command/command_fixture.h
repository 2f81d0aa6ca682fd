// The fixture of the command's end-to-end suites: a private folder per test, the command run
// through the shell and the files it leaves.
#ifndef TARNVIK_TESTS_COMMAND_COMMAND_FIXTURE_H
#define TARNVIK_TESTS_COMMAND_COMMAND_FIXTURE_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "command/lying_headers.h"
#include "vips_test_images.h"

namespace {

struct Result {
    int status;
    std::string output;  // stdout and stderr together
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A valid one-pixel 24-bit BMP (blue 10, green 20, red 30): libvips reads BMP only through
// ImageMagick, a loader it marks untrusted.
inline std::string OnePixelBmp()
{
    const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 10, 20, 30, 0};
    return std::string(reinterpret_cast<const char*>(bmp), sizeof bmp);
}

class TarnvikHost : public ::testing::Test {
protected:
    std::string dir;

    static void SetUpTestSuite()
    {
        ASSERT_EQ(VIPS_INIT("host_tests"), 0);
        vips_cache_set_max(0);  // the tests rewrite files under the same names
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/tarnvik-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    Result Run(const std::string& arguments) const
    {
        return RunLine(std::string(TARNVIK_COMMAND) + " " + arguments + " </dev/null");
    }

    static std::string Command() { return TARNVIK_COMMAND; }

    // A shell line, its stderr and whatever of its stdout it does not redirect itself captured.
    Result RunLine(const std::string& line) const
    {
        const std::string log = Path("log.txt");
        const int raw = system(("{ " + line + "; } >'" + log + "' 2>&1").c_str());
        Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(log)};
        remove(log.c_str());
        return result;
    }

    std::string WriteRgb(const std::string& name, int width, int height, int bands, uint32_t seed) const
    {
        const VipsInterpretation type = bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
        Save(RandomImage(width, height, bands, VIPS_FORMAT_UCHAR, type, seed), Path(name));
        return Path(name);
    }

    // Only the files the test itself made remain (no temporary files left behind); in the test's
    // folder, or in `folder` inside it.
    std::vector<std::string> Files(const std::string& folder = "") const
    {
        std::vector<std::string> names;
        FILE* ls = popen(("ls -A '" + (folder.empty() ? dir : Path(folder)) + "'").c_str(), "r");
        char line[512];
        while (fgets(line, sizeof line, ls)) {
            std::string name(line);
            name.erase(name.find_last_not_of('\n') + 1);
            names.push_back(name);
        }
        pclose(ls);
        return names;
    }
};

} // namespace

#endif
