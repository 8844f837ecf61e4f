// The result of an operation that can fail: nothing when it succeeded, else
// the system's code of what went wrong and the path or item it concerns.
// Status is for operations that only succeed or fail; Result<T> carries a
// value as well. Neither prints anything: the layer that decides what the
// user sees turns a failed one into the system's own words, once.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

// Codes of Ferrox's own, beyond the host's errno values (which all lie far
// below them). The platform's errorText gives each its text.
//
// A file that must be a regular file is something else: a FIFO, a device or
// a socket ("Not a regular file"). A folder in its place gives EISDIR.
constexpr int ST_NOT_REGULAR_FILE = 0x10001;
// A write that wrote less than it was given, without a code of the host's
// ("Write incomplete").
constexpr int ST_SHORT_WRITE = 0x10002;
// Contents that are not what they must be: a damaged or foreign file, a
// field out of range, a line that cannot be used ("Invalid data").
constexpr int ST_INVALID_DATA = 0x10003;
// A drive letter that no mapping gives a host folder ("No such drive").
constexpr int ST_NO_DRIVE = 0x10004;
// An interrupt came: the operation stopped at a safe point and left nothing
// half made. No failure of the item: the run flow tells of the interrupt.
constexpr int ST_INTERRUPTED = 0x10005;
// A file that must be read is the very file being written ("Unable to
// process file").
constexpr int ST_SAME_FILE = 0x10006;
// A labelled section that a list file does not hold.
constexpr int ST_LABEL_MISSING = 0x10007;
// A list that already holds as many items as it may.
constexpr int ST_LIMIT_REACHED = 0x10008;
// A path that depends on the current drive while no mapped drive holds the
// current directory ("No drive holds the current directory").
constexpr int ST_NO_CURRENT_DRIVE = 0x10009;

// The steps of operations of several steps. Each family numbers its steps
// from its own base, so that a step of one family never reads as a step of
// another where a caller tells them apart.
constexpr int STEPS_MSG = 0x100;           // writing a stored message and copying its text
constexpr int STEPS_LOOKUP = 0x200;        // the look-up of requested files in the request lists
constexpr int STEPS_LINE = 0x300;          // the problems of a command line
constexpr int STEPS_OUTBOUND = 0x400;      // placing mail in a mailer's outbound
constexpr int STEPS_BINKD_CONFIG = 0x500;  // the lines of binkd's configuration
constexpr int STEPS_ROUTE_FILE = 0x600;    // the lines of the route file

// The text of one of the codes above that a user can be shown; nullptr for
// any other code, whose text the platform gives.
inline const char* ownCodeText(int code)
{
    switch (code) {
    case ST_NOT_REGULAR_FILE:
        return "Not a regular file";
    case ST_SHORT_WRITE:
        return "Write incomplete";
    case ST_INVALID_DATA:
        return "Invalid data";
    case ST_NO_DRIVE:
        return "No such drive";
    case ST_SAME_FILE:
        return "Unable to process file";
    case ST_NO_CURRENT_DRIVE:
        return "No drive holds the current directory";
    default:
        return nullptr;
    }
}

class [[nodiscard]] Status {
public:
    // Success.
    Status() = default;
    // A failure with the host's errno value or one of the ST_ codes; `item`
    // names what it concerns (a path, a field, a line), or is empty.
    explicit Status(int code, std::string item = {}) : failCode(code), failItem(std::move(item))
    {
        assert(code != 0);
    }
    // The same, from step `step` of an operation of several steps; the
    // operation's header numbers its steps in its family's range (STEPS_).
    // `detail` is a second thing the failure concerns (the label of a list
    // ...), or empty.
    Status(int code, std::string item, int step, std::string detail = {})
        : failCode(code), failStep(step), failItem(std::move(item)), failDetail(std::move(detail))
    {
        assert(code != 0);
    }

    static Status success() { return Status(); }

    bool ok() const { return failCode == 0; }
    // 0 on success.
    int code() const { return failCode; }
    // The path or item the failure concerns; empty on success.
    const std::string& item() const { return failItem; }

    // The same failure, said of `item`; success stays success.
    Status about(std::string item) const&
    {
        Status s = *this;
        if (!s.ok())
            s.failItem = std::move(item);
        return s;
    }
    Status about(std::string item) &&
    {
        if (!ok())
            failItem = std::move(item);
        return std::move(*this);
    }

    bool is(int code) const { return failCode == code; }
    // The step of the operation that failed; 0 when it has no steps or on
    // success.
    int step() const { return failStep; }
    // The second thing the failure concerns; empty when there is none.
    const std::string& detail() const { return failDetail; }
    // The same failure, said of step `step`; success stays success.
    Status atStep(int step) &&
    {
        if (!ok())
            failStep = step;
        return std::move(*this);
    }

    // Says that a failure is passed over on purpose, where the caller has a
    // reason given beside the call.
    void ignore() const {}

private:
    int failCode = 0;
    int failStep = 0;
    std::string failItem;
    std::string failDetail;
};

// A value, or the Status of why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : held(std::move(value)) {}
    // `failure` must not be success: a Result without a value says why.
    Result(Status failure) : why(std::move(failure)) { assert(!why.ok()); }

    bool ok() const { return held.has_value(); }
    const Status& status() const { return why; }
    int code() const { return why.code(); }

    T& value() &
    {
        assert(held);
        return *held;
    }
    const T& value() const&
    {
        assert(held);
        return *held;
    }
    T&& value() &&
    {
        assert(held);
        return std::move(*held);
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    // The value, or `fallback` when there is none.
    T valueOr(T fallback) const& { return held ? *held : std::move(fallback); }

private:
    std::optional<T> held;
    Status why;
};
