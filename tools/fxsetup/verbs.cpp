// What fxsetup's init, set and show share; see verbs.h.
#include "fxsetup/verbs.h"

#include <cstdio>

#include "common/tool_support.h"
#include "fxsetup/path_options.h"
#include "fxsetup/refusals.h"
#include "platform/interrupts.h"

// Puts the messages of the configuration commands into their final wording and sends them out:
// refusals as notes, interrupts as errors, path doubts as warnings and the field table to standard
// output, with no state kept between calls.
void fail(const std::string& text)
{
    toolNote(PROGRAM, text);
}

void failSpec(const SpecRefusal& refusal)
{
    fail(optionOfField(*refusal.field) + ": " + specRefusalText(refusal));
}

int interruptedBefore(const std::string& file, const char* left)
{
    int signal = pendingInterrupt();
    toolError(PROGRAM, file, "interrupted by signal " + std::to_string(signal) + "; " + left);
    return EXIT_SIGNAL_BASE + signal;
}

void warnAboutPaths(PosixPlatform& os, const ConfigSpec& spec)
{
    for (const PathWarning& w : pathOptionWarnings(os, spec))
        toolWarning(PROGRAM, w.what, w.why);
}

void printFields(const std::vector<ImageField>& fields)
{
    // The widest name sets the column for all rows, so it has to be known before the first row is
    // printed; the extra one added there makes room for the colon.
    size_t width = 0;
    for (const ImageField& f : fields)
        width = f.name.size() > width ? f.name.size() : width;
    for (const ImageField& f : fields)
        std::printf("  %-*s  %s\n", static_cast<int>(width + 1), (f.name + ":").c_str(),
                    f.value.c_str());
}

std::string listedText(const std::vector<std::string>& items)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}
