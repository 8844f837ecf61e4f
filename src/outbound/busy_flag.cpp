// Busy flags; see busy_flag.h.
#include "outbound/busy_flag.h"

#include <algorithm>
#include <cerrno>

namespace {

// Takes and gives back a node's busy flag by creating its file exclusively, so that one process at
// a time can hold it. BusyFlag::take tries to make the flag; when one is in the way, it judges it
// by the ID inside and the file's age, then removes a stale flag or sleeps, and tries again. The
// object returned owns the file until release() or the destructor removes it, and a move hands
// that duty on.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Makes the flag holding this process's ID; 0, EEXIST when a flag is there,
// or another code of the host's.
int makeFlag(HostFiles& files, const std::string& path)
{
    HostFile flag;
    if (int rc = HostFile::createExclusive(files, path, flag); rc != 0)
        return rc;
    std::string text = std::to_string(files.processId()) + "\n";
    int rc = flag.writeAt(0, text.data(), text.size());
    int closed = flag.close();
    if (rc == 0)
        rc = closed;
    // A flag left with its ID missing or cut short would keep the node busy with no readable
    // holder.
    if (rc != 0)
        files.remove(path);
    return rc;
}

}  // namespace

long busyFlagHolder(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    long pid = 0;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Checked before multiplying, so that the value fits a 32-bit long: 100000000 may take one
        // more digit, 100000001 may not.
        if (pid > 100000000L)
            return 0;
        pid = pid * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    while (i < text.size() && isBlank(text[i]))
        ++i;
    return digits > 0 && i == text.size() ? pid : 0;
}

Result<BusyFlag> BusyFlag::take(HostFiles& files, const std::string& path, const BusyRules& rules,
                                BusyNote& note)
{
    note = BusyNote{};
    unsigned waited = 0;
    bool staleRemoved = false;
    for (;;) {
        int rc = makeFlag(files, path);
        if (rc == 0) {
            BusyFlag flag(files, path);
            flag.held = true;
            return flag;
        }
        if (rc != EEXIST)
            return Status(rc, path);

        std::string text;
        HostEntry entry;
        int read = files.readWhole(path, text);
        int seen = files.examine(path, entry);
        if (read == ENOENT || (seen == 0 && !entry.exists))
            continue;  // released meanwhile: try again at once
        long holder = read == 0 ? busyFlagHolder(text) : 0;
        note.holder = holder;

        StaleReason stale = StaleReason::None;
        // An empty or malformed text gives holder 0, which never counts as a dead process: the
        // flag may just have been made, with its ID not written yet.
        if (holder > 0 && holder != files.processId() && !files.processAlive(holder))
            stale = StaleReason::DeadProcess;
        else if (rules.killOldBsy > 0 && seen == 0 &&
                 files.unixTime() - entry.modified >= rules.killOldBsy)
            stale = StaleReason::TooOld;
        // One stale flag is taken over; one that is stale again after that
        // belongs to someone who took it over as well, and is waited for.
        if (stale != StaleReason::None && !staleRemoved) {
            // A text that changed since the first read belongs to a new holder, whose flag must
            // stay.
            std::string again;
            if (files.readWhole(path, again) == 0 && again == text) {
                if (int removed = files.remove(path); removed != 0 && removed != ENOENT)
                    return Status(removed, path);
                staleRemoved = true;
                note.takenOver = stale;
                note.staleHolder = holder;
            }
            continue;
        }
        if (waited >= rules.waitMillis)
            return Status(EBUSY, path);
        // The last sleep is cut to what is left: a wait of 250 with a poll of 100 sleeps 100, 100
        // and 50. A poll of 0 becomes 1, or the wait would never run out.
        unsigned step = std::min(rules.pollMillis, rules.waitMillis - waited);
        files.sleepMillis(step == 0 ? 1 : step);
        waited += step == 0 ? 1 : step;
    }
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : files(other.files), flagPath(std::move(other.flagPath)), held(other.held)
{
    other.held = false;
}

BusyFlag::~BusyFlag()
{
    if (held)
        files->remove(flagPath);
}

Status BusyFlag::release()
{
    if (!held)
        return Status::success();
    // Cleared first, so that the destructor does not repeat a removal whose failure is reported
    // here.
    held = false;
    if (int rc = files->remove(flagPath); rc != 0 && rc != ENOENT)
        return Status(rc, flagPath);
    return Status::success();
}
