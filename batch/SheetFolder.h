#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SafeFile.h"

// The folder the sheets go into, opened once for all of them and held by one run at a time.
class SheetFolder {
public:
    // Makes the folder and its parents where missing and checks that files can be made in it. The
    // path is walked part by part from the working folder's descriptor (PathWalk), so a working
    // folder of any depth serves, and a link in a folder that anyone may write to is followed only
    // where the kernel's protection of such folders would follow it. Returns nullptr and sets
    // `reason` when it cannot be used, and `special` when the path is a device, a pipe or a socket.
    static std::unique_ptr<SheetFolder> Prepare(const std::string& path, std::string& reason, bool& special);
    ~SheetFolder();
    SheetFolder(const SheetFolder&) = delete;
    SheetFolder& operator=(const SheetFolder&) = delete;

    // Takes the folder for this run until it ends. Returns "" or why not: another run holds it.
    std::string Lock();

    // Opens one file in the folder, to be written and committed; a file under the name is replaced
    // only when it is `mayReplace`. Returns nullptr and sets `reason`.
    std::unique_ptr<SafeFile> Open(const std::string& name, std::string& reason,
                                   std::optional<FileIdentity> mayReplace = std::nullopt) const;
    // Makes the names given so far last through a power loss. Returns "" or the reason it failed.
    std::string Sync() const;
    // Removes the folders Prepare() made, those still empty, for a run that wrote nothing.
    void RemoveMadeFolders() const;
    // Whether Prepare() made the folder itself.
    bool MadeItself() const { return !made_.empty(); }

    int Descriptor() const { return fd_; }
    // Whether the folder was opened for reading, so that its names can be listed.
    bool Listable() const { return listable_; }
    const std::string& Path() const { return path_; }

private:
    SheetFolder() = default;
    int fd_ = -1;
    bool listable_ = false;
    int lock_ = -1;  // the lock file, where the folder itself cannot be locked
    std::string path_;
    std::vector<std::pair<int, std::string>> made_;  // each folder made: its parent's descriptor and its name
};
