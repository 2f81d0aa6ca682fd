// The tarnvik program end to end, through the real module, on real files.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

extern "C" {
#include "exact_model.h"
}

namespace {

// Drives the built program through a shell and judges it by exit status, printed text and the
// files it leaves. Each test gets its own temporary directory from the fixture, writes inputs
// there, calls Run, then decodes input and output alike and compares them pixel by pixel with the
// exact model. Run deletes its log after reading it, so a listing of the directory shows just what
// the test and the program made.
struct Result {
    int status;
    std::string output;  // stdout and stderr together
};

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> pixels;
};

Decoded Decode(const std::string& path)
{
    Decoded d;
    // The final 0 asks for the file's own channel count, so a program that dropped alpha or
    // widened grey would be noticed.
    uint8_t* data = stbi_load(path.c_str(), &d.width, &d.height, &d.channels, 0);
    if (data) {
        // The cast comes first so that the whole product is computed in size_t, not int.
        d.pixels.assign(data, data + size_t(d.width) * d.height * d.channels);
        stbi_image_free(data);
    }
    return d;
}

// Pseudo-random pixels with the given channel count.
std::vector<uint8_t> RandomPixels(int width, int height, int channels, uint32_t seed)
{
    std::vector<uint8_t> pixels(size_t(width) * height * channels);
    for (uint8_t& p : pixels) {
        // The multiplication wraps modulo 2^32, so a seed gives the same pixels on every run. The
        // top byte is taken because the low bits of such a generator repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        p = uint8_t(seed >> 24);
    }
    return pixels;
}

// Each output pixel is the exact model of the input pixel; alpha is unchanged.
void ExpectRecoloured(const Decoded& in, const Decoded& out)
{
    // The sizes must agree before the loop, which indexes both images by the input's dimensions. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(out.width, in.width);
    ASSERT_EQ(out.height, in.height);
    ASSERT_EQ(out.channels, in.channels);
    for (size_t p = 0; p < size_t(in.width) * in.height; ++p) {
        const uint8_t* a = &in.pixels[p * in.channels];
        const uint8_t* b = &out.pixels[p * out.channels];
        if (in.channels >= 3) {
            // stb stores red first while the model takes and gives blue first, so the order is
            // swapped on the way in and again in the comparisons. Pure red, RGB (255, 0, 0), goes
            // in as (0, 0, 255), comes out as (255, 127, 0), and is expected in the file as RGB
            // (0, 127, 255).
            const uint8_t bgr[3] = {a[2], a[1], a[0]};
            uint8_t expected[3];
            ModelRecolour(bgr, expected);
            ASSERT_EQ(b[0], expected[2]) << "pixel " << p;
            ASSERT_EQ(b[1], expected[1]) << "pixel " << p;
            ASSERT_EQ(b[2], expected[0]) << "pixel " << p;
            if (in.channels == 4)
                ASSERT_EQ(b[3], a[3]) << "alpha of pixel " << p;
        } else {
            // Grey is expected back unchanged: with three equal channels the model has nothing to
            // alter, as 128, 128, 128 stays the same.
            ASSERT_EQ(b[0], a[0]) << "grey pixel " << p;
            if (in.channels == 2)
                ASSERT_EQ(b[1], a[1]) << "alpha of pixel " << p;
        }
    }
}

class TarnvikHost : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tarnvik-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    Result Run(const std::string& arguments) const
    {
        const std::string log = Path("log.txt");
        // Input from /dev/null keeps the program from waiting on a terminal, and output to a file
        // means it does not see one either, which the progress check in the batch test relies on.
        const std::string command = std::string(TARNVIK_HOST) + " " + arguments + " >'" + log + "' 2>&1 </dev/null";
        const int raw = system(command.c_str());
        // A program ended by a signal gives -1, which matches no status the tests expect.
        Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(log)};
        remove(log.c_str());
        return result;
    }

    std::string WritePng(const std::string& name, int width, int height, int channels, uint32_t seed) const
    {
        const std::vector<uint8_t> pixels = RandomPixels(width, height, channels, seed);
        const std::string path = Path(name);
        // EXPECT is used because ASSERT cannot return from a function with a result. The last
        // argument is the row stride: the rows are tightly packed.
        EXPECT_TRUE(stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels));
        return path;
    }

    // Only the files the test itself made remain (no temporary files left behind).
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        // The -A option also lists dot files, where a temporary file could hide. ls sorts the
        // names, so callers can compare against a list in alphabetical order.
        FILE* ls = popen(("ls -A '" + dir + "'").c_str(), "r");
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

TEST_F(TarnvikHost, RecoloursPngsWithAlphaGreyAndOddWidths)
{
    // The sizes are mostly odd: 1001 RGB pixels take 3003 bytes, not a multiple of four, so the
    // filter's rows need padding that must not reach the output.
    const struct {
        const char* name;
        int width, height, channels;
    } cases[] = {{"rgba.png", 37, 5, 4}, {"grey.png", 33, 4, 1}, {"grey-alpha.png", 9, 9, 2},
                 {"rgb-odd.png", 1001, 3, 3}, {"one.png", 1, 1, 3}};
    for (const auto& c : cases) {
        const std::string input = WritePng(c.name, c.width, c.height, c.channels, 7);
        const std::string output = Path(std::string("out-") + c.name);
        const Result result = Run("'" + input + "' '" + output + "'");
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.output;
        ExpectRecoloured(Decode(input), Decode(output));
    }
}

TEST_F(TarnvikHost, ReadsJpegAndWritesBmp)
{
    // A committed file: stb's JPEG writer shifts negative values, which UBSan rejects.
    const std::string jpeg = TARNVIK_SOURCE_DIR "/tests/fixtures/photo.jpg";
    // BMP keeps pixels exactly, so the result can still be compared with the model without
    // tolerance.
    ASSERT_EQ(Run("'" + jpeg + "' '" + Path("photo.bmp") + "'").status, 0);
    ExpectRecoloured(Decode(jpeg), Decode(Path("photo.bmp")));
}

TEST_F(TarnvikHost, SameBytesForOneAndSevenThreads)
{
    // 97 rows do not divide evenly by seven (7 x 13 = 91, 6 left over), so the threads cannot all
    // get equal shares.
    const std::string input = WritePng("big.png", 301, 97, 3, 11);
    ASSERT_EQ(Run("--threads 1 '" + input + "' '" + Path("one.png") + "'").status, 0);
    ASSERT_EQ(Run("--threads 7 '" + input + "' '" + Path("seven.png") + "'").status, 0);
    // Compares the encoded files byte for byte; the check after it shows that the shared result is
    // also correct.
    EXPECT_EQ(ReadFile(Path("one.png")), ReadFile(Path("seven.png")));
    ExpectRecoloured(Decode(input), Decode(Path("seven.png")));
}

TEST_F(TarnvikHost, BatchGoesOnPastABadFileAndSaysSomeFailed)
{
    const std::string good1 = WritePng("a.png", 8, 8, 3, 1), good2 = WritePng("b.png", 5, 3, 4, 2);
    const std::string bad = Path("broken.png");
    WriteFile(bad, "not an image at all");
    // The bad file stands between the good ones, so b.png appears only if the batch continued. The
    // test never creates the output directory; the program has to.
    const Result result = Run("'" + good1 + "' '" + bad + "' '" + good2 + "' --out-dir '" + Path("out") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("broken.png"), std::string::npos) << result.output;
    ExpectRecoloured(Decode(good1), Decode(Path("out/a.png")));
    ExpectRecoloured(Decode(good2), Decode(Path("out/b.png")));
    EXPECT_FALSE(Exists(Path("out/broken.png")));

    // Two inputs that would write the same output: the second is refused, not silently lost.
    ASSERT_EQ(system(("mkdir '" + Path("other") + "' && cp '" + good2 + "' '" + Path("other/a.png") + "'").c_str()), 0);
    // Both inputs are called a.png and so map to clash/a.png. The first is 8 x 8 RGB and the other
    // 5 x 3 RGBA, so the decoded size alone tells which one was written.
    const Result clash = Run("'" + good1 + "' '" + Path("other/a.png") + "' --out-dir '" + Path("clash") + "'");
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.output.find("already writes"), std::string::npos) << clash.output;
    ExpectRecoloured(Decode(good1), Decode(Path("clash/a.png")));
    EXPECT_EQ(result.output.find("files done"), std::string::npos) << "progress shown off a terminal";
}

// The start of an RGB PNG whose header claims 18000 x 18000 pixels: within what the decoder
// accepts, beyond what the host takes.
std::string HugePngHeader()
{
    // 33 bytes are the 8-byte PNG signature and the complete 25-byte IHDR chunk; no image data
    // follows.
    std::string png = ReadFile(TARNVIK_SOURCE_DIR "/docs/chart.png").substr(0, 33);
    // Width and height are big-endian at offsets 16 and 20: 0x4650 is 70 x 256 + 80 = 18000. At
    // three bytes a pixel that is 972,000,000 bytes, still below 2^31.
    const unsigned char size[8] = {0, 0, 0x46, 0x50, 0, 0, 0x46, 0x50};
    png.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    return png;
}

TEST_F(TarnvikHost, BadInputsFailWithOneLineAndLeaveTheOutputAlone)
{
    const std::string good = WritePng("good.png", 4, 4, 3, 5);
    // 60 bytes keep the header with its valid size but cut off the rest, so the failure comes
    // after the dimensions are known.
    const std::string truncated = ReadFile(good).substr(0, 60);
    WriteFile(Path("truncated.png"), truncated);
    WriteFile(Path("text.png"), "hello, not an image\n");
    WriteFile(Path("huge.png"), HugePngHeader());
    WriteFile(Path("existing.png"), "keep me");
    const struct {
        std::string arguments, mention;
        // 1 is for work that failed, such as an unreadable input or module; 2 is for a command
        // line that is refused.
        int status;
    } cases[] = {
        {"'" + Path("missing.png") + "' '" + Path("existing.png") + "'", "missing.png", 1},
        {"'" + Path("truncated.png") + "' '" + Path("existing.png") + "'", "truncated", 1},
        {"'" + Path("text.png") + "' '" + Path("existing.png") + "'", "text.png", 1},
        {"'" + Path("huge.png") + "' '" + Path("existing.png") + "'", "too large", 1},
        {"'" + good + "' '" + Path("out.jpg") + "'", ".png or .bmp", 2},
        {"--module /nonexistent/Tarnvik.so '" + good + "' '" + Path("existing.png") + "'", "/nonexistent", 1},
        {"--module " TARNVIK_NO_FACTORY_MODULE " '" + good + "' '" + Path("existing.png") + "'", "no CreateInstance", 1},
        {"--module " TARNVIK_NULL_MODULE " '" + good + "' '" + Path("existing.png") + "'", "no filter object", 1},
        {"--bogus", "unknown option", 2},
        {"", "nothing to do", 2},
        {"--threads 0 '" + good + "' '" + Path("x.png") + "'", "--threads", 2},
        {"'" + good + "'", "one INPUT and one OUTPUT", 2},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.mention), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find("tarnvik: "), std::string::npos) << result.output;
        EXPECT_EQ(ReadFile(Path("existing.png")), "keep me") << c.arguments;
    }
    // Neither out.jpg nor x.png may appear, since those commands are refused. The order is that of
    // ls.
    const std::vector<std::string> expected = {"existing.png", "good.png", "huge.png", "text.png", "truncated.png"};
    EXPECT_EQ(Files(), expected) << "a temporary or partial file was left behind";
}

TEST_F(TarnvikHost, ReplacesAnExistingOutputOnSuccess)
{
    const std::string input = WritePng("in.png", 6, 6, 3, 9);
    // The old contents are not an image, so a successful decode afterwards proves that the file
    // was replaced.
    WriteFile(Path("existing.png"), "old contents");
    ASSERT_EQ(Run("'" + input + "' '" + Path("existing.png") + "'").status, 0);
    ExpectRecoloured(Decode(input), Decode(Path("existing.png")));
}

TEST_F(TarnvikHost, InfoDemoHelpAndVersion)
{
    Result info = Run("--info");
    EXPECT_EQ(info.status, 0) << info.output;
    // The number is the same four letters read as a little-endian integer: bytes 42 4C 55 45 are
    // B, L, U, E.
    EXPECT_NE(info.output.find("filter id: BLUE (0x45554C42)"), std::string::npos) << info.output;
    // The newline straight after BLUE pins that the list is printed without its closing semicolon.
    EXPECT_NE(info.output.find("id list: BLUE\n"), std::string::npos) << info.output;

    Result demo = Run("--demo '" + Path("demo/nested") + "'");  // parents made too
    ASSERT_EQ(demo.status, 0) << demo.output;
    EXPECT_NE(demo.output.find(Path("demo/nested/chart.png")), std::string::npos);
    ExpectRecoloured(Decode(Path("demo/nested/chart.png")), Decode(Path("demo/nested/chart-blue.png")));

    EXPECT_EQ(Run("--help").status, 0);
    Result version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("tarnvik 1."), std::string::npos) << version.output;
}

} // namespace
