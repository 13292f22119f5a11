// Listing a folder's pictures and stepping through them.
#include "browse/folder_pictures.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "browse/natural_order.h"
#include "image/file_kinds.h"
#include "image/picture_name.h"

namespace {

// Order by the file name alone: every path of the list has the same folder.
bool fileNameLess(const std::string& a, const std::string& b) {
    const size_t slashA = a.rfind('/'), slashB = b.rfind('/');
    return naturalLess(a.substr(slashA == std::string::npos ? 0 : slashA + 1),
                       b.substr(slashB == std::string::npos ? 0 : slashB + 1));
}

}  // namespace

std::string folderOf(const std::string& name) {
    if (name.empty() || namesBuiltInPicture(name.c_str())) return "";
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return name.substr(0, slash);
}

std::string absoluteFolderOf(const std::string& name) {
    const std::string folder = folderOf(name);
    if (folder.empty()) return folder;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return "";
    std::string normal = absolute.lexically_normal().string();
    // "/a/b/." normalises to "/a/b/": the folder is named without the slash.
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::vector<std::string> listFolderPictures(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> pictures;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error) return pictures;
    const std::string prefix = folder == "/" ? "/" : folder + "/";
    for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
        if (error) break;
        const std::string fileName = entry->path().filename().string();
        // Hidden files stay hidden, as in a file manager.
        if (fileName[0] == '.' || !fileKindForName(fileName.c_str())) continue;
        // A directory named like a picture cannot be opened as one; a link or
        // a special file (a FIFO being written) may, so only those are left out.
        std::error_code kindError;
        if (entry->is_directory(kindError)) continue;
        pictures.push_back(prefix + fileName);
    }
    std::sort(pictures.begin(), pictures.end(), fileNameLess);
    return pictures;
}

std::optional<std::string> steppedPicture(const std::vector<std::string>& pictures, const std::string& current,
                                          int step) {
    if (pictures.empty() || step == 0) return std::nullopt;
    const auto place = std::lower_bound(pictures.begin(), pictures.end(), current, fileNameLess);
    // Names, not paths, are compared: "pano.jpg" and "./pano.jpg" are one file.
    const bool listed = place != pictures.end() && !fileNameLess(current, *place);
    const long long count = static_cast<long long>(pictures.size());
    long long index = place - pictures.begin();
    // An unlisted name sits just before `place`: one step forward lands on it.
    if (!listed && step > 0) --index;
    const long long target = ((index + step) % count + count) % count;
    const std::string& found = pictures[static_cast<size_t>(target)];
    if (!fileNameLess(found, current) && !fileNameLess(current, found)) return std::nullopt;
    return found;
}
