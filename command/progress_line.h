// One status line on a terminal, rewritten in place, with messages on lines of their own.
#ifndef TARNVIK_COMMAND_PROGRESS_LINE_H
#define TARNVIK_COMMAND_PROGRESS_LINE_H

#include <stdio.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform.h"

namespace tarnvik::command {

// "FILE: text", "-" named as standard input: the one place that names the file a back end's
// reason or note is about.
inline std::string FileLine(const std::string& file, const std::string& text)
{
    return (file == "-" ? std::string("standard input") : file) + ": " + text;
}

// At most four redraws a second: a terminal fed a redraw for every strip slows the run, and
// nobody reads faster. `now` is the clock's reading, given so that tests can set it.
class RedrawPace {
public:
    typedef std::chrono::steady_clock Clock;
    bool Due(Clock::time_point now = Clock::now())
    {
        if (drawn_ && now - last_ < std::chrono::milliseconds(250))
            return false;
        drawn_ = true;
        last_ = now;
        return true;
    }

private:
    bool drawn_ = false;
    Clock::time_point last_;
};

// "photo.jpg 43% (2150 of 5000 rows)": one file's progress line.
inline std::string FileProgressText(const std::string& label, int percent, uint64_t rows, uint64_t height)
{
    std::string text = label + " " + std::to_string(percent) + "%";
    if (height > 0)
        text += " (" + std::to_string(rows < height ? rows : height) + " of " + std::to_string(height) + " rows)";
    return text;
}

// Error lines start on a clean line. Where escape codes are not understood, the line is
// redrawn with a carriage return and blanked with spaces.
class ProgressLine {
public:
    typedef std::function<void(const std::string& text)> Writer;

    explicit ProgressLine(platform::LineRedraw redraw,
                          Writer write = [](const std::string& text) { platform::WriteText(stderr, text); })
        : redraw_(redraw), write_(write)
    {
    }
    void Show(const std::string& text)
    {
        const size_t width = Width(text);
        if (redraw_ == platform::LineRedraw::kEscapes)
            write_("\r\033[K" + text);
        else if (redraw_ == platform::LineRedraw::kCarriageReturn)
            write_("\r" + text + std::string(shownWidth_ > width ? shownWidth_ - width : 0, ' '));
        else
            return;
        shownWidth_ = width;
        active_ = true;
    }
    void Message(const std::string& line)
    {
        Clear();
        write_("tarnvik: " + line + "\n");
    }
    // A line about one file (FileLine).
    void FileMessage(const std::string& file, const std::string& text) { Message(FileLine(file, text)); }
    void Clear()
    {
        if (active_)
            write_(redraw_ == platform::LineRedraw::kEscapes ? "\r\033[K" : "\r" + std::string(shownWidth_, ' ') + "\r");
        active_ = false;
        shownWidth_ = 0;
    }

private:
    // Characters, not bytes: the text is UTF-8.
    static size_t Width(const std::string& text)
    {
        size_t width = 0;
        for (unsigned char c : text)
            width += (c & 0xC0) != 0x80;
        return width;
    }

    platform::LineRedraw redraw_;
    Writer write_;
    size_t shownWidth_ = 0;
    bool active_ = false;
};

} // namespace tarnvik::command

#endif
