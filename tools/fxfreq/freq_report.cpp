// Telling a session's answer.
#include "fxfreq/freq_report.h"

namespace {

// Turns a finished answer into console and log lines without looking anything up itself.
// tellAnswer goes first through the folders that could not be searched, then the error that
// stopped the look-up, and then hands each result to tellRequest. That function ends early unless
// the verdict is Found, and otherwise tells the outcome file by file. Both rely on requestText for
// a name that shows no password.
void tellRequest(Reporter& out, const RequestResult& r, const FreqLimits& limits)
{
    // Kept in a variable because name points into it until the function returns.
    const std::string shown = requestText(r.request);
    const char* name = shown.c_str();
    if (r.request.updateUnreadable)
        out.detail("Request %s: the update part is no time; taken as a plain request", name);
    switch (r.verdict) {
    case RequestVerdict::Found:
        break;
    case RequestVerdict::RefusedName:
        out.skip("Request %s: refused: %s", name, refusalText(r.refusal));
        return;
    case RequestVerdict::NotLookedUp:
        out.skip("Request %s: not looked up: the session's %llu files or %llu bytes are reached",
                 name, static_cast<unsigned long long>(limits.files),
                 static_cast<unsigned long long>(limits.bytes));
        return;
    default:
        out.skip("Request %s: %s", name, verdictText(r.verdict));
        return;
    }
    for (const FoundFile& file : r.files) {
        if (file.verdict == FileVerdict::Sent)
            out.done("Request %s: sent %s, %llu bytes", name, file.hostPath.c_str(),
                     static_cast<unsigned long long>(file.size));
        else if (file.verdict == FileVerdict::AlreadySent)
            out.detail("Request %s: %s %s", name, file.hostPath.c_str(), verdictText(file.verdict));
        else
            out.skip("Request %s: %s not sent: %s", name, file.hostPath.c_str(),
                     verdictText(file.verdict));
    }
    if (r.moreOverFileLimit != 0)
        out.skip("Request %s: %zu more files not sent: over the session's limit of %llu files",
                 name, r.moreOverFileLimit, static_cast<unsigned long long>(limits.files));
}

}  // namespace

std::string requestText(const FileRequest& request)
{
    std::string text = request.name;
    if (request.hasPassword)
        text += " !***";
    // A request for FILE.ZIP with a password, newer than 1000, reads "FILE.ZIP !*** +1000"; the
    // other update kind puts a minus there.
    if (request.update != UpdateKind::None)
        text += (request.update == UpdateKind::Newer ? " +" : " -") + std::to_string(request.since);
    return text;
}

void tellAnswer(Reporter& out, Platform& os, const FreqAnswer& answer, const FreqLimits& limits)
{
    for (const Status& folder : answer.unsearchable)
        out.skip("%s", osErrorText(os, folder.item(), folder.code()).c_str());
    if (!answer.stop.ok()) {
        // A failed read is one system error on one line; a stop at another step takes two, the
        // first naming the item and the second giving the detail.
        if (answer.stop.step() == LOOKUP_STEP_READ) {
            out.skip("%s", osErrorText(os, answer.stop.item(), answer.stop.code()).c_str());
        } else {
            out.skip("%s: Unable to process file", answer.stop.item().c_str());
            out.skip("%s", failureDetail(os, answer.stop.item(), answer.stop.code()).c_str());
        }
    }
    for (const RequestResult& r : answer.results)
        tellRequest(out, r, limits);
}
