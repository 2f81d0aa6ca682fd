// The EXIF block rewritten through libexif (the library libvips itself uses for it) without
// its second directory, which holds the thumbnail.
#include "exif_thumbnail.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <libexif/exif-data.h>

namespace tarnvik::pipeline {
namespace {

const char kThumbnailFields[] = "exif-ifd1-";

void* CollectThumbnailField(VipsImage*, const char* name, GValue*, void* names)
{
    if (strncmp(name, kThumbnailFields, sizeof kThumbnailFields - 1) == 0)
        static_cast<std::vector<std::string>*>(names)->push_back(name);
    return nullptr;
}

} // namespace

void DropExifThumbnail(VipsImage* image)
{
    // libvips sets the tags of these fields into the block again when it saves.
    std::vector<std::string> fields;
    vips_image_map(image, CollectThumbnailField, &fields);
    for (const std::string& field : fields)
        vips_image_remove(image, field.c_str());
    // The thumbnail as libvips loads it, which it writes back into the block.
    vips_image_remove(image, "jpeg-thumbnail-data");

    const void* blob = nullptr;
    size_t length = 0;
    if (vips_image_get_typeof(image, VIPS_META_EXIF_NAME) == 0 ||
        vips_image_get_blob(image, VIPS_META_EXIF_NAME, &blob, &length) != 0)
        return;
    ExifData* exif = exif_data_new();
    if (exif == nullptr)
        return;
    // As libvips loads it: the tags as they are, not "fixed" to the standard.
    exif_data_unset_option(exif, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif, static_cast<const unsigned char*>(blob), unsigned(length));
    ExifContent* second = exif->ifd[EXIF_IFD_1];
    if (exif->data != nullptr || second->count > 0) {
        free(exif->data);  // libexif's default allocator is malloc's
        exif->data = nullptr;
        exif->size = 0;
        while (second->count > 0)
            exif_content_remove_entry(second, second->entries[0]);
        unsigned char* bytes = nullptr;
        unsigned int size = 0;
        exif_data_save_data(exif, &bytes, &size);
        if (bytes != nullptr)
            vips_image_set_blob_copy(image, VIPS_META_EXIF_NAME, bytes, size);
        free(bytes);
    }
    exif_data_unref(exif);
}

} // namespace tarnvik::pipeline
