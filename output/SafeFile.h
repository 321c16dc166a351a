#pragma once

// The one writer of every output file: the window's Save, and every file the batch program makes.
// A file is written under a temporary name (or none) beside the file it will really replace, with
// links followed through the file system, and takes its final name only at Commit(), keeping the
// old file's owner, mode, access lists and extended attributes. It is written in place only where a
// new file cannot be all the old one was: a file with other names (hard links), a folder that
// refuses the rename, an owner that cannot be given to a new file. Plain C++ and POSIX.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

// Where a save to a path lands once links are followed: the real folder and the name in it.
struct SaveTarget {
    std::string Reason;  // "" when the target could be found; else why not, in plain words
    std::string Folder;  // the real folder, links resolved
    std::string Name;    // the name in it, which is no link
    dev_t FolderDevice = 0;
    ino_t FolderInode = 0;
    bool Exists = false;  // a file of that name is there; then:
    dev_t Device = 0;
    ino_t Inode = 0;
    mode_t Mode = 0;

    // Whether a save to either would write the same file.
    bool SameFileAs(const SaveTarget& other) const;
};

// Follows `path` to what a save would write. Refuses nothing but what cannot be found.
SaveTarget ResolveSaveTarget(const std::string& path);

class SafeFile {
public:
    // Opens `path` for writing. On failure returns nullptr and sets `error` to one sentence for the
    // user naming the file and the reason, and `reason` (when given) to the reason alone.
    static std::unique_ptr<SafeFile> Open(const std::string& path, std::string& error, std::string* reason = nullptr);

    // Opens `name` in an open folder (a descriptor of its own is kept), for many files in one
    // folder: the folder is not synced at each Commit(), so the caller syncs it once with SyncFolder().
    static std::unique_ptr<SafeFile> OpenIn(int folder, const std::string& folderPath, const std::string& name,
                                            std::string& error, std::string* reason = nullptr);

    ~SafeFile();  // discards everything when not committed
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Adds bytes. Returns false once the file failed (then Error()).
    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }
    // Writes what is gathered and starts it on its way to the disk, without waiting. A caller
    // with many files does this for all of them before committing each: then one sync costs
    // little more than one. Returns false once the file failed.
    bool StartSync();
    // Syncs the bytes and gives the file its name: "" or one sentence for the user.
    std::string Commit();
    // One sentence naming the file, once a Write or Commit failed; and the reason alone.
    const std::string& Error() const { return error_; }
    const std::string& Reason() const { return reason_; }

    // Syncs a folder, so that the names given in it survive a power loss. Returns 0 or the error.
    static int SyncFolder(int folder);

private:
    struct Impl;
    friend struct SafeFileOpener;
    explicit SafeFile(std::unique_ptr<Impl> impl);
    bool Fail(int error);
    std::unique_ptr<Impl> impl_;
    std::string error_, reason_;
};

// One-shot: writes `bytes` to `path` as above. "" or one sentence for the user.
std::string SaveBytesTo(const std::string& path, std::string_view bytes);

// What the error number means for a file being written, in plain words; `folder` is named where
// the fault is the folder's.
std::string FileErrorReason(int error, const std::string& folder);

// The sentence the window shows for a file that could not be saved, ending in a full stop.
std::string SaveFailure(const std::string& path, std::string reason);
