// fxsetup show: decodes every field of a configuration file that fx reads,
// and gives the verdict fx would reach.
#include <cstdio>
#include <cstring>

#include "common/tool_support.h"
#include "fxsetup/verbs.h"
#include "platform/companion_files.h"

int runShow(const Request& request)
{
    // Only the image is read, whatever the file's size.
    Result<HostFilePrefix> read = readHostFilePrefix(request.file, CFG_IMAGE_SIZE);
    if (!read.ok()) {
        toolError(PROGRAM, request.file, hostErrorText(read.status()));
        return TOOL_EXIT_FAILED;
    }
    const std::string& bytes = read->bytes;
    if (bytes.size() < CFG_IMAGE_SIZE) {
        std::printf("%s: %zu bytes, shorter than the %zu bytes fx reads\n", request.file.c_str(),
                    bytes.size(), CFG_IMAGE_SIZE);
        std::printf("Verdict: refused: Unable to retrieve Wharfgate configuration file\n");
        return TOOL_EXIT_FAILED;
    }
    MailerConfig image;
    std::memcpy(image.image, bytes.data(), CFG_IMAGE_SIZE);
    std::printf("%s: %llu bytes%s\n", request.file.c_str(),
                static_cast<unsigned long long>(read->size),
                read->size > CFG_IMAGE_SIZE ? " (fx reads the first 14699)" : "");
    printFields(describeImage(image));
    Status verdict = imageVerdict(image);
    if (verdict.ok()) {
        std::printf("Verdict: accepted by fx\n");
        return TOOL_EXIT_OK;
    }
    std::printf("Verdict: refused: Insufficient or missing data in SETUP.WG (%s)\n",
                verdict.item().c_str());
    return TOOL_EXIT_FAILED;
}
