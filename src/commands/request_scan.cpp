// The requestable-directory search.
#include "commands/request_scan.h"

#include "base/path.h"
#include "base/text.h"
#include "commands/outcome.h"

// Collects the requested names, lets lookUpRequests call this object back with what it finds, and
// gathers the paths in fileSpecs. saveRequestNames must run before scanRequestables, since the
// look-up goes by requestNames. A failed addFound is handed back through the callback, and
// scanStopped later words a stop by the step it carries.
RequestScan::RequestScan(RunContext& context, bool secure, unsigned searchAttributes)
    : run(context),
      files(secure ? context.files().secureRequests : context.files().normalRequests),
      attributes(searchAttributes)
{
}

void RequestScan::scanning(const std::string& file)
{
    run.out.say("Scanning '%s' for files", file.c_str());
}

Status RequestScan::aliasFound(size_t, const AliasLine& line)
{
    for (const std::string& spec : line.specs)
        if (Status added = addFound(spec); !added.ok())
            return added;
    return Status::success();
}

Status RequestScan::fileFound(size_t, const std::string& dir, const DirEntry& entry)
{
    return addFound(joinPath(dir, entry.name));
}

void RequestScan::unsearchable(const Status& failure)
{
    messageNotWritten(run, osErrorText(run.os, failure.item(), failure.code()));
}

Status RequestScan::addFound(const std::string& path)
{
    // The limit is tested before the path, so with a full list even an empty path gives
    // ST_LIMIT_REACHED.
    if (fileSpecs.size() >= MAX_FILE_SPECS)
        return Status(ST_LIMIT_REACHED);
    if (!path.empty())
        fileSpecs.push_back(path);
    return Status::success();
}

void RequestScan::saveRequestNames(const std::vector<std::string>& specs)
{
    for (const std::string& text : specs) {
        // As everywhere in SEND, a slash separates folders too, so that the
        // folder of a request plays no part however it is written.
        std::string spec = text;
        // A request written d:/in/LIST.TXT becomes d:\in\LIST.TXT here, and LIST.TXT is what gets
        // looked up.
        replaceChar(spec, '/', '\\');
        std::string name;
        splitPath(spec, nullptr, &name);
        requestNames.push_back(name);
    }
}

Status RequestScan::scanRequestables()
{
    return lookUpRequests(run.os, files, requestNames, attributes, *this);
}

void scanStopped(RunContext& run, const Status& stop)
{
    switch (stop.step()) {
    case LOOKUP_STEP_READ:
        run.out.skip("%s", osErrorText(run.os, stop.item(), stop.code()).c_str());
        return;
    // Too many files found is no error of the system, so the limit is told in words of its own,
    // without a failureDetail line.
    case LOOKUP_STEP_STOPPED:
        run.out.skip("Maximum number of file specifications exceeded");
        run.out.skip("%s: Unable to process file", stop.item().c_str());
        return;
    case LOOKUP_STEP_OPEN:
    default:
        run.out.skip("%s: Unable to process file", stop.item().c_str());
        run.out.skip("%s", failureDetail(run.os, stop.item(), stop.code()).c_str());
        return;
    }
}
