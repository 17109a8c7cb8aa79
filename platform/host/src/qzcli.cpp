// The host tools' command line (qzcli.h).
#include "qzcli/qzcli.h"

#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace qzcli {

// Turns a tool's argument list into option values and plain words, checks numbers against ranges
// and settles which driver socket the tool talks to. A tool extends one of the shared option
// lists, builds Args from it and calls Parse first, because the lookups read what Parse has
// stored. A failed number check prints its message at once and sets a flag in Args, which
// BoardReady later turns into the exit code, so several values can be read before one test. In the
// int functions that parse or prepare, -1 means go on and callers return a result of zero or more.
std::vector<Option> SocketOptions()
{
    return {{"dir", "DIR", "the board's run directory (its driver socket DIR/qzdriver.sock)"},
            {"socket", "PATH", "the board's driver socket"}};
}

std::vector<Option> BoardOptions()
{
    std::vector<Option> o = SocketOptions();
    o.push_back({"timeout", "MS", "how long to wait for an answer"});
    return o;
}

// Appends help here, so each tool has it without listing it, after the tool's own options.
Args::Args(std::string tool, std::string synopsis, std::vector<Option> options)
    : tool_(std::move(tool)), synopsis_(std::move(synopsis)), options_(std::move(options))
{
    options_.push_back({"help", nullptr, "this text", 'h'});
}

// Matches whole names only, with no abbreviations. The pointer leads into options_, so that vector
// must not grow while it is held.
const Option *Args::Find(const std::string &name) const
{
    for (const Option &o : options_)
        if (name == o.name)
            return &o;
    return nullptr;
}

// Walks argv once, letting options and words mix in any order. Repeats of an option are all kept,
// in order. Stops at the first usage error, or after printing the help.
int Args::Parse(int argc, char **argv)
{
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Only the first "--" is swallowed; a second one is an ordinary word.
        if (options && a == "--") {
            options = false;
            continue;
        }
        const Option *o = nullptr;
        std::string name;
        size_t eq = std::string::npos;
        // For "--dir=/run/b" eq is 5, so the name is the 3 characters from index 2 and the value
        // starts at index 6.
        if (options && a.size() >= 3 && a.compare(0, 2, "--") == 0) {
            eq = a.find('=');
            name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            o = Find(name);
            if (o == nullptr)
                return UsageError("unknown option '--" + name + "'");
        } else if (options && a.size() == 2 && a[0] == '-' && a[1] != '-') {
            // a one-letter form stands for its option's long one; no such letter: a word
            for (const Option &c : options_)
                if (c.letter != 0 && c.letter == a[1])
                    o = &c;
            if (o != nullptr)
                name = o->name;
        }
        // Also reached by "-" and "-12", so a negative number of several digits can be given as a
        // word.
        if (o == nullptr) {
            words_.push_back(a);
            continue;
        }
        if (o->arg == nullptr) {
            if (eq != std::string::npos)
                return UsageError("option '--" + name + "' takes no value");
            // The empty string leaves an entry behind, which is how a flag shows as given.
            values_[name].push_back("");
        } else if (eq != std::string::npos) {
            values_[name].push_back(a.substr(eq + 1));
        } else {
            // an option of two values ("FROM TO") takes two words, kept apart by a space
            int n = strchr(o->arg, ' ') != nullptr ? 2 : 1;
            // With argc 4 and the option at index 2, one value fits (2 + 1 < 4) but two do not.
            if (i + n >= argc)
                return UsageError("option '--" + name + "' needs " + o->arg);
            // The next word is taken whatever it looks like, even if it starts with dashes.
            std::string v = argv[++i];
            if (n == 2)
                v += std::string(" ") + argv[++i];
            values_[name].push_back(v);
        }
        if (name == "help") {
            PrintUsage(stdout);
            return kDone;
        }
    }
    return -1;
}

// The entries point into words_, so they hold only while this Args lives and its words stay
// unchanged. No null entry ends the list.
std::vector<char *> Args::WordArgv(char *argv0) const
{
    std::vector<char *> v(1, argv0);
    for (const std::string &w : words_)
        v.push_back(const_cast<char *>(w.c_str()));
    return v;
}

// The last occurrence wins. back() is valid because Parse adds a value whenever it creates an
// entry.
std::string Args::Str(const std::string &name, const std::string &otherwise) const
{
    auto it = values_.find(name);
    return it == values_.end() ? otherwise : it->second.back();
}

std::vector<std::string> Args::All(const std::string &name) const
{
    auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
}

// False means either absent or bad; UsageFailed() tells them apart. In both cases *out is
// untouched, so a default set beforehand survives.
bool Args::Num(const std::string &name, int64_t lo, int64_t hi, int64_t *out)
{
    auto it = values_.find(name);
    if (it == values_.end())
        return false;
    const std::string &v = it->second.back();
    if (!ParseNum(v, lo, hi, out)) {
        UsageError("--" + name + ": " + RangeError(v, lo, hi));
        return false;
    }
    return true;
}

// Unlike an absent option in Num, an absent word is a usage error.
bool Args::Word(size_t i, const char *what, int64_t lo, int64_t hi, int64_t *out)
{
    if (i >= words_.size()) {
        UsageError(std::string(what) + " missing");
        return false;
    }
    if (!ParseNum(words_[i], lo, hi, out)) {
        UsageError(std::string(what) + ": " + RangeError(words_[i], lo, hi));
        return false;
    }
    return true;
}

int Args::UsageError(const std::string &what)
{
    usageFailed_ = true;
    fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", tool_.c_str(),
            what.c_str(), tool_.c_str());
    return kUsage;
}

// Leaves usageFailed_ alone, so a refusal is not mistaken for a command line error.
int Args::Refused(const std::string &what) const
{
    fprintf(stderr, "%s: %s\n", tool_.c_str(), what.c_str());
    return kRefused;
}

void Args::PrintUsage(FILE *to) const
{
    fprintf(to, "usage: %s %s\n", tool_.c_str(), synopsis_.c_str());
    if (options_.empty())
        return;
    fprintf(to, "options (anywhere, also as --name=VALUE):\n");
    for (const Option &o : options_) {
        std::string left = (o.letter != 0 ? std::string("-") + o.letter + ", " : std::string()) +
                           "--" + o.name + (o.arg != nullptr ? std::string(" ") + o.arg : "");
        fprintf(to, "  %-18s %s\n", left.c_str(), o.help);
    }
}

// Takes decimal or 0x digits with an optional minus: "-0x10" gives -16. *out is written only on
// success.
bool ParseNum(const std::string &text, int64_t lo, int64_t hi, int64_t *out)
{
    const char *s = text.c_str();
    bool neg = *s == '-';
    const char *digits = neg ? s + 1 : s;
    int base = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') ? 16 : 10;
    if (base == 16)
        digits += 2;
    // Catches "", "-" and "0x", which have no digits.
    if (*digits == '\0')
        return false;
    // strtoull would itself accept leading blanks, a sign or trailing text, so each character is
    // checked first.
    for (const char *p = digits; *p != '\0'; p++)
        if (base == 16 ? !isxdigit(static_cast<unsigned char>(*p))
                       : !isdigit(static_cast<unsigned char>(*p)))
            return false;
    // Overflow shows in errno, which a successful strtoull does not clear.
    errno = 0;
    unsigned long long m = strtoull(digits, nullptr, base);
    // Limiting the magnitude to INT64_MAX keeps the cast and the negation below in range.
    if (errno != 0 || m > static_cast<unsigned long long>(INT64_MAX))
        return false;
    int64_t v = neg ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Going through 64 bits refuses "-1" and "4294967296" instead of wrapping them.
bool ParseU32(const std::string &text, uint32_t *out)
{
    int64_t v = 0;
    if (!ParseNum(text, 0, 0xFFFFFFFF, &v))
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

std::string RangeError(const std::string &text, int64_t lo, int64_t hi, bool hex)
{
    char b[96];
    if (hex)
        snprintf(b, sizeof b, "0x%" PRIX64 " to 0x%" PRIX64, lo, hi);
    else
        snprintf(b, sizeof b, "%" PRId64 " to %" PRId64, lo, hi);
    return "'" + text + "' is not a number from " + b;
}

// --socket wins over --dir. Only a missing name sets the usage flag; a path that cannot be found
// does not, and BoardReady picks its exit code by that difference.
bool BoardSocket(Args &a, std::string *path)
{
    std::string p = a.Has("socket") ? a.Str("socket")
                    : a.Has("dir")  ? DirSocket(a.Str("dir"))
                                    : "";
    if (p.empty()) {
        a.UsageError("name the board with --dir DIR or --socket PATH");
        return false;
    }
    if (!SocketThere(p))
        return false;
    *path = p;
    return true;
}

int BoardReady(Args &a, size_t minWords, size_t maxWords, std::string *socket)
{
    // Comes first so that an error already printed is not followed by a second message.
    if (a.UsageFailed())
        return kUsage;
    const std::vector<std::string> &w = a.Words();
    if (w.size() < minWords)
        return a.UsageError(w.empty() ? "no command" : "'" + w.back() + "' wants more");
    if (w.size() > maxWords)
        return a.UsageError("unexpected '" + w[maxWords] + "'");
    if (!BoardSocket(a, socket))
        return a.UsageFailed() ? kUsage : kRefused;
    return -1;
}

std::string DirSocket(const std::string &dir) { return dir + "/qzdriver.sock"; }

bool SocketThere(const std::string &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    return true;
}

std::vector<Option> LayerStepOptions()
{
    std::vector<Option> o = BoardOptions();
    o.push_back({"channel", "N", "the host channel the requests come from (14)"});
    o.push_back({"inst", "N", "the layer instance the requests name (the board's number)"});
    return o;
}

// The results of Num and Timeout can be ignored here, because BoardReady checks the usage flag
// they set.
int ParseLayerSteps(Args &a, int argc, char **argv, LayerSteps *out)
{
    if (int r = a.Parse(argc, argv); r >= 0)
        return r;
    if (a.Has("inst") && a.Num("inst", 0, 255, &out->inst))
        out->instGiven = true;
    a.Num("channel", 0, 255, &out->channel);
    Timeout(a, out->timeout, &out->timeout);
    if (int r = BoardReady(a, 1, SIZE_MAX, &out->socket); r >= 0)
        return r;
    out->argv = a.WordArgv(argv[0]);
    return -1;
}

// otherwise is passed by value, so a caller may hand in the same variable as default and target,
// as ParseLayerSteps does.
bool Timeout(Args &a, int otherwise, int *ms)
{
    *ms = otherwise;
    return !a.Has("timeout") || a.Num("timeout", 0, 3600000, ms);
}

} // namespace qzcli
