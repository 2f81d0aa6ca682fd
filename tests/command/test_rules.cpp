// The rules both commands share, called directly: sizes as users write them, the size limit and
// the memory budget with their lines, and where an output's temporary goes.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform.h"
#include "rules/file_rules.h"
#include "rules/loader_options.h"
#include "rules/memory_budget.h"
#include "rules/sniff.h"
#include "rules/temporary.h"

namespace {

using namespace tarnvik;

// Every name both commands split: the last bracket, only when the name ends in one.
TEST(Rules, NamesSplitFromTheirOptionsAtTheLastBracket)
{
    // An empty pair of brackets still counts as options, so "out.jpg[]" and "a[b].png" both give
    // an empty options text and only hasOptions tells them apart. "dir[1]/in.tif[n=-1]" ends in a
    // bracket and is cut at the last opening one, which leaves the folder's own brackets in the
    // file name.
    const struct {
        const char* name;
        const char* file;
        const char* options;
        bool hasOptions;
    } cases[] = {
        {"in.tif[page=1]", "in.tif", "page=1", true},
        {"dir[1]/in.tif[n=-1]", "dir[1]/in.tif", "n=-1", true},
        {"out.jpg[]", "out.jpg", "", true},
        {"a[b].png", "a[b].png", "", false},
        {"in.tif]", "in.tif]", "", false},
        {"", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tarnvik::rules::NameWithOptions split = tarnvik::rules::SplitLoaderOptions(c.name);
        EXPECT_EQ(split.file, c.file);
        EXPECT_EQ(split.options, c.options);
        EXPECT_EQ(split.hasOptions, c.hasOptions);
    }
}

// What a file is from its first bytes, however few there are.
TEST(Rules, SniffKnowsTheFormatsWalkedHereAndGzip)
{
    using tarnvik::rules::FileKind;
    // Lengths are given by hand because the TIFF signatures hold a zero byte, where strlen would
    // stop: "MM\0*" would count as 2 bytes instead of 4. The PNG and TIFF signatures also appear
    // one byte short, and must then be kOther.
    const struct {
        const char* bytes;
        size_t length;
        FileKind kind;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n", 8, FileKind::kPng},  {"\x89PNG\r\n\x1a", 7, FileKind::kOther},
        {"\xff\xd8\xff\xe0", 4, FileKind::kJpeg},   {"GIF89a", 6, FileKind::kGif},
        {"GIF87a", 6, FileKind::kGif},                {"GIF88a", 6, FileKind::kOther},
        {"II*\0", 4, FileKind::kTiff},                {"MM\0*", 4, FileKind::kTiff},
        {"II+\0", 4, FileKind::kTiff},                {"MM\0+", 4, FileKind::kTiff},
        {"II*", 3, FileKind::kOther},                 {"\x1f\x8b\x08", 3, FileKind::kGzip},
        {"\x1f", 1, FileKind::kOther},                {"<svg", 4, FileKind::kOther},
        {"", 0, FileKind::kOther},
    };
    for (const auto& c : cases) {
        // Building the string from pointer and length keeps zero bytes in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.length)));
        EXPECT_EQ(tarnvik::rules::Sniff(reinterpret_cast<const unsigned char*>(c.bytes), c.length), c.kind);
    }
}

TEST(Rules, SizesAsUsersWriteThem)
{
    // A bare number is bytes, and K, M and G in either case are powers of 1024. The least size
    // accepted is exactly 1048576, so 1024K passes and 1023K, which is 1047552, does not. In the
    // last case 17179869184 is 2^34, and times 2^30 that makes 2^64, one more than uint64_t can
    // hold.
    const struct {
        const char* text;
        bool good;
        uint64_t bytes;
    } cases[] = {
        {"1M", true, 1 << 20},        {"512m", true, uint64_t(512) << 20}, {"2G", true, uint64_t(2) << 30},
        {"1024K", true, 1 << 20},     {"1048576", true, 1 << 20},          {"3g", true, uint64_t(3) << 30},
        {"1023K", false, 0},          {"1048575", false, 0},               {"0", false, 0},
        {"0G", false, 0},             {"", false, 0},                      {"M", false, 0},
        {"-1G", false, 0},            {" 1G", false, 0},                   {"1 G", false, 0},
        {"1GB", false, 0},            {"1T", false, 0},                    {"1.5G", false, 0},
        {"17179869184G", false, 0},  // past 64 bits once shifted
    };
    for (const auto& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(rules::ParseSize(c.text, bytes), c.good) << c.text;
        if (c.good)
            EXPECT_EQ(bytes, c.bytes) << c.text;
    }
}

// The width is checked before the height, and both before the product, so an image that breaks
// several limits gets a line about the first one only.
TEST(Rules, SizeLimitNamesTheLimitBroken)
{
    // The limits are inclusive: 32768 x 32768 and 16777216 x 64 are both exactly 2^30 pixels and
    // pass, while one more column on the first is refused. For two sides of UINT64_MAX the product
    // wraps round to 1, which would look tiny if it were tested alone.
    const struct {
        uint64_t width, height;
        std::string line;  // empty: within the limits
    } cases[] = {
        {1, 1, ""},
        {32768, 32768, ""},
        {16777216, 64, ""},
        {0, 5, "image of 0 x 5 pixels is empty"},
        {5, 0, "image of 5 x 0 pixels is empty"},
        {16777217, 1, "image of 16777217 x 1 pixels is too large (the limit is 16777216 pixels wide)"},
        {1, 16777217, "image of 1 x 16777217 pixels is too large (the limit is 16777216 pixels tall)"},
        {32769, 32768, "image of 32769 x 32768 pixels is too large (the limit is 1073741824 pixels)"},
        // Sides whose product does not fit in 64 bits: each side is checked first.
        {UINT64_MAX, UINT64_MAX,
         "image of 18446744073709551615 x 18446744073709551615 pixels is too large (the limit is 16777216 pixels wide)"},
    };
    for (const auto& c : cases) {
        std::string line;
        EXPECT_EQ(rules::WithinSizeLimit(c.width, c.height, line), c.line.empty()) << c.width << " x " << c.height;
        EXPECT_EQ(line, c.line);
    }
    std::string line;
    // Here 100 x 11 is 1100 pixels, past the 1000 allowed in all as well as the 10 allowed in
    // height, and the line names the height.
    EXPECT_FALSE(rules::WithinSizeLimit(100, 11, line, 1000, 1000, 10));
    EXPECT_EQ(line, "image of 100 x 11 pixels is too large (the limit is 10 pixels tall)");
}

TEST(Rules, BudgetRefusalSaysWhatTheCodecsWouldHold)
{
    std::string line;
    EXPECT_TRUE(rules::WithinBudget(100, 100, uint64_t(1) << 30, uint64_t(1) << 30, line));
    EXPECT_EQ(line, "");
    // A need equal to the budget passed above; one byte more is refused. The need is rounded up to
    // whole MB of 2^20 bytes, hence 1025 in the line, since rounding down would show 1024 against
    // a budget of 1024.
    EXPECT_FALSE(rules::WithinBudget(16384, 16384, (uint64_t(1) << 30) + 1, uint64_t(1) << 30, line));
    EXPECT_EQ(line, "image of 16384 x 16384 pixels is too large: its codecs would hold about 1025 MB at once, past "
                    "the memory budget of 1024 MB (--max-memory sets it)");
}

// The temporary goes beside the file a chain of links ends at, named for that file.
TEST(Rules, TemporaryGoesBesideTheLinksTarget)
{
    // mkdtemp writes the folder's real name over the X's, so this must be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/tarnvik-rules-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
    // A relative link is read from the folder that holds it, not from the working directory. No
    // photo.png is ever created, so the chain has to resolve even though its end does not exist.
    ASSERT_EQ(symlink("real/photo.png", (dir + "/near.png").c_str()), 0);
    ASSERT_EQ(symlink("near.png", (dir + "/far.png").c_str()), 0);

    // A fixed 42 in the process id's place makes the whole prefix predictable.
    const rules::Temporary plain = rules::TemporaryFor(dir + "/plain.png", 42);
    EXPECT_EQ(plain.target, dir + "/plain.png");
    EXPECT_EQ(plain.folder, dir);
    EXPECT_EQ(plain.prefix, dir + "/.plain.png.tmp-42-");

    const rules::Temporary linked = rules::TemporaryFor(dir + "/far.png", 42);
    EXPECT_EQ(linked.target, dir + "/real/photo.png");
    EXPECT_EQ(linked.folder, dir + "/real");
    EXPECT_EQ(linked.prefix, dir + "/real/.photo.png.tmp-42-");

    // This process's own names: its id, and a new number each time.
    const rules::Temporary own = rules::TemporaryFor("out.png");
    // A bare name gives "." as its folder, yet the prefix gets no "./" in front.
    EXPECT_EQ(own.folder, ".");
    EXPECT_EQ(own.prefix, ".out.png.tmp-" + std::to_string(getpid()) + "-");
    const std::string first = rules::NewTemporaryName(own), second = rules::NewTemporaryName(own);
    // rfind with position 0 can match only at the very start, so this tests that the name begins
    // with the prefix.
    EXPECT_EQ(first.rfind(own.prefix, 0), 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

} // namespace
