// Pages beyond what the output format holds are left out with one note; alpha that the format
// cannot hold is left to libvips' flattening, with a note.
#include "output_fit.h"

#include "rules/file_rules.h"
#include "rules/notes.h"

namespace tarnvik::pipeline {
namespace {

std::string FirstPageNote(int pages, const SaverTraits& saver)
{
    return std::to_string(pages) + " pages or frames: only the first is written, as " + saver.format + " holds one";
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
