// Batches end to end: many files in flight, failures that stay with their file, folders in and
// out, and output names that would overwrite inputs or each other.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <algorithm>
#include <string>
#include <vector>

#include "command/command_fixture.h"

namespace {

// Runs the command on small generated images in a fresh folder per test, then checks its exit
// status, messages, output names and pixels. A test writes its inputs, builds a shell line with
// the paths in single quotes, and compares what the run left with the decoded inputs or with an
// expected list of files. The line helpers tie a message to the file it names in the combined
// output, while Records splits NUL-ended records, which need standard output alone. Inputs are
// often given different sizes, so that a decoded output shows which input it came from.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

class TarnvikBatch : public TarnvikHost {
protected:
    // Every file under `folder`, as paths relative to it, sorted.
    std::vector<std::string> FilesUnder(const std::string& folder) const
    {
        std::vector<std::string> names;
        // Changing into the folder first makes find print paths relative to it, and sorting gives
        // lists that can be compared directly between two folders. Only regular files are listed,
        // so a symbolic link in the folder does not appear. If the folder is missing, cd fails and
        // the list is empty.
        FILE* find = popen(("cd '" + Path(folder) + "' && find . -type f | sort").c_str(), "r");
        char line[512];
        while (fgets(line, sizeof line, find)) {
            std::string name(line + 2);  // without "./"
            // Drops the newline that fgets keeps: for "a.png" the last other character is at 4, so
            // the erase starts at 5.
            name.erase(name.find_last_not_of('\n') + 1);
            names.push_back(name);
        }
        pclose(find);
        return names;
    }

    // Counts lines, not occurrences: a line that holds the name twice adds 1. The match is a plain
    // substring, so callers need names that are not part of another file's name or message.
    static size_t LinesNaming(const std::string& output, const std::string& name)
    {
        std::istringstream lines(output);
        size_t count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.find(name) != std::string::npos;
        return count;
    }

    // The line of `output` that names `name`, or "".
    static std::string LineNaming(const std::string& output, const std::string& name)
    {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(name) != std::string::npos)
                return line;
        // Searching the empty string for a reason finds nothing, so a test that looks for text in
        // the line of a file that was never named fails instead of passing by accident.
        return "";
    }
};

TEST_F(TarnvikBatch, KeepsNamesGoesOnPastABadFileAndRefusesClashes)
{
    const std::string good1 = WriteRgb("a.png", 8, 8, 3, 1), good2 = WriteRgb("b.tif", 5, 3, 4, 2);
    const std::string bad = Path("broken.png");
    WriteFile(bad, "not an image at all");
    // The bad file stands between the two good ones, so the output of b.tif shows that the batch
    // went on after the failure.
    const Result result = Run("'" + good1 + "' '" + bad + "' '" + good2 + "' --out-dir '" + Path("out") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("broken.png"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("1 of 3 files failed"), std::string::npos) << result.output;
    ExpectRecoloured(Decode(good1), Decode(Path("out/a.png")), "a.png");
    ExpectRecoloured(Decode(good2), Decode(Path("out/b.tif")), "b.tif");
    EXPECT_FALSE(Exists(Path("out/broken.png")));
    EXPECT_EQ(result.output.find("files done"), std::string::npos) << "progress shown off a terminal";

    // Without --format the outputs kept their extensions; here b.tif becomes b.webp. The saver
    // option asks for lossless coding because the pixels are compared below, and lossy coding
    // would change them.
    const Result converted = Run("'" + good1 + "' '" + good2 + "' --format webp[lossless] --out-dir '" + Path("webp") + "'");
    EXPECT_EQ(converted.status, 0) << converted.output;
    ExpectRecoloured(Decode(good2), Decode(Path("webp/b.webp")), "b.tif as webp");

    // Two inputs that would write the same output: the second is refused, not silently lost.
    ASSERT_EQ(system(("mkdir '" + Path("other") + "' && cp '" + good2 + "' '" + Path("other/a.png") + "'").c_str()), 0);
    // The second input is a copy of the 5 x 3 TIFF under the name a.png, so only the output names
    // clash. The first input is 8 x 8, and the output decoding to its pixels shows that the
    // earlier input won.
    const Result clash = Run("'" + good1 + "' '" + Path("other/a.png") + "' --out-dir '" + Path("clash") + "'");
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.output.find("already writes"), std::string::npos) << clash.output;
    ExpectRecoloured(Decode(good1), Decode(Path("clash/a.png")), "first of the clash");
}

TEST_F(TarnvikBatch, SameBytesWhateverTheFilesInFlight)
{
    // Every kind the filter takes, in formats with different savers, and sizes that split into
    // several strips and threads.
    std::string inputs;
    // Widths run from 40 to 40 + 37 * 23 = 891 and heights from 30 to 30 + 23 * 4 = 122. The index
    // is part of each name, so no two of the 24 inputs ask for the same output.
    for (int i = 0; i < 24; ++i) {
        const char* extensions[] = {".png", ".jpg", ".tif", ".webp"};
        // The extension and the band count both follow i % 4: PNG gets 1 band, JPEG 3, TIFF 3 and
        // WebP 4. Without the exception JPEG would get 1 + 1 = 2 bands.
        const int bands = i % 4 == 1 ? 3 : 1 + i % 4;  // JPEG gets RGB
        const std::string name = "in" + std::to_string(i) + extensions[i % 4];
        inputs += " '" + WriteRgb(name, 40 + 37 * i, 30 + 23 * (i % 5), bands, uint32_t(i)) + "'";
    }
    for (const char* jobs : {"1", "8"}) {
        // The number of jobs also names the output folder, so the two runs leave their files in
        // "1" and "8" for the comparison below.
        const Result result = Run("--jobs " + std::string(jobs) + inputs + " --out-dir '" + Path(jobs) + "'");
        ASSERT_EQ(result.status, 0) << jobs << ": " << result.output;
        EXPECT_EQ(result.output, "") << jobs;
    }
    const std::vector<std::string> names = FilesUnder("1");
    ASSERT_EQ(names.size(), 24u);
    EXPECT_EQ(FilesUnder("8"), names);
    for (const std::string& name : names) {
        EXPECT_EQ(ReadFile(Path("1/" + name)), ReadFile(Path("8/" + name))) << name;
        // JPEG and WebP are saved lossily by default, so their pixels are not compared with the
        // source; for them the test rests on the two runs giving equal bytes.
        if (name.find(".png") != std::string::npos || name.find(".tif") != std::string::npos)
            ExpectRecoloured(Decode(Path(name)), Decode(Path("8/" + name)), name);
    }
}

TEST_F(TarnvikBatch, BadFilesFailAloneEachNamedOnceWithItsOwnReason)
{
    const std::string good = WriteRgb("good.png", 64, 48, 3, 5);
    const std::string png = ReadFile(good);
    // Half of the bytes keep the PNG's header whole, so the file is recognised as an image and
    // fails only when its pixel data runs out.
    WriteFile(Path("truncated.png"), png.substr(0, png.size() / 2));
    // 40000 x 40000 is 1.6 billion pixels. The header's checksum is made to match the claimed
    // size, so the refusal comes from the size and not from a corrupt header.
    WriteFile(Path("huge.png"), PngClaiming(png, 40000, 40000));
    WriteFile(Path("text.png"), "hello, not an image\n");
    std::string jpeg = ReadFile(WriteRgb("cut.jpg", 300, 200, 3, 8));
    // The whole JPEG was read into memory first, so its first third can be written back over the
    // same path.
    WriteFile(Path("cut.jpg"), jpeg.substr(0, jpeg.size() / 3));
    const char* badNames[] = {"truncated.png", "huge.png", "text.png", "cut.jpg"};
    std::string inputs;
    std::vector<std::string> goods;
    for (int i = 0; i < 12; ++i) {
        goods.push_back(WriteRgb("good" + std::to_string(i) + ".png", 50 + i, 40, 3, uint32_t(20 + i)));
        inputs += " '" + goods.back() + "'";
        // At i = 2, 5, 8 and 11 the quotient i / 3 is 0, 1, 2 and 3, which takes each bad name
        // once. With the 12 good files that makes the 16 inputs of the summary; good.png only
        // supplies bytes and is not in the batch.
        if (i % 3 == 2)  // a bad file between every few good ones
            inputs += " '" + Path(badNames[i / 3]) + "'";
    }
    const Result result = Run("--jobs 8" + inputs + " --out-dir '" + Path("out") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("4 of 16 files failed"), std::string::npos) << result.output;
    const struct {
        const char* name;
        const char* reason;  // a word of its own failure, which no other file's line has
    } bad[] = {{"truncated.png", "IDAT chunk"}, {"huge.png", "too large"}, {"text.png", "not a known"},
               {"cut.jpg", "Premature end"}};
    for (const auto& b : bad) {
        EXPECT_EQ(LinesNaming(result.output, b.name), 1u) << b.name << "\n" << result.output;
        const std::string line = LineNaming(result.output, b.name);
        EXPECT_NE(line.find(b.reason), std::string::npos) << line;
        // The loop variables are references into the array, so comparing addresses skips the entry
        // itself and checks its line against the other three reasons.
        for (const auto& other : bad)
            if (&other != &b)
                EXPECT_EQ(line.find(other.reason), std::string::npos) << "another file's reason in: " << line;
        EXPECT_FALSE(Exists(Path("out/") + b.name));
    }
    for (const std::string& input : goods)
        ExpectRecoloured(Decode(input), Decode(Path("out/" + BaseName(input))), input);
    EXPECT_EQ(FilesUnder("out").size(), goods.size()) << "a temporary or partial file was left behind";
}

TEST_F(TarnvikBatch, AFileThatCrashesItsProcessFailsAlone)
{
    // The crashing module takes down the process on images 13 pixels wide.
    std::string inputs;
    std::vector<std::string> goods;
    for (int i = 0; i < 6; ++i) {
        goods.push_back(WriteRgb("good" + std::to_string(i) + ".png", 20 + i, 9, 3, uint32_t(i)));
        inputs += " '" + goods.back() + "'";
    }
    inputs += " '" + WriteRgb("crash.png", 13, 400, 3, 99) + "'";
    // Its output is a link to a file elsewhere: the worker writes its temporary beside that file.
    ASSERT_EQ(system(("mkdir -p '" + Path("out") + "' '" + Path("elsewhere") + "'").c_str()), 0);
    WriteFile(Path("elsewhere/crash.png"), "old contents");
    ASSERT_EQ(symlink("../elsewhere/crash.png", Path("out/crash.png").c_str()), 0);
    const Result result =
        Run("--module " TARNVIK_MISBEHAVING_MODULE " --jobs 3" + inputs + " --out-dir '" + Path("out") + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(LineNaming(result.output, "crash.png").find("the worker reading it"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("1 of 7 files failed"), std::string::npos) << result.output;
    for (const std::string& input : goods)
        ExpectRecoloured(Decode(input), Decode(Path("out/" + BaseName(input))), input);
    EXPECT_EQ(FilesUnder("out").size(), goods.size()) << "the crashed file's temporary was left behind";
    EXPECT_EQ(Files("elsewhere"), std::vector<std::string>{"crash.png"}) << "the temporary beside the link's target";
    EXPECT_EQ(ReadFile(Path("elsewhere/crash.png")), "old contents");
}

TEST_F(TarnvikBatch, FoldersInAndOutSkippingWhatNoLoaderReads)
{
    ASSERT_EQ(system(("mkdir -p '" + Path("photos/2023/june") + "' '" + Path("photos/empty") + "'").c_str()), 0);
    const std::string top = WriteRgb("photos/top.png", 9, 7, 3, 1);
    const std::string mid = WriteRgb("photos/2023/mid.tif", 11, 5, 4, 2);
    const std::string deep = WriteRgb("photos/2023/june/deep.png", 6, 6, 1, 3);
    WriteFile(Path("photos/notes.txt"), "taken with a borrowed lens\n");
    WriteFile(Path("photos/2023/june/deep.png.xmp"), "<x:xmpmeta/>");

    // Without --recursive only the files directly in photos count: top.png is recoloured and
    // notes.txt is the one skipped. Files in the subfolders are neither taken nor reported.
    const Result flat = Run("'" + Path("photos") + "' --out-dir '" + Path("flat") + "'");
    EXPECT_EQ(flat.status, 0) << flat.output;
    EXPECT_EQ(FilesUnder("flat"), std::vector<std::string>{"top.png"});
    EXPECT_NE(flat.output.find("1 file in the folders skipped"), std::string::npos) << flat.output;

    // The output folder inside the input folder: what it holds is not walked as input.
    const std::string out = Path("photos/blue");
    // The second run starts with three PNGs already in photos/blue. Had they been taken as input,
    // they would appear again under photos/blue/blue and the list would no longer match. The two
    // skipped files are notes.txt and deep.png.xmp in both runs.
    for (int run = 0; run < 2; ++run) {
        const Result walked = Run("--recursive '" + Path("photos") + "' --out-dir '" + out + "' --format png");
        EXPECT_EQ(walked.status, 0) << walked.output;
        EXPECT_NE(walked.output.find("2 files in the folders skipped"), std::string::npos) << walked.output;
        // Outputs keep their path below the input folder, while --format changes the extension, so
        // 2023/mid.tif becomes 2023/mid.png.
        const std::vector<std::string> expected = {"2023/june/deep.png", "2023/mid.png", "top.png"};
        EXPECT_EQ(FilesUnder("photos/blue"), expected) << "run " << run;
    }
    ExpectRecoloured(Decode(top), Decode(out + "/top.png"), "top");
    ExpectRecoloured(Decode(mid), Decode(out + "/2023/mid.png"), "mid");
    ExpectRecoloured(Decode(deep), Decode(out + "/2023/june/deep.png"), "deep");

    // A file named on the command line is an error when no loader reads it.
    const Result named = Run("'" + Path("photos/notes.txt") + "' '" + top + "' --out-dir '" + Path("named") + "'");
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(LineNaming(named.output, "notes.txt"), "") << named.output;
    EXPECT_NE(named.output.find("1 of 2 files failed"), std::string::npos) << named.output;
}

// What a batch leaves out is said once, its count and noun in agreement: files in the folders no
// loader reads, subfolders left to --recursive (not the output folder inside the input), and the
// count of failed files.
TEST_F(TarnvikBatch, LeftOutFilesAndSubfoldersAreCountedInAgreement)
{
    const struct {
        int unreadable, subfolders;
        std::string lines;  // after a run; --dry-run says "would be skipped"
    } cases[] = {
        {1, 1, "tarnvik: 1 file in the folders skipped: no loader here reads it\n"
               "tarnvik: 1 subfolder skipped: --recursive takes it\n"},
        {2, 3, "tarnvik: 2 files in the folders skipped: no loader here reads them\n"
               "tarnvik: 3 subfolders skipped: --recursive takes them\n"},
        {0, 0, ""},
    };
    for (const auto& c : cases) {
        const std::string in = "in" + std::to_string(c.unreadable) + std::to_string(c.subfolders);
        for (int i = 0; i < c.subfolders; ++i)
            ASSERT_EQ(system(("mkdir -p '" + Path(in + "/sub" + std::to_string(i)) + "'").c_str()), 0);
        ASSERT_EQ(mkdir(Path(in).c_str(), 0755) == 0 || errno == EEXIST, true);
        WriteRgb(in + "/a.png", 4, 3, 3, 1);
        for (int i = 0; i < c.unreadable; ++i)
            WriteFile(Path(in + "/notes" + std::to_string(i) + ".txt"), "text");
        for (int i = 0; i < c.subfolders; ++i)
            WriteRgb(in + "/sub" + std::to_string(i) + "/b.png", 4, 3, 3, 2);
        // The output folder inside the input is never counted as left out.
        const Result run = Run("'" + Path(in) + "' --out-dir '" + Path(in + "/blue") + "'");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.lines) << in;
        std::string wouldBe = c.lines;
        for (size_t at = wouldBe.find(" skipped"); at != std::string::npos; at = wouldBe.find(" skipped", at + 10))
            wouldBe.replace(at, 8, " would be skipped");
        const Result dry = Run("--dry-run '" + Path(in) + "' --out-dir '" + Path(in + "/blue") + "'");
        const std::string planned = Path(in + "/a.png") + " -> " + Path(in + "/blue/a.png") + "\n";
        // The plan on stdout and the lines on stderr, in either order.
        EXPECT_EQ(dry.output.size(), planned.size() + wouldBe.size()) << dry.output;
        EXPECT_NE(dry.output.find(planned), std::string::npos) << dry.output;
        EXPECT_NE(dry.output.find(wouldBe), std::string::npos) << dry.output;
        const Result walked = Run("--recursive '" + Path(in) + "' --out-dir '" + Path(in + "/deep") + "'");
        EXPECT_EQ(walked.output.find("subfolder"), std::string::npos) << walked.output;
        EXPECT_EQ(Run("-q '" + Path(in) + "' --out-dir '" + Path(in + "/quiet") + "'").output, "");
    }
    WriteFile(Path("broken.png"), "not an image");
    const Result one = Run("'" + Path("broken.png") + "' --out-dir '" + Path("broken") + "'");
    EXPECT_NE(one.output.find("tarnvik: 1 of 1 file failed\n"), std::string::npos) << one.output;
}

TEST_F(TarnvikBatch, TrustInputReachesTheWorkers)
{
    // A BMP, which libvips reads only through a loader it marks untrusted: skipped in a folder by
    // default, recoloured by the batch's workers with --trust-input.
    ASSERT_EQ(mkdir(Path("mixed").c_str(), 0755), 0);
    WriteFile(Path("mixed/picture.bmp"), OnePixelBmp());
    const std::string png = WriteRgb("mixed/photo.png", 7, 5, 3, 6);
    const Result untrusted = Run("'" + Path("mixed") + "' --out-dir '" + Path("plain") + "' --format png");
    // A file skipped in a folder walk is no failure, so the status stays 0 and only the note tells
    // of it.
    EXPECT_EQ(untrusted.status, 0) << untrusted.output;
    EXPECT_NE(untrusted.output.find("1 file in the folders skipped"), std::string::npos) << untrusted.output;
    EXPECT_EQ(FilesUnder("plain"), std::vector<std::string>{"photo.png"});
    const Result trusted = Run("--trust-input '" + Path("mixed") + "' --out-dir '" + Path("trusted") + "' --format png");
    EXPECT_EQ(trusted.status, 0) << trusted.output;
    ExpectRecoloured(Decode(Path("mixed/picture.bmp")), Decode(Path("trusted/picture.png")), "trusted BMP");
    ExpectRecoloured(Decode(png), Decode(Path("trusted/photo.png")), "photo");
}

TEST_F(TarnvikBatch, NoOutputReplacesAnotherInputOrAnotherOutput)
{
    // x/p.png would write ./p.png, which is the batch's next input: refused before anything is
    // written, and p.png is recoloured from itself.
    ASSERT_EQ(mkdir(Path("x").c_str(), 0755), 0);
    const std::string other = WriteRgb("x/p.png", 8, 8, 3, 1), own = WriteRgb("p.png", 5, 7, 3, 2);
    // Decoded before the run, because the run writes the recoloured p.png over this very file.
    const Decoded original = Decode(own);
    // The output folder is the one that holds p.png. Replacing an input by its own result is
    // allowed; replacing it by the result of x/p.png is not, even though x/p.png comes first on
    // the command line.
    const Result result = Run("'" + other + "' '" + own + "' --out-dir '" + dir + "'");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(LineNaming(result.output, "x/p.png").find("would replace the input"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("1 of 2 files failed"), std::string::npos) << result.output;
    ExpectRecoloured(original, Decode(own), "p.png from itself");
    EXPECT_EQ(Decode(other).width, 8) << "x/p.png is left alone";

    // Files of two folders under one name: the second is refused, also when --format makes them
    // one name; the folder walk and named files clash the same way.
    ASSERT_EQ(system(("mkdir '" + Path("a") + "' '" + Path("b") + "'").c_str()), 0);
    const std::string first = WriteRgb("a/pic.png", 6, 4, 3, 3);
    WriteRgb("b/pic.tif", 4, 6, 3, 4);
    // The names differ until --format png turns both into pic.png, so the clash has to be found on
    // the final output names.
    const Result clash = Run("'" + Path("a") + "' '" + Path("b") + "' --format png --out-dir '" + Path("out") + "'");
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(LineNaming(clash.output, "b/pic.tif").find("already writes"), std::string::npos) << clash.output;
    ExpectRecoloured(Decode(first), Decode(Path("out/pic.png")), "the first of the clash");
}

// --plan's and --results' records (input, output, reason), read from standard output alone.
std::vector<std::vector<std::string>> Records(const std::string& output)
{
    std::vector<std::string> fields;
    // Each field ends with a NUL, so empty fields are kept: an input, an output and an empty
    // reason end in two NULs and still give three fields. Text after the last NUL is dropped.
    for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(output.substr(start, end - start));
    EXPECT_EQ(fields.size() % 3, 0u);
    std::vector<std::vector<std::string>> records;
    for (size_t i = 0; i + 2 < fields.size(); i += 3)
        records.push_back({fields[i], fields[i + 1], fields[i + 2]});
    // Sorted by input path, so the order in which the files finish does not matter. Expected lists
    // must be written in that order, here a/pic.png, b/pic.png and cut.png.
    std::sort(records.begin(), records.end());
    return records;
}

TEST_F(TarnvikBatch, PlanAndResultsForProgramsThatShareBatchesOut)
{
    ASSERT_EQ(system(("mkdir '" + Path("a") + "' '" + Path("b") + "'").c_str()), 0);
    const std::string first = WriteRgb("a/pic.png", 6, 4, 3, 3), second = WriteRgb("b/pic.png", 4, 6, 3, 4);
    const std::string png = ReadFile(first), cut = Path("cut.png");
    WriteFile(cut, png.substr(0, png.size() / 2));
    const std::string inputs = " '" + first + "' '" + second + "' '" + cut + "' --out-dir '" + Path("out") + "'";
    const std::string clash = "an earlier input already writes " + Path("out/pic.png");

    // The plan: every input's output, or why it is refused, and nothing written.
    const Result plan = RunLine(Command() + " --plan" + inputs + " 2>/dev/null");
    // A refused input is part of the plan's answer and leaves the status at 0, unlike --dry-run,
    // which gives 1 for a clash.
    EXPECT_EQ(plan.status, 0);
    // The truncated file still gets an output here, with no reason, because its damage only comes
    // out in the real run below.
    const std::vector<std::vector<std::string>> planned = {
        {first, Path("out/pic.png"), ""}, {second, "", clash}, {cut, Path("out/cut.png"), ""}};
    EXPECT_EQ(Records(plan.output), planned);
    EXPECT_NE(access(Path("out").c_str(), F_OK), 0) << "--plan made the output folder";

    // The results: each input's outcome, the reason the one the batch's line gives.
    const Result results = RunLine(Command() + " --results" + inputs + " 2>'" + Path("lines.txt") + "'");
    EXPECT_EQ(results.status, 1);
    const std::vector<std::vector<std::string>> records = Records(results.output);
    ASSERT_EQ(records.size(), 3u) << results.output;
    EXPECT_EQ(records[0], (std::vector<std::string>{first, Path("out/pic.png"), ""}));
    EXPECT_EQ(records[1], (std::vector<std::string>{second, "", clash}));
    EXPECT_EQ(records[2][0], cut);
    EXPECT_EQ(records[2][1], "");
    // The wording of the decoding error is not fixed here; the record's reason only has to equal
    // what the stderr line says after the prefix and the path.
    EXPECT_EQ(LineNaming(ReadFile(Path("lines.txt")), cut), "tarnvik: " + cut + ": " + records[2][2]);
    ExpectRecoloured(Decode(first), Decode(Path("out/pic.png")), "the planned file");

    for (const char* option : {"--plan", "--results"}) {
        const Result alone = Run(std::string(option) + " '" + first + "' '" + Path("x.png") + "'");
        EXPECT_EQ(alone.status, 2);
        EXPECT_NE(alone.output.find(std::string(option) + " goes with --out-dir"), std::string::npos) << alone.output;
    }
}

// --dry-run shows the plan (clashes refused as in a real run) and writes nothing; -n leaves
// existing outputs alone and counts them; -q keeps errors only, also on a terminal; names never
// get a doubled slash from a trailing one; a folder of subfolders alone needs --recursive.
TEST_F(TarnvikBatch, DryRunNoClobberQuietAndFolderNames)
{
    ASSERT_EQ(system(("mkdir -p '" + Path("in/sub") + "' '" + Path("deep/only") + "'").c_str()), 0);
    const std::string a = WriteRgb("in/a.png", 7, 5, 4, 1), b = WriteRgb("in/b.png", 5, 7, 3, 2);
    WriteRgb("deep/only/c.png", 4, 4, 3, 3);
    const std::string twin = WriteRgb("a.png", 3, 3, 3, 4);  // the same output name as in/a.png

    // Both folders are given with a trailing slash, and the check for "//" below shows that
    // joining them with file names adds no second one.
    const Result plan = Run("--dry-run '" + Path("in") + "/' '" + twin + "' --out-dir '" + Path("out") + "/'");
    EXPECT_EQ(plan.status, 1) << plan.output;
    EXPECT_NE(plan.output.find(a + " -> " + Path("out/a.png") + "\n"), std::string::npos) << plan.output;
    EXPECT_NE(plan.output.find(b + " -> " + Path("out/b.png") + "\n"), std::string::npos) << plan.output;
    EXPECT_NE(plan.output.find(twin + ": an earlier input already writes " + Path("out/a.png")), std::string::npos)
        << plan.output;
    EXPECT_EQ(plan.output.find("//"), std::string::npos) << plan.output;
    EXPECT_FALSE(Exists(Path("out"))) << "a dry run made the output folder";

    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    // These bytes are not an image, so finding them unchanged proves that the output was not
    // rewritten.
    WriteFile(Path("out/a.png"), "kept");
    const Result kept = Run("-n '" + Path("in") + "' --out-dir '" + Path("out") + "'");
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(ReadFile(Path("out/a.png")), "kept");
    ExpectRecoloured(Decode(b), Decode(Path("out/b.png")), "b");
    EXPECT_NE(kept.output.find("tarnvik: 1 file skipped: its output exists (--no-clobber)"), std::string::npos)
        << kept.output;
    const Result shown = Run("--no-clobber --dry-run '" + Path("in") + "' --out-dir '" + Path("out") + "'");
    EXPECT_NE(shown.output.find(a + " -> " + Path("out/a.png") + " (exists: skipped)"), std::string::npos) << shown.output;

    // Notes (alpha flattened into JPEG) are gone with -q, errors stay; no progress line either.
    WriteFile(Path("broken.png"), "not an image");
    const std::string quiet = std::string(TARNVIK_COMMAND) + " -q '" + Path("in") + "' '" + Path("broken.png") +
                              "' --out-dir '" + Path("jpeg") + "' --format jpg";
    // script runs the command on a terminal of its own, where progress would normally be shown, so
    // its absence is due to -q. The command goes through in double quotes, which leaves the single
    // quotes around the paths for the inner shell.
    const Result onTerminal = RunLine("script -qec \"" + quiet + "\" /dev/null </dev/null");
    EXPECT_EQ(onTerminal.output.find("alpha"), std::string::npos) << onTerminal.output;
    EXPECT_EQ(onTerminal.output.find("files done"), std::string::npos) << onTerminal.output;
    EXPECT_NE(onTerminal.output.find(Path("broken.png") + ": "), std::string::npos) << onTerminal.output;
    // The same inputs without -q, into a fresh folder: a.png has 4 bands, so its alpha note must
    // appear, which shows that the quiet run had something to hide.
    const Result noisy =
        Run("'" + Path("in") + "/' '" + Path("broken.png") + "' --out-dir '" + Path("jpeg2") + "' --format jpg");
    EXPECT_NE(noisy.output.find(a + ": alpha flattened"), std::string::npos) << noisy.output;
    EXPECT_NE(noisy.output.find(Path("broken.png") + ": "), std::string::npos) << noisy.output;
    EXPECT_EQ(noisy.output.find("//"), std::string::npos) << noisy.output;

    // A named folder that yields no file of its own is an error with a hint, not an empty success;
    // the same folder works with --recursive and keeps the subfolder in the output path.
    const Result only = Run("'" + Path("deep") + "' --out-dir '" + Path("deep-out") + "'");
    EXPECT_EQ(only.status, 1) << only.output;
    EXPECT_NE(only.output.find(Path("deep") + ": holds only subfolders, whose files --recursive takes"),
              std::string::npos) << only.output;
    EXPECT_EQ(Run("--recursive '" + Path("deep") + "' --out-dir '" + Path("deep-out") + "'").status, 0);
    EXPECT_TRUE(Exists(Path("deep-out/only/c.png")));
}

// The single-file mode: -n leaves an existing output alone, --dry-run only says what it would do.
TEST_F(TarnvikBatch, OneFileNoClobberAndDryRun)
{
    const std::string in = WriteRgb("in.png", 5, 5, 3, 1);
    WriteFile(Path("out.png"), "kept");
    // Skipping an existing output is what -n asks for, so it counts as success, and with -q even
    // the note goes.
    const Result kept = Run("-n '" + in + "' '" + Path("out.png") + "'");
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(ReadFile(Path("out.png")), "kept");
    EXPECT_NE(kept.output.find(Path("out.png") + " exists: skipped (--no-clobber)"), std::string::npos) << kept.output;
    EXPECT_EQ(Run("-q -n '" + in + "' '" + Path("out.png") + "'").output, "");
    const Result plan = Run("--dry-run '" + in + "' '" + Path("new.png") + "'");
    EXPECT_EQ(plan.status, 0);
    // Compared whole, so a dry run of one file may print nothing besides this line.
    EXPECT_EQ(plan.output, in + " -> " + Path("new.png") + "\n");
    EXPECT_FALSE(Exists(Path("new.png")));
}

TEST_F(TarnvikBatch, ProgressOnATerminalOnly)
{
    std::string inputs;
    for (int i = 0; i < 5; ++i)
        inputs += " '" + WriteRgb("p" + std::to_string(i) + ".png", 30, 20, 3, uint32_t(i)) + "'";
    // script(1) gives the command a terminal for its stderr.
    const std::string command = std::string(TARNVIK_COMMAND) + inputs + " --out-dir '" + Path("tty") + "'";
    const Result onTerminal = RunLine("script -qec \"" + command + "\" /dev/null </dev/null");
    EXPECT_NE(onTerminal.output.find("5 of 5 files done"), std::string::npos) << onTerminal.output;
    // The same inputs through Run, whose log is a plain file: with no terminal, a batch that
    // succeeds prints nothing at all.
    const Result offTerminal = Run(inputs + " --out-dir '" + Path("plain") + "'");
    EXPECT_EQ(offTerminal.status, 0);
    EXPECT_EQ(offTerminal.output, "");
}

// The progress line through a pseudo-terminal (script(1)): one file's percent and rows, a
// batch's count with the files in flight and their percent, each redrawn in place and cleared
// before any other line and at the end; nothing with -q or off a terminal.
TEST_F(TarnvikBatch, ProgressLineOnAPseudoTerminal)
{
    const std::string big = WriteRgb("big.png", 1500, 2400, 3, 3), big2 = WriteRgb("big2.png", 1500, 2400, 3, 4);
    // A JPEG cut short fails partway through its decoding (a PNG's chunk walk would refuse it first).
    Save(RandomImage(1500, 2400, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 5), Path("whole.jpg"));
    std::string truncated = ReadFile(Path("whole.jpg"));
    truncated.resize(truncated.size() * 2 / 3);
    WriteFile(Path("cut.jpg"), truncated);
    const auto onTerminal = [&](const std::string& arguments) {
        const std::string command = std::string(TARNVIK_COMMAND) + " " + arguments;
        return RunLine("script -qec \"" + command + "\" /dev/null </dev/null").output;
    };
    const struct {
        std::string arguments;
        std::string drawn;  // a redraw that must appear
    } cases[] = {
        {"'" + big + "' '" + Path("one.jpg") + "'", "\r\033\\[Kbig\\.png [0-9]+% \\([0-9]+ of 2400 rows\\)"},
        {"'" + big + "' '" + big2 + "' --out-dir '" + Path("two") + "' --format jpg",
         "\r\033\\[K[01] of 2 files done; big2?\\.png [0-9]+%"},
    };
    for (const auto& c : cases) {
        const std::string shown = onTerminal(c.arguments);
        EXPECT_TRUE(std::regex_search(shown, std::regex(c.drawn))) << c.arguments << "\n" << shown;
        // Cleared at the end; the run's own lines never share a line with it.
        EXPECT_EQ(shown.substr(shown.size() >= 4 ? shown.size() - 4 : 0), "\r\033[K") << shown;
        EXPECT_EQ(onTerminal("-q " + c.arguments), "") << c.arguments;
        EXPECT_EQ(Run(c.arguments).output, "") << c.arguments;
    }
    // A failure partway: the line is cleared before the failure's line.
    const std::string failed = onTerminal("'" + Path("cut.jpg") + "' '" + Path("cut.png") + "'");
    const size_t line = failed.find("tarnvik: " + Path("cut.jpg") + ": ");
    ASSERT_TRUE(line != std::string::npos && line >= 4) << failed;
    EXPECT_NE(failed.find("% ("), std::string::npos) << "no progress before the failure: " << failed;
    EXPECT_EQ(failed.substr(line - 4, 4), "\r\033[K") << failed;
}

} // namespace
