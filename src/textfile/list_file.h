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
// Opens a list file with the options every list is read with; 1 when open.
int openListFile(TextReader& reader, const std::string& fileName);
// Reads up to the next line that has a first word and puts the line into
// `line` and its first word into `word` (LIST_LINE_MAX + 1 bytes each);
// false when the file ends first. `end` tells whether the line read last
// ended the file; the line that brings the end is still handed out. A line
// that was cut (TextReader::lineCut) is handed out even without a word.
bool nextWordLine(TextReader& reader, bool& end, char* line, char* word);
// Reads up to the line ":LABEL" (case ignored); true when found.
bool findSection(TextReader& reader, const std::string& label, bool& end);

// Why a list or its section could not be opened.
enum class SectionFailure { None, Unreadable, LabelMissing };

// One list file, or the section of it that a label opens, read line by line.
class ListSection {
public:
    // `reference` is "file" or "file@label"; one leading '@' is skipped.
    ListSection(Platform& os, const std::string& reference);

    // Opens the file and finds the label's section.
    SectionFailure open();
    // The report text of a failed open: "file: Unable to process file" or
    // "file: Label 'X' not found".
    std::string failureText(SectionFailure failure) const;
    // Reads the next line of the section whose first word is not a label
    // into `line` and `word`. False at the end of the file and at the label
    // that ends a labelled section; without a label, label lines are passed
    // over. A cut line is always handed out, for the caller to refuse.
    bool next();

    TextReader reader;
    ListReference ref;
    bool end = false;
    char line[LIST_LINE_MAX + 1] = {};
    char word[LIST_LINE_MAX + 1] = {};
};
