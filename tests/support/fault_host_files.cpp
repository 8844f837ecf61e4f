// The host's files with chosen faults; see fault_host_files.h.
#include "support/fault_host_files.h"

#include <algorithm>
#include <cerrno>

// Puts a counting and failing layer between the caller and PosixHostFiles. A test first plans
// faults, which are kept as entries in `failures`; each host call then goes through countCall,
// which raises the count of its kind and looks for an entry that strikes that number. A struck
// call returns the planned errno value, and any other goes on to the base class. Calls that yield
// a handle pass it through opened, and hostClose takes it out of `open` again. The calls that
// change or lock a path run the held action before they are counted.
const char* hostCallName(HostCall which)
{
    // The names stand in the order of HostCall, since the enum value is the index. A kind added to
    // the enum without a name here shifts the later names or leaves a null pointer at the end.
    static const char* const NAMES[HOST_CALL_KINDS] = {
        "READ_WHOLE", "EXAMINE",      "LOOK",         "MAKE_FOLDER", "CREATE_EXCLUSIVE",
        "OPEN_UPDATE", "READ_AT",     "WRITE_AT",     "TRUNCATE",    "SYNC",
        "LOOK_AT_FILE", "SET_MODIFIED", "CLOSE",      "RENAME_NEW",  "EXCHANGE",
        "REMOVE",     "LOCK_FOLDER",
    };
    return NAMES[static_cast<int>(which)];
}

void FaultHostFiles::failCall(HostCall which, int nth, int errorCode)
{
    // `nth` is relative, but the stored number is absolute: after three calls, an `nth` of 2 is
    // kept as 5, so the fourth call passes and the fifth fails.
    failures.push_back({which, calls(which) + nth, errorCode, false, 0, false});
}

void FaultHostFiles::failFrom(HostCall which, int nth, int errorCode)
{
    failures.push_back({which, calls(which) + nth, errorCode, true, 0, false});
}

void FaultHostFiles::cutWrite(int nth, size_t keep, int errorCode)
{
    // Not lasting, so the writes after the cut one reach the host whole again.
    failures.push_back({HostCall::WRITE_AT, calls(HostCall::WRITE_AT) + nth, errorCode, false,
                        keep, true});
}

void FaultHostFiles::beforeChanging(const std::string& path, std::function<void()> action)
{
    // There is room for one held action: a second call replaces one that has not run yet.
    heldPath = path;
    heldAction = std::move(action);
}

void FaultHostFiles::changing(const std::string& path)
{
    if (!heldAction || path != heldPath)
        return;
    // Moved out and cleared before it runs, so that an action which itself changes the same path
    // through this object does not start itself again.
    std::function<void()> action = std::move(heldAction);
    heldAction = nullptr;
    action();
}

void FaultHostFiles::clearFailures()
{
    // The counts and a held action stay as they are; later plans still start from the calls made
    // so far.
    failures.clear();
}

int FaultHostFiles::calls(HostCall which) const
{
    return counts[static_cast<int>(which)];
}

// The result points into `failures` and holds only until that list next changes.
const FaultHostFiles::Failure* FaultHostFiles::countCall(HostCall which)
{
    const int number = ++counts[static_cast<int>(which)];
    // The entry planned first wins when several fit. A one-shot entry stays in the list after it
    // struck, but cannot match again because the counts only rise.
    for (const Failure& f : failures)
        if (f.which == which && (f.callNumber == number || (f.lasting && number > f.callNumber)))
            return &f;
    return nullptr;
}

int FaultHostFiles::opened(int rc, HostHandle file)
{
    // A failed open leaves nothing to close, so its handle is not recorded.
    if (rc == 0)
        open.insert(file);
    return rc;
}

int FaultHostFiles::hostReadWhole(const std::string& path, std::string& bytes)
{
    if (const Failure* f = countCall(HostCall::READ_WHOLE)) {
        // The output is emptied so that the caller cannot take old contents for a result.
        bytes.clear();
        return f->errorCode;
    }
    return PosixHostFiles::hostReadWhole(path, bytes);
}

int FaultHostFiles::hostExamine(const std::string& path, HostEntry& entry)
{
    if (const Failure* f = countCall(HostCall::EXAMINE)) {
        entry = HostEntry{};
        return f->errorCode;
    }
    return PosixHostFiles::hostExamine(path, entry);
}

int FaultHostFiles::hostLook(const std::string& path, size_t headBytes, HostLook& look)
{
    if (const Failure* f = countCall(HostCall::LOOK)) {
        look = HostLook{};
        return f->errorCode;
    }
    return PosixHostFiles::hostLook(path, headBytes, look);
}

int FaultHostFiles::hostMakeFolder(const std::string& path, bool plain,
                                   const std::string& ownerFrom)
{
    if (const Failure* f = countCall(HostCall::MAKE_FOLDER))
        return f->errorCode;
    return PosixHostFiles::hostMakeFolder(path, plain, ownerFrom);
}

int FaultHostFiles::hostCreateExclusive(const std::string& path, HostHandle& file)
{
    if (const Failure* f = countCall(HostCall::CREATE_EXCLUSIVE)) {
        file = NO_HOST_FILE;
        return f->errorCode;
    }
    int rc = PosixHostFiles::hostCreateExclusive(path, file);
    return opened(rc, file);
}

int FaultHostFiles::hostOpenUpdate(const std::string& path, HostHandle& file)
{
    if (const Failure* f = countCall(HostCall::OPEN_UPDATE)) {
        file = NO_HOST_FILE;
        return f->errorCode;
    }
    int rc = PosixHostFiles::hostOpenUpdate(path, file);
    return opened(rc, file);
}

int FaultHostFiles::hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                               size_t& got)
{
    if (const Failure* f = countCall(HostCall::READ_AT)) {
        got = 0;
        return f->errorCode;
    }
    return PosixHostFiles::hostReadAt(file, offset, data, size, got);
}

int FaultHostFiles::hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size)
{
    if (const Failure* f = countCall(HostCall::WRITE_AT)) {
        if (f->cut) {
            // With `keep` 100 and a write of 40 bytes, all 40 are written and the call still
            // fails. An error from the host itself takes precedence over the planned one.
            int rc = PosixHostFiles::hostWriteAt(file, offset, data, std::min(f->keep, size));
            if (rc != 0)
                return rc;
        }
        return f->errorCode;
    }
    return PosixHostFiles::hostWriteAt(file, offset, data, size);
}

int FaultHostFiles::hostTruncate(HostHandle file, uint64_t size)
{
    if (const Failure* f = countCall(HostCall::TRUNCATE))
        return f->errorCode;
    return PosixHostFiles::hostTruncate(file, size);
}

int FaultHostFiles::hostSync(HostHandle file)
{
    if (const Failure* f = countCall(HostCall::SYNC))
        return f->errorCode;
    return PosixHostFiles::hostSync(file);
}

int FaultHostFiles::hostLookAtFile(HostHandle file, HostLook& look)
{
    if (const Failure* f = countCall(HostCall::LOOK_AT_FILE)) {
        look = HostLook{};
        return f->errorCode;
    }
    return PosixHostFiles::hostLookAtFile(file, look);
}

int FaultHostFiles::hostSetModified(HostHandle file, int64_t seconds)
{
    if (const Failure* f = countCall(HostCall::SET_MODIFIED))
        return f->errorCode;
    return PosixHostFiles::hostSetModified(file, seconds);
}

int FaultHostFiles::hostClose(HostHandle file)
{
    // Counted before the handle is checked, so closing a handle that is not open uses up a planned
    // CLOSE failure and still gives EBADF.
    const Failure* f = countCall(HostCall::CLOSE);
    if (open.erase(file) == 0) {
        ++wrongCloses;
        return EBADF;
    }
    int rc = PosixHostFiles::hostClose(file);
    return f ? f->errorCode : rc;
}

int FaultHostFiles::hostRenameNew(const std::string& from, const std::string& to)
{
    // Runs ahead of countCall, so the action happens even when this call is to fail, and a failure
    // it plans with `nth` 1 can strike this very call.
    changing(from);
    changing(to);
    if (const Failure* f = countCall(HostCall::RENAME_NEW))
        return f->errorCode;
    return PosixHostFiles::hostRenameNew(from, to);
}

int FaultHostFiles::hostExchange(const std::string& a, const std::string& b)
{
    changing(a);
    changing(b);
    if (const Failure* f = countCall(HostCall::EXCHANGE))
        return f->errorCode;
    return PosixHostFiles::hostExchange(a, b);
}

int FaultHostFiles::hostRemove(const std::string& path)
{
    changing(path);
    if (const Failure* f = countCall(HostCall::REMOVE))
        return f->errorCode;
    return PosixHostFiles::hostRemove(path);
}

int FaultHostFiles::hostLockFolder(const std::string& path, HostHandle& folder)
{
    changing(path);
    if (const Failure* f = countCall(HostCall::LOCK_FOLDER)) {
        folder = NO_HOST_FILE;
        return f->errorCode;
    }
    int rc = PosixHostFiles::hostLockFolder(path, folder);
    // A folder lock counts as an open handle too, and is given back through hostClose.
    return opened(rc, folder);
}
