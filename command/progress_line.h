// One status line on a terminal, rewritten in place, with messages on lines of their own.
#ifndef TARNVIK_COMMAND_PROGRESS_LINE_H
#define TARNVIK_COMMAND_PROGRESS_LINE_H

#include <stdio.h>

#include <string>

namespace command {

// Error lines start on a clean line.
class ProgressLine {
public:
    explicit ProgressLine(bool shown) : shown_(shown) {}
    void Show(const std::string& text)
    {
        if (shown_) {
            fprintf(stderr, "\r\033[K%s", text.c_str());
            active_ = true;
        }
    }
    void Message(const std::string& line)
    {
        Clear();
        fprintf(stderr, "tarnvik: %s\n", line.c_str());
    }
    void Clear()
    {
        if (active_)
            fprintf(stderr, "\r\033[K");
        active_ = false;
    }

private:
    bool shown_, active_ = false;
};

} // namespace command

#endif
