// The configuration file's reader: lines into sections' elements and name-value fields.

#include "mtpfile.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "mtp2cfg.h"
#include "mtp3cfg.h"

namespace qzmtp {

namespace {

// Reads a configuration text line by line, drops comments and blank lines, splits the rest into
// section, element, optional number and name-value pairs, and has the section's own check judge
// each line. A new section needs a row here. The first bad line ends the reading with its line
// number, and *out is replaced only when the whole text was accepted.
const std::vector<Section> kSections = {
    {"mtp2", CheckMtp2Line},
    {"mtp3", CheckMtp3Line},
};

} // namespace

const std::vector<Section> &Sections() { return kSections; }

// Leaves *out untouched on failure. Negative numbers pass; refusing them is left to the sections'
// checks.
bool Number(const std::string &text, long *out)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old error would otherwise refuse
    // a good number.
    errno = 0;
    long v = strtol(text.c_str(), &end, 0);
    if (*end != 0 || errno != 0)
        return false;
    *out = v;
    return true;
}

bool ParseFile(const std::string &text, std::vector<Line> *out, std::string *error)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int n = 0;
    while (std::getline(in, raw)) {
        // Counted before blank lines are skipped, so messages match the file's numbering.
        n++;
        size_t hash = raw.find('#');
        if (hash != std::string::npos)
            raw.erase(hash);
        std::istringstream words(raw);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty())
            continue;
        auto fail = [&](const std::string &what) {
            *error = "line " + std::to_string(n) + ": " + what;
            return false;
        };
        const Section *sec = nullptr;
        for (const Section &s : kSections)
            if (w[0] == s.name)
                sec = &s;
        if (sec == nullptr)
            return fail("unknown section '" + w[0] + "'");
        if (w.size() < 2)
            return fail("no element");
        Line l;
        l.number = n;
        l.section = w[0];
        l.element = w[1];
        size_t i = 2;
        // an element's number follows it when the next word is a number
        long idx;
        if (i < w.size() && Number(w[i], &idx)) {
            l.index = idx;
            i++;
        }
        // Names and values must pair up: "mtp3 link 3 opc 5 ssf" leaves three words and is refused
        // for ssf.
        if ((w.size() - i) % 2 != 0)
            return fail("'" + w.back() + "' has no value");
        for (; i < w.size(); i += 2) {
            long v;
            if (!Number(w[i + 1], &v))
                return fail("value of " + w[i] + " is not a number: '" + w[i + 1] + "'");
            // a field once (the combined link sets of a link set are a list: cmb, cmbPrior)
            bool list = w[i] == "cmb" || w[i] == "cmbPrior";
            for (const auto &f : l.fields)
                if (!list && f.first == w[i])
                    return fail(w[i] + " is given twice");
            l.fields.emplace_back(w[i], v);
        }
        std::string why;
        // Comes after the last field because a check may look at the fields together, as mtp3 does
        // to count cmb.
        if (!sec->check(l, &why))
            return fail(why);
        lines.push_back(std::move(l));
    }
    *out = std::move(lines);
    return true;
}

} // namespace qzmtp
