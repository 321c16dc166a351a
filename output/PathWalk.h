#pragma once

// The path layer under every file the program writes: a path followed part by part through the
// file system to the real folder and the name a save would write, and why not, in plain words.
// SafeFile writes through it; the batch program walks its sheet folder with it, asks it which of
// its files are one file and words its own folder failures with its reasons. Plain C++ and POSIX.

#include <cstddef>
#include <deque>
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

// The one walk along a path, part by part from the working folder's descriptor (or the root's), so
// that a working folder deeper than the system's path limit does not matter and every link is
// resolved in the real folder that holds it (`..` in a link climbs out of the folder the link
// really lies in). The walk only looks and moves; its caller decides what to do with what it
// meets and words it: WalkToFile for a file to be written, the batch program for a folder it makes
// where missing.
class PathWalk {
public:
    // A part of the path still to be walked.
    struct Part {
        std::string Name;
        std::size_t End = std::string::npos;  // where the path given ends with it; npos in a link's text
        bool Given() const { return End != std::string::npos; }
    };
    // What the walk met at the part it looked at.
    enum class Met {
        End,      // no part is left: Folder() is where the path leads
        Climb,    // the part is "..": Enter() climbs
        Missing,  // nothing has the part's name
        Unseen,   // the part could not be looked at: Error()
        Link,     // a link, not followed yet: Info()
        Found,    // a folder or a file, no link: Info()
    };

    explicit PathWalk(const std::string& path);
    ~PathWalk();
    PathWalk(const PathWalk&) = delete;
    PathWalk& operator=(const PathWalk&) = delete;

    // Whether the first folder (the working one or the root) could be opened; else Error().
    bool Started() const { return folder_ >= 0; }
    // Looks at the next part ("." ones are passed over).
    Met Next();
    // Puts the part looked at back, to be looked at again: it was changed meanwhile.
    void Again() { parts_.push_front(part_); }
    // Goes into the part looked at, a folder, or climbs for "..". Returns 0 or the error number.
    int Enter();
    // The text of the link looked at; "" when it cannot be read, and then Error() says why.
    std::string ReadLink();
    // Goes on along `text`, the link's text, in the link's place. Returns 0 or the error number.
    int Follow(const std::string& text);
    // Whether the link looked at lies in a folder anyone may write to (IsSharedFolder) and is owned
    // by neither the caller nor the folder's owner: the kernel's protection for such folders would
    // not follow it.
    bool IsStrangersLink() const;
    // Hands the folder reached over to the caller, who closes it.
    int Release();

    const Part& Looked() const { return part_; }  // the part looked at
    bool Last() const { return parts_.empty(); }   // it is the path's last part, links followed
    const struct stat& Info() const { return info_; }
    int Error() const { return error_; }
    int Folder() const { return folder_; }
    // The folder reached as the user would name it: by the path given, and by its real path once
    // a link or a climb led there.
    const std::string& Reached() const { return reached_; }
    const std::string& LinkText() const { return linkText_; }  // the last link's text; "" before any
    int Links() const { return links_; }                        // how many were followed

private:
    std::deque<Part> parts_;
    Part part_;
    struct stat info_ {};
    int folder_ = -1;
    int error_ = 0;
    int links_ = 0;
    long looks_ = 0;
    std::string reached_, linkText_;
};

// The end of a path followed through the file system: the file there, or the free name.
struct WalkedPath {
    std::string Folder;  // the real folder, links resolved
    std::string Name;    // the name in it, which is no link
    int FolderFd = -1;   // an O_PATH descriptor of the folder, the caller's to close
    bool Exists = false;
    struct stat Info {};  // the file's, when it exists
};

// Walks `path` to the file it names (PathWalk). A link in a shared folder is followed only where
// the kernel's protection for such folders would follow it, whatever the system's settings: when
// the caller or the folder's owner owns it. Returns "" (and the folder's descriptor in `found`) or
// why not.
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
