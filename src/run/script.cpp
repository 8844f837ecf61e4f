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
    if (!openListFile(reader, ref.fileName)) {
        report('?', 1, "%s: Unable to process file", ref.fileName.c_str());
        return EXIT_CMDLINE_REJECTED;
    }
    bool end = false;
    if (!ref.label.empty() && !findSection(reader, ref.label, end)) {
        report('?', 1, "%s: Label '%s' not found", ref.fileName.c_str(), ref.label.c_str());
        return EXIT_CMDLINE_REJECTED;
    }

    char line[LIST_LINE_MAX + 1];
    char word[LIST_LINE_MAX + 1];
    int result = EXIT_OK;
    while (!end && pendingInterrupt() == 0) {
        reader.readLine(LIST_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(LIST_LINE_MAX, word, 1, line))
            continue;
        if (word[0] == ':') {
            if (!ref.label.empty())
                break;
            continue;
        }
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
