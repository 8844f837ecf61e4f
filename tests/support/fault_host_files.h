// The host's files with the faults a test chooses, in the manner of the fault
// platform: the Nth call of a kind fails with a chosen errno value without
// reaching the host, or a write stops after some of its bytes. Every call is
// counted, and the handles open now are kept, so that a test sees a file left
// open or closed twice. The processes and the clock stay the host's; a test
// that decides them derives from this class.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/outbound_files.h"

// The calls of HostFiles that can fail, one kind each.
enum class HostCall {
    READ_WHOLE,
    EXAMINE,
    LOOK,
    MAKE_FOLDER,
    CREATE_EXCLUSIVE,
    OPEN_UPDATE,
    READ_AT,
    WRITE_AT,
    TRUNCATE,
    SYNC,
    LOOK_AT_FILE,
    SET_MODIFIED,
    CLOSE,
    RENAME_NEW,
    EXCHANGE,
    REMOVE,
    LOCK_FOLDER,
};
constexpr int HOST_CALL_KINDS = static_cast<int>(HostCall::LOCK_FOLDER) + 1;

// The kind's name as the enum writes it ("WRITE_AT"), for a test's trace.
const char* hostCallName(HostCall which);

class FaultHostFiles : public PosixHostFiles {
public:
    // Makes the `nth` call of `which` from now on (1 = the next one) fail
    // with `errorCode` without reaching the host; a failed close still
    // closes the handle, as the host's close does.
    void failCall(HostCall which, int nth, int errorCode);
    // Like failCall, but that call and every later one of its kind fail (a
    // disk that stays full).
    void failFrom(HostCall which, int nth, int errorCode);
    // Makes the `nth` write from now on write its first `keep` bytes (all of
    // them when it has fewer) and then fail with `errorCode`, as a disk that
    // fills up or a process killed in the write leaves it.
    void cutWrite(int nth, size_t keep, int errorCode);
    // Runs `action` once, just before the first call that removes, renames,
    // exchanges (either name of the two) or locks `path` reaches the host: a test holds this
    // process there, between what it saw of the file and its step, while
    // another does what it does.
    void beforeChanging(const std::string& path, std::function<void()> action);
    // Drops every pending failure and cut write.
    void clearFailures();

    // How many calls of `which` were made, failed ones included.
    int calls(HostCall which) const;
    // The handles open now.
    size_t openHandles() const { return open.size(); }
    // Closes of a handle that was not open.
    int badCloses() const { return wrongCloses; }

protected:
    int hostReadWhole(const std::string& path, std::string& bytes) override;
    int hostExamine(const std::string& path, HostEntry& entry) override;
    int hostLook(const std::string& path, size_t headBytes, HostLook& look) override;
    int hostMakeFolder(const std::string& path, bool plain, const std::string& ownerFrom) override;
    int hostCreateExclusive(const std::string& path, HostHandle& file) override;
    int hostOpenUpdate(const std::string& path, HostHandle& file) override;
    int hostReadAt(HostHandle file, uint64_t offset, void* data, size_t size,
                   size_t& got) override;
    int hostWriteAt(HostHandle file, uint64_t offset, const void* data, size_t size) override;
    int hostTruncate(HostHandle file, uint64_t size) override;
    int hostSync(HostHandle file) override;
    int hostLookAtFile(HostHandle file, HostLook& look) override;
    int hostSetModified(HostHandle file, int64_t seconds) override;
    int hostClose(HostHandle file) override;
    int hostRenameNew(const std::string& from, const std::string& to) override;
    int hostExchange(const std::string& a, const std::string& b) override;
    int hostRemove(const std::string& path) override;
    int hostLockFolder(const std::string& path, HostHandle& folder) override;

private:
    struct Failure {
        HostCall which;
        int callNumber;  // the count of `which` at which the failure strikes
        int errorCode;
        bool lasting;    // every later call fails too
        size_t keep;     // for a cut write: the bytes written before it fails
        bool cut;
    };

    // Counts a call of `which`; the failure that strikes it, or nullptr.
    const Failure* countCall(HostCall which);
    // Runs the action waiting for a change of `path`, if any.
    void changing(const std::string& path);
    int opened(int rc, HostHandle file);

    int counts[HOST_CALL_KINDS] = {};
    std::vector<Failure> failures;
    std::string heldPath;
    std::function<void()> heldAction;
    std::set<HostHandle> open;
    int wrongCloses = 0;
};
