// A temporary folder beside the target (the temporary rule's name, registered as live so that an
// interrupt removes it too): the pieces are written under their final names and moved out one by
// one.
#include "folder_save.h"

#include <errno.h>
#include <string.h>

#include <vector>

#include <glib.h>
#include <glib/gstdio.h>

#include "platform.h"
#include "posix/remove_tree.h"
#include "rules/live_temporaries.h"
#include "rules/temporary.h"

namespace tarnvik::pipeline {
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

bool IsEmptyFile(const std::string& path)
{
    GStatBuf info;
    return g_lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

} // namespace

bool SaveThroughFolder(const std::string& target, const std::function<bool(const std::string& path, std::string& error)>& write,
                       std::string& error)
{
    const rules::Temporary place = rules::TemporaryFor(target);
    const std::string& folder = place.folder;
    const std::string name = place.target.substr(place.target.find_last_of('/') + 1);
    // mkdir is exclusive: a name another process holds is passed over for the next, and only a
    // folder made here is registered (and so removed on an interrupt).
    std::string temporary;
    const auto makeFolder = [](const std::string& path) {
        return g_mkdir(path.c_str(), 0700) == 0 ? platform::Created::kDone
               : errno == EEXIST                ? platform::Created::kNameTaken
                                                : platform::Created::kFailed;
    };
    if (!rules::CreateNewTemporary(place, "", makeFolder, temporary)) {
        error = "cannot create a folder in " + folder + ": " + platform::LastErrorText();
        return false;
    }
    const rules::LiveTemporary live(temporary, true);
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
    platform::RemoveTree(temporary.c_str());
    return done;
}

} // namespace tarnvik::pipeline
