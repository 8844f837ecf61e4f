// The test double of the platform; see fault_platform.h.
#include "platform/fault_platform.h"

#include <cassert>
#include <cerrno>

namespace {

// Called only from asserts, hence the attribute: a build with NDEBUG leaves it without a caller.
// The kinds listed here only have their count raised and never look at `failures`, so an entry for
// one of them would have no effect.
[[maybe_unused]] bool canFail(FaultCall which)
{
    switch (which) {
    case FaultCall::FIND_CLOSE:
    case FaultCall::START_DIRECTORY:
    case FaultCall::LOCAL_DATE_TIME:
    case FaultCall::TIME_SEPARATOR:
    case FaultCall::ERROR_TEXT:
    case FaultCall::INTERRUPT_SIGNAL:
    case FaultCall::CONSOLE:
    case FaultCall::FLUSH_CONSOLE:
    case FaultCall::CONSOLE_ERROR:
    case FaultCall::EXIT_PROCESS:
        return false;
    default:
        return true;
    }
}

}  // namespace

// The enum value is the index. The array takes its size from EXIT_PROCESS, so that must stay the
// last kind.
int& FaultPlatform::counter(FaultCall which)
{
    return counts[static_cast<size_t>(which)];
}

// Counts first, then compares, so numbers start at 1 and a failed call is counted too. `errorCode`
// is set only when the result is true; callers must not read it otherwise.
bool FaultPlatform::countCall(FaultCall which, int& errorCode)
{
    int number = ++counter(which);
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (it->which != which)
            continue;
        // A single failure strikes at its exact number, a lasting one from that number on. When
        // two entries match, the one added first gives the code.
        if (it->callNumber == number || (it->lasting && it->callNumber < number)) {
            errorCode = it->errorCode;
            // Erasing invalidates `it`, so the loop must not go on after this.
            if (!it->lasting)
                failures.erase(it);
            return true;
        }
    }
    return false;
}

// Turns the relative `nth` into an absolute count: after 3 reads, `nth` 2 stores 5, so the fourth
// read passes and the fifth fails.
void FaultPlatform::failCall(FaultCall which, int nth, int errorCode)
{
    assert(canFail(which) && nth >= 1 && errorCode != 0);
    failures.push_back({which, counter(which) + nth, errorCode, false});
}

void FaultPlatform::failFrom(FaultCall which, int nth, int errorCode)
{
    assert(canFail(which) && nth >= 1 && errorCode != 0);
    failures.push_back({which, counter(which) + nth, errorCode, true});
}

// Only one short write can be pending; a second call replaces the first.
void FaultPlatform::shortWrite(int nth)
{
    assert(nth >= 1);
    shortWriteNumber = counter(FaultCall::WRITE) + nth;
}

// The counts, the interrupt note, the fixed clock, separator and start directory, and the kept
// text all stay.
void FaultPlatform::clearFailures()
{
    failures.clear();
    shortWriteNumber = 0;
    consoleFailure = 0;
}

void FaultPlatform::failConsole(int errorCode)
{
    consoleFailure = errorCode;
}

int FaultPlatform::openRead(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FaultCall::OPEN_READ, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openRead(path, file);
}

int FaultPlatform::createNew(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FaultCall::CREATE_NEW, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.createNew(path, file);
}

int FaultPlatform::publishNew(FileHandle file, const std::string& path)
{
    int rc;
    if (countCall(FaultCall::PUBLISH_NEW, rc)) {
        // The drop goes straight to the host, so it is not counted as DISCARD_NEW and no failure
        // set for that kind can strike it.
        if (rc != EEXIST)
            host.discardNew(file);
        return rc;
    }
    return host.publishNew(file, path);
}

int FaultPlatform::discardNew(FileHandle file)
{
    int rc;
    bool fails = countCall(FaultCall::DISCARD_NEW, rc);
    // The host is called in either case, or the pending file would be left behind; an injected
    // code then hides the host's own result.
    int hostRc = host.discardNew(file);
    return fails ? rc : hostRc;
}

int FaultPlatform::openAppend(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FaultCall::OPEN_APPEND, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openAppend(path, file);
}

int FaultPlatform::openTruncate(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FaultCall::OPEN_TRUNCATE, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openTruncate(path, file);
}

int FaultPlatform::openLocked(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FaultCall::OPEN_LOCKED, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openLocked(path, file);
}

int FaultPlatform::seekTo(FileHandle file, uint64_t offset)
{
    int rc;
    if (countCall(FaultCall::SEEK_TO, rc))
        return rc;
    return host.seekTo(file, offset);
}

int FaultPlatform::read(FileHandle file, void* data, size_t size, size_t& got)
{
    int rc;
    if (countCall(FaultCall::READ, rc)) {
        got = 0;
        return rc;
    }
    return host.read(file, data, size, got);
}

int FaultPlatform::write(FileHandle file, const void* data, size_t size, size_t& written)
{
    int rc;
    if (countCall(FaultCall::WRITE, rc)) {
        written = 0;
        return rc;
    }
    // countCall has already counted this write, so the count is its own number. An injected
    // failure for the same write has returned before this point.
    if (shortWriteNumber != 0 && counter(FaultCall::WRITE) == shortWriteNumber) {
        shortWriteNumber = 0;
        // A write of 7 bytes passes on 3. A write of 1 byte has a half of 0 and reports success
        // with nothing written, without reaching the host.
        size_t half = size / 2;
        if (half == 0) {
            written = 0;
            return 0;
        }
        return host.write(file, data, half, written);
    }
    return host.write(file, data, size, written);
}

bool FaultPlatform::sameFile(FileHandle a, FileHandle b)
{
    return host.sameFile(a, b);
}

int FaultPlatform::sync(FileHandle file)
{
    int rc;
    if (countCall(FaultCall::SYNC, rc))
        return rc;
    return host.sync(file);
}

int FaultPlatform::close(FileHandle file)
{
    int rc;
    bool fails = countCall(FaultCall::CLOSE, rc);
    int hostRc = host.close(file);
    return fails ? rc : hostRc;
}

int FaultPlatform::findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                            DirEntry& entry)
{
    int rc;
    if (countCall(FaultCall::FIND_FIRST, rc)) {
        // Closes whatever the search holds, directly on the host, so the FIND_CLOSE count does not
        // change.
        host.findClose(search);
        return rc;
    }
    return host.findFirst(pattern, attributes, search, entry);
}

// An injected failure does not advance the search: the next call that passes gives the entry this
// one would have given.
int FaultPlatform::findNext(DirSearch& search, DirEntry& entry)
{
    int rc;
    if (countCall(FaultCall::FIND_NEXT, rc))
        return rc;
    return host.findNext(search, entry);
}

void FaultPlatform::findClose(DirSearch& search)
{
    ++counter(FaultCall::FIND_CLOSE);
    host.findClose(search);
}

int FaultPlatform::highestMsgNumber(const std::string& folder, uint32_t& highest)
{
    int rc;
    if (countCall(FaultCall::HIGHEST_MSG_NUMBER, rc)) {
        highest = 0;
        return rc;
    }
    return host.highestMsgNumber(folder, highest);
}

bool FaultPlatform::getEnv(const std::string& name, std::string& value)
{
    int rc;
    // The injected code is dropped, since the result is only a bool, and `value` keeps what it
    // held.
    if (countCall(FaultCall::GET_ENV, rc))
        return false;
    return host.getEnv(name, value);
}

std::string FaultPlatform::startDirectory()
{
    ++counter(FaultCall::START_DIRECTORY);
    return startText ? *startText : host.startDirectory();
}

LocalDateTime FaultPlatform::localDateTime()
{
    ++counter(FaultCall::LOCAL_DATE_TIME);
    return clock ? *clock : host.localDateTime();
}

char FaultPlatform::timeSeparator()
{
    ++counter(FaultCall::TIME_SEPARATOR);
    return separator ? *separator : host.timeSeparator();
}

std::string FaultPlatform::errorText(int code)
{
    ++counter(FaultCall::ERROR_TEXT);
    return host.errorText(code);
}

int FaultPlatform::interruptSignal()
{
    ++counter(FaultCall::INTERRUPT_SIGNAL);
    return interruptNote != 0 ? interruptNote : host.interruptSignal();
}

void FaultPlatform::noteInterrupt(int signal)
{
    interruptNote = signal;
}

int FaultPlatform::hostPath(const std::string& path, std::string& host)
{
    // The parameter `host` hides the member of that name, hence `this->`.
    return this->host.hostPath(path, host);
}

std::string FaultPlatform::missingDriveVariable(char letter)
{
    return host.missingDriveVariable(letter);
}

std::optional<std::string> FaultPlatform::driveSettingForCurrentFolder()
{
    return host.driveSettingForCurrentFolder();
}

std::optional<std::string> FaultPlatform::ferroxPathOfHost(const std::string& hostPath)
{
    return host.ferroxPathOfHost(hostPath);
}

void FaultPlatform::console(const char* text, size_t size)
{
    ++counter(FaultCall::CONSOLE);
    if (consoleFailure == 0)
        consoleOutput.append(text, size);
}

// Nothing to do: records have a buffer of their own from the start.
void FaultPlatform::recordsApart() {}

void FaultPlatform::record(const char* text, size_t size)
{
    if (consoleFailure == 0)
        recordOutput.append(text, size);
}

void FaultPlatform::flushConsole()
{
    ++counter(FaultCall::FLUSH_CONSOLE);
}

// Reading the code does not reset it; failConsole(0) or clearFailures does.
int FaultPlatform::consoleError()
{
    ++counter(FaultCall::CONSOLE_ERROR);
    return consoleFailure;
}

void FaultPlatform::exitProcess(int code)
{
    ++counter(FaultCall::EXIT_PROCESS);
    // Unwinds the stack, so destructors on the way run, and a `catch (...)` or a noexcept function
    // in between would keep the exception from the test.
    throw FakeExit{code};
}

void FaultPlatform::setClock(const LocalDateTime& fixed)
{
    clock = fixed;
}

void FaultPlatform::setTimeSeparator(char fixed)
{
    separator = fixed;
}

void FaultPlatform::setStartDirectory(const std::string& text)
{
    startText = text;
}

std::string FaultPlatform::consoleText() const
{
    return consoleOutput;
}

// Kept records and a failed console are not touched.
void FaultPlatform::clearConsole()
{
    consoleOutput.clear();
}

// Counts from construction on and is never reset, so a test of one step must compare the values
// before and after it.
int FaultPlatform::calls(FaultCall which) const
{
    return counts[static_cast<size_t>(which)];
}

// Calls made through this reference are neither counted nor made to fail.
PosixPlatform& FaultPlatform::real()
{
    return host;
}

// The substitute is held by pointer, not owned, and must outlive its use here.
HostFiles& FaultPlatform::hostFiles()
{
    return hostSubstitute ? *hostSubstitute : host.hostFiles();
}
