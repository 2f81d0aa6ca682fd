// The command in scripts: standard input and output, messages that name what is wrong, and
// outputs that replace files, links and Deep Zoom pieces the way Unix tools do.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "command/command_fixture.h"

namespace {

// A suite of its own: each file's fixture is its own class to GoogleTest.
class TarnvikScripting : public TarnvikHost {};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

TEST_F(TarnvikScripting, StandardInputAndOutputWorkThroughPipes)
{
    const std::string png = WriteRgb("in.png", 23, 7, 3, 4), tif = WriteRgb("in.tif", 23, 7, 4, 5);
    const std::string out = Quoted(Path("out.bin"));
    const struct {
        std::string line, input, magic;  // magic: the first bytes of the format expected in out.bin
    } cases[] = {
        {"cat " + Quoted(png) + " | " + Command() + " - " + Quoted(Path("out.png")) + " && mv " +
             Quoted(Path("out.png")) + " " + out, png, "\x89PNG"},
        {Command() + " " + Quoted(png) + " - > " + out, png, "\x89PNG"},  // the input's format
        {Command() + " " + Quoted(png) + " /dev/stdout > " + out, png, "\x89PNG"},
        {"cat " + Quoted(png) + " | " + Command() + " - - --format .tif > " + out, png, "II*"},
        {"cat " + Quoted(png) + " | " + Command() + " - - --format 'jpg[Q=100]' > " + out, "", "\xFF\xD8\xFF"},
        {"cat " + Quoted(tif) + " | " + Command() + " - - > " + out, tif, "II*"},  // TIFF seeks: read ahead
    };
    for (const auto& c : cases) {
        remove(Path("out.bin").c_str());
        const Result result = RunLine(c.line);
        ASSERT_EQ(result.status, 0) << c.line << "\n" << result.output;
        EXPECT_EQ(result.output, "") << c.line;
        const std::string written = ReadFile(Path("out.bin"));
        EXPECT_EQ(written.compare(0, c.magic.size(), c.magic), 0) << c.line;
        if (!c.input.empty())
            ExpectRecoloured(Decode(c.input), Decode(Path("out.bin")), c.line);
    }
    const Result svg = RunLine("cat " + Quoted(png) + " | " + Command() + " - - --format svg > " + out);
    EXPECT_EQ(svg.status, 2) << svg.output;
    // No saver writes SVG: standard output needs a --format then.
    WriteFile(Path("in.svg"), "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    const Result notStreamed = RunLine(Command() + " --trust-input " + Quoted(Path("in.svg")) + " - > " + out);
    EXPECT_EQ(notStreamed.status, 1) << notStreamed.output;
    EXPECT_NE(notStreamed.output.find("standard output"), std::string::npos) << notStreamed.output;
}

// A TIFF of pages through pipes and redirections both ways: libtiff reads back what it writes,
// which neither a pipe nor a file opened for writing alone allows, so the file is made in memory
// first, within the budget; a TIFF of many pages on standard input is read in runs of pages.
TEST_F(TarnvikScripting, ATiffOfPagesThroughPipesAndRedirections)
{
    VipsImage* tall = RandomImage(100, 40 * 100, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9);
    vips_image_set_int(tall, VIPS_META_PAGE_HEIGHT, 100);
    Save(tall, Path("pages.tif"));
    const Decoded in = Decode(Path("pages.tif"), false, true);
    const std::string pages = Quoted(Path("pages.tif")), out = Quoted(Path("out.tif"));
    for (const std::string& line : {"cat " + pages + " | " + Command() + " - - | cat > " + out,
                                    Command() + " - - < " + pages + " > " + out,
                                    Command() + " " + pages + " - > " + out}) {
        remove(Path("out.tif").c_str());
        const Result result = RunLine(line);
        ASSERT_EQ(result.status, 0) << line << "\n" << result.output;
        EXPECT_EQ(result.output, "") << line;
        const Decoded written = Decode(Path("out.tif"), false, true);
        EXPECT_EQ(written.pages, 40) << line;
        ExpectRecoloured(in, written, line);
    }
    // 1.2 MB of pixels, which the TIFF loader streams, but the whole file would be held.
    const Result held = RunLine(Command() + " --max-memory 1M " + pages + " - > " + out);
    EXPECT_EQ(held.status, 1) << held.output;
    EXPECT_NE(held.output.find(Path("pages.tif") + ": its whole TIFF file for standard output of "), std::string::npos)
        << held.output;
    EXPECT_EQ(ReadFile(Path("out.tif")), "");
}

TEST_F(TarnvikScripting, StandardOutputClosedEarlySaysSoInOneLine)
{
    // Far more than a pipe holds, so that the reader is gone while the command still writes.
    const std::string png = WriteRgb("in.png", 1000, 1000, 3, 14);
    const Result result = RunLine("{ " + Command() + " " + Quoted(png) + " - --format png; echo $? > " +
                                  Quoted(Path("status")) + "; } | head -c 100 > /dev/null");
    EXPECT_EQ(ReadFile(Path("status")), "1\n") << result.output;
    EXPECT_EQ(result.output, "tarnvik: " + png + ": standard output was closed before the whole image was written\n");
}

TEST_F(TarnvikScripting, MessagesNameWhatIsWrong)
{
    const std::string in = Quoted(WriteRgb("in.png", 4, 4, 3, 1));
    WriteFile(Path("file"), "a file");
    WriteFile(Path("text.png"), "not an image\n");
    const struct {
        std::string arguments, mention;
        int status;
    } cases[] = {
        {in + " " + Quoted(Path("missing/out.png")), "the folder " + Path("missing") + " does not exist", 1},
        {in + " --out-dir " + Quoted(Path("file")), Path("file") + " is a file, not a folder", 1},
        {"--demo " + Quoted(Path("file")), Path("file") + " is a file, not a folder", 1},
        {Quoted(Path("text.png")) + " " + Quoted(Path("out.png")), "is not a known file format", 1},
        {in + " " + Quoted(Path("folder")), "'" + Path("folder") + "' is a folder: to write into it, give --out-dir", 2},
        {in + " " + Quoted(Path("new/")), "'" + Path("new/") + "' is a folder: to write into it, give --out-dir", 2},
        {"--dry-run --info", "--dry-run goes with input files", 2},
    };
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.mention), std::string::npos) << c.arguments << "\n" << result.output;
        EXPECT_EQ(result.output.find("Vips"), std::string::npos) << "a libvips class name: " << result.output;
    }

    // A format given with its dot names the same format.
    const Result dotted = Run(in + " --out-dir " + Quoted(Path("webp")) + " --format .webp");
    EXPECT_EQ(dotted.status, 0) << dotted.output;
    EXPECT_TRUE(Exists(Path("webp/in.webp")));
}

TEST_F(TarnvikScripting, ReplacingAFileKeepsItsModeOwnerAndLinks)
{
    const std::string in = WriteRgb("in.png", 9, 5, 3, 8);
    const Decoded original = Decode(in);
    struct stat info;

    WriteFile(Path("private.png"), "old");
    ASSERT_EQ(chmod(Path("private.png").c_str(), 0640), 0);
    const bool root = geteuid() == 0;
    if (root)
        ASSERT_EQ(chown(Path("private.png").c_str(), 65534, 65534), 0);
    ASSERT_EQ(Run(Quoted(in) + " " + Quoted(Path("private.png"))).status, 0);
    ASSERT_EQ(stat(Path("private.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    if (root)
        EXPECT_EQ(info.st_uid, 65534u);
    ExpectRecoloured(original, Decode(Path("private.png")), "mode kept");

    // Through links: the target is replaced in its own folder, the links stay links.
    ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
    WriteFile(Path("real/target.png"), "old");
    ASSERT_EQ(symlink("real/target.png", Path("relative.png").c_str()), 0);
    ASSERT_EQ(symlink(Path("relative.png").c_str(), Path("chain.png").c_str()), 0);
    ASSERT_EQ(symlink("real/new.png", Path("dangling.png").c_str()), 0);
    for (const char* link : {"relative.png", "chain.png", "dangling.png"}) {
        const Result result = Run(Quoted(in) + " " + Quoted(Path(link)));
        ASSERT_EQ(result.status, 0) << link << ": " << result.output;
        ASSERT_EQ(lstat(Path(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " was replaced by a file";
        ExpectRecoloured(original, Decode(Path(link)), link);
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"chain.png", "dangling.png", "in.png", "private.png", "real",
                                                 "relative.png"}));
    EXPECT_EQ(ReadFile(Path("real/new.png")).compare(0, 4, "\x89PNG"), 0);
}

TEST_F(TarnvikScripting, DeepZoomPiecesTakeTheFinalName)
{
    const std::string in = Quoted(WriteRgb("in.png", 300, 200, 3, 6));
    // The zip container: its folders are named after the file.
    ASSERT_EQ(Run(in + " " + Quoted(Path("tiles.dz"))).status, 0);
    const std::string zip = ReadFile(Path("tiles.dz"));
    EXPECT_NE(zip.find("tiles/tiles_files/"), std::string::npos);
    EXPECT_EQ(zip.find(".tmp-"), std::string::npos) << "a piece named after the temporary";

    // A folder and a .dzi beside it, and nothing else.
    const Result folder = Run(in + " " + Quoted(Path("fs.dz[container=fs]")));
    ASSERT_EQ(folder.status, 0) << folder.output;
    EXPECT_NE(ReadFile(Path("fs.dzi")).find("<Image"), std::string::npos);
    EXPECT_TRUE(Exists(Path("fs_files/0/0_0.jpeg")));
    EXPECT_EQ(Files(), (std::vector<std::string>{"fs.dzi", "fs_files", "in.png", "tiles.dz"}));

    // The folder of the first run is in the way of a second: refused, nothing moved or left.
    WriteFile(Path("fs.dzi"), "old");
    const Result again = Run(in + " " + Quoted(Path("fs.dz[container=fs]")));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("fs_files is in the way"), std::string::npos) << again.output;
    EXPECT_EQ(ReadFile(Path("fs.dzi")), "old");
    EXPECT_EQ(Files(), (std::vector<std::string>{"fs.dzi", "fs_files", "in.png", "tiles.dz"}));
}

} // namespace
