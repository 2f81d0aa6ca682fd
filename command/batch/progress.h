// The status line of a batch: files done of the total, and how far the files in flight that are
// taking a while have got.
#ifndef TARNVIK_COMMAND_BATCH_PROGRESS_H
#define TARNVIK_COMMAND_BATCH_PROGRESS_H

#include <chrono>
#include <map>
#include <string>

#include "progress_line.h"
#include "rules/counted.h"

namespace tarnvik::command {

class BatchProgress {
public:
    BatchProgress(ProgressLine& line, size_t total) : line_(line), total_(total) {}
    void Percent(size_t file, const std::string& label, int percent)
    {
        inFlight_[file] = label + " " + std::to_string(percent) + "%";
        Draw(false);
    }
    void Finished(size_t file)
    {
        inFlight_.erase(file);
        ++done_;
        Draw(done_ == total_);
    }

private:
    // Paced (RedrawPace): thousands of small files would otherwise flood the terminal.
    void Draw(bool now)
    {
        if (!pace_.Due() && !now)
            return;
        std::string text = std::to_string(done_) + " of " + rules::Counted(total_, "file", "files") + " done";
        size_t shown = 0;
        for (auto file = inFlight_.begin(); file != inFlight_.end() && shown < 3; ++file, ++shown)
            text += (shown == 0 ? "; " : ", ") + file->second;
        line_.Show(text);
    }

    ProgressLine& line_;
    size_t total_, done_ = 0;
    std::map<size_t, std::string> inFlight_;  // files that told how far they are
    RedrawPace pace_;
};

} // namespace tarnvik::command

#endif
