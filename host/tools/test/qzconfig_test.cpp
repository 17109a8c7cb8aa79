// qzconfig over a scripted asynchronous host link: the tokeniser and dispatcher, every command's
// request in golden bytes decoded back by the board's codec, the argument and option rules, every
// answer printer on golden answers, the answer router's messages, and whole runs from a command
// file and from the keyboard.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hlka_double.h"
#include "qzc.h"
#include "qzchan/qzchan.h"
#include "qzswiapi/qzswiapi.h"

namespace {

using hlkadouble::Bytes;
using hlkadouble::S;
using namespace swiwire;

// Hex ignores every character that is not a hex digit, so the goldens can be spaced into words.
// The digits are then taken in pairs: "0500 1c" gives 05 00 1c. A last digit without a partner is
// dropped by the i + 1 test, so a golden needs an even number of digits. A 0x prefix must not be
// used, as its 0 would count as a digit.
Bytes Hex(const std::string &s)
{
    Bytes b;
    std::string d;
    for (char c : s)
        if (isxdigit(static_cast<unsigned char>(c)))
            d += c;
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(d.substr(i, 2), nullptr, 16)));
    return b;
}

// Appends the wire form of a record to the message. The offset is taken before the resize, and
// data() is read after it, because growing the vector may move its storage.
template <class R> void Put(Bytes *m, const R &r)
{
    size_t at = m->size();
    m->resize(at + R::kSize);
    Encode(r, m->data() + at, R::kSize);
}

// An answer as the link hands it over: packet header, switch header, body.
Bytes Answer(uint32_t func, uint32_t rsp, const Bytes &body = {}, uint32_t type = kMsgReply,
             uint32_t count = 0)
{
    // Room for the packet header is left first and filled in last, since the header carries the
    // length of the finished packet. With an empty body that is 8 + 20 = 28 bytes. Bodies start at
    // offset 28, behind both headers.
    Bytes m(qzchan::kHeaderSize);
    Put(&m, Hdr{func, type, 0, count, rsp});
    m.insert(m.end(), body.begin(), body.end());
    qzchan::EncodeHeader(m.data(), 3, 0x0103, static_cast<uint16_t>(m.size()));
    return m;
}

// Reads the switch header behind the packet header, so that the board and the tests can tell
// requests apart by msgfunc. The packet must hold at least the packet header, because the length
// passed to Decode is an unsigned difference. The result of Decode is not looked at here.
Hdr Header(const Bytes &packet)
{
    Hdr h;
    Decode(packet.data() + qzchan::kHeaderSize, packet.size() - qzchan::kHeaderSize, &h);
    return h;
}

// The switch message of a sent packet (behind its host header).
Bytes Message(const Bytes &packet)
{
    // The goldens of the switch messages start behind the packet header. Stripping it lets one
    // golden stand for the message, whatever board and channel it is addressed to.
    return Bytes(packet.begin() + qzchan::kHeaderSize, packet.end());
}

// What the scripted board answers: a body per function (good answers), a status per function
// (refusals, header only).
Bytes Default(uint32_t func);

// Stands in for the board by turning one request into its answer. The order of the tests in Reply
// is the rule: a status set for the function wins over everything, then the port query is built
// from ports, then comes a body set for the function, and last the one from Default. A test
// therefore sets just what it wants changed.
struct Board {
    std::map<uint32_t, Bytes> body;
    std::map<uint32_t, uint32_t> status;
    // the port rows of the port query, by local stream (unused ports when absent)
    std::map<uint32_t, std::vector<CommPort>> ports;

    // One request gets exactly one answer here. Tests that need several answers, or none, put
    // their own function into the script in place of this one.
    std::vector<Bytes> Reply(const Bytes &request)
    {
        Hdr h = Header(request);
        // A refusal carries no body, and it comes before the port query is looked at, so a status
        // for function 20 refuses the query of every stream alike.
        if (status.count(h.msgfunc) != 0)
            return {Answer(h.msgfunc, status[h.msgfunc])};
        if (h.msgfunc == 20) {
            LocalStream a;
            // 28 is the packet header of 8 bytes and the switch header of 20, which puts the read
            // at the arguments. The decoded stream is sent back in front of the rows.
            Decode(request.data() + 28, request.size() - 28, &a);
            Bytes b;
            Put(&b, a);
            // The rows are copied before they are padded, so the list the test wrote keeps its
            // length. A stream without an entry yields an empty list, which becomes 32 default
            // rows, printed as ports not in use.
            std::vector<CommPort> rows = ports[a.localstream];
            rows.resize(32);
            for (const CommPort &p : rows)
                Put(&b, p);
            return {Answer(20, 0, b, kMsgReply, 1536)};
        }
        // The answers to sample (9) and query (4) carry the count of the request back, which is 1
        // in the goldens. The others built here carry 0.
        uint32_t count = h.msgfunc == 9 || h.msgfunc == 4 ? h.msgcount : 0;
        Bytes b = body.count(h.msgfunc) != 0 ? body[h.msgfunc] : Default(h.msgfunc);
        return {Answer(h.msgfunc, 0, b, kMsgReply, count)};
    }
};

struct Result {
    // -1 stays in place until QzconfigMain has returned its own code, so a result that was never
    // filled in matches neither 0 nor 1.
    int exit = -1;
    std::string out, err;
};

// The fixture gives each test its own directory, a fresh script and a board that answers. Main
// runs the whole program in this process with its streams caught in memory, and Run does the same
// for the text of a command file. The script is shared through S(), so a test that makes several
// runs and counts packets calls Reset between them, or allows for the earlier ones.
class Qzconfig : public ::testing::Test {
protected:
    // Change the board before the run, or between runs: the script's answer function reads it
    // through the fixture at the moment a packet is sent. Reset does not touch it, so bodies,
    // statuses and ports set earlier in a test stay in force.
    Board board;
    std::string dir;

    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "/qzconfig_test.XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so it needs the string's own
        // writable buffer. dir is set only after this succeeded, and a failure here keeps the test
        // body from running.
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
        hlkadouble::Reset();
        // The function holds the address of this fixture, so it must be set anew for each fixture.
        // Tests that call Reset in a loop set it again for the same reason that they start a new
        // script.
        S().answer = [this](const Bytes &p) { return board.Reply(p); };
    }
    // The script is reset first, as its answer function refers to this fixture, which is about to
    // go. The file is removed before the directory because rmdir takes only an empty one. A test
    // that writes a file under another name has to remove it itself.
    void TearDown() override
    {
        hlkadouble::Reset();
        unlink((dir + "/qzconfig_test.cmd").c_str());
        rmdir(dir.c_str());
    }

    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // text is on disk before the path is returned. A second call with the same name replaces the
    // earlier contents.
    std::string File(const std::string &text, const std::string &name = "qzconfig_test.cmd")
    {
        std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    }

    // Runs the program once, with in as the descriptor it reads the keyboard from. The arguments
    // are taken by value because argv points into these very strings, which getopt style code is
    // free to change.
    Result Main(std::vector<std::string> args, int in = 0)
    {
        Result r;
        char *ob = nullptr, *eb = nullptr;
        size_t on = 0, en = 0;
        qzc::Io io;
        // The memory streams set the pointer and the length only when they are flushed or closed.
        // Both are therefore closed before the buffers are read, and the buffers, which belong to
        // the caller, are freed after the copy.
        io.out = open_memstream(&ob, &on);
        io.err = open_memstream(&eb, &en);
        io.in = in;
        io.pause = [] {};
        // The program name goes in before the pointers are collected. An insert afterwards could
        // move the strings and leave argv pointing at their old places.
        args.insert(args.begin(), "qzconfig");
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(&a[0]);
        // The closing null is part of the argv convention but not of argc, which is why
        // args.size() and not argv.size() is passed on.
        argv.push_back(nullptr);
        // getopt keeps its position in optind between calls. Without this a second run in the same
        // process would begin where the first one stopped and miss its options.
        optind = 1;
        r.exit = qzc::QzconfigMain(static_cast<int>(args.size()), argv.data(), io);
        fclose(io.out);
        fclose(io.err);
        r.out.assign(ob, on);
        r.err.assign(eb, en);
        free(ob);
        free(eb);
        return r;
    }

    // The command file's lines run on board 1.
    Result Run(const std::string &lines, std::vector<std::string> more = {})
    {
        // The options in more come behind -b and -f, for instance -v. With a command file,
        // messages about a line start with the path and the line number, as in path:4:, and this
        // is what the tests look for.
        std::vector<std::string> args{"-b", "1", "-f", File(lines)};
        args.insert(args.end(), more.begin(), more.end());
        return Main(args);
    }
};

// Tells only that the text occurs, not where or how often. Tests in which the order matters
// compare positions from find, and those that allow no further output compare the whole string.
bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------- tokens

struct TokenCase {
    // The kinds in the table are partly written as numbers: 0 is a plain word, 1 a number and 2 a
    // name=value pair. The value of a word is 0.
    const char *line;
    std::vector<std::tuple<std::string, int, uint32_t>> tokens; // text, kind, value
};

TEST(QzconfigTokens, KindsAndValues)
{
    // Words are lowered ("Caps" gives "caps"), while numbers and the names of pairs keep their
    // case. "1-31" counts as a number with value 1, and its text is kept so that port can read the
    // range from it. A prefix without digits, "$" or "0x", is a word. A value that is no number,
    // as in NAME=x, gives 0. The last row has 16 tokens, the most a line may hold.
    const TokenCase cases[] = {
        {"0x1F", {{"0x1F", qzc::kNumber, 31}}},
        {"x=%101", {{"x", qzc::kNamed, 5}}},
        {"$1f 0X10 %11 42 0", {{"$1f", 1, 31}, {"0X10", 1, 16}, {"%11", 1, 3}, {"42", 1, 42}, {"0", 1, 0}}},
        {"  Caps  E1 - * ?", {{"caps", 0, 0}, {"e1", 0, 0}, {"-", 0, 0}, {"*", 0, 0}, {"?", 0, 0}}},
        {"net=2 xp0=$1F NAME=x", {{"net", 2, 2}, {"xp0", 2, 31}, {"NAME", 2, 0}}},
        {"1-31 $ 0x", {{"1-31", 1, 1}, {"$", 0, 0}, {"0x", 0, 0}}},
        {"# a comment", {}},
        {"  ! another", {}},
        {"a b c d e f g h i j k l m n o p", {{"a", 0, 0}, {"b", 0, 0}, {"c", 0, 0}, {"d", 0, 0},
                                              {"e", 0, 0}, {"f", 0, 0}, {"g", 0, 0}, {"h", 0, 0},
                                              {"i", 0, 0}, {"j", 0, 0}, {"k", 0, 0}, {"l", 0, 0},
                                              {"m", 0, 0}, {"n", 0, 0}, {"o", 0, 0}, {"p", 0, 0}}},
    };
    for (const TokenCase &tc : cases) {
        SCOPED_TRACE(tc.line);
        qzc::Console c;
        // A comment line also returns true, with no tokens: it is a line with nothing to do, not a
        // refused one.
        ASSERT_TRUE(qzc::Tokenise(c, tc.line));
        // The count is asserted before the loop, since the loop indexes the expected tokens by the
        // console's own count.
        ASSERT_EQ(c.nTok, tc.tokens.size());
        for (size_t i = 0; i < c.nTok; i++) {
            EXPECT_EQ(c.tok[i].text, std::get<0>(tc.tokens[i]));
            EXPECT_EQ(c.tok[i].kind, std::get<1>(tc.tokens[i]));
            EXPECT_EQ(c.tok[i].value, std::get<2>(tc.tokens[i]));
        }
    }
    qzc::Console c;
    ASSERT_TRUE(qzc::Tokenise(c, "caps"));
    // A word that names a command carries its row in the command table, and a row that was found
    // is not negative.
    EXPECT_GE(c.tok[0].row, 0);
}

TEST(QzconfigTokens, LimitsRefuseTheLineAndTouchNoToken)
{
    // In both lines good tokens come before the one that breaks the limit: "port" before the 36
    // letters, sixteen letters before the seventeenth. A tokeniser that stored tokens as it went
    // would overwrite "keep" before it noticed. The message for the long token shows its first 35
    // characters.
    struct {
        std::string line, message;
    } cases[] = {
        {"port " + std::string(36, 'a') + " 1", "ERROR: Token too long [" + std::string(35, 'a') + "]\n"},
        {"a b c d e f g h i j k l m n o p q", "ERROR: Too many tokens (at most 16)\n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.line);
        char *b = nullptr;
        size_t n = 0;
        qzc::Console c;
        c.io.out = open_memstream(&b, &n);
        // Fills the first two tokens with known text, so that the refused line after it can be
        // seen to leave them alone. Only the count goes back to 0.
        ASSERT_TRUE(qzc::Tokenise(c, "keep these"));
        EXPECT_FALSE(qzc::Tokenise(c, tc.line.c_str()));
        EXPECT_EQ(c.nTok, 0u);
        EXPECT_STREQ(c.tok[0].text, "keep");
        EXPECT_STREQ(c.tok[1].text, "these");
        fclose(c.io.out);
        EXPECT_EQ(std::string(b, n), tc.message);
        free(b);
    }
    // exactly 35 characters is a token
    qzc::Console c;
    // The other side of the limit: 35 characters pass, and the 36 above do not.
    EXPECT_TRUE(qzc::Tokenise(c, std::string(35, 'b').c_str()));
    EXPECT_EQ(c.nTok, 1u);
}

// ---------------------------------------------------------------- dispatcher

TEST_F(Qzconfig, QuestionMarkListsTheTableAndHelpAndExpecting)
{
    // The first three lines ask for help and succeed, the fourth lacks arguments and the fifth
    // names no command. The run goes on after a failed line, but one failure is enough to make the
    // exit code 1.
    Result r = Run("?\nconnect ?\n? port\nconnect 1 2\nfoo 1\n");
    EXPECT_EQ(r.exit, 1) << r.out; // the last two lines failed
    size_t rows = 0;
    // Counts the table rows by their " - " separator. This works as long as no help text, syntax
    // line or message printed by these five lines contains the same three characters.
    for (size_t at = 0; (at = r.out.find(" - ", at)) != std::string::npos; at++)
        rows++;
    EXPECT_EQ(rows, qzc::CommandRows());
    EXPECT_EQ(qzc::CommandRows(), 24u); // with cp and q; the IP and Ethernet rows are not here
    EXPECT_TRUE(Has(r.out, "\nQZ Configuration Commands\n\n          cp - Set target CP number "
                           "(destination QZ board number)\n           q - Quit the QZCONFIG utility\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "       j1opt - Set J1 configuration option\n\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\nMake half-duplex connection                  [MakeConnection]\n\n"
                           "SYNTAX: connect <inbus> <instream> <inslot> <outbus> <outstream> <outslot>\n\n"
                           "  <bus>: h100|local (h, l)\n\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "SYNTAX: port <portnum> <bus> <stream> <slot>[-<max slot>] [<speed>]\n")) << r.out;
    std::string f = dir + "/qzconfig_test.cmd";
    EXPECT_TRUE(Has(r.out, f + ":4: ERROR: Expecting: connect <inbus> <instream> <inslot> <outbus> "
                               "<outstream> <outslot>\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, f + ":5: [foo] Invalid command. Type \"?\" for command list.\n")) << r.out;
    // Neither help nor a refused line may reach the board.
    EXPECT_TRUE(S().sent.empty());
}

TEST_F(Qzconfig, BoardNumbersOutsideTheTableAreRefused)
{
    // The number is checked before the board is opened, so nothing is added to opened. On the
    // command line the message goes to the error stream. From a cp line in a file it goes to the
    // output with the file and line in front.
    for (const char *b : {"0", "33", "65535"}) {
        Result r = Main({"-b", b, "-f", File("caps\n")});
        EXPECT_EQ(r.exit, 1) << b;
        EXPECT_EQ(r.err, "Error: board number must be 1..32\n") << b;
        EXPECT_TRUE(S().opened.empty());
    }
    Result r = Run("cp 33\ncp x\ncp 2\ncaps\n");
    EXPECT_EQ(r.exit, 1);
    std::string f = dir + "/qzconfig_test.cmd";
    EXPECT_TRUE(Has(r.out, f + ":1: Error: board number must be 1..32\n")) << r.out;
    EXPECT_TRUE(Has(r.out, f + ":2: Error: Expecting <CP number>\n")) << r.out;
    // The first open is board 1 from Run, the second comes from cp 2. The two refused cp lines
    // open nothing and leave the current board as it was.
    ASSERT_EQ(S().opened.size(), 2u);
    EXPECT_EQ(S().opened[1], std::make_pair(uint16_t(2), uint16_t(3)));
    ASSERT_EQ(S().sent.size(), 1u);
    // The destination is a little endian 16 bit number with the board in its high byte: board 2,
    // channel 3 is 0x0203 and goes out as 03 02. Byte 3 is thus the board.
    EXPECT_EQ(S().sent[0][3], 2); // dstch board 2
}

TEST_F(Qzconfig, CommandLine)
{
    Result r = Main({"-x"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.err, "QZ Configuration Utility V2.0\nUsage:\n  qzconfig [-b board] [-c chan] "
                           "[-f inputfile] [-v]\n"))
        << r.err;
    EXPECT_TRUE(Has(r.err, "  -k : register for keyboard input                  [OFF]\n")) << r.err;
    // The script is not reset in this test, so board 4 stays refused and the opened list grows
    // from run to run. That is why the last check reads opened.back() and not a fixed index.
    S().failBoards = {4};
    r = Main({"-b", "4", "-f", File("caps\n")});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err, "ERROR: could not open driver.\n       HLK error: no board of that number "
                     "among the devices\n");
    r = Main({"-f", dir + "/no-such-file"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out, "Cannot open file " + dir + "/no-such-file\n");
    // -c: the channel opened and addressed
    r = Main({"-b", "3", "-c", "5", "-f", File("enable\n")});
    ASSERT_EQ(S().sent.size(), 1u);
    EXPECT_EQ(S().opened.back(), std::make_pair(uint16_t(3), uint16_t(5)));
    // Source channel 5 goes out as 05 00, destination board 3 channel 5 as 05 03, and the length
    // 28 as 1c 00. enable has no arguments, so its packet is the two headers alone.
    EXPECT_EQ(Bytes(S().sent[0].begin(), S().sent[0].begin() + 6), Hex("0500 0503 1c00"));
}

// ---------------------------------------------------------------- requests

struct RequestCase {
    // The line is also the key into RequestGoldens, so both lists have to spell it alike, spaces
    // included.
    const char *line;
    // Holds the function number alone, which is compared with msgfunc. The full message stands in
    // RequestGoldens.
    const char *hex; // the switch message
    // Guards against a golden that is wrong in the same way as the encoder: the bytes are read
    // back with the codec and compared with the values the line was meant to give.
    std::function<bool(const Bytes &)> decoded; // the board's codec reads the intended arguments
};

// Decodes a record at an offset of the switch message. The offset is tested first because the
// remaining length is unsigned and would wrap for a message that is too short; such a message
// yields false.
template <class R> bool Body(const Bytes &m, size_t at, R *r)
{
    return at <= m.size() && Decode(m.data() + at, m.size() - at, r);
}

// The words of the switch message are big endian, unlike the fields of the packet header in front
// of it.
const char kHdr1[] = "00000001 00000000"; // msgtype 1, msgkey 0

// Builds the text of a request from its five header words: function, type, key, count and a status
// of 0, followed by the body. In the goldens with a counted block the count leaves out the
// arguments before that block: port has 0x14, the 20 bytes behind its four argument words, and
// e1cfg has 0x3c, the 60 bytes of its configuration.
std::string Req(const char *func, const char *count, const std::string &body = "")
{
    return std::string(func) + kHdr1 + count + "00000000" + body;
}

// These are the options as stored before any e1opt line, in the byte order that the rules in
// EveryOptionsBitOrValueRule use. Byte 8 is 0a, which is alm (02) and extiw (08), the two that
// OptionDisplays shows without a "!" in that byte. Byte 12 is 1f for xy and byte 25 is 55 for
// idle. Zeros fill the block up to 60 bytes.
const char kE1Defaults[] = "0a71000f1f00ffffffff0002020a1500 0055" // bytes 8..25
                           "000000000000000000000000000000000000000000000000000000000000000000 00";
// Differs from E1 in the bytes before xp0: xy in byte 12 is 0 here, for example. The four xp
// values at FF lie above the maximum of 1F that an option may set, so a display can tell an
// untouched value from a set one.
const char kT1Defaults[] = "0011000000 00ffffffff0002020a1500 0055"
                           "000000000000000000000000000000000000000000000000000000000000000000 00";
// J1 uses the T1 layout with other values: byte 8 is 40 for sjr, byte 9 has axra off, and ssc in
// byte 24 is 3.
const char kJ1Defaults[] = "4000000000 00ffffffff0002020a1500 0355"
                           "000000000000000000000000000000000000000000000000000000000000000000 00";

std::vector<RequestCase> RequestCases()
{
    // For requests without arguments, and for further port lines, the golden is the whole check.
    auto none = [](const Bytes &) { return true; };
    return {
        {"caps", "00000007", none},
        {"getclock", "0000000c", none},
        {"enable", "00000002", none},
        {"disable", "00000001", none},
        {"reset", "00000008", none},
        {"status", "00000080", none},
        {"clock net=2 ab 15m a", "0000000e",
         [](const Bytes &m) {
             // ab gives clock mode 3 and the fourth argument turns the fallback on, with a as its
             // source, coded 8. The size is that of the argument block itself, nine words or 36
             // bytes.
             ClockArgs a;
             return Body(m, 20, &a) && a.size == 36 && a.clocktype == 5 && a.clocksource == 4 &&
                    a.network == 2 && a.clockmode == 3 && a.autofallback == 1 &&
                    a.netrefclockspeed == 1 && a.fallbackclocksource == 8 && a.fallbacknetwork == 0;
         }},
        {"clock osc a", "0000000e",
         [](const Bytes &m) {
             // Arguments left off at the end of the line go out as 0: no fallback and netref speed
             // 0. The output a alone is mode 1, where ab was 3.
             ClockArgs a;
             return Body(m, 20, &a) && a.clocksource == 1 && a.clockmode == 1 && a.autofallback == 0 &&
                    a.netrefclockspeed == 0;
         }},
        {"netref 3 nr12 20m", "0000000b",
         [](const Bytes &m) {
             // nr12 is mode 3 and 20m is speed 2. The block is four words, hence size 16.
             NetrefClock a;
             return Body(m, 20, &a) && a.size == 16 && a.network == 3 && a.netrefclockmode == 3 &&
                    a.netrefclockspeed == 2;
         }},
        {"connect h 4 10 l 0x85 127", "00000005",
         [](const Bytes &m) {
             // h is bus 0 and l is bus 1. Streams and timeslots may be written in decimal or hex,
             // so 0x85 arrives as 85 hex.
             Connect a;
             return Body(m, 20, &a) && a.input.bus == 0 && a.input.stream == 4 && a.input.timeslot == 10 &&
                    a.output.bus == 1 && a.output.stream == 0x85 && a.output.timeslot == 127;
         }},
        {"pattern local 2 3 $d5", "0000000a",
         [](const Bytes &m) {
             // The pattern is a single byte at the front of its word, not a big endian number: d5
             // goes out as d5 00 00 00.
             TermData a;
             return Body(m, 20, &a) && a.terminus.bus == 1 && a.terminus.stream == 2 &&
                    a.terminus.timeslot == 3 && a.data == 0xD5;
         }},
        {"break h 1 2", "00000003",
         [](const Bytes &m) {
             Terminus t;
             return Body(m, 20, &t) && t.bus == 0 && t.stream == 1 && t.timeslot == 2;
         }},
        {"sample l 4 16", "00000009",
         [](const Bytes &m) {
             Terminus t;
             return Body(m, 20, &t) && t.bus == 1 && t.stream == 4 && t.timeslot == 16;
         }},
        {"query h100 7 9", "00000004",
         [](const Bytes &m) {
             Terminus t;
             return Body(m, 20, &t) && t.bus == 0 && t.stream == 7 && t.timeslot == 9;
         }},
        {"port 5 e 2 1-31", "00000015",
         [](const Bytes &m) {
             // The trunk number goes out as (n - 1) * 4, so trunk 2 is stream 4, and the three cfg
             // commands number their streams alike. The range 1-31 becomes 8001001F: the top bit
             // is set, the first slot is in the upper half and the last in the lower. A range also
             // selects speed 5, and a * selects 4. The configuration starts at 36, behind the
             // header and four argument words.
             LocalTimeslot a;
             PortConfig p;
             return Body(m, 20, &a) && Body(m, 36, &p) && a.deviceid == 161 && a.parameterid == 198 &&
                    p.port_num == 5 && p.speed == 5 && p.outterm.bus == 1 && p.outterm.stream == 4 &&
                    p.outterm.timeslot == 0x8001001Fu;
         }},
        {"port 1 e1 1 16", "00000015", none},
        {"port 3 l 3 *", "00000015", none},
        {"port 7 h 2 5 56", "00000015", none},
        {"speed 5 48", "00000015",
         [](const Bytes &m) {
             // speed uses the same message as port with another parameterid, and leaves the output
             // terminus at zero.
             LocalTimeslot a;
             PortConfig p;
             return Body(m, 20, &a) && Body(m, 36, &p) && a.parameterid == 202 && p.port_num == 5 &&
                    p.speed == 3;
         }},
        {"e1cfg 1 ccscrc hdb3 true", "00000013",
         [](const Bytes &m) {
             // The configuration starts at 32, behind the 20 byte header and three argument words.
             // Its first eight bytes come from the command line: ccscrc is 05, hdb3 is 04 and true
             // is the 01 in byte 5. The bytes after them come from the stored options.
             LocalStream a;
             return Body(m, 20, &a) && a.localstream == 0 && a.deviceid == 1 && a.parameterid == 192 &&
                    Bytes(m.begin() + 32, m.begin() + 40) == Hex("0504000000010000");
         }},
        {"t1cfg 2 esf b8zs 3 false", "00000013",
         [](const Bytes &m) {
             // Trunk 2 is stream 4. The device is 0 for T1, where E1 has 1 and J1 has 160.
             LocalStream a;
             return Body(m, 20, &a) && a.localstream == 4 && a.deviceid == 0;
         }},
        {"j1cfg 3 d4 b8zs 0 monitor", "00000013",
         [](const Bytes &m) {
             // monitor is the third choice for the master argument: the golden has 02 in the place
             // where true has 01 and false 00.
             LocalStream a;
             return Body(m, 20, &a) && a.localstream == 8 && a.deviceid == 160;
         }},
    };
}

// Maps the command line to the bytes of its switch message. A line added to RequestCases needs an
// entry here too, since the test looks it up with at(), which throws for a missing key.
std::map<std::string, std::string> RequestGoldens()
{
    return {
        {"caps", Req("00000007", "00000000")},
        {"getclock", Req("0000000c", "00000000")},
        {"enable", Req("00000002", "00000000")},
        {"disable", Req("00000001", "00000000")},
        {"reset", Req("00000008", "00000000")},
        {"status", Req("00000080", "00000000")},
        {"clock net=2 ab 15m a", Req("0000000e", "00000000",
                                     "00000024 00000005 00000004 00000002 00000003 00000001 "
                                     "00000001 00000008 00000000")},
        {"clock osc a", Req("0000000e", "00000000",
                            "00000024 00000005 00000001 00000000 00000001 00000000 00000000 "
                            "00000000 00000000")},
        {"netref 3 nr12 20m", Req("0000000b", "00000000", "00000010 00000003 00000003 00000002")},
        {"connect h 4 10 l 0x85 127", Req("00000005", "00000001",
                                          "00000000 00000004 0000000a 00000001 00000085 0000007f")},
        {"pattern local 2 3 $d5", Req("0000000a", "00000001", "00000001 00000002 00000003 d5000000")},
        {"break h 1 2", Req("00000003", "00000001", "00000000 00000001 00000002")},
        {"sample l 4 16", Req("00000009", "00000001", "00000001 00000004 00000010")},
        {"query h100 7 9", Req("00000004", "00000001", "00000000 00000007 00000009")},
        {"port 5 e 2 1-31", Req("00000015", "00000014",
                                "00000000 00000000 000000a1 000000c6 "
                                "00000005 00000005 00000001 00000004 8001001f")},
        {"port 1 e1 1 16", Req("00000015", "00000014",
                               "00000000 00000000 000000a1 000000c6 "
                               "00000001 00000001 00000001 00000000 00000010")},
        {"port 3 l 3 *", Req("00000015", "00000014",
                             "00000000 00000000 000000a1 000000c6 "
                             "00000003 00000004 00000001 00000008 7fffffff")},
        {"port 7 h 2 5 56", Req("00000015", "00000014",
                                "00000000 00000000 000000a1 000000c6 "
                                "00000007 00000002 00000000 00000002 00000005")},
        {"speed 5 48", Req("00000015", "00000014",
                           "00000000 00000000 000000a1 000000ca "
                           "00000005 00000003 00000000 00000000 00000000")},
        {"e1cfg 1 ccscrc hdb3 true", Req("00000013", "0000003c",
                                         std::string("00000000 00000001 000000c0 0504000000010000") +
                                             kE1Defaults)},
        {"t1cfg 2 esf b8zs 3 false", Req("00000013", "0000003c",
                                         std::string("00000004 00000000 000000c0 0203030000000000") +
                                             kT1Defaults)},
        {"j1cfg 3 d4 b8zs 0 monitor", Req("00000013", "0000003c",
                                          std::string("00000008 000000a0 000000c0 0103000000020000") +
                                              kJ1Defaults)},
    };
}

TEST_F(Qzconfig, EveryCommandsRequestInGoldenBytes)
{
    std::map<std::string, std::string> golden = RequestGoldens();
    for (const RequestCase &rc : RequestCases()) {
        SCOPED_TRACE(rc.line);
        // Starts a new script for each line, so that the request under test is sent[0] and a stray
        // second packet shows in the count.
        hlkadouble::Reset();
        S().answer = [this](const Bytes &p) { return board.Reply(p); };
        Result r = Run(std::string(rc.line) + "\n");
        EXPECT_EQ(r.exit, 0) << r.out;
        ASSERT_EQ(S().sent.size(), 1u) << r.out;
        const Bytes &p = S().sent[0];
        // the packet header: srcch 3, dstch board 1 channel 3, the length
        Bytes head(p.begin(), p.begin() + 8);
        // The length covers the whole packet and goes out low byte first: 28 is 1c 00.
        uint8_t len[2] = {static_cast<uint8_t>(p.size()), static_cast<uint8_t>(p.size() >> 8)};
        EXPECT_EQ(head, Bytes({3, 0, 3, 1, len[0], len[1], 0, 0}));
        Bytes m = Message(p);
        EXPECT_EQ(m, Hex(golden.at(rc.line)));
        Hdr h;
        ASSERT_TRUE(Decode(m.data(), m.size(), &h));
        EXPECT_EQ(h.msgfunc, std::stoul(rc.hex, nullptr, 16));
        EXPECT_EQ(h.msgtype, kMsgRequest);
        EXPECT_TRUE(rc.decoded(m));
    }
}

TEST_F(Qzconfig, PortsAsksForTheFourLocalStreams)
{
    Result r = Run("ports\n");
    EXPECT_EQ(r.exit, 0) << r.out;
    ASSERT_EQ(S().sent.size(), 4u);
    // One ports line sends four requests. The streams are plain 1 to 4 here, not the multiples of
    // four that the trunk commands use.
    for (uint32_t s = 1; s <= 4; s++) {
        char body[64];
        snprintf(body, sizeof body, "%08x 000000a1 000000cb", s);
        EXPECT_EQ(Message(S().sent[s - 1]), Hex(Req("00000014", "00000000", body))) << s;
    }
}

// ---------------------------------------------------------------- argument rules

TEST_F(Qzconfig, ArgumentRulesRefuseTheLineAndSendNothing)
{
    // Each line breaks one rule and is valid up to that point, so the message names the argument
    // meant. A "-" leaves an argument out: in "clock osc ab - net" the netref speed is skipped and
    // the fallback source is refused for lack of a network. The pattern 300 is shown as $12C.
    struct {
        const char *line, *message;
    } cases[] = {
        {"clock net ab", "ERROR: Expecting NET=<network>"},
        {"clock osc ab - net", "ERROR: Expecting NET=<fallback network>"},
        {"clock xyz ab", "ERROR: Expecting <source> of a|b|nr1|nr2|net|osc|mvip|hmvip|sc2|sc4|sc8|-"},
        {"clock osc q", "ERROR: Expecting <outsigs> of a|b|2|4|8|ab|a2|a4|a8|b2|b4|b8|ab2|ab4|ab8|-"},
        {"clock osc a 9k", "ERROR: Expecting <netref speed> of 8k|15m|20m|-"},
        {"netref 1 nr3", "ERROR: Expecting <outsigs> of nr1|nr2|nr12|-"},
        {"netref x nr1", "ERROR: Expecting numeric <network> [x]"},
        {"connect x 1 1 h 1 1", "ERROR: Expecting <inbus> of h100|local"},
        {"connect h 1 1 h 1 y", "ERROR: Expecting numeric <timeslot> [y]"},
        {"pattern h 1 1 300", "ERROR: <pattern> value ($12C) out of range [0..$FF]"},
        {"port 1 x 1 16", "ERROR: Expecting <bus> of h100|local|e1|t1|j1"},
        {"port 1 h 1 *", "Error: timeslot * (HSL) only supported for E1|T1|J1 ports"},
        {"port 1 e 1 * 64", "Error: <speed> not applicable to high speed link (HSL)"},
        {"port 1 e 1 1-5 64", "Error: <speed> not applicable to hyperchannels"},
        {"port 2 e 1 5-3", "Error: Unknown <slot> value [5-3] for port 2. Expecting numeric timeslot | range | *"},
        {"port 2 e 1 5-", "Error: Unknown <slot> value [5-] for port 2. Expecting numeric timeslot | range | *"},
        {"port 2 e 1 ab", "Error: Unknown <slot> value [ab] for port 2. Expecting numeric timeslot | range | *"},
        {"port 2 e 0 16", "Error: Expecting trunk number 1..255 as <stream> for port 2"},
        {"port 2 e 1 16 32", "ERROR: Expecting <speed> of 64|56|48"},
        {"speed 2 100", "ERROR: Expecting <speed> of 64|56|48"},
        {"e1cfg 0 ccs hdb3 true", "Error: Expecting trunk number as first parameter"},
        {"e1cfg x ccs hdb3 true", "Error: Expecting trunk number as first parameter"},
        {"e1cfg 1 esf hdb3 true", "ERROR: Expecting <framing> of ccs|cas|ccscrc|cascrc"},
        {"e1cfg 1 ccs b8zs true", "ERROR: Expecting <encoding> of nozcs|hdb3"},
        {"e1cfg 1 ccs hdb3 maybe", "ERROR: Expecting <master> of true|false"},
        {"t1cfg 1 esf b8zs 4 true", "Error: Expecting line build out value of 0..3"},
        {"t1cfg 1 ccs b8zs 0 true", "ERROR: Expecting <framing> of d4|f4|esf|f72"},
    };
    // The cases run as one file in which the line number is the place in the table. This also
    // shows that a refused line does not end the run. A new row may go anywhere, as the numbers
    // are counted again below.
    std::string file;
    for (auto &tc : cases)
        file += std::string(tc.line) + "\n";
    Result r = Run(file);
    EXPECT_EQ(r.exit, 1);
    // Arguments are checked before anything is built or sent, so even a line with just its last
    // argument wrong leaves no packet behind.
    EXPECT_TRUE(S().sent.empty());
    std::string f = dir + "/qzconfig_test.cmd";
    unsigned n = 0;
    for (auto &tc : cases) {
        std::string want = f + ":" + std::to_string(++n) + ": " + tc.message + "\n";
        EXPECT_TRUE(Has(r.out, want)) << tc.line << "\n" << r.out;
    }
}

// ---------------------------------------------------------------- trunk options

TEST_F(Qzconfig, OptionDisplays)
{
    // An option command without arguments displays the stored set. A "!" marks a bit that is off.
    // The three line types hold separate values: J1 shares the T1 names but starts with sjr on,
    // axra off and ssc at 3.
    Result r = Run("e1opt\nt1opt\nj1opt\n");
    EXPECT_EQ(r.exit, 0);
    EXPECT_TRUE(Has(r.out, "Currently stored E1 optional parameters:\n\nBIT OPTIONS:\n"
                           "  !exze    alm    !sa6sy   extiw   axra   !crci   !xcrci  !dcoxc\n"
                           "   almf    axs     ebp    !dais   !daxlt  !dxja   !dcf    !cmipre\n"
                           "  !afr     xsis    xsif    xs13    xs15   !swd    !asy4   !eqon\n"
                           "  !rlm    !clos   !scf\n\nVALUES:\n"
                           "  xp0=$FF    xp1=$FF    xp2=$FF    xp3=$FF\n"
                           "  ril=$02    slt=$02    pcd=$0A    pcr=$15\n"
                           "  xy=$1F     idle=$55\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Currently stored T1 optional parameters:\n\nBIT OPTIONS:\n"
                           "  !exze   !sraf   !ais3   !ssc2   !rram   !los1   !sjr     axra\n"
                           "  !crci   !xcrci  !dcoxc  !dais   !daxlt  !dxja   !dcf    !cmipre\n"
                           "  !crc    !eqon   !rlm    !clos   !scf    !mfbs   !mcsp   !ssp\n\nVALUES:\n"
                           "  xp0=$FF    xp1=$FF    xp2=$FF    xp3=$FF\n"
                           "  ril=$02    slt=$02    pcd=$0A    pcr=$15\n"
                           "  xy=$00     ssc=$00    idle=$55\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Currently stored J1 optional parameters:\n\nBIT OPTIONS:\n"
                           "  !exze   !sraf   !ais3   !ssc2   !rram   !los1    sjr    !axra\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "  xy=$00     ssc=$03    idle=$55\n")) << r.out;
}

TEST_F(Qzconfig, T1OptClearsCrciThenRefusesXp0OutOfRange)
{
    // Options are applied from left to right and what was applied stays. The second line clears
    // crci, then stops at xp0=40, which is $28 and above $1F. crci is set in the first line
    // because it is off by default and the clearing could not be seen otherwise. The last line
    // shows crci off and xp0 still at $FF.
    Result r = Run("t1opt axra crci\nt1opt !crci xp0=40\nt1opt\n");
    EXPECT_EQ(r.exit, 1);
    std::string f = dir + "/qzconfig_test.cmd";
    EXPECT_TRUE(Has(r.out, f + ":2: ERROR: Option xp0 value ($28) out of range [0..$1F]\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "  !crci   !xcrci")) << r.out;
    EXPECT_TRUE(Has(r.out, "  xp0=$FF ")) << r.out;
}

// Every option's rule: its bit set and cleared, or its value at its maximum and one above, as the
// trunk configuration carries it.
struct OptionRule {
    const char *name;
    // An offset into the trunk configuration, counted from its first byte and not from the start
    // of the packet.
    unsigned byte;
    // For a bit option this is the mask within the byte, for a value option the largest value
    // accepted.
    unsigned maskOrMax;
    bool value;
};

TEST_F(Qzconfig, EveryOptionsBitOrValueRule)
{
    // The entries must agree with the default strings above: extiw at byte 8, mask 08, is one half
    // of the 0a found there.
    const std::vector<OptionRule> e1 = {
        {"exze", 8, 0x01, false},  {"alm", 8, 0x02, false},   {"sa6sy", 8, 0x04, false},
        {"extiw", 8, 0x08, false}, {"axra", 9, 0x01, false},  {"crci", 9, 0x02, false},
        {"xcrci", 9, 0x04, false}, {"dcoxc", 9, 0x08, false}, {"almf", 9, 0x10, false},
        {"axs", 9, 0x20, false},   {"ebp", 9, 0x40, false},   {"dais", 10, 0x01, false},
        {"daxlt", 10, 0x02, false}, {"dxja", 10, 0x04, false}, {"dcf", 10, 0x08, false},
        {"cmipre", 10, 0x10, false}, {"afr", 10, 0x20, false}, {"xsis", 11, 0x01, false},
        {"xsif", 11, 0x02, false}, {"xs13", 11, 0x04, false}, {"xs15", 11, 0x08, false},
        {"swd", 13, 0x01, false},  {"asy4", 13, 0x02, false}, {"eqon", 18, 0x01, false},
        {"rlm", 18, 0x02, false},  {"clos", 18, 0x04, false}, {"scf", 18, 0x08, false},
        {"xp0", 14, 31, true},     {"xp1", 15, 31, true},     {"xp2", 16, 31, true},
        {"xp3", 17, 31, true},     {"ril", 19, 7, true},      {"slt", 20, 3, true},
        {"pcd", 21, 255, true},    {"pcr", 22, 255, true},    {"xy", 12, 31, true},
        {"idle", 25, 255, true}};
    // Used for T1 and J1 alike, as both have the same options at the same places and differ only
    // in their starting values.
    const std::vector<OptionRule> t1 = {
        {"exze", 8, 0x01, false},  {"sraf", 8, 0x02, false},  {"ais3", 8, 0x04, false},
        {"ssc2", 8, 0x08, false},  {"rram", 8, 0x10, false},  {"los1", 8, 0x20, false},
        {"sjr", 8, 0x40, false},   {"axra", 9, 0x01, false},  {"crci", 9, 0x02, false},
        {"xcrci", 9, 0x04, false}, {"dcoxc", 9, 0x08, false}, {"dais", 10, 0x01, false},
        {"daxlt", 10, 0x02, false}, {"dxja", 10, 0x04, false}, {"dcf", 10, 0x08, false},
        {"cmipre", 10, 0x10, false}, {"crc", 10, 0x40, false}, {"eqon", 18, 0x01, false},
        {"rlm", 18, 0x02, false},  {"clos", 18, 0x04, false}, {"scf", 18, 0x08, false},
        {"mfbs", 18, 0x10, false}, {"mcsp", 23, 0x01, false}, {"ssp", 23, 0x02, false},
        {"xp0", 14, 31, true},     {"xp1", 15, 31, true},     {"xp2", 16, 31, true},
        {"xp3", 17, 31, true},     {"ril", 19, 7, true},      {"slt", 20, 3, true},
        {"pcd", 21, 255, true},    {"pcr", 22, 255, true},    {"xy", 12, 31, true},
        {"ssc", 24, 3, true},      {"idle", 25, 255, true}};
    // rules is a reference to one of the two lists above, so they have to stay alive as long as
    // this table.
    struct Kind {
        const char *opt, *cfg;
        const std::vector<OptionRule> &rules;
    } kinds[] = {{"e1opt", "e1cfg 1 ccs hdb3 true", e1},
                 {"t1opt", "t1cfg 1 esf b8zs 0 true", t1},
                 {"j1opt", "j1cfg 1 esf b8zs 0 true", t1}};
    for (const Kind &k : kinds)
        for (const OptionRule &o : k.rules) {
            SCOPED_TRACE(std::string(k.opt) + " " + o.name);
            hlkadouble::Reset();
            S().answer = [this](const Bytes &p) { return board.Reply(p); };
            std::string name = o.name;
            std::string upper = name;
            for (char &ch : upper)
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            std::string lines;
            // For xp0 of E1 the file reads: e1opt XP0=31, the e1cfg line, e1opt xp0=32, e1opt xp0.
            // The last two are refused, one for its value and one for having none, so a single
            // configuration goes out.
            if (o.value) {
                // the maximum (name matched in any case), then one above it refused
                lines = std::string(k.opt) + " " + upper + "=" + std::to_string(o.maskOrMax) + "\n" +
                        k.cfg + "\n" + k.opt + " " + name + "=" + std::to_string(o.maskOrMax + 1) +
                        "\n" + k.opt + " " + name + "\n";
            } else {
                // Five lines: the bit is set and the configuration sent, then the bit is cleared
                // and the configuration sent again. The last line gives a bit option a value and
                // is refused. The two packets are compared below.
                lines = std::string(k.opt) + " reset " + upper + "\n" + k.cfg + "\n" + k.opt + " !" +
                        name + "\n" + k.cfg + "\n" + k.opt + " " + name + "=1\n";
            }
            Result r = Run(lines);
            EXPECT_EQ(r.exit, 1) << r.out; // the last lines are refused
            ASSERT_GE(S().sent.size(), 1u) << r.out;
            // the option's byte as the configuration carries it (behind header and arguments)
            size_t at = qzchan::kHeaderSize + 20 + 12 + o.byte;
            if (o.value) {
                EXPECT_EQ(S().sent[0][at], o.maskOrMax);
                char range[96];
                snprintf(range, sizeof range, "ERROR: Option %s value ($%X) out of range [0..$%X]\n",
                         o.name, o.maskOrMax + 1, o.maskOrMax);
                EXPECT_TRUE(Has(r.out, range)) << r.out;
                snprintf(range, sizeof range, "ERROR: expecting %s=<value> [0..$%X]\n", o.name,
                         o.maskOrMax);
                EXPECT_TRUE(Has(r.out, range)) << r.out;
            } else {
                ASSERT_EQ(S().sent.size(), 2u);
                EXPECT_EQ(S().sent[0][at] & o.maskOrMax, o.maskOrMax);
                EXPECT_EQ(S().sent[1][at] & o.maskOrMax, 0u);
                // the other bits of the byte untouched
                EXPECT_EQ(S().sent[0][at] & ~o.maskOrMax, S().sent[1][at] & ~o.maskOrMax);
                // $2 is the kind of a name=value token, which a bit option does not accept.
                EXPECT_TRUE(Has(r.out, "ERROR: invalid option type [$2] for " + name + "\n")) << r.out;
            }
        }
    // sjr belongs to T1 and J1, not to E1. crci in front of it is known, so the message has to
    // name the second option.
    Result r = Run("e1opt crci sjr\n");
    EXPECT_TRUE(Has(r.out, ":1: ERROR: Unknown option (sjr)\n")) << r.out;
}

// ---------------------------------------------------------------- answers

Bytes CapsBody()
{
    Bytes b;
    // The last 3 is the number of local streams and has to match the descriptors appended below
    // it.
    Put(&b, SwitchCaps{0x10, 0xFFFF, 0x1FF, 0, 2, 3, 4, 5, 3});
    Put(&b, LocalDevDesc{32, 1});
    // This stream is missing from the printed list, yet the next one is still shown as stream 2:
    // the number comes from the position in the answer, not from a count of printed rows.
    Put(&b, LocalDevDesc{0, 240});
    // 42 hex is a device without a name in the printer, so its number is printed in brackets.
    Put(&b, LocalDevDesc{128, 0x42});
    return b;
}

Bytes ClockBody()
{
    Bytes b;
    QueryClock q;
    // The four status fields differ on purpose and cover the printer's choices: 0 is GOOD, 1 BAD,
    // 2 UNKNOWN, and 7 has no name and is printed as a number.
    q.clocktype = 5, q.clocksource = 4, q.network = 2, q.clockmode = 3, q.autofallback = 1,
    q.fallbackoccurred = 0, q.clockstatus_a = 0, q.clockstatus_b = 1, q.clockstatus_netref1 = 2,
    q.clockstatus_netref2 = 7;
    Put(&b, q);
    return b;
}

Bytes StatusBody(uint32_t state)
{
    Bytes b;
    // State 1 prints as ENABLED and 2 as DISABLED. The body is four words, so with both headers
    // the packet has the 44 bytes that the verbose run reports as rxlen.
    Put(&b, SwitchStatus{state, 1, 0, 10});
    return b;
}

Bytes ModeBody(uint8_t mode, uint8_t data)
{
    Bytes b;
    TermMode t;
    // The terminus is the input side, LOCAL 4:16. The output side that query prints is not in this
    // body; the console takes it from the request it sent.
    t.interm = {1, 4, 16}, t.mode = mode, t.data = data;
    Put(&b, t);
    return b;
}

// The good answers of a board that is not told otherwise.
Bytes Default(uint32_t func)
{
    // Functions without a body of their own answer with the header alone, which is a full success
    // for commands such as enable or port. The port query, 20, does not get here, because Reply
    // builds its answer first.
    switch (func) {
    case 7: return CapsBody();
    case 12: return ClockBody();
    case 128: return StatusBody(1);
    case 9: return {0x55};
    case 4: return ModeBody(2, 0);
    default: return {};
    }
}

TEST_F(Qzconfig, PrintersOnGoldenAnswers)
{
    board.body[7] = CapsBody();
    board.body[12] = ClockBody();
    board.body[128] = StatusBody(2);
    // The answer to sample is a single byte. The bus, stream and timeslot printed beside it come
    // from the request.
    board.body[9] = {0xD5};
    Result r = Run("caps\ngetclock\nstatus\nsample l 4 16\n");
    EXPECT_EQ(r.exit, 0) << r.out;
    // The whole output is compared, so this also shows that without -v a successful line adds no
    // prefix, echo or trace.
    EXPECT_EQ(r.out,
              "H.100/H.110 Switching Capabilities:\n"
              "===================================\n"
              "    dvrrevision = $10\n"
              "         domain = $FFFF\n"
              "        routing = $1FF\n"
              "       blocking = $0\n"
              "     swstandard = $2\n"
              "  swstdrevision =  3\n"
              "     hwstandard = $4\n"
              "  hwstdrevision =  5\n"
              "numlocalstreams = $3\n"
              "\n"
              "Local Stream Capabilities:\n"
              "  Stream # Device ID       Timeslots\n"
              "  ======== =============== =========\n"
              "    0      FIXED E1 FRAMER 32\n"
              "    2      [$          42] 128\n"
              "       Clock Type: H100\n"
              "     Clock Source: NETWORK\n"
              "          Network: 2\n"
              "\n"
              "       Clock Mode: MASTER A & B\n"
              "    Auto Fallback: ENABLED\n"
              "Fallback Occurred: NO\n"
              "   Clock Status A: GOOD\n"
              "   Clock Status B: BAD\n"
              "  Status Netref 1: UNKNOWN\n"
              "  Status Netref 2: [$00000007]\n"
              "H.100/H.110 Switch State: DISABLED\n"
              "\n"
              "     Clock Source: INTERNAL OSC\n"
              "          Network: 0\n"
              "    NETREF Source: NETREF\n"
              "  sample(LOCAL - 4:16) >> [$D5]\n");
}

TEST_F(Qzconfig, OutputStateInItsModes)
{
    const char kHead[] = "----- Input ---------           ----- Output --------\n"
                         " Bus  Stream:Timeslot   Mode     Bus  Stream:Timeslot  Pattern\n"
                         "===== ===============  =======  ===== ===============  =======\n";
    // Mode 0 prints the heading and no row. Mode 1 has no input side, so those columns stay blank
    // and the pattern of the answer is shown. The connected modes show $FF although the answer's
    // data is 0. A mode without a name is printed as a number and does not fail the line.
    struct {
        uint8_t mode, data;
        std::string line;
    } cases[] = {
        {0, 0, ""},
        {1, 0x55, "                       PATTERN  H100     7  :   9      $55\n"},
        {2, 0, "LOCAL    4  :  16      CONNECT  H100     7  :   9      $FF\n"},
        {3, 0, "LOCAL    4  :  16      FR CONN  H100     7  :   9      $FF\n"},
        {9, 0, "LOCAL    4  :  16      [$0009]  H100     7  :   9      $FF\n"},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.mode);
        hlkadouble::Reset();
        S().answer = [this](const Bytes &p) { return board.Reply(p); };
        board.body[4] = ModeBody(tc.mode, tc.data);
        Result r = Run("query h 7 9\n");
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(r.out, kHead + tc.line);
    }
}

TEST_F(Qzconfig, PortListWithEverySpeedAndAnUnknownOne)
{
    CommPort p;
    // The same record is changed and pushed again for each port, so a field not assigned keeps its
    // value from the port before. The port number is (stream - 1) * 32 plus the place in the list,
    // counted from 1.
    p.interm = {1, 72, 0}, p.outterm = {1, 0, 16}, p.speed = 1;
    board.ports[1].push_back(p);
    p.interm.timeslot = 1, p.outterm = {0, 3, 5}, p.speed = 2;
    board.ports[1].push_back(p);
    p.interm.timeslot = 2, p.outterm = {1, 4, 16}, p.speed = 3;
    board.ports[1].push_back(p);
    // An unused row is not printed but still takes a number, so the next port is 5.
    board.ports[1].push_back(CommPort()); // port 4 unused
    // For speeds 4 and 5 the timeslot holds a range, first slot in the upper half and last in the
    // lower: 0 << 16 | 31 prints as 0- 31.
    p.interm = {1, 72, 4 << 16 | 4}, p.outterm = {1, 8, 0 << 16 | 31}, p.speed = 4;
    board.ports[1].push_back(p);
    // One unused row first, which makes the next one the second port of stream 2: 32 + 2 = 34.
    // Five ports are in use over the four answers, leaving 4 * 32 - 5 = 123.
    board.ports[2].resize(1);
    p.interm = {1, 72, 5 << 16 | 5}, p.outterm = {1, 4, 1 << 16 | 15}, p.speed = 5;
    board.ports[2].push_back(p); // port 34
    Result r = Run("ports\n");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(r.out,
              "           ----- Input ---------  ----- Output --------\n"
              "Port Speed  Bus  Stream:Timeslot   Bus  Stream:Timeslot\n"
              "==== ===== ===== ===============  ===== ===============\n"
              "   1 64 Kb  LOCAL   72  :   0      LOCAL    0  :  16\n"
              "   2 56 Kb  LOCAL   72  :   1      H100     3  :   5\n"
              "   3 48 Kb  LOCAL   72  :   2      LOCAL    4  :  16\n"
              "   5 HSL    LOCAL   72  :  4-  4   LOCAL    8  :  0- 31\n"
              "  34 Hyper. LOCAL   72  :  5-  5   LOCAL    4  :  1- 15\n"
              "\n"
              "123 ports not currently in use.\n");
    // an unknown speed ends that answer's list and fails the line
    hlkadouble::Reset();
    S().answer = [this](const Bytes &q) { return board.Reply(q); };
    // The ports of streams 1 and 2 are still set from above. Row 0 of stream 3 is unused and row 1
    // has a speed that the printer does not know. The closing count is printed even so.
    board.ports[3].resize(2);
    board.ports[3][1].speed = 9;
    r = Run("ports\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, ":1: Error: Unknown speed [0x9]\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "ports not currently in use.\n")) << r.out;
}

// ---------------------------------------------------------------- the answer router

TEST_F(Qzconfig, RefusedAnswerPrintsItsCodeAndFailsTheLine)
{
    // Statuses are kept per function: 21 is the port request and 20 the port query, so the four
    // queries of the ports line are each refused.
    board.status[21] = 210;
    board.status[20] = 218; // one refused answer of four: the other three still awaited
    Result r = Run("port 1 e 9 16\nports\ncaps\n");
    EXPECT_EQ(r.exit, 1);
    std::string f = dir + "/qzconfig_test.cmd";
    EXPECT_TRUE(Has(r.out, f + ":1:   Error code: INVALID_STREAM\n")) << r.out;
    EXPECT_TRUE(Has(r.out, f + ":2:   Error code: INVALID_PARAMETER\n")) << r.out;
    // One port request, four port queries and one caps request make six. caps stands at index 5,
    // which shows that the refusals did not make the next line start early or stop the run.
    ASSERT_EQ(S().sent.size(), 6u); // the caps request only after the four answers
    EXPECT_EQ(Header(S().sent[5]).msgfunc, 7u);
    // A refusal is a proper answer, so none of the router's "Invalid ..." messages may appear. The
    // error names in capitals do not match this text.
    EXPECT_FALSE(Has(r.out, "Invalid")) << r.out;
}

TEST_F(Qzconfig, RouterMessages)
{
    struct {
        const char *what;
        std::vector<Bytes> answers; // to the caps request
        // The expected messages without their prefix. The text must be empty or end in a newline,
        // as the loop below steps from one newline to the next.
        std::string out;
    } cases[] = {
        {"another function", {Answer(12, 0, ClockBody()), Answer(7, 0, CapsBody())},
         "Response [GET_BOARD_CLOCK] received when expecting response to GET_SWITCH_CAPS.\n"},
        {"a notification with a status", {Answer(129, 225, {}, 3), Answer(7, 0, CapsBody())},
         "Invalid notification message received.\n  Error code: CARRIER_RANGE\n"},
        // (its header names the request: done with, not waited for again)
        {"an answer too short", {Answer(7, 0, Bytes(20, 0))},
         "Invalid message received when expecting response to GET_SWITCH_CAPS.\n"},
        {"a wrong type with a status", {Answer(7, 204, {}, 5), Answer(7, 0, CapsBody())},
         "Invalid message [type $5] received when expecting response to GET_SWITCH_CAPS.\n"
         "  Error code: ERR_NO_RESOURCES\n"},
        {"a wrong function with a status", {Answer(99, 200), Answer(7, 0, CapsBody())},
         "Invalid response [[$00000063]] received when expecting response to GET_SWITCH_CAPS.\n"
         "  Error code: ERR_INVALID_COMMAND\n"},
        {"a good answer of another type", {Answer(7, 0, {}, 1), Answer(7, 0, CapsBody())}, ""},
    };
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.what);
        hlkadouble::Reset();
        std::vector<Bytes> answers = tc.answers;
        // The answers are queued together behind the one caps request. After a message that does
        // not answer it, the console goes on waiting, and the good answer behind it lets the line
        // finish.
        S().answer = [answers](const Bytes &) { return answers; };
        Result r = Run("caps\n");
        std::string got = r.out;
        // the capabilities printed when they came
        size_t caps = got.find("H.100/H.110 Switching Capabilities:");
        if (caps != std::string::npos)
            got.erase(caps, got.find("[$          42] 128\n") + 20 - caps);
        std::string f = dir + "/qzconfig_test.cmd:1: ";
        std::string want;
        // Puts the file and line in front of each expected line, since an indented "Error code"
        // line carries the prefix as well.
        for (size_t at = 0; at < tc.out.size();) {
            size_t nl = tc.out.find('\n', at);
            want += f + tc.out.substr(at, nl + 1 - at);
            at = nl + 1;
        }
        EXPECT_EQ(got, want);
        // Any router message fails the line, even when the right answer follows and is printed.
        EXPECT_EQ(r.exit, tc.out.empty() ? 0 : 1);
    }
    // an answer when nothing was ever asked: the request kind unknown
    hlkadouble::Reset();
    S().answer = [](const Bytes &) { return std::vector<Bytes>{}; };
    // A console of its own, without a command file or link: the answers are handed straight to the
    // router, and the messages have no prefix.
    qzc::Console c;
    char *b = nullptr;
    size_t n = 0;
    c.io.out = open_memstream(&b, &n);
    Bytes caps = Answer(7, 0, CapsBody());
    qzc::RouteAnswer(c, caps.data(), static_cast<uint32_t>(caps.size()));
    // a good answer when the request it answers is done with
    c.pending.kind = qzc::kKindSwitch;
    qzc::RouteAnswer(c, caps.data(), static_cast<uint32_t>(caps.size()));
    fclose(c.io.out);
    EXPECT_EQ(std::string(b, n),
              "Unexpected message received\nInvalid message received when none expected.\n");
    free(b);
}

TEST_F(Qzconfig, SendAndBuildFailures)
{
    // Refuses the caps packet and lets enable through. The refused packet is still kept in sent,
    // which is why two are counted at the end.
    S().failSend = [](const Bytes &p) { return Header(p).msgfunc == 7; };
    Result r = Run("caps\nenable\n");
    EXPECT_EQ(r.exit, 1);
    std::string f = dir + "/qzconfig_test.cmd:1: ";
    EXPECT_EQ(r.out, f + "Error while sending swiGetSwitchCaps:\n" + f +
                         "HLK error: the channel is closed or its driver has gone\n");
    ASSERT_EQ(S().sent.size(), 2u); // enable went out after it
}

// ---------------------------------------------------------------- whole runs

TEST_F(Qzconfig, FileLinesRunOneAfterAnotherEachAnswerAwaited)
{
    board.body[128] = StatusBody(1);
    std::vector<std::string> order;
    // Wraps the usual answer so that the order of the requests is noted as they are sent. The
    // numbers are decimal: 128 is status and 19 is e1cfg.
    S().answer = [this, &order](const Bytes &p) {
        order.push_back("sent " + std::to_string(Header(p).msgfunc));
        return board.Reply(p);
    };
    Result r = Run("# the switch\n\nenable\nstatus\n   ! done\ne1cfg 1 ccscrc hdb3 true\n", {"-v"});
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_EQ(order, (std::vector<std::string>{"sent 2", "sent 128", "sent 19"}));
    std::string f = dir + "/qzconfig_test.cmd";
    // each line's answer printed before the next line is read
    size_t enableSent = r.out.find("qzconfig-swi_cmd_enable: successful send (dst=$103)");
    size_t statusRead = r.out.find(">>> status");
    size_t enableAnswer = r.out.find("qzconfig-SWI Reply: msg=");
    size_t state = r.out.find("H.100/H.110 Switch State: ENABLED\n");
    size_t e1Read = r.out.find(">>> e1cfg 1 ccscrc hdb3 true");
    EXPECT_TRUE(Has(r.out, "qzconfig-NextUserCommand: file (" + f + ") opened successfully\n")) << r.out;
    // With -v comment lines are echoed too, although they have no tokens and send nothing.
    EXPECT_TRUE(Has(r.out, ">>> # the switch\nqzconfig-NextUserCommand: >>> enable\n")) << r.out;
    ASSERT_NE(enableSent, std::string::npos) << r.out;
    EXPECT_LT(enableSent, enableAnswer);
    EXPECT_LT(enableAnswer, statusRead);
    EXPECT_LT(statusRead, state);
    EXPECT_LT(state, e1Read);
    EXPECT_TRUE(Has(r.out, "qzconfig-txnotif: chkey=$0x3, buffer=$")) << r.out;
    EXPECT_TRUE(Has(r.out, "qzconfig-rxnotif: chkey=$0x3, rxlen=44\n")) << r.out;
    EXPECT_EQ(S().closed, 1u);
}

TEST(QzconfigWaits, SixtyFourObjectsEachOnce)
{
    qzc::Console c;
    auto cb = [](qzc::Console &, uint16_t) { return 1; };
    // The numbers need not be open descriptors, because AddWait just records them. 100 to 163 are
    // 64 different ones, which fills the table.
    for (int fd = 100; fd < 164; fd++)
        EXPECT_TRUE(qzc::AddWait(c, fd, cb, 0)) << fd;
    EXPECT_FALSE(qzc::AddWait(c, 164, cb, 0)); // a 65th
    EXPECT_EQ(c.nWaits, 64u);
    // A second console, because the first is full and would refuse for that reason. The descriptor
    // alone decides what counts as a duplicate: the repeated 7 is refused although its last
    // argument differs.
    qzc::Console d;
    EXPECT_TRUE(qzc::AddWait(d, 7, cb, 1));
    EXPECT_FALSE(qzc::AddWait(d, 7, cb, 2)); // already there
    EXPECT_FALSE(qzc::AddWait(d, -1, cb, 3));
    EXPECT_EQ(d.nWaits, 1u);
}

TEST_F(Qzconfig, LongFileLinesAreRefusedWhole)
{
    // The line has 306 characters. The text begins with caps and blanks so that a reader cutting
    // it at the limit would find a valid command in the first piece. That the sole request is
    // enable shows the line was dropped to its end.
    Result r = Run("caps " + std::string(300, ' ') + "x\nenable\n");
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Has(r.out, ":1: ERROR: Line too long (more than 256 characters)\n")) << r.out;
    ASSERT_EQ(S().sent.size(), 1u);
    EXPECT_EQ(Header(S().sent[0]).msgfunc, 2u);
}

TEST_F(Qzconfig, KeyboardPromptsAnswersAndQuits)
{
    // The three ways a session can end: by q, by end of input after a command, and by end of input
    // at once. In each case the exit code is 0 and the channel is closed once.
    struct {
        const char *typed;
        unsigned sent;
    } cases[] = {{"status\nq\n", 1}, {"status\n", 1}, {"", 0}};
    board.body[128] = StatusBody(1);
    for (auto &tc : cases) {
        SCOPED_TRACE(tc.typed);
        hlkadouble::Reset();
        S().answer = [this](const Bytes &p) { return board.Reply(p); };
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_EQ(write(fds[1], tc.typed, strlen(tc.typed)), static_cast<ssize_t>(strlen(tc.typed)));
        // The writing end is closed before the run, so the program meets end of input behind the
        // typed text. If it stayed open, the cases without q would wait for ever.
        close(fds[1]);
        Result r = Main({"-k", "-b", "2"}, fds[0]);
        close(fds[0]);
        EXPECT_EQ(r.exit, 0);
        EXPECT_EQ(S().sent.size(), tc.sent);
        // A search from the back limited to position 0 is a test for the beginning: the prompt
        // comes before anything else, even with no input, and shows the board from -b.
        EXPECT_EQ(r.out.rfind("(2) qzconfig> ", 0), 0u) << r.out;
        if (tc.sent != 0) {
            // The answer follows the prompt directly, since what comes through a pipe is not
            // echoed and its newline does not show.
            EXPECT_TRUE(Has(r.out, "(2) qzconfig> H.100/H.110 Switch State: ENABLED\n\n"
                                   "     Clock Source: INTERNAL OSC\n")) << r.out;
        }
        EXPECT_EQ(S().closed, 1u);
    }
}

} // namespace
