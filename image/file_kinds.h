#pragma once
// The kinds of picture file the viewer reads: one table, used wherever a file
// name has to be judged by its extension (folder browsing, the file chooser's
// filter, the desktop entry's MIME types, the usage text).

// The formats the readers decode.
enum class PictureFormat { Jpeg, Png, Tiff, Tga };

// One kind of picture file.
struct FileKind {
    const char* label;           // "JPEG", for filters and texts
    const char* mimeType;        // the shared MIME database's main type
    const char* extensions[5];   // lower case, without the dot; null-terminated
    PictureFormat format;        // the reader for it
};

// Every kind, in the order a usage text lists them.
extern const FileKind kFileKinds[];
extern const int kFileKindCount;

// The kind whose extension `name` ends in (the part after the last '.' of the
// last path component, in any case); null for a null name, a name without
// such an extension, or an extension of no kind.
const FileKind* fileKindForName(const char* name);
