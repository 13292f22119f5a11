#include "image/image_loading.h"

#include <cstring>

#include "diag/message_output.h"
#include "image/data_source.h"
#include "image/jpeg_reader.h"
#include "image/tga_reader.h"

std::unique_ptr<ImageReader> readerFor(const char* name) {
    if (!name) return nullptr;
    // A plain substring test over the whole name, case counting: callers and
    // users rely on "x.jpg.tga" being JPEG and ".JPG" not being recognised.
    if (std::strstr(name, ".jpg")) return std::make_unique<JpegReader>();
    if (std::strstr(name, ".tga")) return std::make_unique<TgaReader>();
    return nullptr;
}

std::unique_ptr<Image> readImage(const char* name) {
    if (!name) return nullptr;
    const std::unique_ptr<ImageReader> reader = readerFor(name);
    if (!reader) {
        debugOutput('f', "Unkown file format for %s\n", name);
        return nullptr;
    }
    // Declared after the reader, so the source is destroyed first.
    const std::unique_ptr<DataSource> source = dataSourceFor(name);
    return reader->read(*source);
}

std::unique_ptr<DataSource> dataSourceFor(const char* name) {
    if (!name) return nullptr;
    if (name[0] == '#') return std::make_unique<ResourceDataSource>(name + 1);
    return std::make_unique<FileDataSource>(name);
}
