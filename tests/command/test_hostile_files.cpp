// The tarnvik program against the file system as a hostile user lays it out: entries that are no
// regular file, folder loops, outputs that lead to devices, names already taken, PNM and TIFF
// files that end before their samples do. Every run is under `timeout`, so a hang fails its case.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "command/command_fixture.h"

namespace {

class TarnvikHostile : public TarnvikHost {
protected:
    // The command under a time limit far above what these small files take: a hang shows as 124.
    Result RunBounded(const std::string& arguments) const
    {
        return RunLine("timeout 30 " + Command() + " " + arguments + " </dev/null");
    }

    // Every path under `folder` (files, folders, links), relative to it, sorted.
    std::vector<std::string> Tree(const std::string& folder) const
    {
        std::vector<std::string> names;
        FILE* find = popen(("cd '" + Path(folder) + "' && find . -mindepth 1 | sort").c_str(), "r");
        char line[1024];
        while (fgets(line, sizeof line, find)) {
            std::string name(line + 2);
            name.erase(name.find_last_not_of('\n') + 1);
            names.push_back(name);
        }
        pclose(find);
        return names;
    }

    static std::string Kind(const std::string& path)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            return "nothing";
        return S_ISLNK(info.st_mode)    ? "link"
               : S_ISCHR(info.st_mode)  ? "character device"
               : S_ISFIFO(info.st_mode) ? "FIFO"
               : S_ISDIR(info.st_mode)  ? "folder"
                                        : "file";
    }
};

TEST_F(TarnvikHostile, FolderEntriesThatAreNoRegularFileFailOrAreLeftAndTheWalkEnds)
{
    const struct {
        const char* name;
        const char* make;      // shell line run in the input folder, after in/a.png and in/sub/b.png exist
        int status;
        const char* line;      // a line the run must print
    } cases[] = {
        {"FIFO", "mkfifo f.png", 1, "in/f.png: is a FIFO, not a regular file"},
        {"link to /dev/zero", "ln -s /dev/zero z.png", 1, "in/z.png: is a character device, not a regular file"},
        {"dangling link", "ln -s nowhere.png gone.png", 1, "in/gone.png: No such file or directory"},
        {"one loop", "ln -s .. sub/up", 0, "1 link to folders not followed"},
        {"two loops", "ln -s .. sub/up && ln -s ../.. sub/upper", 0, "2 links to folders not followed"},
        {"link to /", "ln -s / root", 0, "1 link to folders not followed"},
        {"bind mount of the parent", "mkdir sub/loop && mount --bind . sub/loop", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(system(("rm -rf '" + Path("in") + "' '" + Path("out") + "'").c_str()), 0);
        ASSERT_EQ(mkdir(Path("in").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Path("in/sub").c_str(), 0755), 0);
        WriteRgb("in/a.png", 8, 6, 3, 1);
        WriteRgb("in/sub/b.png", 8, 6, 3, 2);
        const bool mounts = std::string(c.name).find("mount") != std::string::npos;
        if (mounts && geteuid() != 0) {
            printf("skipped %s: a bind mount needs root\n", c.name);
            continue;
        }
        if (system(("cd '" + Path("in") + "' && " + c.make).c_str()) != 0) {
            EXPECT_TRUE(mounts) << "cannot make the case";
            printf("skipped %s: cannot bind-mount here\n", c.name);
            continue;
        }
        const Result result = RunBounded("--recursive '" + Path("in") + "' --out-dir '" + Path("out") + "'");
        if (mounts)
            system(("umount '" + Path("in/sub/loop") + "'").c_str());
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
        // Each image once, under its own folder: nothing walked twice, no copies nested inside.
        EXPECT_EQ(Tree("out"), (std::vector<std::string>{"a.png", "sub", "sub/b.png"})) << result.output;
    }
}

TEST_F(TarnvikHostile, InputsThatAreNoRegularFileFailWithALineAndNeverBlock)
{
    const std::string good = WriteRgb("good.png", 8, 6, 3, 3);
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", Path("zero.png").c_str()), 0);
    ASSERT_EQ(symlink(Path("fifo.png").c_str(), Path("to-fifo.png").c_str()), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"fifo.png", "is a FIFO, not a regular file"},
                 {"zero.png", "is a character device, not a regular file"},
                 {"to-fifo.png", "is a FIFO, not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result one = RunBounded("'" + Path(c.name) + "' '" + Path("out.png") + "'");
        EXPECT_EQ(one.status, 1) << one.output;
        EXPECT_EQ(one.output, "tarnvik: " + Path(c.name) + ": " + c.reason + "\n");
        EXPECT_FALSE(Exists(Path("out.png")));
        // In a batch it fails alone.
        const Result batch = RunBounded("'" + Path(c.name) + "' '" + good + "' --out-dir '" + Path("out") + "'");
        EXPECT_EQ(batch.status, 1) << batch.output;
        EXPECT_NE(batch.output.find(Path(c.name) + ": " + c.reason), std::string::npos) << batch.output;
        EXPECT_TRUE(Exists(Path("out/good.png")));
        EXPECT_FALSE(Exists(Path("out/") + c.name));
        ASSERT_EQ(system(("rm -rf '" + Path("out") + "'").c_str()), 0);
    }
}

TEST_F(TarnvikHostile, AnUnreadableFileFailsWithPermissionDeniedNamedOrInAFolder)
{
    // Root reads every file: the command is run as nobody then.
    std::string as;
    if (geteuid() == 0) {
        if (system("command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "running as root without setpriv to drop privileges";
        as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    }
    ASSERT_EQ(mkdir(Path("in").c_str(), 0777), 0);
    WriteRgb("in/good.png", 8, 6, 3, 4);
    WriteRgb("in/secret.png", 8, 6, 3, 5);
    ASSERT_EQ(chmod(Path("in/secret.png").c_str(), 0), 0);
    ASSERT_EQ(chmod(Path("in/good.png").c_str(), 0644), 0);
    const Result named = RunLine(as + "timeout 30 " + Command() + " '" + Path("in/secret.png") + "' '" +
                                 Path("out.png") + "' </dev/null");
    EXPECT_EQ(named.status, 1) << named.output;
    EXPECT_EQ(named.output, "tarnvik: " + Path("in/secret.png") + ": Permission denied\n");
    const Result folder = RunLine(as + "timeout 30 " + Command() + " '" + Path("in") + "' --out-dir '" +
                                  Path("out") + "' </dev/null");
    EXPECT_EQ(folder.status, 1) << folder.output;
    EXPECT_NE(folder.output.find(Path("in/secret.png") + ": Permission denied"), std::string::npos) << folder.output;
    EXPECT_NE(folder.output.find("1 of 2 files failed"), std::string::npos) << folder.output;
    EXPECT_TRUE(Exists(Path("out/good.png")));
}

TEST_F(TarnvikHostile, AnOutputLeadingToADeviceAFifoOrAFolderFailsAndIsLeftAlone)
{
    const std::string input = WriteRgb("in.png", 8, 6, 3, 6);
    // As root, a device node of our own (a second /dev/null): should the command replace it, no
    // system file is lost. Without root /dev/null itself, which no one else may replace.
    std::string device = "/dev/null";
    if (geteuid() == 0) {
        device = Path("null");
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Path("folder.png").c_str(), 0755), 0);
    ASSERT_EQ(symlink(device.c_str(), Path("to-device.png").c_str()), 0);
    ASSERT_EQ(symlink("fifo", Path("to-fifo.png").c_str()), 0);
    ASSERT_EQ(symlink("folder.png", Path("to-folder.png").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo.png").c_str(), 0644), 0);
    // A folder named as the output is wrong usage, with a hint at --out-dir.
    const struct {
        const char* output;
        std::string target;  // what must stay as it was
        int status;
        const char* line;
    } cases[] = {{"to-device.png", device, 1, "a character device, not a regular file"},
                 {"to-fifo.png", Path("fifo"), 1, "a FIFO, not a regular file"},
                 {"fifo.png", Path("fifo.png"), 1, "a FIFO, not a regular file"},
                 {"folder.png", Path("folder.png"), 2, "is a folder"},
                 {"to-folder.png", Path("folder.png"), 2, "is a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const std::string before = Kind(c.target), link = Kind(Path(c.output));
        const Result result = RunBounded("'" + input + "' '" + Path(c.output) + "'");
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << result.output;
        EXPECT_EQ(Kind(c.target), before);
        EXPECT_EQ(Kind(Path(c.output)), link);
    }
    EXPECT_EQ(Kind(device), "character device");
    // In a batch the same: an output folder whose entry for the image leads to the device.
    ASSERT_EQ(mkdir(Path("out").c_str(), 0755), 0);
    ASSERT_EQ(symlink(device.c_str(), Path("out/in.png").c_str()), 0);
    const Result batch = RunBounded("'" + input + "' --out-dir '" + Path("out") + "'");
    EXPECT_EQ(batch.status, 1) << batch.output;
    EXPECT_NE(batch.output.find("a character device, not a regular file"), std::string::npos) << batch.output;
    EXPECT_EQ(Kind(device), "character device");
    EXPECT_EQ(Files("out"), std::vector<std::string>{"in.png"});
    ASSERT_EQ(system(("rm -rf '" + Path("out") + "'").c_str()), 0);
    std::vector<std::string> expected = {"fifo", "fifo.png", "folder.png", "in.png", "to-device.png", "to-fifo.png",
                                         "to-folder.png"};
    if (device != "/dev/null")
        expected.insert(expected.begin() + 4, "null");
    EXPECT_EQ(Files(), expected) << "a temporary was left";
}

TEST_F(TarnvikHostile, ATemporaryNameAlreadyTakenIsPassedOverAndLeftAlone)
{
    const std::string input = WriteRgb("in.png", 8, 6, 3, 7);
    // `exec` keeps the shell's process id, so the command's first temporary name is known: made
    // first by "another writer", it must be neither used nor removed.
    const std::string taken = Path(".out.png.tmp-$$-0.png");
    const Result result =
        RunLine("echo other > \"" + taken + "\" && exec " + Command() + " '" + input + "' '" + Path("out.png") + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    ExpectRecoloured(Decode(input), Decode(Path("out.png")), "out.png");
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 3u) << "no other temporary, and the taken one kept";
    EXPECT_EQ(files[0].rfind(".out.png.tmp-", 0), 0u) << files[0];
    EXPECT_EQ(ReadFile(Path(files[0])), "other\n");
}

TEST_F(TarnvikHostile, AnOutputNameOfAnyLengthThatFitsIsWritten)
{
    const std::string input = WriteRgb("in.png", 8, 6, 3, 8);
    // Up to the longest name the file system takes (255 bytes), in ASCII and in two-byte
    // characters, whose cut must not split one.
    std::string accented;
    while (accented.size() < 250)
        accented += "\xC3\xA9";  // é
    for (const std::string& name : {std::string(251, 'n') + ".png", accented + ".png"}) {
        SCOPED_TRACE(name.size());
        const Result result = RunBounded("'" + input + "' '" + Path(name) + "'");
        EXPECT_EQ(result.status, 0) << result.output;
        ExpectRecoloured(Decode(input), Decode(Path(name)), "long name");
        remove(Path(name).c_str());
    }
    // One byte more: the system's own reason, and nothing left.
    const Result tooLong = RunBounded("'" + input + "' '" + Path(std::string(252, 'n') + ".png") + "'");
    EXPECT_EQ(tooLong.status, 1) << tooLong.output;
    EXPECT_NE(tooLong.output.find("File name too long"), std::string::npos) << tooLong.output;
    EXPECT_EQ(Files(), std::vector<std::string>{"in.png"});
}

TEST_F(TarnvikHostile, AFilePastItsTimeLimitFailsAloneAndTheBatchGoesOn)
{
    // A file that never finishes, as with a decoder caught in a loop: the module stalls in Process
    // on images 17 pixels wide. At 0.05 s per megapixel each file gets 0.3 s (6 megapixels
    // counted at least).
    const std::string slow = WriteRgb("slow.png", 17, 5, 3, 11), quick = WriteRgb("quick.png", 8, 6, 3, 12);
    const Result result = RunBounded("--module " TARNVIK_MISBEHAVING_MODULE " --time-limit 0.05 --jobs 1 --threads 1 '" +
                                     slow + "' '" + quick + "' --out-dir '" + Path("out") + "'");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(slow + ": given up after 0.3 s, its time limit for "), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("1 of 2 files failed"), std::string::npos) << result.output;
    EXPECT_EQ(Files("out"), std::vector<std::string>{"quick.png"}) << "the stopped file's temporary was left";
    ExpectRecoloured(Decode(quick), Decode(Path("out/quick.png")), "quick.png");
}

TEST_F(TarnvikHostile, ADamagedColourProfileIsDroppedWithANoteAndThePixelsRecoloured)
{
    // A JPEG whose APP2 segment says ICC_PROFILE but holds no ICC profile: the saver would refuse
    // the whole file for it.
    Save(RandomImage(16, 8, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 13), Path("in.jpg[Q=100]"));
    const std::string jpeg = ReadFile(Path("in.jpg"));
    const std::string payload = std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(200, 'x');
    const std::string segment = std::string("\xFF\xE2", 2) + char((payload.size() + 2) >> 8) +
                                char((payload.size() + 2) & 0xFF) + payload;
    WriteFile(Path("bad.jpg"), jpeg.substr(0, 2) + segment + jpeg.substr(2));
    const Result result = RunBounded("'" + Path("bad.jpg") + "' '" + Path("out.png") + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "tarnvik: " + Path("bad.jpg") + ": damaged colour profile dropped: not an ICC profile\n");
    const Decoded out = Decode(Path("out.png"));
    EXPECT_TRUE(out.icc.empty());
    ExpectRecoloured(Decode(Path("bad.jpg")), out, "bad.jpg");
}

TEST_F(TarnvikHostile, PnmFilesShorterThanTheirHeaderClaimsFail)
{
    // Every PNM kind libvips writes, whole and then cut short inside its samples.
    const struct {
        const char* name;
        int bands;
        const char* options;
    } cases[] = {{"p1.pbm", 1, "[ascii]"}, {"p2.pgm", 1, "[ascii]"}, {"p3.ppm", 3, "[ascii]"},
                 {"p4.pbm", 1, ""},        {"p5.pgm", 1, ""},        {"p6.ppm", 3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VipsInterpretation type = c.bands == 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
        Save(RandomImage(29, 17, c.bands, VIPS_FORMAT_UCHAR, type, 9), Path(c.name) + c.options);
        const std::string whole = ReadFile(Path(c.name));
        const Result full = RunBounded("'" + Path(c.name) + "' '" + Path("out.png") + "'");
        EXPECT_EQ(full.status, 0) << full.output;
        remove(Path("out.png").c_str());
        WriteFile(Path(c.name), whole.substr(0, whole.size() - whole.size() / 4));
        const Result cut = RunBounded("'" + Path(c.name) + "' '" + Path("out.png") + "'");
        EXPECT_EQ(cut.status, 1) << cut.output;
        EXPECT_NE(cut.output.find(Path(c.name) + ": truncated or corrupt PNM file"), std::string::npos) << cut.output;
        EXPECT_FALSE(Exists(Path("out.png")));
    }
    // A few bytes claiming 30000 x 30000 fail at once rather than decode 2.7 billion zeros.
    WriteFile(Path("claims.ppm"), "P3\n30000 30000\n255\n1 2 3 4 5 6\n");
    const Result claims = RunBounded("'" + Path("claims.ppm") + "' '" + Path("out.png") + "'");
    EXPECT_EQ(claims.status, 1) << claims.output;
    EXPECT_NE(claims.output.find("6 of the 2700000000 samples"), std::string::npos) << claims.output;
}

// A TIFF cut short before its directory (libvips writes it after the pixels) says so, named, on
// standard input or in a folder, rather than that no trusted loader knows the format.
TEST_F(TarnvikHostile, ATiffCutShortSaysSoNamedOrOnStandardInput)
{
    Save(RandomImage(29, 17, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 9), Path("whole.tif"));
    const std::string whole = ReadFile(Path("whole.tif"));
    WriteFile(Path("cut.tif"), whole.substr(0, whole.size() / 2));
    const std::string out = " '" + Path("out.png") + "'";
    const struct {
        std::string run, name;
    } cases[] = {{Command() + " '" + Path("cut.tif") + "'" + out, Path("cut.tif")},
                 {Command() + " -" + out + " < '" + Path("cut.tif") + "'", "standard input"},
                 {"cat '" + Path("cut.tif") + "' | " + Command() + " -" + out, "standard input"}};
    for (const auto& c : cases) {
        const Result result = RunLine("timeout 30 " + c.run);
        EXPECT_EQ(result.status, 1) << c.run << ": " << result.output;
        EXPECT_NE(result.output.find(c.name + ": truncated or corrupt TIFF: "), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("known format"), std::string::npos) << result.output;
        EXPECT_FALSE(Exists(Path("out.png")));
    }
    // In a folder it is an image that fails, not a file no loader reads.
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
    WriteFile(Path("folder/cut.tif"), ReadFile(Path("cut.tif")));
    const Result folder = RunBounded("'" + Path("folder") + "' --out-dir '" + Path("out") + "' --format png");
    EXPECT_EQ(folder.status, 1) << folder.output;
    EXPECT_NE(folder.output.find(Path("folder/cut.tif") + ": truncated or corrupt TIFF: "), std::string::npos)
        << folder.output;
    const Result complete = RunLine("cat '" + Path("whole.tif") + "' | " + Command() + " -" + out);
    EXPECT_EQ(complete.status, 0) << complete.output;
}

} // namespace
