// The answer to the requests of one session, as fxfreq gives it: each
// requested name looked up as SEND /ZN and /ZS look names up (an alias
// first, then every requestable directory), what may not be sent left out,
// and the files within the session's limits chosen in request order. Decides
// only: the caller writes the response list, the log and the answer netmail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "platform/platform.h"
#include "request/request_lists.h"
#include "request/srif.h"

// What became of one file a request found.
enum class FileVerdict {
    Sent,
    AlreadySent,         // an earlier request of the session sends it
    NotNewer,            // an update request (+T) and the file is not newer
    NotOlder,            // -T and the file is not older
    OverByteLimit,       // the file would take the session past its bytes
    OutsideDirectories,  // a link that leads out of its requestable directory
    UnsendablePath,      // its host path holds a blank or a control character
    Unreadable,          // this user may not read it
};

// What became of one request as a whole.
enum class RequestVerdict {
    Found,            // the files say what became of each
    NotFound,         // neither an alias nor a directory holds it
    RefusedName,      // `refusal` says why; never looked up
    PasswordMissing,  // the alias wants a password and the request gives none
    PasswordWrong,    // the request's password is not the alias's
    PasswordUnprotected,  // a password request on an unprotected session
    PasswordForNoAlias,   // a password, and no alias that asks for one
    NotLookedUp,      // the session's limit of files was reached before it
    ListsFailed,      // the lists could not be read (FreqAnswer::stop says why)
};

struct FoundFile {
    std::string hostPath;
    uint64_t size = 0;
    FileVerdict verdict = FileVerdict::Sent;
};

struct RequestResult {
    FileRequest request;
    RequestVerdict verdict = RequestVerdict::NotFound;
    NameRefusal refusal = NameRefusal::None;
    bool alias = false;  // an alias line answered it
    std::vector<FoundFile> files;
    // Files it found once the session's number of files was reached: left
    // out unexamined.
    size_t moreOverFileLimit = 0;

    // True when the requester gets at least one file for it.
    bool sendsSomething() const;
};

struct FreqLimits {
    uint64_t files = 50;
    uint64_t bytes = 100ull * 1024 * 1024;
};

struct FreqAnswer {
    std::vector<RequestResult> results;  // one for each request, in order
    std::vector<std::string> sent;       // host paths of the files to send, in order
    uint64_t sentBytes = 0;
    // The searches of directories that failed, each about its pattern (the
    // look-up went on).
    std::vector<Status> unsearchable;
    // Why a list could not be read (a step of lookUpRequests); success when
    // every list was read.
    Status stop;
};

// Answers `requests` from the lists `files` (PROTECTED sessions give the
// secure ones) within `limits`. Files are searched for as ordinary files
// only: hidden and system files are never sent. A list that cannot be read
// stops the look-up; the requests it left are ListsFailed, the files found
// before stay.
FreqAnswer answerRequests(Platform& os, const RequestListFiles& files,
                          const std::vector<FileRequest>& requests, bool protectedSession,
                          const FreqLimits& limits);

// What the requester is told of every request that sends nothing, and of
// every file a limit left out: one line each, "NAME: reason", in request
// order. Files are named by their names alone, never by their paths, and
// passwords never shown. Empty when everything asked for is sent.
std::vector<std::string> unsentLines(const FreqAnswer& answer, const FreqLimits& limits);

// The reason in words, as the log and the answer give it.
const char* verdictText(RequestVerdict verdict);
const char* verdictText(FileVerdict verdict);
