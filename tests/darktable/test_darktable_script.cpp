// The darktable script tarnvik_blue inside darktable-cli, loaded from the lua folder of a private
// configuration as a user install has it: each export is the command's result on what darktable
// exported without the script, under the same name, with the same metadata.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "logged_command.h"
#include "vips_test_images.h"

namespace {

// One shell word, whatever the text holds.
std::string Quoted(const std::string& text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

class DarktableScript : public ::testing::Test {
protected:
    std::string dir;
    int runs = 0;

    static void SetUpTestSuite() { ASSERT_EQ(VIPS_INIT("darktable_script_tests"), 0); }

    void SetUp() override
    {
        dir = std::string(TARNVIK_DARKTABLE_TEST_DIR) + "/" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/out'").c_str()), 0);
    }

    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // darktable-cli exporting `in` to out/`out`, with a configuration and home of its own (a
    // library in memory), the script in its lua folder and loaded when `script` is set.
    CommandRun Export(const std::string& in, const std::string& out, bool script, const std::string& environment = "")
    {
        const std::string config = Path("config-" + std::to_string(++runs)), home = Path("home-" + std::to_string(runs));
        EXPECT_EQ(system(("mkdir -p '" + config + "/lua' '" + home + "' && cp '" TARNVIK_DARKTABLE_SCRIPT "' '" + config +
                          "/lua/'").c_str()),
                  0);
        return RunLogged("cd '" + Path("out") + "' && env HOME='" + home + "' TARNVIK_COMMAND='" TARNVIK_COMMAND "' " +
                             environment + " '" TARNVIK_DARKTABLE_CLI "' '" + in + "' " + Quoted(out) +
                             " --core --library :memory: --configdir '" + config + "' --disable-opencl" +
                             (script ? " --luacmd 'require \"tarnvik_blue\"'" : ""),
                         Path("darktable.log"));
    }

    void Command(const std::string& in, const std::string& out) const
    {
        const CommandRun run = RunLogged("env -u TARNVIK_MODULE '" TARNVIK_COMMAND "' -q '" + in + "' '" + out + "'",
                                         Path("command.log"));
        ASSERT_EQ(run.status, 0) << run.output;
    }

    std::string Listing() const
    {
        return RunLogged("ls -A '" + Path("out") + "'", Path("ls.log")).output;
    }
};

// darktable writes the time of the export into its ICC profile's header (bytes 24 to 35).
bool SameProfileButItsDate(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && a.size() > 36 && a.compare(0, 24, b, 0, 24) == 0 && a.compare(36, a.npos, b, 36) == 0;
}

// Two exports of separate runs of darktable, the pixels and metadata that came through the step.
void ExpectSameImage(const Decoded& expected, const Decoded& actual, const std::string& what)
{
    ASSERT_EQ(actual.width, expected.width) << what;
    ASSERT_EQ(actual.height, expected.height) << what;
    ASSERT_EQ(actual.bands, expected.bands) << what;
    ASSERT_TRUE(actual.pixels == expected.pixels) << what << ": the pixels differ";
    EXPECT_TRUE(SameProfileButItsDate(actual.icc, expected.icc))
        << what << ": ICC profiles of " << actual.icc.size() << " and " << expected.icc.size() << " bytes";
    EXPECT_EQ(actual.hasXmp, expected.hasXmp) << what << ": XMP";
    EXPECT_EQ(actual.orientation, expected.orientation) << what << ": the orientation";
}

// Every kind of input, exported as PNG and as JPEG: the script's export is the command's result
// on the plain export (a JPEG at the export's quality), metadata and name kept, nothing beside.
TEST_F(DarktableScript, ExportsAreTheCommandsResultUnderTheSameName)
{
    Save(RandomImage(101, 67, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 1), Path("rgba.png"));
    Save(RandomImage(97, 61, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 2), Path("photo.jpg"));
    Save(RandomImage(89, 59, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, 3), Path("deep.png"));
    Save(RandomImage(83, 53, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 4), Path("grey.png"));
    for (const char* in : {"rgba.png", "photo.jpg", "deep.png", "grey.png"}) {
        for (const char* type : {"png", "jpg"}) {
            const std::string name = std::string(in) + "." + type, what = std::string(in) + " as " + type;
            SCOPED_TRACE(what);
            CommandRun run = Export(Path(in), "plain-" + name, false);
            ASSERT_EQ(run.status, 0) << run.output;
            run = Export(Path(in), name, true);
            ASSERT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output.find("Tarnvik blue"), std::string::npos) << run.output;
            Command(Path("out/plain-" + name), Path(std::string("reference-") + name + (type[0] == 'j' ? "[Q=95]" : "")));
            ExpectSameImage(Decode(Path("reference-" + name)), Decode(Path("out/" + name)), what);
            // darktable's own metadata came through the step.
            EXPECT_TRUE(Decode(Path("out/" + name)).hasXmp) << what;
        }
    }
    EXPECT_EQ(Listing(), "deep.png.jpg\ndeep.png.png\ngrey.png.jpg\ngrey.png.png\nphoto.jpg.jpg\nphoto.jpg.png\n"
                         "plain-deep.png.jpg\nplain-deep.png.png\nplain-grey.png.jpg\nplain-grey.png.png\n"
                         "plain-photo.jpg.jpg\nplain-photo.jpg.png\nplain-rgba.png.jpg\nplain-rgba.png.png\n"
                         "rgba.png.jpg\nrgba.png.png\n");
}

// A name the shell would read otherwise (quotes, $, a leading dash) reaches the command as it is.
TEST_F(DarktableScript, NamesGoToTheCommandAsTheyAre)
{
    Save(RandomImage(41, 29, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5), Path("in.png"));
    const std::string odd = "-it's $HOME `x`.png";
    CommandRun run = Export(Path("in.png"), "plain.png", false);
    ASSERT_EQ(run.status, 0) << run.output;
    run = Export(Path("in.png"), "./" + odd, true);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Tarnvik blue"), std::string::npos) << run.output;
    Command(Path("out/plain.png"), Path("reference.png"));
    ExpectSameImage(Decode(Path("reference.png")), Decode(Path("out/" + odd)), odd);
}

// Without the command the export stays as darktable made it, and the step says why.
TEST_F(DarktableScript, AFailedStepLeavesTheExportAndSaysWhy)
{
    Save(RandomImage(41, 29, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 6), Path("in.png"));
    CommandRun run = Export(Path("in.png"), "plain.png", false);
    ASSERT_EQ(run.status, 0) << run.output;
    run = Export(Path("in.png"), "out.png", true, "TARNVIK_COMMAND=" + Path("no-such-command"));
    EXPECT_NE(run.output.find("Tarnvik blue: out.png is left as exported: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("no-such-command"), std::string::npos) << run.output;
    ExpectSameImage(Decode(Path("out/plain.png")), Decode(Path("out/out.png")), "the export");
}

} // namespace
