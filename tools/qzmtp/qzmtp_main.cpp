// qzmtp: configures, controls and queries a board's MTP2 and MTP3 as an operator would, through
// the driver's channel files: layer-management requests to entity 22 on host channel 22 and to
// MTP3 (entity 21) on host channel 21, MTP2's indications and traces on host channel 46 (its
// own: channel 14 stays free for qzisup and qzsccp) and MTP3's on host channel 47.
//
//   qzmtp --dir DIR [--board N] [--timeout MS] COMMAND ...
//     apply FILE                 every line of the file as a configuration; exit 1 on a refusal
//     show [--links N]           each configured link's configuration read back
//     show mtp3 FILE             each mtp3 element of the file read back, as the line applying it
//     status [LINK...]           the system id, then each link's state
//     stats [--reset] LINK...    each link's statistics (--reset: and then zero them)
//     control LINK enable|disable|rebind|trace-on|trace-off
//     control general usta-on|usta-off
//     watch [--count N] [--timeout MS]   indications and traces as they arrive
//     control|status|stats mtp3 ...       MTP3's elements (mtp3ctl.h); watch mtp3: its indications
// Output is "name value" lines. Exit status: 0 done, 1 a request refused or not answered,
// 2 usage or file errors.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mtp2/sd_mngmt.h"
#include "lmframe.h"
#include "mtp2cfg.h"
#include "mtp3cfg.h"
#include "mtp3ctl.h"
#include "mtpfile.h"
#include "qzchan/qzchan.h"
#include "qzcli/qzcli.h"
#include "qzdrvif.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr unsigned kMtp2Channel = 22;
constexpr unsigned kMtp3Channel = 21;
constexpr unsigned kLmChannel = 46; // MTP2's own: 14 stays free for qzisup and qzsccp
constexpr unsigned kMtp3LmChannel = 47;
// The answer to a request carries the next event number, so a status request of 64 is answered by
// 65; the MTP3 paths below check for exactly event + 1.
constexpr uint8_t kCfgReq = 60, kStaReq = 64, kStsReq = 68, kCntrlReq = 76;
constexpr uint8_t kStaInd = 66, kTrcInd = 72;

const char kSynopsis[] =
    "--dir DIR [--board N] [--timeout MS] COMMAND ...\n"
    "  apply FILE | show [--links N] | show mtp3 FILE | status [LINK...]\n"
    "  stats [--reset] LINK...\n"
    "  control LINK enable|disable|rebind|trace-on|trace-off\n"
    "  control general usta-on|usta-off | watch [--count N] [--timeout MS]\n"
    "  control mtp3 link|linkset|general|route ... ACTION\n"
    "  status mtp3 general|nsap N|link N|linkset N|route DPC [OPC]\n"
    "  stats mtp3 [--reset] general|link N|linkset N|route DPC [OPC]\n"
    "  watch mtp3 [--count N] [--timeout MS]";

// Points at a local of main and is set there before any command runs; Usage dereferences it
// untested, so a command must not be called earlier.
qzcli::Args *gArgs; // the command line, for the usage errors of the commands

// Only prints: the caller still has to return 2 itself.
void Usage()
{
    gArgs->UsageError("bad command; the commands are these:");
    gArgs->PrintUsage(stderr);
}

// One connection to one layer's channel. The channel is opened by the first request and then kept
// for the later ones. The unique_ptr makes a Client movable but not copyable, which is why
// Mtp3Client copies the settings one by one into a new object.
struct Client {
    std::string socket;
    int timeout = 5000;
    int board = -1; // found from the first answer when not given
    unsigned channel = kMtp2Channel;
    std::unique_ptr<qzchan::File> chan;

    bool Open()
    {
        if (chan)
            return true;
        qzchan::Status s = qzchan::File::OpenChannel(socket, channel, &chan, timeout);
        if (s != qzchan::kSuccess) {
            fprintf(stderr, "qzmtp: cannot open channel %u: status 0x%08X\n", channel, s);
            return false;
        }
        return true;
    }

    // One request and its answer's content; empty on time-out.
    Bytes Ask(uint8_t event, const Bytes &body)
    {
        // A failed open or send gives the same empty result as a time-out, so the callers have one
        // kind of failure to handle.
        if (!Open())
            return {};
        Bytes f = ss7hf::Frame(event, body);
        if (chan->SendPacket(channel, f.data(), f.size(), 0, timeout) != qzchan::kSuccess)
            return {};
        qzchan::Packet p;
        if (chan->ReceivePacket(&p, timeout) != qzchan::kSuccess)
            return {};
        // The payload starts with two 16-bit indexes, and the content is what lies between them:
        // with start 1 and end 3 over the octets 7 8 9 it is 8 9. In a confirmation the first
        // octet of the content is the event.
        return ss7hf::Content(p.payload);
    }

    // The board's number, the layer's instance: the driver's device information gives it.
    uint8_t Board()
    {
        // A number given with --board wins, and one found through the driver is kept here for
        // later calls. When the driver gives none, board stays -1, so the next call asks again and
        // prints the message again, while the request goes out with instance 0.
        if (board >= 0)
            return uint8_t(board);
        uint8_t n = 0;
        if (qzcli::DriverBoardNumber(socket, timeout, &n))
            board = n;
        else
            fprintf(stderr, "qzmtp: no device information; board number 0 assumed\n");
        return uint8_t(board < 0 ? 0 : board);
    }

    // A request and its confirmation (the result in elmntInst2); false when unanswered.
    bool Request(uint8_t event, SdMngmt *m)
    {
        // The image is both input and output: it is packed into the request first and then
        // overwritten by the confirmation, so the caller reads the result from the object it sent.
        if (!qzmtp::Confirmation(Ask(event, qzmtp::RequestBody(*m)), event, m)) {
            fprintf(stderr, "qzmtp: no answer to event %u\n", event);
            return false;
        }
        return true;
    }

    // Statistics need their own pair of functions because the request body carries an action in a
    // slot of its own and the answer has a different layout from the ordinary management image.
    bool Stats(SdMngmt *m, S16 action)
    {
        if (!qzmtp::StatsConfirmation(Ask(kStsReq, qzmtp::StatsBody(*m, action)), m)) {
            fprintf(stderr, "qzmtp: no answer to the statistics request\n");
            return false;
        }
        return true;
    }
};

// An MTP3 request image and its confirmation (the result in elmntInst2); false when unanswered.
bool Mtp3Request(Client &c3, uint8_t event, SnMngmt *m)
{
    // The buffer holds the event octet and then the image. Ask frames the event itself, so only
    // the part from f + 1 is passed on; sending all of f would put the event in twice and shift
    // the image by one octet.
    uint8_t f[1 + SN_MGMT_MSG];
    snMngmtFrame(event, m, f);
    Bytes a = c3.Ask(event, Bytes(f + 1, f + sizeof f));
    // Starting at 0, e cannot match event + 1 by accident, and an answer belonging to some other
    // request is refused like a missing one.
    Event e = 0;
    if (snMngmtUnframe(a.data(), uint32_t(a.size()), &e, m) != ROK || e != event + 1) {
        fprintf(stderr, "qzmtp: no answer from MTP3 to event %u\n", event);
        return false;
    }
    return true;
}

// The resolutions MTP3's timer defaults are counted in: those of the file's mtp3 general line.
qzmtp::Mtp3Res Mtp3Resolutions(const std::vector<qzmtp::Line> &lines)
{
    // The whole file is scanned before a line is built, so the general line may stand anywhere in
    // it. Without such a line the defaults of Mtp3Res stay, and a name given twice takes its last
    // value. The resolution counts tenths of a second: with spTimeRes 5 a timer of 2.5 s becomes 5
    // ticks.
    qzmtp::Mtp3Res r;
    for (const qzmtp::Line &l : lines) {
        if (l.section != "mtp3" || l.element != "general")
            continue;
        for (const auto &f : l.fields) {
            if (f.first == "cbTimeRes")
                r.lnk = S16(f.second);
            else if (f.first == "spTimeRes")
                r.sp = S16(f.second);
            else if (f.first == "rteTimeRes")
                r.rte = S16(f.second);
        }
    }
    return r;
}

// Opens nothing yet, but does settle the board number through `c`. The new client therefore starts
// with a number of 0 or more and does not ask the driver a second time.
Client Mtp3Client(Client &c)
{
    Client c3;
    c3.socket = c.socket;
    c3.timeout = c.timeout;
    c3.board = c.Board();
    c3.channel = kMtp3Channel;
    return c3;
}

// The image is cleared first so that the fields a command leaves alone go out as zero rather than
// as stack contents. Callers add what their request needs beyond the header, such as the action of
// a control request.
SdMngmt Header(Client &c, uint8_t type, S16 elmnt, S16 inst1)
{
    SdMngmt m;
    memset(&m, 0, sizeof m);
    m.hdr.msgLen = SD_MNGMT_LEN;
    m.hdr.msgType = type;
    m.hdr.ent = 22;
    m.hdr.inst = c.Board();
    m.hdr.elmnt = elmnt;
    m.hdr.elmntInst1 = inst1;
    return m;
}

// The upper limit keeps the later casts to S16 lossless and has to agree with the range 0 to 1023
// that main names in its error message.
bool Link(const std::string &text, long *out)
{
    return qzmtp::Number(text, out) && *out >= 0 && *out < 1024;
}

// The file is parsed completely before the first request, so a malformed line leaves the board
// untouched. After that the lines are sent one at a time in file order. A refusal is printed and
// the next line still goes out, whereas a missing answer ends the run at once, with the earlier
// lines already applied.
int Apply(Client &c, const std::string &file)
{
    std::ifstream in(file);
    if (!in) {
        fprintf(stderr, "qzmtp: cannot read %s\n", file.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<qzmtp::Line> lines;
    std::string err;
    if (!qzmtp::ParseFile(text.str(), &lines, &err)) {
        fprintf(stderr, "qzmtp: %s: %s\n", file.c_str(), err.c_str());
        return 2;
    }
    int rc = 0;
    // Made at the first mtp3 line and reused for the rest, so a file with only mtp2 lines never
    // opens the MTP3 channel.
    std::unique_ptr<Client> c3;
    const qzmtp::Mtp3Res res = Mtp3Resolutions(lines);
    for (const qzmtp::Line &l : lines) {
        S16 result;
        if (l.section == "mtp3") {
            if (!c3)
                c3 = std::make_unique<Client>(Mtp3Client(c));
            SnMngmt m;
            qzmtp::BuildMtp3(l, c3->Board(), res, &m);
            if (!Mtp3Request(*c3, kCfgReq, &m))
                return 1;
            result = m.hdr.elmId.elmntInst2;
        } else {
            SdMngmt m;
            qzmtp::BuildMtp2(l, c.Board(), &m);
            if (!c.Request(kCfgReq, &m))
                return 1;
            result = m.hdr.elmntInst2;
        }
        printf("line %d %s %s", l.number, l.section.c_str(), l.element.c_str());
        if (l.index >= 0)
            printf(" %ld", l.index);
        // a refusal named beside its number
        if (result == 0)
            printf(" result 0\n");
        else
            printf(" result %d %s\n", result,
                   l.section == "mtp3" ? qzmtp::Mtp3ResultText(result) : "refused");
        // Remembered rather than returned, so that one run reports every refused line.
        if (result != 0)
            rc = 1;
    }
    return rc;
}

// Every mtp3 element of a file read back: its result and, when there, the line applying it.
int ShowMtp3(Client &c, const std::string &file)
{
    std::ifstream in(file);
    if (!in) {
        fprintf(stderr, "qzmtp: cannot read %s\n", file.c_str());
        return 2;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<qzmtp::Line> lines;
    std::string err;
    if (!qzmtp::ParseFile(text.str(), &lines, &err)) {
        fprintf(stderr, "qzmtp: %s: %s\n", file.c_str(), err.c_str());
        return 2;
    }
    Client c3 = Mtp3Client(c);
    int rc = 0;
    for (const qzmtp::Line &l : lines) {
        if (l.section != "mtp3")
            continue;
        SnMngmt m;
        // The line serves only to pick the element, by its index or by a route's dpc, opc and dir;
        // the values printed below come from the answer, not from the file.
        qzmtp::Mtp3ReadBack(l, c3.Board(), &m);
        if (!Mtp3Request(c3, kCfgReq, &m))
            return 1;
        S16 result = m.hdr.elmId.elmntInst2;
        printf("line %d result %d %s\n", l.number, result, qzmtp::Mtp3ResultText(result));
        if (result == 0)
            printf("%s\n", qzmtp::Mtp3Line(m).c_str());
        else
            rc = 1;
    }
    return rc;
}

int Show(Client &c, long links)
{
    for (long n = 0; n < links; n++) {
        SdMngmt m = Header(c, SD_TCFG, SD_STDLSAP, S16(n));
        // Marks the configuration request as a read-back. Header leaves this field 0, so it must
        // be set before the request is sent.
        m.hdr.elmntInst3 = 1;
        if (!c.Request(kCfgReq, &m))
            return 1;
        // A refusal is taken to mean that the link is not configured: it is skipped silently and
        // does not change the exit status. With the default of 16, links 0 to 15 are tried.
        if (m.hdr.elmntInst2 != 0)
            continue;
        printf("link %ld\n%s", n, qzmtp::FieldLines(m, SD_M_SAPCFG).c_str());
    }
    return 0;
}

// (the date fields of an answer are left out: they change from run to run)
std::string Undated(const std::string &lines)
{
    std::istringstream in(lines);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        // The name is the text up to the first space, or the whole line when there is none. Exact
        // names are compared, except for the `dura.` group, which is matched by its prefix.
        std::string name = l.substr(0, l.find(' '));
        if (name == "month" || name == "day" || name == "year" || name == "hour" ||
            name == "min" || name == "sec" || name == "tenths" || name.rfind("dura.", 0) == 0)
            continue;
        out += l + "\n";
    }
    return out;
}

int ShowStatus(Client &c, const std::vector<long> &links)
{
    int rc = 0;
    // The system id is asked for only when no link is named; with links on the command line the
    // loop below is all that runs.
    if (links.empty()) {
        SdMngmt m = Header(c, SD_TSSTA, SD_STSID, 0);
        if (!c.Request(kStaReq, &m))
            return 1;
        printf("result %d\n%s", m.hdr.elmntInst2, Undated(qzmtp::FieldLines(m, SD_M_SYSID)).c_str());
    }
    for (long n : links) {
        SdMngmt m = Header(c, SD_TSSTA, SD_STDLSAP, S16(n));
        if (!c.Request(kStaReq, &m))
            return 1;
        printf("link %ld\nresult %d\n", n, m.hdr.elmntInst2);
        // The fields are printed only for an accepted request. A refused link shows its result
        // alone and sets the exit status, and the links after it are still asked.
        if (m.hdr.elmntInst2 == 0)
            printf("%s", Undated(qzmtp::FieldLines(m, SD_M_SAPSTA)).c_str());
        else
            rc = 1;
    }
    return rc;
}

int Stats(Client &c, const std::vector<long> &links, bool reset)
{
    int rc = 0;
    for (long n : links) {
        SdMngmt m = Header(c, SD_TSTS, SD_STDLSAP, S16(n));
        // Action 0 zeroes the counters after they are read, action 1 leaves them running.
        if (!c.Stats(&m, reset ? 0 : 1))
            return 1;
        printf("link %ld\nresult %d\n", n, m.hdr.elmntInst2);
        if (m.hdr.elmntInst2 == 0)
            printf("%s", Undated(qzmtp::FieldLines(m, SD_M_STS)).c_str());
        else
            rc = 1;
    }
    return rc;
}

int Control(Client &c, const std::string &what, const std::string &how)
{
    // A row matches on its name and on `general` together, so `control general enable` and
    // `control 3 usta-on` both end in the usage message. `control 3 trace-off` sends action 2,
    // subaction 4 to link 3. The two usta rows share action and subaction and differ only in
    // inst1, which is 1 for on and 0 for off; the -1 of the link rows is never sent, as the link
    // number takes its place.
    struct Row {
        const char *name;
        bool general;
        U8 action, sub;
        S16 inst1;
    };
    static const Row rows[] = {
        {"enable", false, 1, 1, -1},    {"disable", false, 2, 1, -1},
        {"rebind", false, 21, 1, -1},   {"trace-on", false, 1, 4, -1},
        {"trace-off", false, 2, 4, -1}, {"usta-on", true, 1, 3, 1},
        {"usta-off", true, 1, 3, 0},
    };
    long link = -1;
    bool general = what == "general";
    if (!general && !Link(what, &link)) {
        Usage();
        return 2;
    }
    for (const Row &r : rows) {
        if (how != r.name || r.general != general)
            continue;
        SdMngmt m = Header(c, SD_TCNTRL, general ? SD_STGEN : SD_STDLSAP,
                           general ? r.inst1 : S16(link));
        m.t.cntrl.action = r.action;
        m.t.cntrl.subAction = r.sub;
        if (!c.Request(kCntrlReq, &m))
            return 1;
        printf("result %d\n", m.hdr.elmntInst2);
        return m.hdr.elmntInst2 == 0 ? 0 : 1;
    }
    Usage();
    return 2;
}

// MTP3's control, status and statistics: `words` follow "mtp3".
int Mtp3Command(Client &c, const std::string &cmd, std::vector<std::string> words)
{
    Client c3 = Mtp3Client(c);
    bool reset = false;
    // Recognised only as the first word, which is where main puts it. It has to be removed before
    // the query is parsed, since the remaining words name the element.
    if (cmd == "stats" && !words.empty() && words[0] == "--reset") {
        reset = true;
        words.erase(words.begin());
    }
    SnMngmt m;
    std::string err;
    // main passes only control, status or stats; whatever is neither control nor status would be
    // built as a statistics query.
    bool ok = cmd == "control" ? qzmtp::Mtp3Control(words, c3.Board(), &m, &err)
                               : qzmtp::Mtp3Query(words, cmd == "status" ? TSSTA : TSTS,
                                                  c3.Board(), &m, &err);
    if (!ok) {
        fprintf(stderr, "qzmtp: %s\n", err.c_str());
        Usage();
        return 2;
    }
    if (cmd == "stats") {
        // Mtp3Request cannot be used here, because the statistics body also carries the action.
        // The answer is unpacked over the query in `m`, so both branches leave the result in the
        // same place for the printing below.
        Bytes a = c3.Ask(kStsReq, qzmtp::Mtp3StatsBody(m, reset ? 0 : 1));
        Event e = 0;
        if (snMngmtUnframe(a.data(), uint32_t(a.size()), &e, &m) != ROK || e != kStsReq + 1) {
            fprintf(stderr, "qzmtp: no answer from MTP3 to the statistics request\n");
            return 1;
        }
    } else if (!Mtp3Request(c3, cmd == "control" ? kCntrlReq : kStaReq, &m)) {
        return 1;
    }
    // Printed for a refusal too, so the user sees the result as well as the exit status.
    printf("%s", qzmtp::Mtp3AnswerLines(m).c_str());
    return m.hdr.elmId.elmntInst2 == 0 ? 0 : 1;
}

// Uses a channel of its own and leaves the client's request channel alone. The client's time-out
// bounds the opening, while `timeout` applies to each single wait for a packet.
int Watch(Client &c, long count, int timeout)
{
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenChannel(c.socket, kLmChannel, &f, c.timeout);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "qzmtp: cannot open channel %u: status 0x%08X\n", kLmChannel, s);
        return 1;
    }
    printf("watching\n");
    // Output to a pipe is buffered, so without the flush a script waiting for this word, to know
    // that the channel is open before it provokes an indication, would not see it in time.
    fflush(stdout);
    for (long n = 0; count < 0 || n < count; n++) {
        qzchan::Packet p;
        // With no count, a failed wait is the normal way to finish and gives 0. With a count it
        // means that fewer than N packets arrived, which gives 1.
        if (f->ReceivePacket(&p, timeout) != qzchan::kSuccess)
            return count < 0 ? 0 : 1;
        Bytes a = ss7hf::Content(p.payload);
        SdMngmt m;
        // The size is tested before a[0] is read, so empty content is never indexed. Indications
        // that are too short or of another kind fall through to the last branch, are shown by
        // event and length, and still count towards N.
        if (a.size() >= 1 + SD_USTA_PK_LEN && a[0] == kStaInd) {
            sdUstaPkUnpack(a.data() + 1, &m);
            printf("usta elmnt %d link %d evnt %u\n", m.hdr.elmnt, m.hdr.elmntInst1, m.t.usta.evnt);
        } else if (a.size() >= 1 + SD_TRC_PK_LEN && a[0] == kTrcInd) {
            sdTrcPkUnpack(a.data() + 1, &m);
            printf("trc link %d evnt %u len %u", m.hdr.elmntInst1, m.t.trc.evnt, m.t.trc.len);
            // At most 16 octets are shown, while `len` above gives the full length: a trace of 40
            // octets prints len 40 and its first 16.
            for (U8 i = 0; i < m.t.trc.len && i < 16; i++)
                printf(i == 0 ? " %02X" : "%02X", m.t.trc.evntParm[i]);
            printf("\n");
        } else {
            printf("event %u length %zu\n", a.empty() ? 0u : a[0], a.size());
        }
        fflush(stdout);
    }
    return 0;
}

// MTP3's unsolicited status (66) and traces (72) on its layer manager's channel.
int WatchMtp3(Client &c, long count, int timeout)
{
    std::unique_ptr<qzchan::File> f;
    qzchan::Status s = qzchan::File::OpenChannel(c.socket, kMtp3LmChannel, &f, c.timeout);
    if (s != qzchan::kSuccess) {
        fprintf(stderr, "qzmtp: cannot open channel %u: status 0x%08X\n", kMtp3LmChannel, s);
        return 1;
    }
    printf("watching\n");
    fflush(stdout);
    for (long n = 0; count < 0 || n < count; n++) {
        qzchan::Packet p;
        if (f->ReceivePacket(&p, timeout) != qzchan::kSuccess)
            return count < 0 ? 0 : 1;
        if (p.srcChannel != kMtp3Channel) { /* others share the channel (TUP's message trace) */
            // Cancels the loop's increment, so a packet from another sender does not use up the
            // count. The next wait starts again with the full time-out.
            n--;
            continue;
        }
        Bytes a = ss7hf::Content(p.payload);
        SnMngmt m;
        if (a.size() >= 1 + SN_USTA_PK_LEN && a[0] == SN_EVT_USTA_PK) {
            snUstaPkUnpack(a.data() + 1, &m);
            const U8 *e = m.t.usta.evntParm;
            printf("mtp3 usta elmnt %d inst %d evnt %u", m.hdr.elmId.elmnt, m.hdr.elmId.elmntInst1,
                   m.t.usta.evnt);
            // For a route, the first eight octets of the parameters are the dpc and the opc, high
            // octet first: 00 00 30 03 prints as dpc 0x3003.
            if (m.hdr.elmId.elmnt == STROUT)
                printf(" dpc 0x%X opc 0x%X", unsigned(e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3]),
                       unsigned(e[4] << 24 | e[5] << 16 | e[6] << 8 | e[7]));
            printf("\n");
        } else if (a.size() >= 1 && a[0] == SN_EVT_TRC_PK &&
                   snTrcPkUnpack(a.data() + 1, U16(a.size() - 1), &m) == ROK) {
            printf("mtp3 trc link %d evnt %u len %u", m.hdr.elmId.elmntInst1, m.t.trc.evnt,
                   m.t.trc.len);
            for (U16 i = 0; i < m.t.trc.len && i < 16; i++)
                printf(i == 0 ? " %02X" : "%02X", m.t.trc.evntParm[i]);
            printf("\n");
        } else {
            printf("event %u length %zu\n", a.empty() ? 0u : a[0], a.size());
        }
        fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<qzcli::Option> opts = qzcli::BoardOptions();
    opts.push_back({"board", "N", "the board's number (the driver's, when not given)"});
    opts.push_back({"links", "N", "show: the links to read back (16)"});
    opts.push_back({"reset", nullptr, "stats: zero the counters after reading them"});
    opts.push_back({"count", "N", "watch: stop after N indications"});
    qzcli::Args cl("qzmtp", kSynopsis, opts);
    gArgs = &cl;
    // Zero or more is an exit status to return at once; a negative value means carry on.
    // BoardReady below follows the same convention.
    if (int r = cl.Parse(argc, argv); r >= 0)
        return r;
    Client c;
    // A count of -1 lets watch run without a limit. The option's range starts at 0, so this value
    // cannot be typed.
    long links = 16, count = -1;
    int watchTimeout = -1;
    cl.Num("board", 0, 255, &c.board);
    cl.Num("links", 1, 1024, &links);
    cl.Num("count", 0, 1000000, &count);
    // One option serves two purposes: when given, it limits both the requests and each wait of
    // watch. When absent, requests keep their 5000 ms and watch gets -1.
    if (qzcli::Timeout(cl, -1, &watchTimeout) && watchTimeout >= 0)
        c.timeout = watchTimeout;
    // args[0] below relies on the minimum of one command word asked for here.
    if (int r = qzcli::BoardReady(cl, 1, SIZE_MAX, &c.socket); r >= 0)
        return r;
    const std::vector<std::string> &args = cl.Words();
    const std::string cmd = args[0];
    const bool reset = cl.Has("reset");
    if (cmd == "apply" && args.size() == 2)
        return Apply(c, args[1]);
    if (cmd == "show" && args.size() == 3 && args[1] == "mtp3")
        return ShowMtp3(c, args[2]);
    if (cmd == "show" && args.size() == 1)
        return Show(c, links);
    // Has to come before the link numbers are parsed below, where the word mtp3 would be refused
    // as a LINK.
    if ((cmd == "status" || cmd == "stats" || cmd == "control") && args.size() >= 2 &&
        args[1] == "mtp3") {
        std::vector<std::string> rest(args.begin() + 2, args.end());
        // The option parser has already taken --reset, so it is put back as the first word, where
        // Mtp3Command looks for it.
        if (cmd == "stats" && reset)
            rest.insert(rest.begin(), "--reset");
        return Mtp3Command(c, cmd, rest);
    }
    if (cmd == "status" || cmd == "stats") {
        std::vector<long> linkIds;
        for (size_t i = 1; i < args.size(); i++) {
            long n;
            if (!Link(args[i], &n))
                return cl.UsageError("LINK: " + qzcli::RangeError(args[i], 0, 1023));
            linkIds.push_back(n);
        }
        if (cmd == "status")
            return ShowStatus(c, linkIds);
        // status without links is a valid command, stats is not: with an empty list it falls
        // through to the usage message.
        if (!linkIds.empty())
            return Stats(c, linkIds, reset);
    }
    if (cmd == "control" && args.size() == 3)
        return Control(c, args[1], args[2]);
    if (cmd == "watch") {
        bool mtp3 = args.size() >= 2 && args[1] == "mtp3";
        return mtp3 ? WatchMtp3(c, count, watchTimeout) : Watch(c, count, watchTimeout);
    }
    Usage();
    return 2;
}
