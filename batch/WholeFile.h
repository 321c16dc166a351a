#pragma once

#include <string>
#include <string_view>

// Writes `bytes` to the file `name` in `folder` so that the name never holds a partial file:
// the bytes go to a file with no name (or a hidden temporary one where the file system has no
// such files), which takes the name once every byte is written. Replaces an existing file.
// Returns "" or the reason it failed.
std::string WriteWholeFile(const std::string& folder, const std::string& name, std::string_view bytes);

// Makes the folder (and its parents) if missing and checks that a file can be made in it.
// Returns "" or the reason it cannot be used.
std::string PrepareFolder(const std::string& path);
