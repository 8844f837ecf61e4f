// The answer to one session's requests.
#include "request/freq_session.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "base/path.h"
#include "base/text.h"

namespace {

// Ordinary files only, read-only or not: hidden and system files (on this
// host names that begin with a dot, and anything but a regular file) are
// never found.
constexpr unsigned FREQ_SEARCH_ATTRIBUTES = PF_ATTR_READONLY | PF_ATTR_ARCHIVED;

// Requests are looked up this many at a time, so that a long list costs one
// reading of the lists per round rather than per request, and the rounds
// stop once the session's files are chosen.
constexpr size_t FREQ_ROUND = 32;

// What the look-up found for one request.
struct Finds {
    // True once an alias line resolved the request, even when that line names no files. decide()
    // then ignores the directories altogether.
    bool alias = false;
    AliasLine line;
    // files and dirs grow together: files[i] was found in dirs[i]. Both stay empty for an alias,
    // whose paths decide() works out from the line.
    std::vector<std::string> files;  // Ferrox paths
    std::vector<std::string> dirs;   // the requestable directory of each file
};

// Sorts what one look-up hands out into the Finds of the round, by the name's index in that round.
// It returns success for every find, so the sink itself never stops a look-up. Failed folders go
// straight into the answer and do not belong to a single request.
class Collector : public RequestLookupSink {
public:
    // Both vectors are held by reference: finds must already have one element for each name looked
    // up, since the index is used unchecked.
    Collector(std::vector<Finds>& found, std::vector<Status>& failed)
        : finds(found), failedFolders(failed)
    {
    }

    void scanning(const std::string&) override {}
    Status aliasFound(size_t index, const AliasLine& line) override
    {
        finds[index].alias = true;
        finds[index].line = line;
        return Status::success();
    }
    Status fileFound(size_t index, const std::string& dir, const DirEntry& entry) override
    {
        // dir keeps its closing backslash here, and the same string later serves as the key of
        // Session::realDirs.
        finds[index].files.push_back(joinPath(dir, entry.name));
        finds[index].dirs.push_back(dir);
        return Status::success();
    }
    void unsearchable(const Status& failure) override { failedFolders.push_back(failure); }

private:
    std::vector<Finds>& finds;
    std::vector<Status>& failedFolders;
};

bool sendablePath(const std::string& path)
{
    // binkd reads a response line's path up to its first blank.
    for (char c : path) {
        // The cast matters where char is signed: a byte such as 0xC3 from a UTF-8 name would be
        // negative there, compare below 0x20 and be refused.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
    }
    return true;
}

// Carries the running totals of one session over all rounds. One object must serve every request,
// in request order, because the limits and the check for files already sent depend on what earlier
// requests took.
class Session {
public:
    Session(Platform& platform, bool protectedCaller, const FreqLimits& sessionLimits,
            FreqAnswer& result)
        : os(platform), protectedSession(protectedCaller), limits(sessionLimits), answer(result)
    {
    }

    // Reaching a limit exactly counts as full: with files = 50, the 50th file sent makes it true.
    // A file merely refused for its size leaves the total below the limit, so a smaller file of a
    // later request can still go.
    bool full() const { return sentCount >= limits.files || answer.sentBytes >= limits.bytes; }

    // Decides request `r` from what the look-up found for it.
    void decide(RequestResult& r, const Finds& finds)
    {
        std::vector<std::string> candidates;
        std::vector<std::string> dirs;
        // An alias decides the request alone. Its password is checked before any specification is
        // expanded, so a refused request leaves r.files empty and gives no hint of which files
        // exist.
        if (finds.alias) {
            r.alias = true;
            if (RequestVerdict refused = passwordVerdict(r.request, finds.line.password);
                refused != RequestVerdict::Found) {
                r.verdict = refused;
                return;
            }
            for (const std::string& spec : finds.line.specs)
                expandSpec(spec, candidates);
            // An empty directory marks a path that came from an alias. verdictFor() then skips the
            // test for requestable directories, since an alias may name files anywhere.
            dirs.assign(candidates.size(), std::string());
        } else {
            // Directory files carry no password, so a request that gives one is refused even when
            // the name was found.
            if (r.request.hasPassword) {
                r.verdict = RequestVerdict::PasswordForNoAlias;
                return;
            }
            candidates = finds.files;
            dirs = finds.dirs;
        }
        if (candidates.empty()) {
            r.verdict = RequestVerdict::NotFound;
            return;
        }
        r.verdict = RequestVerdict::Found;
        for (size_t i = 0; i < candidates.size(); ++i) {
            // Tested before each file because consider() raises sentCount. With a limit of 50, 49
            // files sent and 5 candidates, the first may go as the 50th; at i = 1 the loop stops
            // and records 5 - 1 = 4 left over. Files that were refused or already sent do not use
            // up the count.
            if (sentCount >= limits.files) {
                r.moreOverFileLimit = candidates.size() - i;
                return;
            }
            consider(r, candidates[i], dirs[i]);
        }
        // Every file found went before it could be examined.
        if (r.files.empty())
            r.verdict = RequestVerdict::NotFound;
    }

private:
    // Found unless the alias's password, or the request's, refuses it. A
    // caller without a session password learns nothing of a password.
    RequestVerdict passwordVerdict(const FileRequest& request, const std::string& password) const
    {
        // An alias without a password refuses a request that brings one, just as a plain file
        // does.
        if (password.empty())
            return request.hasPassword ? RequestVerdict::PasswordForNoAlias : RequestVerdict::Found;
        // This test comes before the request's password is looked at. An unprotected caller gets
        // the same answer for a missing, a wrong and a right password, and so cannot find it by
        // trying.
        if (!protectedSession)
            return RequestVerdict::PasswordUnprotected;
        if (!request.hasPassword)
            return RequestVerdict::PasswordMissing;
        // The comparison is exact, case included, unlike that of the alias name.
        if (request.password != password)
            return RequestVerdict::PasswordWrong;
        return RequestVerdict::Found;
    }

    // The files an alias's specification names, its wildcards expanded.
    void expandSpec(const std::string& spec, std::vector<std::string>& paths)
    {
        std::string normalized = spec;
        // The separators are made uniform before the split, so that folder and the search pattern
        // agree on where the last part begins.
        replaceChar(normalized, '/', '\\');
        std::string folder;
        splitPath(normalized, &folder, nullptr);
        FoundEntries found = os.findAll(normalized, FREQ_SEARCH_ATTRIBUTES);
        for (const DirEntry& entry : found.entries)
            paths.push_back(joinPath(folder, entry.name));
        // The entries found before a failure are kept. An over-long path counts as nothing found
        // there, while other failures are reported and leave the request going on.
        if (!found.end.ok() && !found.end.is(ENAMETOOLONG))
            answer.unsearchable.push_back(found.end);
    }

    // The real host path of the requestable directory `dir`, looked up once.
    const std::string& realDirectory(const std::string& dir)
    {
        auto it = realDirs.find(dir);
        if (it != realDirs.end())
            return it->second;
        // real stays empty when either step fails, and that result is remembered too. verdictFor()
        // reads an empty directory as containing nothing, so its files are refused. The returned
        // reference stays valid because a std::map does not move its elements on later insertions.
        std::string real;
        if (Result<std::string> host = os.hostPathOf(dir); host.ok())
            if (Result<HostTarget> target = os.hostFiles().resolve(*host); target.ok())
                real = target->path;
        return realDirs.emplace(dir, real).first->second;
    }

    // Examines one candidate and records its verdict. A candidate that cannot be examined or is no
    // file any more adds nothing to r.files, which lets decide() turn a request with nothing left
    // into NotFound.
    void consider(RequestResult& r, const std::string& path, const std::string& dir)
    {
        Result<std::string> host = os.hostPathOf(path);
        if (!host.ok())
            return;
        FoundFile file;
        file.hostPath = std::move(host).value();
        // A file gone since the search, or a folder in its place now, is
        // no file found.
        Result<HostEntry> entry = os.hostFiles().examine(file.hostPath);
        if (!entry.ok() || !entry->exists || entry->directory)
            return;
        file.size = entry->size;
        file.verdict = verdictFor(r.request, file, *entry, dir);
        // Only here do the list, the byte total and the file count grow, all three together, so
        // that full() and the byte test see the same state.
        if (file.verdict == FileVerdict::Sent) {
            answer.sent.push_back(file.hostPath);
            answer.sentBytes += file.size;
            ++sentCount;
        }
        r.files.push_back(std::move(file));
    }

    // The order of the tests settles which reason is reported when several apply. The last step
    // records the file as sent, so it must be called once for each candidate, and its caller must
    // add the size to the totals.
    FileVerdict verdictFor(const FileRequest& request, const FoundFile& file,
                           const HostEntry& entry, const std::string& dir)
    {
        // Links are followed to the real path, so that containment and duplicates are judged by
        // the file itself and not by the name that led to it.
        Result<HostTarget> target = os.hostFiles().resolve(file.hostPath);
        if (!target.ok())
            return FileVerdict::Unreadable;
        const std::string& real = target->path;
        if (!dir.empty()) {
            const std::string& within = realDirectory(dir);
            // The closing slash keeps a sibling out: for /srv/files the prefix is /srv/files/,
            // which /srv/files2/a does not match. The root already ends in its slash and gets no
            // second one.
            const std::string prefix = within == "/" ? within : within + "/";
            if (within.empty() || real.compare(0, prefix.size(), prefix) != 0)
                return FileVerdict::OutsideDirectories;
        }
        if (!sendablePath(file.hostPath))
            return FileVerdict::UnsendablePath;
        if (!target->readable)
            return FileVerdict::Unreadable;
        // An equal time is not newer: with since = 1000, a file modified at 1000 is refused and
        // one at 1001 goes on. The test for older files excludes equality in the same way.
        if (request.update == UpdateKind::Newer && entry.modified <= request.since)
            return FileVerdict::NotNewer;
        if (request.update == UpdateKind::Older && entry.modified >= request.since)
            return FileVerdict::NotOlder;
        // Comes before the byte test, so that a file asked for twice is reported as sent already
        // and costs no bytes, even when little room is left.
        if (sentReal.count(real) != 0)
            return FileVerdict::AlreadySent;
        // The unsigned subtraction cannot wrap, because sentBytes grows only by files that passed
        // this test. With 100 bytes allowed and 70 sent, a file of 30 still fits and one of 31
        // does not.
        if (file.size > limits.bytes - answer.sentBytes)
            return FileVerdict::OverByteLimit;
        sentReal.insert(real);
        return FileVerdict::Sent;
    }

    Platform& os;
    bool protectedSession;
    FreqLimits limits;
    FreqAnswer& answer;
    uint64_t sentCount = 0;
    std::set<std::string> sentReal;  // real host paths of the files sent
    std::map<std::string, std::string> realDirs;
};

}  // namespace

bool RequestResult::sendsSomething() const
{
    // AlreadySent counts as well: the requester receives the file, though an earlier request
    // brought it.
    for (const FoundFile& file : files)
        if (file.verdict == FileVerdict::Sent || file.verdict == FileVerdict::AlreadySent)
            return true;
    return false;
}

FreqAnswer answerRequests(Platform& os, const RequestListFiles& files,
                          const std::vector<FileRequest>& requests, bool protectedSession,
                          const FreqLimits& limits)
{
    FreqAnswer answer;
    // Every request gets its result before any look-up, which keeps results in request order and
    // complete even when the lists fail. Session holds a reference to answer, so answer must
    // outlive it.
    for (const FileRequest& request : requests) {
        RequestResult r;
        r.request = request;
        r.refusal = refusalOf(request.name);
        if (r.refusal != NameRefusal::None)
            r.verdict = RequestVerdict::RefusedName;
        answer.results.push_back(std::move(r));
    }
    Session session(os, protectedSession, limits, answer);
    // With 70 requests the rounds cover 0 to 31, 32 to 63 and 64 to 69.
    for (size_t start = 0; start < answer.results.size(); start += FREQ_ROUND) {
        const size_t end = std::min(answer.results.size(), start + FREQ_ROUND);
        std::vector<std::string> names;
        for (size_t i = start; i < end; ++i) {
            const RequestResult& r = answer.results[i];
            // A refused name is replaced by an empty one, which the look-up skips, and not left
            // out. Position i - start in finds therefore still belongs to request i.
            names.push_back(r.verdict == RequestVerdict::RefusedName ? "" : r.request.name);
        }
        std::vector<Finds> finds(names.size());
        // After a list failure or a full session no more lists are read. The loop still runs on,
        // so that the remaining requests get their verdicts below.
        if (answer.stop.ok() && !session.full()) {
            Collector collector(finds, answer.unsearchable);
            answer.stop = lookUpRequests(os, files, names, FREQ_SEARCH_ATTRIBUTES, collector);
        }
        for (size_t i = start; i < end; ++i) {
            RequestResult& r = answer.results[i];
            const Finds& found = finds[i - start];
            if (r.verdict == RequestVerdict::RefusedName)
                continue;
            // Asked again for each request, since an earlier one of the same round may have filled
            // the session. Its finds are then dropped undecided.
            if (session.full())
                r.verdict = RequestVerdict::NotLookedUp;
            else if (!answer.stop.ok() && !found.alias && found.files.empty())
                r.verdict = RequestVerdict::ListsFailed;
            else
                session.decide(r, found);
        }
    }
    return answer;
}

std::vector<std::string> unsentLines(const FreqAnswer& answer, const FreqLimits& limits)
{
    std::vector<std::string> lines;
    for (const RequestResult& r : answer.results) {
        std::string name = r.request.name;
        // The update time is repeated so that two requests for one name can be told apart, as in
        // "A.ZIP +1000". The password is deliberately absent.
        if (r.request.update != UpdateKind::None)
            name += (r.request.update == UpdateKind::Newer ? " +" : " -") +
                    std::to_string(r.request.since);
        // Each continue goes on to the next request. Only Found leaves the switch and reaches the
        // file lines below.
        switch (r.verdict) {
        case RequestVerdict::Found:
            break;
        case RequestVerdict::RefusedName:
            lines.push_back(name + ": refused: " + refusalText(r.refusal));
            continue;
        case RequestVerdict::NotLookedUp:
            lines.push_back(name + ": not looked up: the session's limit of " +
                            std::to_string(limits.files) + " files or " +
                            std::to_string(limits.bytes) + " bytes was reached");
            continue;
        default:
            lines.push_back(name + ": " + verdictText(r.verdict));
            continue;
        }
        for (const FoundFile& file : r.files) {
            if (file.verdict == FileVerdict::Sent || file.verdict == FileVerdict::AlreadySent)
                continue;
            // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is
            // taken.
            std::string base = file.hostPath.substr(file.hostPath.rfind('/') + 1);
            lines.push_back(name + ": " + base + " not sent: " + verdictText(file.verdict));
        }
        if (r.moreOverFileLimit != 0)
            lines.push_back(name + ": " + std::to_string(r.moreOverFileLimit) +
                            " more files not sent: over the session's limit of " +
                            std::to_string(limits.files) + " files");
    }
    return lines;
}

const char* verdictText(RequestVerdict verdict)
{
    switch (verdict) {
    case RequestVerdict::Found:
        return "found";
    case RequestVerdict::NotFound:
        return "not found";
    case RequestVerdict::RefusedName:
        return "refused";
    case RequestVerdict::PasswordMissing:
        return "the file needs a password";
    case RequestVerdict::PasswordWrong:
        return "wrong password";
    case RequestVerdict::PasswordUnprotected:
        return "a password is taken only in a session with a session password";
    case RequestVerdict::PasswordForNoAlias:
        return "no file of that name takes a password";
    case RequestVerdict::NotLookedUp:
        return "not looked up: the session's limit was reached";
    case RequestVerdict::ListsFailed:
        return "not looked up: the request lists could not be read";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new verdict lacks its text.
    return "";
}

const char* verdictText(FileVerdict verdict)
{
    switch (verdict) {
    case FileVerdict::Sent:
        return "sent";
    case FileVerdict::AlreadySent:
        return "sent for an earlier request";
    case FileVerdict::NotNewer:
        return "not newer than the requester's copy";
    case FileVerdict::NotOlder:
        return "not older than the time asked for";
    case FileVerdict::OverByteLimit:
        return "over the session's limit of bytes";
    case FileVerdict::OutsideDirectories:
        return "it leads out of the requestable directory";
    case FileVerdict::UnsendablePath:
        return "its path holds a blank, which binkd cannot send";
    case FileVerdict::Unreadable:
        return "it cannot be read";
    }
    return "";
}
