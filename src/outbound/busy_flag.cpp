// Busy flags; see busy_flag.h.
#include "outbound/busy_flag.h"

#include <algorithm>
#include <cerrno>

namespace {

// Tries in a row that find the flag changing under them before the wait
// takes a step; then the changes count against the wait like any other.
constexpr int BUSY_QUICK_TRIES = 20;

// Takes and gives back a node's busy flag by creating its file exclusively, so that one process at
// a time can hold it. BusyFlag::take tries to make the flag; when one is in the way, it judges it
// by the ID inside and the file's age, then removes a stale flag or sleeps, and tries again. The
// object returned owns the file until release() or the destructor removes it, and a move hands
// that duty on.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A flag made by this process, open, and which file it is.
struct MadeFlag {
    OutboundFile file;
    HostLook own;
};

// Makes the flag `path` holding this process's ID; EEXIST when something is
// there, or another failure of the host's, after which no flag of ours is
// left.
Result<MadeFlag> makeFlag(HostFiles& files, const std::string& path)
{
    Result<OutboundFile> made = files.createExclusive(path);
    if (!made.ok())
        return made.status();
    MadeFlag flag{std::move(*made), {}};
    const std::string text = std::to_string(files.processId()) + "\n";
    Status wrote = flag.file.writeAt(0, text.data(), text.size());
    if (wrote.ok()) {
        Result<HostLook> own = flag.file.look();
        if (own.ok())
            flag.own = *own;
        else
            wrote = own.status();
    }
    if (!wrote.ok()) {
        // A flag that could not be made whole is no flag of ours; the
        // failure to make it is the one told.
        flag.file.close().ignore();
        files.remove(path).ignore();
        return wrote;
    }
    return flag;
}

// The ID a flag seen holds: only a flag short enough to be read whole.
long holderOf(const HostLook& seen)
{
    if (seen.kind != HostKind::Regular || seen.headCode != 0 || seen.size > BUSY_FLAG_HEAD_BYTES)
        return 0;
    return busyFlagHolder(seen.head);
}

struct Judgement {
    StaleReason reason = StaleReason::None;
    int64_t after = 0;
};

// Whether the flag seen is stale, as busy_flag.h says. binkd counts a flag
// stale once it is more than `kill-old-bsy` seconds old, not at that age.
Judgement judge(HostFiles& files, const HostLook& seen, long holder, const BusyRules& rules)
{
    if (seen.kind != HostKind::Regular)
        return {};
    // A time ahead of the clock is a flag touched now.
    const int64_t age = files.unixTime() - seen.modified;
    const int64_t limit = rules.killOldBsy > 0 ? rules.killOldBsy : BUSY_STALE_DEFAULT_SECONDS;
    if (age > limit)
        return {StaleReason::TooOld, limit};
    if (holder > 0 && holder != files.processId() && !files.processAlive(holder) &&
        age > BUSY_DEAD_HOLDER_SECONDS)
        return {StaleReason::DeadProcess, BUSY_DEAD_HOLDER_SECONDS};
    return {};
}

// How the step of taking a stale flag over ended.
enum class Step { TookOver, FoundFree, Lost };

// Puts the file now at `mine`, which is not ours, back at `path` when it can,
// and removes our own flag from `mine` once it is there again.
void putBack(HostFiles& files, const std::string& mine, const std::string& path)
{
    Status back = files.exchange(mine, path);
    if (back.ok()) {
        // Our flag is at `mine` again; left there, it would stay a file of
        // no use.
        files.remove(mine).ignore();
        return;
    }
    // The name was freed meanwhile: the other's file gets it back unless a
    // newer flag took it first, in which case the displaced one has no
    // name to go to and goes.
    if (!files.renameNew(mine, path).ok())
        files.remove(mine).ignore();
}

// The folder of the file `path`.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The step itself, once `stale` was judged stale at `path`. Takers of this
// program take it one at a time, under a lock on the flag's folder, and only
// while the flag is still the one judged stale. The taker's own flag, made
// under a name of its own, changes places with what stands at `path`; the
// taker keeps it only when what came back is `stale`, untouched (binkd, which
// takes no such lock, may have changed it meanwhile). A file system that
// cannot exchange names moves the stale flag aside, checks it, and then
// gives the taker's flag the free name.
Result<Step> takeOver(HostFiles& files, const std::string& path, const HostLook& stale,
                      MadeFlag& taken)
{
    Result<FolderLock> lock = files.lockFolder(folderOf(path));
    if (!lock.ok()) {
        if (lock.status().is(EWOULDBLOCK))
            return Step::Lost;
        // A file system without such locks: the step goes on without one.
        if (!lock.status().is(ENOLCK) && !lock.status().is(EINVAL) &&
            !lock.status().is(EOPNOTSUPP))
            return lock.status();
    }
    Result<HostLook> still = files.look(path, 0);
    if (!still.ok())
        return still.status();
    if (!still->sameFile(stale))
        return Step::Lost;

    const std::string mine = path + "." + std::to_string(files.processId());
    Result<MadeFlag> prepared = makeFlag(files, mine);
    if (!prepared.ok()) {
        if (!prepared.status().is(EEXIST))
            return prepared.status();
        // The name is taken: by a process of the same ID in another PID
        // namespace at its own step now, or left by a run cut short at its
        // step, which goes once it is as old as a dead holder's flag.
        Result<HostLook> left = files.look(mine, 0);
        if (left.ok() && left->kind == HostKind::Regular &&
            files.unixTime() - left->modified > BUSY_DEAD_HOLDER_SECONDS)
            files.remove(mine).ignore();
        return Step::Lost;
    }
    MadeFlag& flag = *prepared;
    bool movedAside = false;
    Status swapped = files.exchange(mine, path);
    if (swapped.is(EINVAL) || swapped.is(ENOSYS) || swapped.is(EOPNOTSUPP)) {
        const std::string aside = mine + ".stale";
        swapped = files.renameNew(path, aside);
        if (swapped.ok()) {
            Result<HostLook> moved = files.look(aside, 0);
            if (!moved.ok() || !moved->sameFile(stale)) {
                putBack(files, aside, path);
                flag.file.close().ignore();
                files.remove(mine).ignore();
                return moved.ok() ? Result<Step>(Step::Lost) : Result<Step>(moved.status());
            }
            files.remove(aside).ignore();
            movedAside = true;
            swapped = Status(ENOENT, path);  // the name is free now: ours goes there
        }
    } else if (swapped.ok()) {
        Result<HostLook> moved = files.look(mine, 0);
        if (!moved.ok() || !moved->sameFile(stale)) {
            // Another taker was quicker, or the holder touched its flag:
            // what came back is a live flag, and goes back.
            flag.file.close().ignore();
            putBack(files, mine, path);
            return moved.ok() ? Result<Step>(Step::Lost) : Result<Step>(moved.status());
        }
        // The stale flag, out of everybody's way, goes; if it cannot, it
        // stays under our name, which no program reads, until a run of this
        // ID finds it old.
        files.remove(mine).ignore();
        flag.file.renamed(path);
        taken = std::move(flag);
        return Step::TookOver;
    }
    if (swapped.is(ENOENT)) {
        // The stale flag went meanwhile: ours takes the free name, unless a
        // newer flag was quicker.
        Status published = files.renameNew(mine, path);
        if (published.ok()) {
            flag.file.renamed(path);
            taken = std::move(flag);
            return movedAside ? Step::TookOver : Step::FoundFree;
        }
        flag.file.close().ignore();
        files.remove(mine).ignore();
        if (published.is(EEXIST))
            return Step::Lost;
        return published;
    }
    flag.file.close().ignore();
    files.remove(mine).ignore();
    return swapped;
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

BusyFlag::BusyFlag(HostFiles& files, std::string path, OutboundFile file, const HostLook& own,
                   const BusyRules& rules)
    : files(&files), flagPath(std::move(path)), file(std::move(file)), own(own),
      touchMillis(BUSY_TOUCH_MILLIS), lastTouch(files.steadyMillis()), held(true)
{
    if (rules.killOldBsy > 0)
        touchMillis = static_cast<unsigned>(
            std::min<int64_t>(BUSY_TOUCH_MILLIS, rules.killOldBsy * 1000 / 4));
}

Result<BusyFlag> BusyFlag::take(HostFiles& files, const std::string& path, const BusyRules& rules,
                                BusyNote& note)
{
    note = BusyNote{};
    unsigned waited = 0;
    int quick = 0;
    for (;;) {
        Result<MadeFlag> made = makeFlag(files, path);
        if (made.ok())
            return BusyFlag(files, path, std::move(made->file), made->own, rules);
        if (!made.status().is(EEXIST))
            return made.status();

        Result<HostLook> seen = files.look(path, BUSY_FLAG_HEAD_BYTES);
        if (!seen.ok())
            return seen.status();
        // Gone meanwhile: try again at once.
        bool changed = seen->kind == HostKind::None;
        if (!changed) {
            const long holder = holderOf(*seen);
            note.holder = holder;
            note.kind = seen->kind;
            const Judgement stale = judge(files, *seen, holder, rules);
            if (stale.reason != StaleReason::None) {
                MadeFlag taken;
                Result<Step> step = takeOver(files, path, *seen, taken);
                if (!step.ok())
                    return step.status();
                if (*step != Step::Lost) {
                    if (*step == Step::TookOver) {
                        note.takenOver = stale.reason;
                        note.staleHolder = holder;
                        note.staleAfter = stale.after;
                    }
                    return BusyFlag(files, path, std::move(taken.file), taken.own, rules);
                }
                changed = true;
            }
        }
        if (changed && ++quick < BUSY_QUICK_TRIES)
            continue;
        quick = 0;
        if (waited >= rules.waitMillis)
            return Status(EBUSY, path);
        const unsigned step = std::max(1u, std::min(rules.pollMillis, rules.waitMillis - waited));
        if (!files.sleepMillis(step))
            return Status(ST_INTERRUPTED, path);
        waited += step;
    }
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : files(other.files), flagPath(std::move(other.flagPath)), file(std::move(other.file)),
      own(other.own), touchMillis(other.touchMillis), lastTouch(other.lastTouch),
      held(other.held)
{
    other.held = false;
}

BusyFlag::~BusyFlag()
{
    // Given up where a failure is told already, or at the end of a run cut
    // short; what the removal says adds nothing to that.
    release().ignore();
}

Status BusyFlag::keepFresh()
{
    if (!held)
        return Status::success();
    const int64_t now = files->steadyMillis();
    if (now - lastTouch < static_cast<int64_t>(touchMillis))
        return Status::success();
    Result<HostLook> there = files->look(flagPath, 0);
    if (!there.ok())
        return there.status();
    if (there->kind != HostKind::Regular || there->device != own.device ||
        there->inode != own.inode) {
        // Taken over by another process, which holds the node now.
        held = false;
        file.close().ignore();
        return Status(EBUSY, flagPath);
    }
    if (Status touched = file.touch(); !touched.ok())
        return touched;
    lastTouch = now;
    return Status::success();
}

Status BusyFlag::release()
{
    if (!held)
        return Status::success();
    held = false;
    Status closed = file.close();
    Result<HostLook> there = files->look(flagPath, 0);
    // Gone already, or another process's flag now: nothing of ours to remove.
    if (there.ok() && (there->kind != HostKind::Regular || there->device != own.device ||
                       there->inode != own.inode))
        return closed;
    // A flag that cannot be looked at is removed as if it were ours: left,
    // it would keep everybody from the node for hours.
    Status removed = files->remove(flagPath);
    if (!there.ok())
        return there.status();
    if (!removed.ok() && !removed.is(ENOENT))
        return removed;
    return closed;
}
