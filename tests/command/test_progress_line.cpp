// The progress line's drawing in each way a terminal can redraw it: escape codes, carriage
// returns with spaces over what a longer line left, or nothing when stderr is no terminal.
#include <string>

#include <gtest/gtest.h>

#include "progress_line.h"

namespace {

using tarnvik::platform::LineRedraw;

// One batch's worth of drawing: a file's progress, the count, a failed file, then the end.
std::string Transcript(LineRedraw redraw)
{
    std::string written;
    tarnvik::command::ProgressLine line(redraw, [&](const std::string& text) { written += text; });
    line.Show("1 of 2: фото.png 100%");  // 21 characters in 25 bytes
    line.Show("1 of 2 files done");
    line.Message("写真.png: broken");
    line.Show("2 of 2");
    line.Clear();
    line.Clear();  // nothing left to clear
    return written;
}

TEST(ProgressLine, DrawsAsTheTerminalAllows)
{
    const struct {
        LineRedraw redraw;
        std::string expected;
    } cases[] = {
        {LineRedraw::kNone, "tarnvik: 写真.png: broken\n"},
        {LineRedraw::kEscapes, "\r\033[K1 of 2: фото.png 100%"
                               "\r\033[K1 of 2 files done"
                               "\r\033[Ktarnvik: 写真.png: broken\n"
                               "\r\033[K2 of 2"
                               "\r\033[K"},
        {LineRedraw::kCarriageReturn, "\r1 of 2: фото.png 100%"
                                      "\r1 of 2 files done    "  // four spaces over the longer line
                                      "\r" + std::string(17, ' ') + "\rtarnvik: 写真.png: broken\n"
                                      "\r2 of 2"
                                      "\r      \r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transcript(c.redraw), c.expected) << "redraw style " << int(c.redraw);
}

// A few redraws a second at most, whatever the back end reports: the first at once, then one
// a quarter of a second after the last.
TEST(ProgressLine, RedrawsArePacedAndTextsSayPercentAndRows)
{
    tarnvik::command::RedrawPace pace;
    const auto start = tarnvik::command::RedrawPace::Clock::now();
    const struct {
        int milliseconds;
        bool due;
    } steps[] = {{0, true}, {1, false}, {249, false}, {250, true}, {300, false}, {499, false}, {500, true}, {2000, true}};
    for (const auto& step : steps)
        EXPECT_EQ(pace.Due(start + std::chrono::milliseconds(step.milliseconds)), step.due) << step.milliseconds << " ms";

    using tarnvik::command::FileProgressText;
    EXPECT_EQ(FileProgressText("photo.jpg", 43, 2150, 5000), "photo.jpg 43% (2150 of 5000 rows)");
    EXPECT_EQ(FileProgressText("photo.jpg", 100, 5016, 5000), "photo.jpg 100% (5000 of 5000 rows)");
    EXPECT_EQ(FileProgressText("photo.jpg", 5, 0, 0), "photo.jpg 5%");
}

} // namespace
