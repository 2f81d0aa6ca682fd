// Image files through stb_image and stb_image_write (Debian's libstb-dev headers), compiled here
// so that every build of the host decodes and encodes the same way.
#include "stb_image_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "platform.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#include <stb_image_write.h>

namespace {

// Gives the extension with its dot, in lower case: "a/B.PNG" gives ".png". A dot before the last
// separator belongs to a folder, so "dir.v2/file" gives an empty string, which CanWriteImage
// refuses.
std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot);
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold in non-ASCII names.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(tolower(c)); });
    return extension;
}

} // namespace

// 2^28 pixels (268,435,456) with 64-bit pointers, 2^26 (67,108,864) otherwise. At four bytes a
// pixel the larger limit is 1 GiB for the file's pixels alone.
uint64_t MaxImagePixels() { return sizeof(void*) >= 8 ? uint64_t(1) << 28 : uint64_t(1) << 26; }

bool ReadImage(const std::string& path, Image& image, std::string& error)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = strerror(errno);
        return false;
    }
    int width, height, channels;
    // Reads only the header and puts the file position back, so the load below starts from the
    // same place.
    if (!stbi_info_from_file(file, &width, &height, &channels)) {
        error = std::string("not an image this program reads (") + stbi_failure_reason() + ")";
        fclose(file);
        return false;
    }
    // Checked before anything is allocated; 64-bit arithmetic cannot overflow here.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    // An image exactly at the limit passes: with 64-bit pointers 16384 x 16384 is accepted, 20000
    // x 20000 is not.
    if (pixels > MaxImagePixels()) {
        error = "image of " + std::to_string(width) + " x " + std::to_string(height) +
                " pixels is too large (the limit is " + std::to_string(MaxImagePixels()) + " pixels)";
        fclose(file);
        return false;
    }
    // The final 0 asks for the channels the file has, with no conversion, so the count returned is
    // also the number of bytes per pixel in the buffer.
    stbi_uc* data = stbi_load_from_file(file, &width, &height, &channels, 0);
    fclose(file);
    if (data == nullptr) {
        error = std::string("truncated or corrupt image (") + stbi_failure_reason() + ")";
        return false;
    }
    image.width = width;
    image.height = height;
    image.channels = channels;
    // The pixels are copied into the vector so that stb's own buffer can be freed here and callers
    // have nothing to release.
    image.pixels.assign(data, data + size_t(pixels) * size_t(channels));
    stbi_image_free(data);
    return true;
}

bool CanWriteImage(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    return extension == ".png" || extension == ".bmp";
}

bool WriteImage(const std::string& path, const Image& image, std::string& error)
{
    if (!CanWriteImage(path)) {
        error = "cannot write '" + LowerExtension(path) + "' files (use .png or .bmp)";
        return false;
    }
    const std::string temporary = platform::TemporaryNameBeside(path);
    // The format comes from the final path, since the temporary name ends in a process number and
    // counter. PNG also takes a row stride; rows are packed without padding, so it is width times
    // channels.
    const bool png = LowerExtension(path) == ".png";
    const int written = png ? stbi_write_png(temporary.c_str(), image.width, image.height, image.channels,
                                             image.pixels.data(), image.width * image.channels)
                            : stbi_write_bmp(temporary.c_str(), image.width, image.height, image.channels,
                                             image.pixels.data());
    if (!written) {
        // A failed write can leave a partial file behind, so the temporary is removed here and
        // again when the move fails.
        remove(temporary.c_str());
        error = "cannot write the file";
        return false;
    }
    if (!platform::MoveIntoPlace(temporary, path)) {
        remove(temporary.c_str());
        error = "cannot move the new file into place";
        return false;
    }
    return true;
}
