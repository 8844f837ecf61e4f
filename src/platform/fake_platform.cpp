// The test double of the platform; see fake_platform.h.
#include "platform/fake_platform.h"

#include <cassert>
#include <cerrno>

namespace {

[[maybe_unused]] bool canFail(FakeCall which)
{
    switch (which) {
    case FakeCall::FIND_CLOSE:
    case FakeCall::START_DIRECTORY:
    case FakeCall::LOCAL_DATE_TIME:
    case FakeCall::TIME_SEPARATOR:
    case FakeCall::ERROR_TEXT:
    case FakeCall::CONSOLE:
    case FakeCall::FLUSH_CONSOLE:
    case FakeCall::CONSOLE_ERROR:
    case FakeCall::EXIT_PROCESS:
        return false;
    default:
        return true;
    }
}

}  // namespace

int& FakePlatform::counter(FakeCall which)
{
    return counts[static_cast<size_t>(which)];
}

// The call is counted before the failures are searched, so failed calls count too. After 3 calls,
// failCall with nth 2 stores 3 + 2 = 5: call 4 passes and call 5 fails. `errorCode` is set only
// when the result is true, so callers must not read it otherwise.
bool FakePlatform::countCall(FakeCall which, int& errorCode)
{
    int number = ++counter(which);
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (it->which != which)
            continue;
        // The first match in the order of arranging wins. A lasting entry matches its own number
        // and all higher ones.
        if (it->callNumber == number || (it->lasting && it->callNumber < number)) {
            errorCode = it->errorCode;
            // A single failure is used up here. Erasing invalidates `it`, so the search must not
            // go on afterwards; the return below sees to that.
            if (!it->lasting)
                failures.erase(it);
            return true;
        }
    }
    return false;
}

void FakePlatform::failCall(FakeCall which, int nth, int errorCode)
{
    // The kind is checked because a failure arranged for one that never asks countCall would never
    // strike, and a zero code would read as success. Where NDEBUG removes the assert, canFail has
    // no user left, hence its maybe_unused.
    assert(canFail(which) && nth >= 1 && errorCode != 0);
    failures.push_back({which, counter(which) + nth, errorCode, false});
}

void FakePlatform::failFrom(FakeCall which, int nth, int errorCode)
{
    assert(canFail(which) && nth >= 1 && errorCode != 0);
    failures.push_back({which, counter(which) + nth, errorCode, true});
}

void FakePlatform::shortWrite(int nth)
{
    assert(nth >= 1);
    // Only one short write can be pending; a new one replaces it. The number is at least 1, so 0
    // is free to mean none.
    shortWriteNumber = counter(FakeCall::WRITE) + nth;
}

// Counts, console text and the fixed clock, separator and start directory stay as they are.
void FakePlatform::clearFailures()
{
    failures.clear();
    shortWriteNumber = 0;
    consoleFailure = 0;
}

// Kept apart from the list of failures because console returns no code; the error shows only
// through consoleError.
void FakePlatform::failConsole(int errorCode)
{
    consoleFailure = errorCode;
}

int FakePlatform::openRead(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FakeCall::OPEN_READ, rc)) {
        // The caller gets no handle it could use or close by mistake, since the host opened
        // nothing.
        file = NO_FILE;
        return rc;
    }
    return host.openRead(path, file);
}

int FakePlatform::createNew(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FakeCall::CREATE_NEW, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.createNew(path, file);
}

int FakePlatform::publishNew(FileHandle file, const std::string& path)
{
    int rc;
    if (countCall(FakeCall::PUBLISH_NEW, rc)) {
        // After EEXIST the caller still holds the file and can try another name. For other codes
        // it is dropped through `host` directly, so the DISCARD_NEW count does not change.
        if (rc != EEXIST)
            host.discardNew(file);
        return rc;
    }
    return host.publishNew(file, path);
}

int FakePlatform::discardNew(FileHandle file)
{
    int rc;
    bool fails = countCall(FakeCall::DISCARD_NEW, rc);
    // The host drops the file even when a failure is injected, so a test leaves nothing open
    // behind it. The injected code then hides the host's own result.
    int hostRc = host.discardNew(file);
    return fails ? rc : hostRc;
}

int FakePlatform::openAppend(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FakeCall::OPEN_APPEND, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openAppend(path, file);
}

int FakePlatform::openTruncate(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FakeCall::OPEN_TRUNCATE, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openTruncate(path, file);
}

int FakePlatform::openLocked(const std::string& path, FileHandle& file)
{
    int rc;
    if (countCall(FakeCall::OPEN_LOCKED, rc)) {
        file = NO_FILE;
        return rc;
    }
    return host.openLocked(path, file);
}

int FakePlatform::seekTo(FileHandle file, uint64_t offset)
{
    int rc;
    if (countCall(FakeCall::SEEK_TO, rc))
        return rc;
    return host.seekTo(file, offset);
}

int FakePlatform::read(FileHandle file, void* data, size_t size, size_t& got)
{
    int rc;
    if (countCall(FakeCall::READ, rc)) {
        got = 0;
        return rc;
    }
    return host.read(file, data, size, got);
}

int FakePlatform::write(FileHandle file, const void* data, size_t size, size_t& written)
{
    int rc;
    if (countCall(FakeCall::WRITE, rc)) {
        written = 0;
        return rc;
    }
    // countCall has already counted this write, so the counter holds its number. An injected
    // failure of the same call has returned above and so takes precedence.
    if (shortWriteNumber != 0 && counter(FakeCall::WRITE) == shortWriteNumber) {
        shortWriteNumber = 0;
        // Half is rounded down: 5 bytes become 2, and 1 becomes 0, which is reported as a success
        // with nothing written and without asking the host.
        size_t half = size / 2;
        if (half == 0) {
            written = 0;
            return 0;
        }
        return host.write(file, data, half, written);
    }
    return host.write(file, data, size, written);
}

bool FakePlatform::sameFile(FileHandle a, FileHandle b)
{
    return host.sameFile(a, b);
}

int FakePlatform::close(FileHandle file)
{
    int rc;
    bool fails = countCall(FakeCall::CLOSE, rc);
    // Closing for real even under an injected failure keeps descriptors from piling up over a
    // test.
    int hostRc = host.close(file);
    return fails ? rc : hostRc;
}

int FakePlatform::findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                            DirEntry& entry)
{
    int rc;
    if (countCall(FakeCall::FIND_FIRST, rc)) {
        // Hands `search` to the host's findClose without counting a FIND_CLOSE, so a test's count
        // shows only the calls its subject made.
        host.findClose(search);
        return rc;
    }
    return host.findFirst(pattern, attributes, search, entry);
}

int FakePlatform::findNext(DirSearch& search, DirEntry& entry)
{
    int rc;
    // The search is left as it was, so the caller still has to close it.
    if (countCall(FakeCall::FIND_NEXT, rc))
        return rc;
    return host.findNext(search, entry);
}

void FakePlatform::findClose(DirSearch& search)
{
    ++counter(FakeCall::FIND_CLOSE);
    host.findClose(search);
}

int FakePlatform::highestMsgNumber(const std::string& folder, uint32_t& highest)
{
    int rc;
    if (countCall(FakeCall::HIGHEST_MSG_NUMBER, rc)) {
        highest = 0;
        return rc;
    }
    return host.highestMsgNumber(folder, highest);
}

bool FakePlatform::getEnv(const std::string& name, std::string& value)
{
    int rc;
    // The code is dropped, as the result has no room for one, and `value` is not touched.
    if (countCall(FakeCall::GET_ENV, rc))
        return false;
    return host.getEnv(name, value);
}

std::string FakePlatform::startDirectory()
{
    ++counter(FakeCall::START_DIRECTORY);
    // The host is asked only when no text was fixed.
    return startText ? *startText : host.startDirectory();
}

LocalDateTime FakePlatform::localDateTime()
{
    ++counter(FakeCall::LOCAL_DATE_TIME);
    return clock ? *clock : host.localDateTime();
}

char FakePlatform::timeSeparator()
{
    ++counter(FakeCall::TIME_SEPARATOR);
    return separator ? *separator : host.timeSeparator();
}

std::string FakePlatform::errorText(int code)
{
    ++counter(FakeCall::ERROR_TEXT);
    return host.errorText(code);
}

int FakePlatform::hostPath(const std::string& path, std::string& hostPathText)
{
    return host.hostPath(path, hostPathText);
}

void FakePlatform::console(const char* text, size_t size)
{
    ++counter(FakeCall::CONSOLE);
    // A failed console loses the text for good; making it work again does not bring it back.
    if (consoleFailure == 0)
        consoleOutput.append(text, size);
}

void FakePlatform::flushConsole()
{
    ++counter(FakeCall::FLUSH_CONSOLE);
}

int FakePlatform::consoleError()
{
    ++counter(FakeCall::CONSOLE_ERROR);
    return consoleFailure;
}

void FakePlatform::exitProcess(int code)
{
    ++counter(FakeCall::EXIT_PROCESS);
    // Throwing unwinds the stack, so destructors of the code under test run, and the test can
    // catch the code.
    throw FakeExit{code};
}

void FakePlatform::setClock(const LocalDateTime& fixed)
{
    clock = fixed;
}

void FakePlatform::setTimeSeparator(char fixed)
{
    separator = fixed;
}

void FakePlatform::setStartDirectory(const std::string& text)
{
    startText = text;
}

std::string FakePlatform::consoleText() const
{
    return consoleOutput;
}

void FakePlatform::clearConsole()
{
    consoleOutput.clear();
}

int FakePlatform::calls(FakeCall which) const
{
    return counts[static_cast<size_t>(which)];
}

// Calls made on this reference bypass the counts and use up no arranged failure.
PosixPlatform& FakePlatform::real()
{
    return host;
}
