// Pages beyond what the output format holds are left out with one note; alpha that the format
// cannot hold is left to libvips' flattening, with a note; PNG text it cannot hold is dropped.
#include "output_fit.h"

#include <string>
#include <vector>

#include "rules/file_rules.h"
#include "rules/notes.h"

namespace tarnvik::pipeline {
namespace {

std::string FirstPageNote(int pages, const SaverTraits& saver)
{
    return std::to_string(pages) + " pages or frames: only the first is written, as " + saver.format + " holds one";
}

const char kTextPrefix[] = "png-comment-";

// libpng's rule for a text chunk's key: Latin-1 letters and spaces, 1 to 79 of them once
// leading and trailing spaces go. Its writer refuses any other key, and libvips' PNG saver then
// fails the whole file.
bool PngTakesKey(const std::string& key)
{
    const size_t first = key.find_first_not_of(' '), last = key.find_last_not_of(' ');
    if (first == std::string::npos || last - first + 1 > 79)
        return false;
    for (unsigned char c : key)
        if (c < 32 || (c > 126 && c < 161))
            return false;
    return true;
}

// Text read from a PNG ("png-comment-N-KEY") whose key a PNG cannot hold is dropped, with a note
// each: metadata is never a reason to fail a file.
void DropTextPngCannotHold(VipsImage* image, std::vector<std::string>& notes)
{
    std::vector<std::string> dropped;
    vips_image_map(
        image,
        [](VipsImage*, const char* name, GValue*, void* list) -> void* {
            const std::string field = name;
            const size_t prefix = sizeof kTextPrefix - 1;
            if (field.compare(0, prefix, kTextPrefix) == 0) {
                const size_t dash = field.find('-', prefix);
                if (dash != std::string::npos && !PngTakesKey(field.substr(dash + 1)))
                    static_cast<std::vector<std::string>*>(list)->push_back(field);
            }
            return nullptr;
        },
        &dropped);
    for (const std::string& field : dropped) {
        vips_image_remove(image, field.c_str());
        const std::string key = field.substr(field.find('-', sizeof kTextPrefix - 1) + 1);
        notes.push_back("a text chunk with the key '" + key + "' was not written: PNG takes no such key");
    }
}

} // namespace

bool FitToSaver(VipsImage* image, const SaverTraits& saver, Ref& fitted, std::vector<std::string>& notes,
                std::string& error)
{
    const int pageHeight = vips_image_get_page_height(image);
    const int pages = image->Ysize / pageHeight;
    if (pages > 1 && !saver.pages) {
        if (vips_crop(image, fitted.out(), 0, 0, image->Xsize, pageHeight, nullptr)) {
            error = TakeVipsError();
            return false;
        }
        notes.push_back(FirstPageNote(pages, saver));
    } else {
        fitted.Reset(image);
        g_object_ref(image);
    }
    if (saver.format == "PNG")
        DropTextPngCannotHold(fitted.get(), notes);
    if (vips_image_hasalpha(image) && !saver.alpha)
        notes.push_back(rules::AlphaFlattenedNote(saver.format));
    return true;
}

bool FitUnevenPages(int pages, const SaverTraits& saver, std::vector<std::string>& notes, std::string& error)
{
    if (pages == 0)
        return true;
    if (saver.pages) {
        error = "its " + std::to_string(pages) + " pages differ in size, and one " + saver.format +
                " file holds pages of one size (name one page, as in file.tif[page=1], or write a format of one page)";
        return false;
    }
    notes.push_back(FirstPageNote(pages, saver));
    return true;
}

} // namespace tarnvik::pipeline
