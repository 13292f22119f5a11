#pragma once
// The pictures of a panorama's folder, and stepping through them.
#include <optional>
#include <string>
#include <vector>

// The folder that holds the panorama `name`: the part before its last '/'
// ("/" for a file in the root, "." for a name without a folder); empty for
// an embedded picture ("#NAME", see namesBuiltInPicture), which has no
// folder, and for an empty name.
std::string folderOf(const std::string& name);

// folderOf(name) as an absolute, normalised path, taken from the working
// folder where it is relative ("." is the working folder itself); empty where
// folderOf is, or when the working folder cannot be found.
std::string absoluteFolderOf(const std::string& name);

// The paths ("folder/file") of the entries of `folder` that the viewer may
// read by their extension (image/file_kinds.h), are not directories and are
// not hidden (a leading '.'), in natural order of their file names; empty
// when the folder cannot be read.
std::vector<std::string> listFolderPictures(const std::string& folder);

// The picture `step` places after `current` (before it for a negative step)
// in `pictures`, which is in natural order, wrapping around at the ends.
// When `current` is not in the list, the place it would take counts as its
// own, so a file that vanished (or a hidden one) still has neighbours. Only
// file names are compared: all pictures are taken to be in `current`'s
// folder. Nothing when the list offers no picture other than `current`.
std::optional<std::string> steppedPicture(const std::vector<std::string>& pictures, const std::string& current,
                                          int step);
