// libvips' loader and saver classes, asked at run time: their extensions, their blocked flag
// and the kind of image each saver holds.
#include "formats.h"

#include "image_pipeline.h"

#include <ctype.h>

#include <map>
#include <set>

namespace tarnvik::pipeline {
namespace {

// Savers whose formats hold every page of a tall image with a page height (frames of an
// animation, pages of a document).
const std::set<std::string> kMultipageSavers = {"gifsave", "webpsave", "tiffsave", "heifsave", "vipssave",
                                                "magicksave"};

// `name` without the variant libvips adds for files, buffers and streams ("pngsave_target").
std::string BaseName(const char* name)
{
    const std::string nickname = name;
    return nickname.substr(0, nickname.find('_'));
}

// A class of `name` held for as long as it lives.
class OperationClass {
public:
    explicit OperationClass(const char* name)
    {
        const GType type = vips_type_find("VipsOperation", name);
        class_ = type != 0 ? g_type_class_ref(type) : nullptr;
    }
    ~OperationClass()
    {
        if (class_)
            g_type_class_unref(class_);
    }
    OperationClass(const OperationClass&) = delete;
    OperationClass& operator=(const OperationClass&) = delete;
    gpointer get() const { return class_; }

private:
    gpointer class_;
};

// Each extension with the loaders (by nickname) that claim it, trusted or not, and the savers'.
struct Lists {
    std::map<std::string, std::set<std::string>> reads, trustedOnly;
    std::set<std::string> writes;
};

// vips_foreign_map's callback, of the type it calls: the class comes as a plain pointer.
void* AddClass(void* item, void* lists, void* loaders)
{
    VipsForeignClass* foreign = static_cast<VipsForeignClass*>(item);
    Lists& into = *static_cast<Lists*>(lists);
    const bool blocked = VIPS_OPERATION_CLASS(foreign)->flags & VIPS_OPERATION_BLOCKED;
    const std::string loader = BaseName(VIPS_OBJECT_CLASS(foreign)->nickname);
    for (const char* const* suffix = foreign->suffs; suffix != nullptr && *suffix != nullptr; ++suffix) {
        if (loaders == nullptr)
            into.writes.insert(*suffix);
        else
            (blocked ? into.trustedOnly : into.reads)[*suffix].insert(loader);
    }
    return nullptr;
}

std::string Joined(const std::set<std::string>& words)
{
    std::string line;
    for (const std::string& word : words)
        line += " " + word;
    return line.empty() ? " (none)" : line;
}

// The extensions of `listed`; one that the other list has too (".mat": libvips' matrix text is
// read by default, a Matlab file only with --trust-input) names the loaders of this list.
std::string Joined(const std::map<std::string, std::set<std::string>>& listed,
                   const std::map<std::string, std::set<std::string>>& other)
{
    std::set<std::string> words;
    for (const auto& [suffix, loaders] : listed) {
        std::string word = suffix;
        if (other.count(suffix) != 0) {
            std::string names;
            for (const std::string& loader : loaders)
                names += (names.empty() ? "" : ", ") + loader;
            word += " (as " + names + ")";
        }
        words.insert(word);
    }
    return Joined(words);
}

} // namespace

bool IsBlocked(const char* name)
{
    OperationClass operation(name);
    return operation.get() != nullptr && (VIPS_OPERATION_CLASS(operation.get())->flags & VIPS_OPERATION_BLOCKED);
}

bool TakesProperty(const char* name, const char* property)
{
    OperationClass operation(name);
    return operation.get() != nullptr && g_object_class_find_property(G_OBJECT_CLASS(operation.get()), property);
}

bool FindSaver(const std::string& output, bool stream, SaverTraits& traits)
{
    // Only the search's own complaint is cleared: what a decoder said earlier is the file's reason
    // should a later strip fail for it.
    const char* found = stream ? vips_foreign_find_save_target(output.c_str()) : vips_foreign_find_save(output.c_str());
    if (found == nullptr) {
        vips_error_clear();
        return false;
    }
    OperationClass saver(found);  // a class name ("VipsForeignSaveJpegFile")
    if (saver.get() == nullptr)
        return false;
    const VipsSaveable saveable = VIPS_FOREIGN_SAVE_CLASS(saver.get())->saveable;
    const char* name = VIPS_OBJECT_CLASS(saver.get())->nickname;
    traits.name = name;
    traits.format = BaseName(name).substr(0, BaseName(name).rfind("save"));
    for (char& letter : traits.format)
        letter = char(toupper(static_cast<unsigned char>(letter)));
    traits.alpha = saveable == VIPS_SAVEABLE_RGBA || saveable == VIPS_SAVEABLE_RGBA_ONLY || saveable == VIPS_SAVEABLE_ANY;
    traits.pages = kMultipageSavers.count(BaseName(name)) != 0;
    traits.namesPieces = BaseName(name) == "dzsave";
    return true;
}

std::string InputExtension(VipsImage* loaded)
{
    const char* loader = nullptr;
    if (vips_image_get_typeof(loaded, VIPS_META_LOADER) == 0 || vips_image_get_string(loaded, VIPS_META_LOADER, &loader))
        return "";
    // The file loader lists the extensions; its source and buffer variants do not.
    OperationClass operation(BaseName(loader).c_str());
    if (operation.get() == nullptr)
        return "";
    for (const char* const* suffix = VIPS_FOREIGN_CLASS(operation.get())->suffs; suffix && *suffix; ++suffix) {
        if (vips_foreign_find_save_target(*suffix) != nullptr)
            return *suffix;
        vips_error_clear();
    }
    return "";
}

std::string FormatList()
{
    Lists lists;
    int loaders = 1;
    vips_foreign_map("VipsForeignLoad", AddClass, &lists, &loaders);
    vips_foreign_map("VipsForeignSave", AddClass, &lists, nullptr);
    // A format is read without --trust-input only by a loader libvips does not block, as Load
    // decides: an extension shared by both kinds is listed twice, each with its loaders.
    return "reads:" + Joined(lists.reads, lists.trustedOnly) +
           "\nwith --trust-input also:" + Joined(lists.trustedOnly, lists.reads) +
           (IsBlocked("magickload") ? " and what ImageMagick reads" : "") + "\nwrites:" +
           Joined(lists.writes) + "\n";
}

} // namespace tarnvik::pipeline
