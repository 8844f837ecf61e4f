// What the list files have in common: the reference "file" or "file@label",
// the reader's options, the walk over the lines that have a first word, and
// the section a label opens.
#pragma once

#include <string>

#include "platform/platform.h"
#include "textfile/text_reader.h"

// Lines and words of list files are read up to 254 characters.
constexpr uint16_t LIST_LINE_MAX = 254;

struct ListReference {
    std::string fileName;
    std::string label;  // upper case, at most 254 characters; empty for none
};

// Splits "file@label" after skipping one leading '@'.
ListReference splitListReference(const std::string& text);
// Opens a list file with the options every list is read with; the failure
// of the open about the file name (see TextReader::open).
Status openListFile(TextReader& reader, const std::string& fileName);
// The lines of an open list file that have a first word, one at a time.
class WordLines {
public:
    explicit WordLines(TextReader& from) : reader(from) {}
    WordLines(const WordLines&) = delete;
    WordLines& operator=(const WordLines&) = delete;

    // Reads up to the next line that has a first word and holds the line in
    // `line` and its first word in `word`; false when the file ends first.
    // The line that brings the end is still handed out. A line that was cut
    // (TextReader::lineCut) is handed out even without a word.
    bool next();
    // Reads up to the line ":LABEL" (case ignored); true when found.
    bool findLabel(const std::string& label);
    // Reads from the start of a file opened anew.
    void restart() { end = false; }
    // Hands out no further line, as at the end of the file.
    void stop() { end = true; }

    TextReader& reader;
    char line[LIST_LINE_MAX + 1] = {};
    std::string word;

private:
    bool end = false;  // the line read last ended the file
};

// One list file, or the section of it that a label opens, read line by line.
class ListSection {
public:
    // `reference` is "file" or "file@label"; one leading '@' is skipped.
    ListSection(Platform& os, const std::string& reference);

    // Opens the file and finds the label's section: the failure of the open
    // about the file name, or ST_LABEL_MISSING about the label.
    Status open();
    // Reads the next line of the section whose first word is not a label
    // (see line() and word()). False at the end of the file and at the label
    // that ends a labelled section; without a label, label lines are passed
    // over. A cut line is always handed out, for the caller to refuse.
    bool next();
    // The line read last and its first word.
    const char* line() const { return lines.line; }
    const std::string& word() const { return lines.word; }

    TextReader reader;
    ListReference ref;

private:
    WordLines lines{reader};
};
