// qzcli: the command line of every host tool, in the Linux manner.
//
//   qzcli::Args a("qzmtp", "--dir DIR COMMAND ...\n  apply FILE | ...",
//                 {{"count", "N", "indications to wait for"}, {"reset", nullptr, "zero them"}});
//   if (int r = a.Parse(argc, argv); r >= 0)
//       return r;                          // --help printed (0) or a usage error told (2)
//   uint32_t n;
//   if (!a.Num("count", 1, 1000, &n))       // absent: false, n untouched; bad: told, UsageFailed()
//       ...
//   if (a.UsageFailed()) return qzcli::kUsage;
//   std::string sock;
//   if (!qzcli::BoardSocket(a, &sock))      // --dir DIR or --socket PATH, checked to exist
//       return a.UsageFailed() ? qzcli::kUsage : qzcli::kRefused;
//   a.Words()                               // the command and its words, options taken out
//
// Options may stand anywhere, as `--name VALUE` or `--name=VALUE` (flags as `--name`), and
// more than once; `--` ends them. Every tool knows --help and -h (usage on standard output,
// exit 0) and names its board with the board options (BoardOptions(): `--dir DIR`, the board's
// run directory, whose driver socket is DIR/qzdriver.sock, or `--socket PATH`; and `--timeout
// MS`). Numbers are decimal or 0x-hexadecimal, whole, and inside their range; errors go to
// standard error as "TOOL: ..." and a tool exits 0 done, 1 refused, 2 usage.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qzcli {

enum Exit { kDone = 0, kRefused = 1, kUsage = 2 };

struct Option {
    const char *name; // without the dashes
    const char *arg;  // what the value is, as usage shows it; nullptr for a flag; two words
                      // ("FROM TO"): the option takes two, its value is them with a space
    const char *help;
    char letter = 0; // also "-x VALUE" (or "-x"); a letter no option has is a word
};

// --dir and --socket, the two ways to name a board; BoardOptions() adds --timeout MS.
std::vector<Option> SocketOptions();
std::vector<Option> BoardOptions();

class Args {
public:
    // `synopsis`: what follows the tool's name on the usage line (more lines may follow it).
    Args(std::string tool, std::string synopsis, std::vector<Option> options);

    // Reads argv. -1: go on; otherwise the exit status (--help printed: 0; an unknown option,
    // a missing value or a value given to a flag: told on standard error, 2).
    int Parse(int argc, char **argv);

    const std::string &Tool() const { return tool_; }
    bool Has(const std::string &name) const { return values_.count(name) != 0; }
    // The option's value (the last, when it was given more than once); All: every one in order.
    std::string Str(const std::string &name, const std::string &otherwise = "") const;
    std::vector<std::string> All(const std::string &name) const;
    // A number option inside [lo, hi]: false when absent or bad; a bad one is told (naming the
    // option and its range) and UsageFailed() becomes true.
    bool Num(const std::string &name, int64_t lo, int64_t hi, int64_t *out);
    template <typename T> bool Num(const std::string &name, int64_t lo, int64_t hi, T *out)
    {
        int64_t v = 0;
        if (!Num(name, lo, hi, &v))
            return false;
        *out = static_cast<T>(v);
        return true;
    }
    // The same for a word of the command ("what" names it in the error, e.g. "LINK").
    bool Word(size_t i, const char *what, int64_t lo, int64_t hi, int64_t *out);
    template <typename T> bool Word(size_t i, const char *what, int64_t lo, int64_t hi, T *out)
    {
        int64_t v = 0;
        if (!Word(i, what, lo, hi, &v))
            return false;
        *out = static_cast<T>(v);
        return true;
    }
    const std::vector<std::string> &Words() const { return words_; }
    // The tool's name and the words, as an argv for a command reader that walks one (they live
    // as long as the Args).
    std::vector<char *> WordArgv(char *argv0) const;

    bool UsageFailed() const { return usageFailed_; }
    // "TOOL: what" and the hint to --help on standard error; kUsage.
    int UsageError(const std::string &what);
    // "TOOL: what" on standard error; kRefused.
    int Refused(const std::string &what) const;
    void PrintUsage(FILE *to) const;

private:
    const Option *Find(const std::string &name) const;

    std::string tool_, synopsis_;
    std::vector<Option> options_;
    std::map<std::string, std::vector<std::string>> values_;
    std::vector<std::string> words_;
    bool usageFailed_ = false;
};

// A whole number, decimal or 0x-hexadecimal, inside [lo, hi]; false otherwise.
bool ParseNum(const std::string &text, int64_t lo, int64_t hi, int64_t *out);
// The same from 0 to 0xFFFFFFFF.
bool ParseU32(const std::string &text, uint32_t *out);
// "'TEXT' is not a number from LO to HI" (hexadecimal bounds when hex).
std::string RangeError(const std::string &text, int64_t lo, int64_t hi, bool hex = false);

// The driver socket the board options name (--socket PATH, else DIR/qzdriver.sock of --dir
// DIR): false when neither is given (a usage error, told) or the socket is not there ("PATH:
// No such file or directory" on standard error).
bool BoardSocket(Args &a, std::string *path);
// The end of a board tool's command line, once its options are read: -1 to go on with *socket
// the board's driver socket; else the exit status (a usage error already told, fewer than
// minWords or more than maxWords words, no board named: 2; the socket not there: 1).
int BoardReady(Args &a, size_t minWords, size_t maxWords, std::string *socket);

// The driver socket of a board's run directory, DIR/qzdriver.sock.
std::string DirSocket(const std::string &dir);
// false with "PATH: No such file or directory" (or the reason) on standard error when the
// socket is not there.
bool SocketThere(const std::string &path);
// The board's number as its driver tells it (GETDEVINFO): the layers' instance on that board.
bool DriverBoardNumber(const std::string &socket, int timeoutMs, uint8_t *out);
// The command line of a tool that runs steps on one layer of a board (qzisup, qzsccp): the
// board options, --channel N (the host channel the requests come from) and --inst N (the layer
// instance they name, else the board's number); the steps are its words.
std::vector<Option> LayerStepOptions();
struct LayerSteps {
    std::string socket;
    int timeout = 10000;
    unsigned channel = 14;
    bool instGiven = false;
    uint8_t inst = 0;
    std::vector<char *> argv; // the tool's name, then the steps (they live as long as the Args)
};
// -1: go on; otherwise the exit status (help, a usage error, no socket).
int ParseLayerSteps(Args &a, int argc, char **argv, LayerSteps *out);

// --timeout MS (up to an hour), `otherwise` when absent; false when bad (told).
bool Timeout(Args &a, int otherwise, int *ms);

} // namespace qzcli
