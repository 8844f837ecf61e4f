// The test double of the platform: it passes every call to the real platform
// and can make a chosen call fail, write short, read a fixed clock and time
// separator, keep the console text instead of printing it, and turn an exit
// of the process into an exception that a test can catch.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_platform.h"

// The kinds of calls the fault platform counts, one for each call of the interface.
enum class FaultCall {
    OPEN_READ,
    CREATE_NEW,
    PUBLISH_NEW,
    DISCARD_NEW,
    OPEN_APPEND,
    OPEN_TRUNCATE,
    OPEN_LOCKED,
    SEEK_TO,
    READ,
    WRITE,
    SYNC,
    CLOSE,
    FIND_FIRST,
    FIND_NEXT,
    FIND_CLOSE,
    HIGHEST_MSG_NUMBER,
    GET_ENV,
    START_DIRECTORY,
    LOCAL_DATE_TIME,
    TIME_SEPARATOR,
    ERROR_TEXT,
    INTERRUPT_SIGNAL,
    CONSOLE,
    FLUSH_CONSOLE,
    CONSOLE_ERROR,
    EXIT_PROCESS,
};
constexpr int FAULT_CALL_KINDS = static_cast<int>(FaultCall::EXIT_PROCESS) + 1;

// Thrown by FaultPlatform::exitProcess in place of ending the process.
struct FakeExit {
    int code;
};

class FaultPlatform : public Platform {
public:
    int openRead(const std::string& path, FileHandle& file) override;
    int createNew(const std::string& path, FileHandle& file) override;
    // An injected EEXIST leaves the file pending, as a taken name does; any
    // other injected failure drops the file, as the contract says.
    int publishNew(FileHandle file, const std::string& path) override;
    // An injected failure still drops the file.
    int discardNew(FileHandle file) override;
    int openAppend(const std::string& path, FileHandle& file) override;
    int openTruncate(const std::string& path, FileHandle& file) override;
    int openLocked(const std::string& path, FileHandle& file) override;
    int seekTo(FileHandle file, uint64_t offset) override;
    int read(FileHandle file, void* data, size_t size, size_t& got) override;
    int write(FileHandle file, const void* data, size_t size, size_t& written) override;
    bool sameFile(FileHandle a, FileHandle b) override;
    int sync(FileHandle file) override;
    // An injected failure of close still closes the descriptor, as Linux does.
    int close(FileHandle file) override;

    int findFirst(const std::string& pattern, unsigned attributes, DirSearch& search,
                  DirEntry& entry) override;
    int findNext(DirSearch& search, DirEntry& entry) override;
    void findClose(DirSearch& search) override;
    // An injected failure gives its code and 0 as the highest number.
    int highestMsgNumber(const std::string& folder, uint32_t& highest) override;

    // An injected failure makes the variable read as not set.
    bool getEnv(const std::string& name, std::string& value) override;
    std::string startDirectory() override;
    LocalDateTime localDateTime() override;
    char timeSeparator() override;
    std::string errorText(int code) override;
    // The interrupt noted on this platform by noteInterrupt, else the one
    // the real platform knows of (a signal that reached the process).
    int interruptSignal() override;
    int hostPath(const std::string& path, std::string& host) override;
    std::string missingDriveVariable(char letter) override;
    std::optional<std::string> driveSettingForCurrentFolder() override;
    std::optional<std::string> ferroxPathOfHost(const std::string& hostPath) override;

    // The text is kept (see consoleText) and not printed; after failConsole
    // it is dropped.
    void console(const char* text, size_t size) override;
    void flushConsole() override;
    int consoleError() override;
    void recordsApart() override;
    void record(const char* text, size_t size) override;
    // Throws FakeExit{code}.
    [[noreturn]] void exitProcess(int code) override;
    // The host's files, or those given to useHostFiles.
    HostFiles& hostFiles() override;

    // Makes the `nth` call of `which` from now on (1 = the next one) fail
    // with `errorCode` without reaching the host. Only calls that return a
    // result code, and getEnv, can fail.
    void failCall(FaultCall which, int nth, int errorCode);
    // Like failCall, but that call and every later one of its kind fail
    // (a disk that stays full).
    void failFrom(FaultCall which, int nth, int errorCode);
    // Makes the `nth` write from now on write only half of its bytes
    // (rounded down) and report the short count.
    void shortWrite(int nth);
    // Makes the console fail with `errorCode` from now on: its later text is
    // dropped and consoleError gives the code. 0 makes it work again.
    void failConsole(int errorCode);
    // Drops every pending failure and short write, and a failed console.
    void clearFailures();

    // Notes an interrupt by `signal` on this platform alone, as the signal
    // handler notes one for the process; 0 takes the note back.
    void noteInterrupt(int signal);

    // Fixes the clock at `clock` for every later localDateTime.
    void setClock(const LocalDateTime& clock);
    // Fixes the country's time separator.
    void setTimeSeparator(char separator);
    // Fixes the start directory text.
    void setStartDirectory(const std::string& text);

    // Everything written to the console so far.
    std::string consoleText() const;
    // Every record written so far.
    const std::string& recordText() const { return recordOutput; }
    void clearConsole();

    // How many calls of `which` were made, failed ones included.
    int calls(FaultCall which) const;

    // The real platform behind the fault platform.
    PosixPlatform& real();
    // Makes hostFiles give `files` (a test's own) from now on.
    void useHostFiles(HostFiles& files) { hostSubstitute = &files; }

private:
    struct Failure {
        FaultCall which;
        int callNumber;  // the count of `which` at which the failure strikes
        int errorCode;
        bool lasting;    // every later call fails too
    };

    // Counts a call of `which`; true with `errorCode` when it must fail.
    bool countCall(FaultCall which, int& errorCode);
    int& counter(FaultCall which);

    PosixPlatform host;
    std::array<int, FAULT_CALL_KINDS> counts{};
    std::vector<Failure> failures;
    int shortWriteNumber = 0;  // 0 when no short write is pending
    std::optional<LocalDateTime> clock;
    std::optional<char> separator;
    std::optional<std::string> startText;
    std::string consoleOutput;
    std::string recordOutput;
    int consoleFailure = 0;
    int interruptNote = 0;
    HostFiles* hostSubstitute = nullptr;
};
