#pragma once

#include <chrono>
#include <string>

namespace kvr::unzip {

// Unpacks every entry of the zip archive at `archive` into the existing folder
// `folder`, recreating the entries' sub-folders.
//
// Only regular files and folders are written, and only inside `folder`: an
// entry whose name is absolute, holds an empty, "." or ".." component or a
// backslash, that is a symbolic link (or any other non-regular Unix type), or
// that is encrypted stops the extraction. Folders are walked with
// O_NOFOLLOW and files are created with O_EXCL, so nothing already in the
// folder can redirect a write; a name met twice is a failure.
//
// The work stops with a failure once `deadline` has passed (checked between
// entries and between blocks of one entry). Whatever was written before a
// failure stays. On failure `error`, when given, receives a short English
// reason. No exceptions.
bool extract_archive(const std::string& archive, const std::string& folder,
                     std::chrono::steady_clock::time_point deadline, std::string* error = nullptr);

} // namespace kvr::unzip
