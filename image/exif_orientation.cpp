#include "image/exif_orientation.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>

namespace {

struct ExifDataRelease {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

}  // namespace

int exifOrientation(const unsigned char* data, size_t size) {
    static const unsigned char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!data || size <= sizeof kExifHeader || std::memcmp(data, kExifHeader, sizeof kExifHeader) != 0) return 1;
    // An APP1 payload is below 64 KiB, which libexif's unsigned int takes whole.
    if (size > 0xFFFF) return 1;
    std::unique_ptr<ExifData, ExifDataRelease> exif(exif_data_new());
    if (!exif) return 1;
    // Only the tag is wanted: the maker notes, which libexif would interpret
    // too, are left alone.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_set_option(exif.get(), EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    exif_data_load_data(exif.get(), data, static_cast<unsigned int>(size));
    ExifEntry* entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || !entry->data || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(exif.get()));
    return value >= 1 && value <= 8 ? value : 1;
}
