// The script runner.
#include "run/script.h"

#include <vector>

#include "cmdline/parser.h"
#include "cmdline/run_options.h"
#include "log/report.h"
#include "platform/interrupts.h"
#include "platform/platform.h"
#include "run/helpers.h"
#include "run/run.h"
#include "textfile/text_reader.h"

namespace {

constexpr uint16_t READ_LINE_MAX = 254;
constexpr size_t LABEL_MAX = 254;
constexpr uint16_t WORDS_MAX = 127;

}  // namespace

int runScript(const std::string& argument)
{
    if (argument.empty())
        return EXIT_CMDLINE_REJECTED;
    std::string text = argument[0] == '@' ? argument.substr(1) : argument;
    std::string fileName = text;
    std::string label;
    size_t at = text.find('@');
    if (at != std::string::npos) {
        fileName = text.substr(0, at);
        label = cutText(text.substr(at + 1), LABEL_MAX);
        upperString(label);
    }

    TextReader reader(512);
    reader.setFileName(fileName);
    reader.setOptions(TR_DENY_WRITE | TR_COMMENTS | TR_SKIP_EMPTY);
    if (!reader.open()) {
        report('?', 1, "%s: Unable to process file", fileName.c_str());
        return EXIT_CMDLINE_REJECTED;
    }

    char line[READ_LINE_MAX + 1];
    char word[READ_LINE_MAX + 1];
    bool end = false;
    if (!label.empty()) {
        bool found = false;
        while (!found && !end) {
            reader.readLine(READ_LINE_MAX, line);
            end = reader.atEnd();
            found = reader.copyWord(READ_LINE_MAX, word, 1, line) && word[0] == ':' &&
                    equalsNoCase(word + 1, label);
        }
        if (!found) {
            report('?', 1, "%s: Label '%s' not found", fileName.c_str(), label.c_str());
            return EXIT_CMDLINE_REJECTED;
        }
    }

    int result = EXIT_OK;
    while (!end && pendingInterrupt() == 0) {
        reader.readLine(READ_LINE_MAX, line);
        end = reader.atEnd();
        if (!reader.copyWord(READ_LINE_MAX, word, 1, line))
            continue;
        if (word[0] == ':') {
            if (!label.empty())
                break;
            continue;
        }
        std::vector<std::string> words;
        uint16_t count = reader.countWords(line);
        for (uint16_t n = 1; n <= count && n <= WORDS_MAX; ++n) {
            reader.copyWord(READ_LINE_MAX, word, n, line);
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
