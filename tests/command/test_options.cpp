// The command line as the option parser reads it, without starting a process: every usage error
// and what good lines ask for; and a batch worker's command line, made and read back. (What needs the image library, such as an output no saver
// writes, is checked end to end in test_command.cpp.)
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options.h"
#include "worker_protocol.h"

namespace {

using tarnvik::command::Options;

// Parses `words` as the words after the program's name; the problem, empty when the line is good.
std::string Parse(const std::vector<std::string>& words, Options& options)
{
    // The first word stands for the program's name, as in a real argv, so the caller's words start
    // at index 1.
    std::vector<std::string> arguments = {"tarnvik"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    // ParseOptions takes writable char pointers, so each one points into a string in `arguments`.
    // That vector has to be complete before the pointers are taken, because inserting later could
    // move the strings and leave the pointers dangling.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(&argument[0]);
    // C promises that argv[argc] is null. The count passed below comes from `arguments`, so this
    // extra entry is not counted as a word.
    argv.push_back(nullptr);
    std::string problem;
    const bool good = tarnvik::command::ParseOptions(int(arguments.size()), argv.data(), options, problem);
    // The return value and the message must agree: true with an empty problem, false with some
    // text. Checking it here covers every case in both tests, which then need to compare only the
    // text.
    EXPECT_EQ(good, problem.empty()) << problem;
    return problem;
}

// Each row is one bad line and its whole message, so a change of wording in the parser fails here
// too. Several rows also fix which problem is named when a line has more than one: with `--qualty
// 9` the 9 would be a third plain word, yet the unknown option is reported and not the count of
// files.
TEST(Options, UsageErrorsNameWhatIsWrong)
{
    // The numeric rows sit just outside the ranges: 0 and 1025 for 1 to 1024, and 1023K, which is
    // 1024 bytes short of 1M. `2x` and `10x` show that a number followed by other text is refused
    // whole, not read up to the first bad character.
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {{}, "nothing to do: give INPUT OUTPUT, --out-dir, --demo or --info"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"in.png", "out.png", "--qualty", "9"}, "unknown option '--qualty'"},
        {{"-quality", "90", "in.png", "out.png"}, "unknown option '-quality'"},
        {{"in.png", "out.png", "-x"}, "unknown option '-x'"},
        {{"--threads"}, "--threads needs a value"},
        {{"in.png", "--out-dir"}, "--out-dir needs a value"},
        {{"--threads", "0", "in.png", "x.png"}, "--threads takes a number from 1 to 1024, not '0'"},
        {{"--threads", "1025", "in.png", "x.png"}, "--threads takes a number from 1 to 1024, not '1025'"},
        {{"--jobs", "2x", "in.png", "--out-dir", "d"}, "--jobs takes a number from 1 to 1024, not '2x'"},
        {{"--max-memory", "10x", "in.png", "x.png"},
         "--max-memory takes a size of at least 1M, such as 512M or 2G, not '10x'"},
        {{"--max-memory", "1023K", "in.png", "x.png"},
         "--max-memory takes a size of at least 1M, such as 512M or 2G, not '1023K'"},
        {{"in.png"}, "give one INPUT and one OUTPUT, or several inputs with --out-dir"},
        {{"a.png", "b.png", "c.png"}, "give one INPUT and one OUTPUT, or several inputs with --out-dir"},
        {{"--demo", "--info"}, "--demo, --info and input files do not go together"},
        {{"--info", "in.png", "out.png"}, "--demo, --info and input files do not go together"},
        {{"--demo", "a", "b"}, "--demo, --info and input files do not go together"},
        {{"--format", "png", "in.png", "out.png"}, "--format goes with --out-dir or - as the output"},
        {{"--jobs", "2", "in.png", "x.png"}, "--jobs goes with --out-dir"},
        {{"--recursive", "in.png", "x.png"}, "--recursive goes with --out-dir"},
        {{"--dry-run", "--demo"}, "--dry-run goes with input files"},
        {{"--plan", "in.png", "x.png"}, "--plan goes with --out-dir"},
        {{"--results", "in.png", "x.png"}, "--results goes with --out-dir"},
        {{"--time-limit", "5", "in.png", "x.png"}, "--time-limit goes with --out-dir"},
        {{"--dry-run", "--info"}, "--dry-run goes with input files"},
        {{"-", "in.png", "--out-dir", "many"}, "- (standard input) takes one OUTPUT, not --out-dir"},
        {{"in.png", ".png"}, "'.png' is only an extension, not a file name (for standard output, give - and --format)"},
        {{"in.png", "dir/.jpg[Q=90]"}, "'dir/.jpg[Q=90]' is only an extension, not a file name (for standard output, "
                                       "give - and --format)"},
    };
    // Every case starts from a fresh Options, so an option set by one line cannot turn the next
    // line's problem into a different one.
    for (const auto& c : cases) {
        Options options;
        EXPECT_EQ(Parse(c.words, options), c.problem) << ::testing::PrintToString(c.words);
    }
}

TEST(Options, ABackslashEndsNoFolderOnLinux)
{
    // "in\" and "o\" are a file and a folder of those very names, not "in" and "o".
    Options options;
    ASSERT_EQ(Parse({"in\\", "x\\/", "--out-dir", "o\\"}, options), "");
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"in\\", "x\\"}));
    EXPECT_EQ(options.outDir, "o\\");
}

// Each line is parsed under ASSERT_EQ before its fields are read, since the fields of a refused
// line would say nothing useful.
TEST(Options, GoodLinesAskForWhatTheySay)
{
    Options one;
    // Options may follow the file names, and `-nq` is read as two one-letter options, no-clobber
    // and quiet. The bracketed part of the output stays in the name as written.
    ASSERT_EQ(Parse({"in.png", "out.jpg[Q=90]", "--threads", "3", "-nq", "--dry-run"}, one), "");
    EXPECT_EQ(one.inputs, std::vector<std::string>{"in.png"});
    EXPECT_EQ(one.output, "out.jpg[Q=90]");
    EXPECT_EQ(one.threads, 3u);
    EXPECT_TRUE(one.noClobber && one.quiet && one.dryRun);

    Options batch;
    ASSERT_EQ(Parse({"a.png", "photos/", "--out-dir", "out//", "--format", ".webp", "--jobs", "4", "--recursive",
                     "--trust-input", "--max-memory", "512M"},
                    batch),
              "");
    EXPECT_EQ(batch.inputs, (std::vector<std::string>{"a.png", "photos"}));  // without trailing slashes
    // With --out-dir every plain word is an input. Without it, the second of two words would have
    // been the output.
    EXPECT_EQ(batch.output, "");
    EXPECT_EQ(batch.outDir, "out");
    EXPECT_EQ(batch.format, "webp");  // the dot is dropped
    EXPECT_EQ(batch.jobs, 4u);
    EXPECT_TRUE(batch.recursive);
    // The same values are checked again after SettingsFrom, so a field that is parsed but not
    // passed on is caught. The format arrives without its dot here too.
    const tarnvik::Settings settings = tarnvik::command::SettingsFrom(batch);
    EXPECT_EQ(settings.format, "webp");
    EXPECT_EQ(settings.jobs, 4u);
    // 512M is 512 shifted left by 20 bits, 536870912 bytes.
    EXPECT_EQ(settings.maxMemory, uint64_t(512) << 20);
    EXPECT_TRUE(settings.trustInput);
    // The first line gave no --max-memory, so its settings fall back to the default budget.
    EXPECT_EQ(tarnvik::command::SettingsFrom(one).maxMemory, tarnvik::rules::kDefaultBudget);

    Options toStandardOutput;
    // A lone `-` counts as a file word, not as an option. As the output it also makes --format
    // acceptable, which the table above refuses for `out.png`.
    ASSERT_EQ(Parse({"-", "-", "--format", "png"}, toStandardOutput), "");
    EXPECT_EQ(toStandardOutput.inputs, std::vector<std::string>{"-"});
    EXPECT_EQ(toStandardOutput.output, "-");

    // One word after --demo names the folder and does not become an input. Two words are refused,
    // as the table above shows.
    Options demo, demoInFolder;
    ASSERT_EQ(Parse({"--demo"}, demo), "");
    EXPECT_TRUE(demo.demo && demo.demoDir.empty() && demo.inputs.empty());
    ASSERT_EQ(Parse({"--demo", "charts"}, demoInFolder), "");
    EXPECT_EQ(demoInFolder.demoDir, "charts");
    EXPECT_TRUE(demoInFolder.inputs.empty());

    // These need no files: anything else on the line is not checked.
    for (const char* alone : {"--help", "--version", "--list-formats"}) {
        // On its own, `stray` would be a single input with no output, which is a usage error, so
        // an empty problem shows that the check was skipped.
        Options options;
        EXPECT_EQ(Parse({alone, "stray"}, options), "") << alone;
    }
}

// A batch's worker gets the settings it needs on its command line, made and read in one place.
TEST(Options, WorkerCommandLineCarriesTheSettingsBack)
{
    // The values are chosen to expose a lossy trip: the path holds an `=` of its own, which must
    // not be taken for the one between a field's name and its value, and 3 << 30 is 3221225472,
    // too large for a signed 32-bit number.
    tarnvik::Settings settings;
    settings.modulePath = "/opt/x=y/Tarnvik.so";
    settings.maxMemory = uint64_t(3) << 30;
    settings.trustInput = true;
    const std::vector<std::string> line = tarnvik::worker::CommandLine(settings);
    // Reading starts from default settings, so what is compared below comes from the line and not
    // from the object that made it.
    tarnvik::Settings read;
    ASSERT_TRUE(tarnvik::worker::ReadCommandLine(line, read));
    EXPECT_EQ(read.modulePath, settings.modulePath);
    EXPECT_EQ(read.maxMemory, settings.maxMemory);
    EXPECT_TRUE(read.trustInput);
    // A user's command line is never taken for a worker's, nor a worker's with a field changed.
    tarnvik::Settings none;
    EXPECT_FALSE(tarnvik::worker::ReadCommandLine({"tarnvik", "in.png", "out.png"}, none));
    std::vector<std::string> changed = line;
    // This replaces the last word of the line, so the case depends on the order in which
    // CommandLine writes its fields. A value that is neither of the expected ones is refused, not
    // read as false.
    changed.back() = "trust-input=maybe";
    EXPECT_FALSE(tarnvik::worker::ReadCommandLine(changed, none));
    // Dropping the last word leaves a line that is well formed but incomplete. It is refused, so a
    // worker does not start with a default in place of a missing setting.
    EXPECT_FALSE(tarnvik::worker::ReadCommandLine(std::vector<std::string>(line.begin(), line.end() - 1), none));
}

} // namespace
