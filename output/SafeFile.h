#pragma once

// The one writer of every output file: the window's Save, and every file the batch program makes.
// A file is written under a temporary name (or none) beside the file it will really replace, with
// links followed through the file system, and takes its final name only at Commit(), keeping the
// old file's owner, mode, access lists and extended attributes. It is written in place only where a
// new file cannot be all the old one was: a file with other names (hard links), a folder that
// refuses the rename, an owner that cannot be given to a new file. Plain C++ and POSIX.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

// The path a file is opened by is followed by the path layer, whose plain words say why not.
#include "PathWalk.h"

namespace zenovaris {

// The file a name held when it was looked at: the one a save may replace.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
};

class SafeFile {
public:
    // Opens `path` for writing. On failure returns nullptr and sets `error` to one sentence for the
    // user naming the file and the reason, and `reason` (when given) to the reason alone. Links
    // are followed, but in a folder anyone may write to and only its owners may remove files from
    // (as /tmp), the kernel's own protections apply whatever the system's settings: a link there
    // is followed only when the caller or the folder's owner owns it, and another user's file
    // there is written only when the folder's owner owns it. A name that was free is taken at
    // Commit() only if it still is.
    static std::unique_ptr<SafeFile> Open(const std::string& path, std::string& error, std::string* reason = nullptr);

    // Opens `name` in an open folder (a descriptor of its own is kept), for many files in one
    // folder: the folder is not synced at each Commit(), so the caller syncs it once with SyncFolder().
    // Never follows a link and never writes a file with other names: a link or a hard-linked file
    // under `name` is refused. A file that holds the name is replaced only when it is `mayReplace`
    // (checked again before it is replaced); any other is refused. A free name is taken at
    // Commit() only if it still is, as the kernel decides (so a case-insensitive folder, or one
    // that cannot be listed, is never written over).
    static std::unique_ptr<SafeFile> OpenIn(int folder, const std::string& folderPath, const std::string& name,
                                            std::string& error, std::string* reason = nullptr,
                                            std::optional<FileIdentity> mayReplace = std::nullopt);

    // Whether `name` is one this writer gives its temporary files: ".save-" and 16 hexadecimal
    // digits. Such a file is only ever left behind by a kill.
    static bool IsTemporaryName(std::string_view name);
    // Removes every named temporary file this process made and has not committed or discarded,
    // for a process that must end at once. Thread-safe; not for a signal handler.
    static void DiscardPendingTemporaries();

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
    // Syncs the bytes without naming the file, so that a caller can sync a group of files before
    // it names any; Commit() then only names it. Returns false once the file failed.
    bool Sync();
    // Syncs the bytes (unless Sync() did) and gives the file its name: "" or one sentence for the user.
    std::string Commit();
    // One sentence naming the file, once a Write or Commit failed; and the reason alone.
    const std::string& Error() const { return error_; }
    const std::string& Reason() const { return reason_; }

    // Syncs a folder, so that the names given in it survive a power loss. Returns 0 or the error.
    static int SyncFolder(int folder);
    // Asks the file system that holds the folder to write everything it holds, in one step. A
    // caller with a group of files does this before it syncs each one: each file's own sync then
    // finds its bytes written and costs little. Only a help to speed: its error may be any other
    // file's, and some file systems do nothing for it, so each file's Sync() still decides.
    static void SyncFileSystem(int folder);

private:
    struct Impl;
    friend struct SafeFileOpener;
    explicit SafeFile(std::unique_ptr<Impl> impl);
    bool Fail(int error);
    std::unique_ptr<Impl> impl_;
    std::string error_, reason_;
};

// The sentence the window shows for a file that could not be saved, ending in a full stop.
std::string SaveFailure(const std::string& path, std::string reason);

}  // namespace zenovaris
