#pragma once

// The path layer under every file the program writes: a path followed part by part through the
// file system to the real folder and the name a save would write, and why not, in plain words.
// SafeFile writes through it; the batch program asks it which of its files are one file and words
// its own folder failures with its reasons. Plain C++ and POSIX.

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// What the error number means for a file being written, in plain words; `folder` is named where
// the fault is the folder's.
std::string FileErrorReason(int error, const std::string& folder);
// What a file that is not a regular one is, for a refusal; "" for a regular file.
std::string NotRegularFileReason(const struct stat& info);
// Why a path of the system's path limit or longer is not followed.
std::string PathTooLongReason();
// The user's name for an owner, for a message; their number where the system knows no name.
std::string OwnerName(uid_t uid);
// The text of the link `name` in the open folder `folder`; "" when it cannot be read.
std::string LinkText(int folder, const std::string& name);
// A folder anyone may write to, whose files only their owners may remove (as /tmp is): there a
// neighbour can plant a name, and the kernel's own protections for such folders apply.
bool IsSharedFolder(const struct stat& folder);

// The end of a path followed through the file system: the file there, or the free name.
struct WalkedPath {
    std::string Folder;  // the real folder, links resolved
    std::string Name;    // the name in it, which is no link
    int FolderFd = -1;   // an O_PATH descriptor of the folder, the caller's to close
    bool Exists = false;
    struct stat Info {};  // the file's, when it exists
};

// Follows `path` part by part from the working folder's descriptor (or the root's), so that a
// working folder deeper than the system's path limit does not matter and every link is resolved
// in the real folder that holds it (`..` in a link climbs out of the folder the link really lies
// in). A link in a shared folder is followed only where the kernel's protection for such folders
// would follow it, whatever the system's settings: when the caller or the folder's owner owns it.
// Returns "" (and the folder's descriptor in `found`) or why not.
std::string WalkToFile(const std::string& path, WalkedPath& found);

// Where a save to a path lands once links are followed: the real folder and the name in it.
struct WriteTarget {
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
    bool SameFileAs(const WriteTarget& other) const;
};

// Follows `path` to what a save would write. Refuses nothing but what cannot be found, or what
// a link in a shared folder would lead to (see WalkToFile).
WriteTarget ResolveWriteTarget(const std::string& path);

// Whether `path` leads to something that is not a file at all (a device, a pipe, a socket): no
// output may go there.
bool IsSpecialFile(const std::string& path);
