// The configuration file of qzmtp: one line per element, `#` starts a comment.
//
//   mtp2 general NAME VALUE ...      MTP2's general configuration
//   mtp2 link N NAME VALUE ...       MTP2 link N (its level-1 fields included)
//   mtp3 ...                         MTP3's elements (its own section)
//
// The first word names the section; each section reads its own lines (a table of sections, so
// that a layer adds its own). Names are the fields of the layer's management image.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qzmtp {

struct Line {
    int number = 0;                 // in the file
    std::string section;            // "mtp2", "mtp3"
    std::string element;            // "general", "link", ...
    long index = -1;                // the element's number, -1 when it has none
    std::vector<std::pair<std::string, long>> fields;
};

// Splits a file's text into lines of a known section. An error names the line and what is wrong;
// nothing is returned then.
bool ParseFile(const std::string &text, std::vector<Line> *out, std::string *error);

// The sections and the elements each takes: whether an element has an index.
struct Section {
    const char *name;
    // false with a message when the element (or its index) is not the section's
    bool (*check)(const Line &line, std::string *error);
};
const std::vector<Section> &Sections();

// A number as C reads it (decimal, 0x hex, leading '-').
bool Number(const std::string &text, long *out);

} // namespace qzmtp
