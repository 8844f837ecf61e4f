// The new message files of the POSIX platform: each is made whole before it
// gets its name (see createNew in platform.h), in the best of three ways that
// the folder's file system allows: an unnamed file (O_TMPFILE) linked to its
// name when complete; else a file under a hidden temporary name in the same
// folder, linked to its name; else, where the file system has no links
// (vfat), the file made under its name with O_EXCL, as the system Ferrox was
// made for did. The folder numbered or written last is held open, so that
// new files are made and named in the folder whose names were looked at.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/folder_watches.h"
#include "platform/platform.h"
#include "platform/posix_calls.h"
#include "platform/posix_paths.h"

// The ways of making a new file whole before it gets its name, the best first.
enum class NewFileMethod {
    Unnamed,     // O_TMPFILE in the folder, linkat to the name
    HiddenName,  // a hidden temporary name in the folder, link to the name
    Exclusive,   // O_EXCL under the name itself
};

class NewFiles {
public:
    NewFiles(PosixPaths& paths, FolderWatches& watches) : paths(paths), watches(watches) {}
    // Removes what the files still pending made, and closes the folder.
    ~NewFiles();
    NewFiles(const NewFiles&) = delete;
    NewFiles& operator=(const NewFiles&) = delete;

    // As Platform::createNew, publishNew and discardNew.
    int createNew(const std::string& path, FileHandle& file);
    int publishNew(FileHandle file, const std::string& path);
    int discardNew(FileHandle file);
    // Drops every file still pending, as discardNew does.
    void discardAll();
    // True when `file` is a pending new file whose descriptor is still open,
    // which a close drops.
    bool isOpenPending(FileHandle file);

    // New files are made with `best` at most.
    void limitNewFileMethod(NewFileMethod best);
    // The way the pending new file `file` was made; false when it is not
    // pending.
    bool newFileMethod(FileHandle file, NewFileMethod& method) const;
    // A descriptor (O_PATH) of the folder `id` that `folder` leads to, kept
    // for the folder that was numbered or got a new file last; -1 when it
    // cannot be had. New files are made and named through it, so that no
    // path is followed for them but the one that checks where it leads.
    int newFileFolderFd(const std::string& folder, const FolderId& id);
    // Runs `hook` whenever a name has been found free and is about to be
    // made, for tests of another program that takes it in between.
    void beforeNaming(std::function<void()> hook) { namingHook = std::move(hook); }

private:
    // A new file between createNew and publishNew or discardNew.
    struct PendingFile {
        FileHandle file = NO_FILE;
        NewFileMethod method = NewFileMethod::Unnamed;
        std::string path;       // the Ferrox path createNew was given
        HostLocation location;  // where that path was placed
        std::string hostName;   // the host path made: temporary or final name
        FolderId identity;      // device and inode of the file made, to remove only it
        bool closed = false;    // HiddenName: closed before its link
    };
    std::vector<PendingFile>::iterator findPending(FileHandle file);
    // Drops the pending file `file` after step `rc` failed; returns `rc`.
    int dropFailed(FileHandle file, int rc);
    // The steps of publishNew for each way a file was made: the one made
    // under its name is closed; the one of a hidden name is closed and
    // linked to the free name `target` of `where`; the unnamed one is
    // linked there from its descriptor and then closed. Each returns as
    // publishNew does.
    int publishExclusive(std::vector<PendingFile>::iterator it, const std::string& path);
    int linkHiddenName(std::vector<PendingFile>::iterator it, const HostLocation& where,
                       const Resolution& target);
    int linkUnnamed(std::vector<PendingFile>::iterator it, const HostLocation& where,
                    const Resolution& target);
    // Makes the pending file for `location` the way `method` says; EOPNOTSUPP
    // when the folder's file system cannot do it that way.
    int beginNew(const HostLocation& location, const FolderPlace& folder, NewFileMethod method,
                 PendingFile& made);
    void forgetNewFileFolder();
    // Sets the identity of the file `made` just made under a name; on
    // failure the file is closed and removed, and the code returned.
    static int identify(PendingFile& made);
    // Removes `hostPath` only while it still names the file `identity`; 0
    // also when it names another file or nothing.
    static int removeIfSame(const std::string& hostPath, const FolderId& identity);
    // True when the folder of `target`, where the name `made` was just
    // made, also holds that name in another case: another program made it
    // between the look that found the name free and the naming.
    bool otherSpellingAppeared(const Resolution& target, const std::string& made);
    // Where `where` leads for a name about to be made, and whether the name
    // is taken; the made name is checked against the reports at once after.
    Resolution freeNameTarget(const HostLocation& where);
    // The unnamed file `made` got its name, which turned out taken in
    // another case: it is moved back under a hidden name of its own, so
    // that it stays pending for the next name. 0, or the code of a failure
    // (the file is then nameless again and only its descriptor holds it).
    int unnameAgain(PendingFile& made, const Resolution& target);
    // A hidden name of this process's own in `folder`, one no mailer takes
    // for a message.
    std::string hiddenName(const std::string& folder);

    PosixPaths& paths;
    FolderWatches& watches;
    std::vector<PendingFile> pending;
    int newFolderFd = -1;
    FolderId newFolderId;
    NewFileMethod bestNewFileMethod = NewFileMethod::Unnamed;
    std::map<FolderId, NewFileMethod> newFileMethods;  // learned for each folder
    bool linkThroughProc = false;  // linkat with AT_EMPTY_PATH was refused
    unsigned temporaryCounter = 0;
    std::function<void()> namingHook;
};
