// Saving for savers that name what they write after the file name (Deep Zoom's .dz and .szi
// name the folders inside their zip, and with [container=fs] write a folder and a .dzi).
#ifndef TARNVIK_COMMAND_VIPS_FOLDER_SAVE_H
#define TARNVIK_COMMAND_VIPS_FOLDER_SAVE_H

#include <functional>
#include <string>

namespace tarnvik::pipeline {

// Calls `write` with a path under the target's own name inside a temporary folder beside it,
// then moves every piece written there into the target's folder. A piece whose name is held by
// a folder already fails the save before anything moves (a folder cannot be replaced in one
// step); files are replaced. The temporary folder is removed in every case.
bool SaveThroughFolder(const std::string& target, const std::function<bool(const std::string& path, std::string& error)>& write,
                       std::string& error);

} // namespace tarnvik::pipeline

#endif
