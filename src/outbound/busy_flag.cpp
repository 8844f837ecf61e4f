// Busy flags; see busy_flag.h.
#include "outbound/busy_flag.h"

#include <algorithm>
#include <cerrno>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Makes the flag holding this process's ID; EEXIST when a flag is there,
// or another failure of the host's, after which no flag of ours is left.
Status makeFlag(HostFiles& files, const std::string& path)
{
    Result<OutboundFile> made = files.createExclusive(path);
    if (!made.ok())
        return made.status();
    OutboundFile& flag = *made;
    const std::string text = std::to_string(files.processId()) + "\n";
    Status wrote = flag.writeAt(0, text.data(), text.size());
    Status closed = flag.close();
    if (wrote.ok())
        wrote = closed;
    if (!wrote.ok())
        // A flag that could not be made whole is no flag of ours; the
        // failure to make it is the one told.
        files.remove(path).ignore();
    return wrote;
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
        Status made = makeFlag(files, path);
        if (made.ok()) {
            BusyFlag flag(files, path);
            flag.held = true;
            return flag;
        }
        if (!made.is(EEXIST))
            return made;

        Result<std::string> read = files.readWhole(path);
        Result<HostEntry> seen = files.examine(path);
        if (read.code() == ENOENT || (seen.ok() && !seen->exists))
            continue;  // released meanwhile: try again at once
        const std::string text = read.ok() ? *read : std::string();
        long holder = read.ok() ? busyFlagHolder(text) : 0;
        note.holder = holder;

        StaleReason stale = StaleReason::None;
        if (holder > 0 && holder != files.processId() && !files.processAlive(holder))
            stale = StaleReason::DeadProcess;
        else if (rules.killOldBsy > 0 && seen.ok() &&
                 files.unixTime() - seen->modified >= rules.killOldBsy)
            stale = StaleReason::TooOld;
        // One stale flag is taken over; one that is stale again after that
        // belongs to someone who took it over as well, and is waited for.
        if (stale != StaleReason::None && !staleRemoved) {
            Result<std::string> again = files.readWhole(path);
            if (again.ok() && *again == text) {
                if (Status removed = files.remove(path); !removed.ok() && !removed.is(ENOENT))
                    return removed;
                staleRemoved = true;
                note.takenOver = stale;
                note.staleHolder = holder;
            }
            continue;
        }
        if (waited >= rules.waitMillis)
            return Status(EBUSY, path);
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
    // Given up where a failure is told already, or at the end of a run cut
    // short; what the removal says adds nothing to that.
    if (held)
        files->remove(flagPath).ignore();
}

Status BusyFlag::release()
{
    if (!held)
        return Status::success();
    held = false;
    if (Status removed = files->remove(flagPath); !removed.ok() && !removed.is(ENOENT))
        return removed;
    return Status::success();
}
