// A batch's plan, made in this process on a small tree of files: each input's output name, the
// clash rules, and what folder inputs bring in.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "batch/plan.h"
#include "image_pipeline.h"
#include "vips_test_images.h"

namespace {

using namespace tarnvik;

// Each test gets an empty folder of its own and builds its tree with Image. It then compares
// Lines(Plan(...)) with text, so a failure prints whole plans rather than single fields.
class BatchPlan : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not once per test as SetUp does. The ASSERT
    // needs a function returning void, because on failure it returns from it.
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(pipeline::Start("batch_plan_tests", Settings(), error)) << error;
    }
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char folder[] = "/tmp/tarnvik-plan-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    // A small PNG at `name`, whatever its extension (its folders made first).
    std::string Image(const std::string& name) const
    {
        // The picture is saved as made.png and then moved, because libvips picks the saver by the
        // name's ending. Saved directly, "x/b.tif" would be a TIFF, and "bare" or ".hidden" would
        // find no saver at all.
        Save(RandomImage(3, 2, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 1), Path("made.png"));
        // The single quotes keep a backslash in a name as it is, which the backslash test needs. A
        // name with a single quote in it would end the quoting early. The move also takes made.png
        // away, so it never shows up as an extra file in a folder being planned.
        EXPECT_EQ(system(("mkdir -p \"$(dirname '" + Path(name) + "')\" && mv '" + Path("made.png") + "' '" +
                          Path(name) + "'").c_str()),
                  0);
        return Path(name);
    }
    command::BatchPlan Plan(const std::vector<std::string>& inputs, const std::string& format = "",
                            bool recursive = false) const
    {
        command::Options options;
        options.inputs = inputs;
        options.outDir = Path("out");
        options.format = format;
        options.recursive = recursive;
        return command::PlanBatch(options);
    }
    // "input -> output" for each planned file, and "input: reason" for each refused one.
    static std::vector<std::string> Lines(const command::BatchPlan& plan)
    {
        // Planned files come first and refused ones after them, so the list need not follow the
        // order of the inputs: an input refused in second place appears after every planned one.
        std::vector<std::string> lines;
        for (const command::PlannedFile& file : plan.files)
            lines.push_back(file.input + " -> " + file.output);
        for (const command::Refusal& refused : plan.refused)
            lines.push_back(refused.input + ": " + refused.reason);
        return lines;
    }

    std::string dir;
};

TEST_F(BatchPlan, OutputsTakeTheInputsNameAndTheFormatAskedFor)
{
    // "bare" has no extension and the dot of ".hidden" starts its name, so a format is appended to
    // both: ".hidden" gives ".hidden.webp", not ".webp". For "x/b.tif", named directly, the folder
    // x is dropped from the output.
    const std::string a = Image("a.png"), b = Image("x/b.tif"), bare = Image("bare"), hidden = Image(".hidden");
    const std::string out = Path("out");
    EXPECT_EQ(Lines(Plan({a, b, bare, hidden})),
              (std::vector<std::string>{a + " -> " + out + "/a.png", b + " -> " + out + "/b.tif",
                                        bare + " -> " + out + "/bare", hidden + " -> " + out + "/.hidden"}));
    EXPECT_EQ(Lines(Plan({a, b, bare, hidden}, "webp")),
              (std::vector<std::string>{a + " -> " + out + "/a.webp", b + " -> " + out + "/b.webp",
                                        bare + " -> " + out + "/bare.webp", hidden + " -> " + out + "/.hidden.webp"}));
}

TEST_F(BatchPlan, NoOutputLandsOnAnotherInputOrAnotherInputsOutput)
{
    // `second` shares its base name with `first`, and `replaced` would write out/c.png, which is
    // the input `inside`. `inside` and `own` already sit in the output folder, so each one's
    // output is its own path.
    const std::string first = Image("a.png"), second = Image("x/a.png"), inside = Image("out/c.png"),
                      replaced = Image("y/c.png"), own = Image("out/d.png");
    const std::string out = Path("out");
    EXPECT_EQ(Lines(Plan({first, second, inside, replaced, own})),
              (std::vector<std::string>{
                  first + " -> " + out + "/a.png", inside + " -> " + out + "/c.png",
                  own + " -> " + out + "/d.png",  // an output may replace its own input
                  second + ": an earlier input already writes " + out + "/a.png",
                  replaced + ": its output " + out + "/c.png would replace the input " + inside}));
    // Two names of one file write one output, as any two inputs would.
    EXPECT_EQ(Lines(Plan({first, dir + "/./a.png"})),
              (std::vector<std::string>{first + " -> " + out + "/a.png",
                                        dir + "/./a.png: an earlier input already writes " + out + "/a.png"}));
}

TEST_F(BatchPlan, ABackslashIsACharacterOfTheName)
{
    // On Linux only "/" parts folders: "d\x.png" is one file, whose output keeps its whole name.
    const struct {
        const char* input;
        const char* output;
        const char* webp;  // the output with --format webp
    } cases[] = {{"d\\x.png", "d\\x.png", "d\\x.webp"},
                 {"e\\x.png", "e\\x.png", "e\\x.webp"},
                 {"a\\.png", "a\\.png", "a\\.webp"},
                 {"f\\", "f\\", "f\\.webp"},
                 {"\\g", "\\g", "\\g.webp"}};
    std::vector<std::string> inputs, outputs, webps;
    for (const auto& c : cases) {
        // Expected lines start from the path Image returns, so only the output part comes from the
        // table. In "f\" the backslash is the last character, and with webp the extension goes
        // after it: "f\.webp".
        inputs.push_back(Image(c.input));
        outputs.push_back(inputs.back() + " -> " + Path("out") + "/" + c.output);
        webps.push_back(inputs.back() + " -> " + Path("out") + "/" + c.webp);
    }
    EXPECT_EQ(Lines(Plan(inputs)), outputs);
    EXPECT_EQ(Lines(Plan(inputs, "webp")), webps);
}

TEST_F(BatchPlan, FoldersBringInTheirImagesInOrderAndSkipTheRest)
{
    // b.png is made before a.png, so the expected order of a before b can't come from the order of
    // creation.
    const std::string b = Image("photos/b.png"), a = Image("photos/a.png"), deep = Image("photos/2023/june/c.png");
    ASSERT_EQ(system(("echo notes > '" + Path("photos/notes.txt") + "'").c_str()), 0);
    const std::string out = Path("out");
    const command::BatchPlan flat = Plan({Path("photos")});
    EXPECT_EQ(Lines(flat), (std::vector<std::string>{a + " -> " + out + "/a.png", b + " -> " + out + "/b.png"}));
    // The one skipped entry is notes.txt. The subfolder 2023, left alone without `recursive`,
    // isn't counted.
    EXPECT_EQ(flat.skipped, 1u);
    EXPECT_TRUE(flat.folders.empty());

    // "2023" sorts before "a.png" because digits come before letters, so the deep file leads the
    // list. Its path below the input folder is kept under the output folder.
    const command::BatchPlan deepPlan = Plan({Path("photos")}, "", true);
    EXPECT_EQ(Lines(deepPlan), (std::vector<std::string>{deep + " -> " + out + "/2023/june/c.png",
                                                         a + " -> " + out + "/a.png", b + " -> " + out + "/b.png"}));
    // A parent stands before its child, so folders created one by one in this order always have
    // somewhere to go.
    EXPECT_EQ(deepPlan.folders, (std::vector<std::string>{out + "/2023", out + "/2023/june"}));
    EXPECT_EQ(deepPlan.files[0].label, "2023/june/c.png");

    // The output folder inside an input folder is not walked into.
    Image("photos/out/old.png");
    command::Options options;
    options.inputs = {Path("photos")};
    options.outDir = Path("photos/out");
    options.recursive = true;
    // Binding the loop to the `files` member keeps the whole temporary plan alive until the loop
    // ends.
    for (const command::PlannedFile& file : command::PlanBatch(options).files)
        EXPECT_EQ(file.input.find("/out/"), std::string::npos) << file.input;
}

} // namespace
