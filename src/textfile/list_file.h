// What the list files have in common: the reference "file" or "file@label",
// the reader's options, and the search for the section a label opens.
#pragma once

#include <string>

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
// Reads up to the line ":LABEL" (case ignored); true when found. `end` tells
// whether that line, or the last one read, ended the file.
bool findSection(TextReader& reader, const std::string& label, bool& end);
// Opens the list and, with a label, finds its section; 1 when ready, else 0
// after reporting the file that cannot be opened or the label not found.
int openSection(TextReader& reader, const ListReference& ref, bool& end);
// Reads the next line of the list that has a first word other than a label
// (both go to `line` and `word`, LIST_LINE_MAX + 1 bytes each). False at the
// end of the file, and at the label line that ends a labelled section;
// without a label, label lines are passed over.
bool nextSectionLine(TextReader& reader, const ListReference& ref, bool& end, char* line,
                     char* word);
