// The doctor's look at FXMSGID.DAT in the system folder, which keeps the
// MSGID serials of one run apart from every earlier run's. fx opens it for
// writing without following a link; where it cannot, fx says so once and
// writes its messages with serials that may repeat earlier ones.
#include <cerrno>

#include "base/path.h"
#include "common/tool_support.h"
#include "fxsetup/doctor.h"
#include "msg/msgid_serials.h"
#include "platform/posix_platform.h"

void Doctor::checkStateFile()
{
    const std::string label = "msgid state";
    const std::string path = joinPath(image.systemPath(), MSGID_STATE_FILE);
    const std::string loses = "fx says so at each run and its MSGID serials may repeat those "
                              "of earlier runs, so receivers may drop messages as duplicates";
    Place place = placePath(os, view, path);
    if (!place.placed.ok()) {
        line(label, path + ": no host path");
        return;  // the system folder's own line says why
    }
    const std::string& host = place.host;
    std::string head = path + " = " + host + ": ";
    Result<HostFileInfo> info = hostFileInfo(host);
    if (!info.ok()) {
        line(label, head + hostErrorText(info.status()));
        find(false, "the MSGID state file " + host + " cannot be examined (" +
                        hostErrorText(info.status()) + "): " + loses);
        return;
    }
    if (info->link) {
        line(label, head + "a symbolic link");
        find(false, "the MSGID state file " + host + " is a symbolic link, which fx does not "
                        "follow: " + loses + "; put the file itself there (cp --remove-destination "
                        "\"$(readlink -f " + shellWord(host) + ")\" " + shellWord(host) + ")");
        return;
    }
    if (!info->exists) {
        checkStateFileMissing(label, head, host, loses);
        return;
    }
    if (!info->regular) {
        line(label, head + (info->directory ? "a folder" : "not a regular file"));
        find(false, "the MSGID state file " + host + " is " +
                        (info->directory ? "a folder" : "not a regular file") +
                        ", which fx passes over: " + loses + "; remove it (fx makes a new one)");
        return;
    }
    checkStateFileContents(label, head, host, loses);
}

// A state file not there yet, which fx creates where it may write.
void Doctor::checkStateFileMissing(const std::string& label, const std::string& head,
                                   const std::string& host, const std::string& loses)
{
    std::string folder = hostFolderOf(host);
    Result<HostFileInfo> folderInfo = hostFileInfo(folder);
    if (!folderInfo.ok() || !folderInfo->directory) {
        line(label, head + "missing");
        return;  // the system folder's own line says why
    }
    Status writable = hostWriteAccess(folder);
    line(label, head + "not there yet, fx creates it" +
                    (writable.ok() ? std::string(" (folder writable)")
                                   : " (folder not writable: " + hostErrorText(writable) + ")"));
    if (!writable.ok())
        find(false, "fx cannot make the MSGID state file " + host + " in the system folder (" +
                        hostErrorText(writable) + "): " + loses + "; let the user who runs fx "
                        "write in " + shellWord(folder) + ", or make the file for that user");
}

// A state file that is there: writable by this user, and holding a serial.
void Doctor::checkStateFileContents(const std::string& label, const std::string& head,
                                    const std::string& host, const std::string& loses)
{
    Status access = hostWriteAccess(host);
    if (!access.ok()) {
        line(label, head + "file, cannot be written (" + hostErrorText(access) + ")");
        std::string remedy = access.is(EROFS)
                                 ? "mount its file system read-write"
                                 : "run fx as a user who may, or change the permissions of " +
                                       shellWord(host);
        find(false, "the MSGID state file " + host + " cannot be written by this user (" +
                        hostErrorText(access) + "): " + loses + "; " + remedy);
        return;
    }
    // Contents fx cannot read promise nothing about earlier runs' serials:
    // fx says so once, goes on from the time of day and writes the file anew.
    Result<HostFilePrefix> read = readHostFilePrefix(host, 64);
    if (read.ok() && !msgidStateValid(read->bytes)) {
        line(label, head + "file, writable, contents not valid");
        find(false, "the MSGID state file " + host + " does not hold a valid serial: the next "
                        "run of fx says so, and its MSGID serials may repeat those of earlier "
                        "runs; fx then writes the file anew, so nothing needs to be done "
                        "unless it happens again");
        return;
    }
    line(label, head + "file, writable");
}
