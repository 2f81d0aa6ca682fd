// A temporary folder beside the target, through GLib's file functions: the pieces are written
// under their final names and moved out one by one.
#include "folder_save.h"

#include <errno.h>
#include <string.h>

#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "platform.h"

namespace pipeline {
namespace {

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir))
            names.push_back(name);
        g_dir_close(dir);
    }
    return names;
}

// Removes `path` and, when it is a folder, everything in it; links are removed, not followed.
void RemoveAll(const std::string& path)
{
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
        for (const std::string& name : Entries(path))
            RemoveAll(path + "/" + name);
    g_remove(path.c_str());
}

bool IsEmptyFile(const std::string& path)
{
    GStatBuf info;
    return g_lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

} // namespace

bool SaveThroughFolder(const std::string& target, const std::function<bool(const std::string& path, std::string& error)>& write,
                       std::string& error)
{
    const std::string folder = platform::FolderOf(target);
    const std::string name = target.substr(target.find_last_of('/') + 1);
    // mkdir is exclusive: a name another process already uses is passed over for the next.
    std::string temporary;
    bool made = false;
    for (int attempt = 0; attempt < 100 && !made; ++attempt) {
        temporary = platform::TemporaryNameBeside(target);
        made = g_mkdir(temporary.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            break;
    }
    if (!made) {
        error = "cannot create a folder in " + folder + ": " + strerror(errno);
        return false;
    }
    bool done = write(temporary + "/" + name, error);
    std::vector<std::string> pieces = Entries(temporary);
    // With [container=fs] libvips also leaves an empty file under the name itself: not a piece.
    if (pieces.size() > 1)
        for (size_t i = pieces.size(); i-- > 0;)
            if (pieces[i] == name && IsEmptyFile(temporary + "/" + name))
                pieces.erase(pieces.begin() + long(i));
    for (const std::string& piece : pieces) {
        if (done && g_file_test((folder + "/" + piece).c_str(), G_FILE_TEST_IS_DIR)) {
            error = "cannot write " + target + ": the folder " + folder + "/" + piece + " is in the way (remove it first)";
            done = false;
        }
    }
    for (size_t i = 0; done && i < pieces.size(); ++i) {
        if (!platform::MoveIntoPlace(temporary + "/" + pieces[i], folder + "/" + pieces[i])) {
            error = "cannot move " + pieces[i] + " into place: " + platform::LastErrorText();
            done = false;
        }
    }
    RemoveAll(temporary);
    return done;
}

} // namespace pipeline
