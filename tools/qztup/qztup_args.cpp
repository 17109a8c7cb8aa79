/*
 * Reads a command line into Options. ParseArgs walks the arguments once, storing options and
 * collecting the rest as words in their order, and passes numeric values to Number with their
 * upper limit. It stops at the first error, so Options may then be partly filled.
 */
#include "qztup_args.h"

#include <cerrno>
#include <cstdlib>

namespace qztup {

bool Number(const std::string &text, uint64_t max, uint64_t *out)
{
    // strtoull accepts a sign and would turn "-1" into a huge value.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old value would refuse a good
    // number.
    errno = 0;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (*end != 0 || errno != 0 || v > max)
        return false;
    *out = v;
    return true;
}

bool ParseArgs(int argc, char **argv, Options *o, std::string *err)
{
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help") {
            o->help = true;
            continue;
        }
        // A lone "--" is kept as a word.
        if (a.rfind("--", 0) != 0 || a == "--") {
            o->words.push_back(a);
            continue;
        }
        std::string name = a, value;
        size_t eq = a.find('=');
        if (eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
        } else if (name == "--socket" || name == "--dir" || name == "--channel" || name == "--timeout") {
            if (i + 1 >= argc) {
                *err = name + " needs a value";
                return false;
            }
            // Advancing i keeps the value from being read as the next argument.
            value = argv[++i];
        }
        uint64_t v = 0;
        if (name == "--socket") {
            o->socket = value;
        } else if (name == "--dir") {
            o->socket = value + "/qzdriver.sock";
        } else if (name == "--channel") {
            if (!Number(value, 255, &v)) {
                *err = "--channel '" + value + "' is not a host channel 0 to 255";
                return false;
            }
            o->channel = static_cast<unsigned>(v);
        } else if (name == "--timeout") {
            if (!Number(value, 3600000, &v)) {
                *err = "--timeout '" + value + "' is not a time of 0 to 3600000 ms";
                return false;
            }
            o->timeoutMs = static_cast<int>(v);
        } else {
            *err = "unknown option '" + name + "'";
            return false;
        }
    }
    return true;
}

} // namespace qztup
