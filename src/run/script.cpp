// The script runner.
#include "run/script.h"

#include <vector>

#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "log/report.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "run/run.h"
#include "textfile/list_file.h"

namespace {

constexpr uint16_t WORDS_MAX = 127;

}  // namespace

int runScript(const std::string& argument)
{
    if (argument.empty())
        return EXIT_CMDLINE_REJECTED;
    ListReference ref = splitListReference(argument);
    TextReader reader(512);
    bool end = false;
    if (!openSection(reader, ref, end))
        return EXIT_CMDLINE_REJECTED;

    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    int result = EXIT_OK;
    while (pendingInterrupt() == 0 && nextSectionLine(reader, ref, end, line, word)) {
        std::vector<std::string> words;
        uint16_t count = reader.countWords(line);
        for (uint16_t n = 1; n <= count && n <= WORDS_MAX; ++n) {
            reader.copyWord(LIST_LINE_MAX, word, n, line);
            words.emplace_back(word);
        }
        std::vector<char*> args;
        args.push_back(nullptr);
        for (std::string& w : words)
            args.push_back(w.data());
        args.push_back(nullptr);

        if (!openLog()) {
            result = EXIT_CONFIG_REJECTED;
            break;
        }
        result = parseCommandLine(static_cast<int>(args.size() - 1), args.data());
        if (result == 0) {
            if (runOptions.recipientCount != 0)
                dispatchCommand();
            releaseFileSpecs();
            os().console("\n", 1);
        }
        closeLog();
    }
    return result;
}
