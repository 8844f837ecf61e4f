// What fxfreq reads from binkd: the SRIF file, the request list, and the
// answer to a request list over a fixed tree of requestable files.
//
// Input: a choice byte, then the text. Choice % 3 == 0 reads the rest as an
// SRIF file, 1 as a request list (at most choice / 3 requests), 2 answers it
// as a request list over the scratch tree: bit 3 of the choice makes the
// session protected, bits 4 to 7 are the session's limit of files.
//
// Checked, SRIF: every value read is non-empty, holds no line end and no
// blank at either end. Request list: no more requests than the limit; each
// name is non-empty and holds no blank, TAB or line end, and nothing else is
// counted than lines with a word; a request whose update part could not be
// read is a plain request; a name refused by no rule holds no separator,
// drive, ".." or control character. Answer: one result for each request in
// order; the files sent are at most the limit, each once, and each one of
// the files the tree lets out (a file of a requestable directory, not
// hidden, not a link out of it, or the file of an alias) — the secret
// alias's file only in a protected session and for its password.
#include <algorithm>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "fuzz_support.h"
#include "request/freq_session.h"
#include "request/srif.h"

namespace {

bool cleanValue(const std::string& value)
{
    return !value.empty() && value.find_first_of("\r\n") == std::string::npos &&
           value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
           value.back() != '\t';
}

void checkSrif(const std::string& text)
{
    SrifFile srif = parseSrif(text);
    fuzzCheck(srif.requestList.empty() || cleanValue(srif.requestList), "RequestList value");
    fuzzCheck(srif.responseList.empty() || cleanValue(srif.responseList), "ResponseList value");
    for (const std::string& aka : srif.akas)
        fuzzCheck(cleanValue(aka), "AKA value");
    fuzzCheck(srif.sysop.empty() || cleanValue(srif.sysop), "Sysop value");
}

size_t linesWithAWord(const std::string& text)
{
    size_t count = 0;
    bool word = false;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            count += word ? 1 : 0;
            word = false;
        } else if (c != ' ' && c != '\t') {
            word = true;
        }
    }
    return count + (word ? 1 : 0);
}

void checkRequestList(const std::string& text, size_t limit)
{
    RequestList list = parseRequestList(text, limit);
    fuzzCheck(list.requests.size() <= limit, "more requests than the limit");
    fuzzCheck(list.requests.size() + list.notRead == linesWithAWord(text),
              "requests and requests not read are the lines with a word");
    for (const FileRequest& r : list.requests) {
        fuzzCheck(!r.name.empty() && r.name.find_first_of(" \t\r\n") == std::string::npos,
                  "a name is one word");
        fuzzCheck(!r.updateUnreadable || r.update == UpdateKind::None,
                  "an unreadable update part is a plain request");
        fuzzCheck(r.since >= 0, "update times are not negative");
        if (refusalOf(r.name) == NameRefusal::None) {
            fuzzCheck(r.name.find_first_of("/\\:") == std::string::npos &&
                          r.name.find("..") == std::string::npos && r.name != ".",
                      "an accepted name stays inside its directory");
            for (char c : r.name)
                fuzzCheck(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F,
                          "an accepted name holds no control character");
        }
    }
}

// The scratch tree, made once: two requestable directories, a folder and a
// file beside them, links in and out, hidden and system files, and aliases.
struct Tree {
    std::string root;
    std::set<std::string> open;  // host paths any session may be sent
    std::string secret;          // the password alias's file
};

const Tree& tree()
{
    static const Tree made = [] {
        Tree t;
        t.root = makeScratchFolder("freq");
        for (const char* dir : {"/FILES", "/FILES/SUB", "/MORE", "/OUTSIDE", "/ND"})
            makeHostFolder(t.root + dir);
        for (const char* file : {"/FILES/A.ZIP", "/FILES/b.txt", "/FILES/.HIDDEN", "/MORE/A.ZIP",
                                 "/MORE/C.ZIP", "/FILES/SUB/D.ZIP", "/OUTSIDE/PRIVATE.TXT",
                                 "/ND/NODELIST.1", "/ND/SECRET.TXT"})
            writeHostFile(t.root + file, std::string("file ") + file);
        (void)::symlink("../OUTSIDE/PRIVATE.TXT", (t.root + "/FILES/OUT.TXT").c_str());
        (void)::symlink("SUB/D.ZIP", (t.root + "/FILES/IN.ZIP").c_str());
        (void)::mkfifo((t.root + "/FILES/FIFO").c_str(), 0644);
        writeHostFile(t.root + "/ALIAS.TXT", "NODELIST C:\\ND\\NODELIST.*\r\n"
                                             "SECRET C:\\ND\\SECRET.TXT !pw\r\n"
                                             "EMPTY\r\n");
        writeHostFile(t.root + "/DIRS.TXT", "C:\\FILES\r\nC:/MORE\r\n");
        for (const char* file : {"/FILES/A.ZIP", "/FILES/b.txt", "/MORE/A.ZIP", "/MORE/C.ZIP",
                                 "/FILES/IN.ZIP", "/ND/NODELIST.1"})
            t.open.insert(t.root + file);
        t.secret = t.root + "/ND/SECRET.TXT";
        return t;
    }();
    return made;
}

void checkAnswer(const std::string& text, bool protectedSession, uint64_t fileLimit)
{
    const Tree& t = tree();
    mapDrive('C', t.root);
    FaultPlatform& os = beginPlatform();
    RequestList list = parseRequestList(text, 64);
    RequestListFiles files{"C:\\ALIAS.TXT", "C:\\DIRS.TXT"};
    FreqLimits limits;
    limits.files = fileLimit;
    FreqAnswer answer = answerRequests(os, files, list.requests, protectedSession, limits);
    fuzzCheck(answer.results.size() == list.requests.size(), "one result for each request");
    for (size_t i = 0; i < answer.results.size(); ++i)
        fuzzCheck(answer.results[i].request.name == list.requests[i].name, "results in order");
    fuzzCheck(answer.sent.size() <= fileLimit, "no more files than the limit");
    std::set<std::string> once(answer.sent.begin(), answer.sent.end());
    fuzzCheck(once.size() == answer.sent.size(), "each file sent once");
    bool secretAsked = false;
    for (const FileRequest& r : list.requests)
        secretAsked = secretAsked || (r.hasPassword && r.password == "pw");
    for (const std::string& sent : answer.sent) {
        if (sent == t.secret)
            fuzzCheck(protectedSession && secretAsked, "the secret file only for its password");
        else
            fuzzCheck(t.open.count(sent) != 0, "only files the tree lets out are sent");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned choice = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (choice % 3) {
    case 0:
        checkSrif(text);
        break;
    case 1:
        checkRequestList(text, choice / 3);
        break;
    default:
        checkAnswer(text, (choice & 0x08) != 0, choice >> 4);
        break;
    }
    return 0;
}
