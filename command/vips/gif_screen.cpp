// Pages cut out of libvips' canvas and joined again, a page height apart.
#include "gif_screen.h"

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "rules/gif_structure.h"

namespace tarnvik::pipeline {
namespace {

// False both when the file cannot be opened and when gif::Read rejects it; OnGifScreen takes
// either as a reason to leave the image alone, not as an error.
bool ReadScreen(const std::string& path, gif::Structure& structure)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    const bool read = gif::Read(file, structure);
    fclose(file);
    return read;
}

// A page made transparent black, its metadata (which arrayjoin takes from the first) kept.
bool TransparentPage(VipsImage* in, int width, int height, Ref& page)
{
    Ref area;
    // ANDing every band with 0 clears alpha along with colour, so `in` must already have its alpha
    // band here.
    return vips_extract_area(in, area.out(), 0, 0, width, height, nullptr) == 0 &&
           vips_andimage_const1(area.get(), page.out(), 0, nullptr) == 0;
}

} // namespace

bool OnGifScreen(const std::string& path, Ref& image, std::string& error)
{
    gif::Structure screen;
    if (path == "-" || !ReadScreen(path, screen) || screen.screenWidth == 0 || screen.screenHeight == 0)
        return true;
    VipsImage* in = image.get();
    const int pageHeight = vips_image_get_page_height(in);
    // The minimum only ever shrinks: a canvas 120 wide on a screen of 100 is cut to 100, while on
    // a screen of 200 it stays 120.
    const int width = std::min(in->Xsize, int(screen.screenWidth));
    const int height = std::min(pageHeight, int(screen.screenHeight));
    const bool cut = width < in->Xsize || height < pageHeight;
    if (!cut && !screen.EmptyFrame())
        return true;
    // Every page takes an alpha band when the first becomes transparent.
    Ref withAlpha;
    // 255 keeps the later pages opaque; only the first is cleared.
    if (screen.EmptyFrame() && !vips_image_hasalpha(in)) {
        if (vips_bandjoin_const1(in, withAlpha.out(), 255, nullptr) != 0) {
            error = TakeVipsError();
            return false;
        }
        in = withAlpha.get();
    }
    const int pages = in->Ysize / pageHeight;
    // `parts` owns the pages, while `each` holds the bare pointers arrayjoin takes.
    std::vector<Ref> parts(static_cast<size_t>(pages));
    std::vector<VipsImage*> each;
    for (int page = 0; page < pages; ++page) {
        const bool made = page == 0 && screen.EmptyFrame()
                              ? TransparentPage(in, width, height, parts[size_t(page)])
                              : vips_extract_area(in, parts[size_t(page)].out(), 0, page * pageHeight, width, height,
                                                  nullptr) == 0;
        if (!made) {
            error = TakeVipsError();
            return false;
        }
        each.push_back(parts[size_t(page)].get());
    }
    Ref joined;
    // One image across stacks the pages downwards in their order.
    if (vips_arrayjoin(each.data(), joined.out(), pages, "across", 1, nullptr) != 0) {
        error = TakeVipsError();
        return false;
    }
    // The metadata comes from the first page and still has the old height: three pages cut from
    // 120 to 100 make 300 rows, which must be split at 100.
    if (pages > 1)
        vips_image_set_int(joined.get(), VIPS_META_PAGE_HEIGHT, height);
    image.Reset(joined.get());
    g_object_ref(joined.get());
    return true;
}

} // namespace tarnvik::pipeline
