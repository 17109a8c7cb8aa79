// Board file reader.
#include "plat/board_config.h"

#include <errno.h>
#include <stdio.h>
#include <fstream>
#include <stdlib.h>

namespace {

// Accepts what strtoull takes in base 0, so "16", "0x10" and "020" all give 16. Writes *out only
// on success; an empty string, trailing characters or a value above 32 bits returns false.
bool parse_u32(const std::string &s, uint32_t *out)
{
    if (s.empty())
        return false;
    // strtoull reports a value too large for it only through errno and never clears it, so an old
    // error would otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = strtoull(s.c_str(), &end, 0);
    // A leading minus needs its own test because strtoull negates into the unsigned range instead
    // of failing. *end also catches text with no digits at all, since end then stays at the start.
    if (errno || *end || v > 0xFFFFFFFFull || s[0] == '-')
        return false;
    *out = (uint32_t)v;
    return true;
}

// The carriage return is in the set so that board files with CRLF line ends read the same as those
// with LF. An all-blank string gives an empty one.
std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A run of blanks counts as one separator, so no empty words come out, and a word cannot itself
// hold a blank.
std::vector<std::string> words(const std::string &s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = s.find_first_not_of(" \t", i)) != std::string::npos) {
        size_t j = s.find_first_of(" \t", i);
        out.push_back(s.substr(i, j == std::string::npos ? std::string::npos : j - i));
        // After the last word j is npos; the next search from there finds nothing and ends the
        // loop.
        i = j;
    }
    return out;
}

bool parse_trunk(const std::string &s, uint32_t *trunk)
{
    return parse_u32(s, trunk) && *trunk < 4;
}

}  // namespace

// Turns a list of numbers and ranges into a bit mask, bit n for slot n: "1,2-4" gives 0x02 | 0x1C
// = 0x1E. Overlapping entries simply merge. On failure *mask may hold the entries read so far, so
// callers must go by the result.
bool plat_board_cfg_slots(const std::string &text, uint32_t *mask)
{
    *mask = 0;
    size_t i = 0;
    // The bound includes text.size() so that an empty text or a trailing comma yields an empty
    // last part, which parse_u32 rejects.
    while (i <= text.size()) {
        size_t comma = text.find(',', i);
        std::string part = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
        size_t dash = part.find('-');
        uint32_t a = 0, b = 0;
        if (!parse_u32(part.substr(0, dash), &a))
            return false;
        b = a;
        if (dash != std::string::npos && !parse_u32(part.substr(dash + 1), &b))
            return false;
        // Also keeps the shift below within 32 bits; b is the larger end, so testing it covers a.
        if (a > b || b > 31)
            return false;
        for (uint32_t n = a; n <= b; n++)
            *mask |= 1u << n;
        if (comma == std::string::npos)
            break;
        i = comma + 1;
    }
    return *mask != 0;
}

// Applies one setting, from a board file line or a command line option. Each branch checks the
// value before it touches cfg, so a refused setting leaves cfg as it was and puts the reason in
// *err. A repeated single-valued key overwrites the earlier value, while cable, eth and hdlc_port
// add an entry each time.
bool plat_board_cfg_set(PLAT_BOARD_CFG *cfg, const std::string &key, const std::string &value,
                        std::string *err)
{
    uint32_t v = 0;
    if (key == "name") {
        if (value.empty()) {
            *err = "name: empty";
            return false;
        }
        cfg->name = value;
    } else if (key == "memory") {
        // The low 20 bits must be clear for whole MiB: 0x01800000 passes, 0x01880000 does not.
        // Both limits are themselves allowed.
        if (!parse_u32(value, &v) || v < 0x01000000u || v > 0x20000000u || (v & 0xFFFFF)) {
            *err = "memory: '" + value + "' is not a top of memory from 0x01000000 to 0x20000000 "
                   "in whole MiB";
            return false;
        }
        cfg->ram_top = v;
    } else if (key == "dip") {
        if (!parse_u32(value, &v) || v > 0xFFFF) {
            *err = "dip: '" + value + "' is not a number from 0 to 0xFFFF";
            return false;
        }
        cfg->dip = v;
    } else if (key == "eeprom") {
        cfg->eeprom = value;
    } else if (key == "clock") {
        if (value != "real" && value != "virtual") {
            *err = "clock: '" + value + "' is neither real nor virtual";
            return false;
        }
        cfg->virtual_clock = value == "virtual";
    } else if (key == "clock_rate") {
        uint32_t v = 0;
        if (!parse_u32(value, &v) || v < 1 || v > 10000) {
            *err = "clock_rate: '" + value + "' is not a factor from 1 to 10000";
            return false;
        }
        cfg->clock_rate = v;
    } else if (key == "serial") {
        if (value != "none" && value != "stdio" && value != "pty" && value.rfind("pty:", 0) != 0) {
            *err = "serial: '" + value + "' is none of none, stdio, pty, pty:LINK";
            return false;
        }
        cfg->serial = value;
    } else if (key == "boot_eeprom") {
        cfg->boot_eeprom = value;
    } else if (key == "i2c_trace") {
        cfg->i2c_trace = value;
    } else if (key == "board_devices") {
        if (value != "on" && value != "off") {
            *err = "board_devices: '" + value + "' is neither on nor off";
            return false;
        }
        cfg->board_devices = value == "on";
    } else if (key == "flash") {
        cfg->flash = value;
    } else if (key == "flash_type") {
        if (value != "intel" && value != "amd") {
            *err = "flash_type: '" + value + "' is neither intel nor amd";
            return false;
        }
        cfg->flash_cmdset = value == "intel" ? 1 : 2;
    } else if (key == "flash_width") {
        if (!parse_u32(value, &v) || (v != 1 && v != 2 && v != 4)) {
            *err = "flash_width: '" + value + "' is none of 1, 2, 4";
            return false;
        }
        cfg->flash_width = v;
    } else if (key == "hostwin" || key == "hostbell" || key == "bus" || key == "pcap" ||
               key == "fault") {
        if (value.empty() || value.find_first_of(" \t") != std::string::npos) {
            *err = key + ": '" + value + "' is not one path";
            return false;
        }
        (key == "hostwin" ? cfg->hostwin : key == "hostbell" ? cfg->hostbell
         : key == "bus" ? cfg->bus : key == "pcap" ? cfg->pcap : cfg->fault) = value;
    } else if (key == "cable") {
        std::vector<std::string> w = words(value);
        PLAT_CABLE_CFG c;
        if (w.size() != 3 || !parse_trunk(w[0], &c.trunk) || (w[1] != "listen" && w[1] != "connect")) {
            *err = "cable: '" + value + "' is not TRUNK(0-3) listen|connect PATH";
            return false;
        }
        // One cable per trunk, whether the earlier one came from the file or from an option.
        for (const PLAT_CABLE_CFG &o : cfg->cables) {
            if (o.trunk == c.trunk) {
                *err = "cable: trunk " + w[0] + " has a cable already";
                return false;
            }
        }
        c.listen = w[1] == "listen";
        c.path = w[2];
        cfg->cables.push_back(c);
    } else if (key == "eth") {
        std::vector<std::string> w = words(value);
        PLAT_ETH_CFG e;
        // The word count is tested first, as w[0] and w[1] are read only when it holds.
        bool ok = w.size() >= 3 && parse_u32(w[0], &e.port) && e.port <= 2;
        if (ok && w[1] == "segment") {
            ok = w.size() == 3;
        } else if (ok && w[1] == "tap") {
            e.tap = true;
            ok = w.size() == 3 || (w.size() == 5 && w[3] == "netns");
            if (ok && w.size() == 5)
                e.netns = w[4];
            // Linux interface names hold at most 15 characters plus the terminating null; the
            // namespace is a plain name, not a path.
            ok = ok && w[2].size() < 16 && e.netns.find('/') == std::string::npos;
        } else {
            ok = false;
        }
        if (!ok) {
            *err = "eth: '" + value + "' is not PORT(0-2) segment PATH or PORT tap NAME [netns NS]";
            return false;
        }
        for (const PLAT_ETH_CFG &o : cfg->eth) {
            if (o.port == e.port) {
                *err = "eth: port " + w[0] + " has a backend already";
                return false;
            }
        }
        // Holds the segment's path or the tap's interface name, depending on e.tap.
        e.path = w[2];
        cfg->eth.push_back(e);
    } else if (key == "eth_mac") {
        unsigned m[6];
        char tail = 0;
        // The trailing %c must stay unmatched: a seventh conversion means extra text after the
        // address. Bit 0 of the first octet marks a multicast address. plat_boot derives three
        // consecutive addresses by adding 0, 1 and 2 to the last octet, so 0xFD is the highest
        // that does not wrap (0xFD + 2 = 0xFF).
        if (sscanf(value.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &m[0], &m[1], &m[2], &m[3], &m[4],
                   &m[5], &tail) != 6 || (m[0] & 1) != 0 || m[5] > 0xFD) {
            *err = "eth_mac: '" + value + "' is not a unicast address XX:XX:XX:XX:XX:XX (last "
                   "octet below 0xFE)";
            return false;
        }
        for (int i = 0; i < 6; i++)
            cfg->eth_mac[i] = (uint8_t)m[i];
        cfg->eth_mac_set = true;
    } else if (key == "qe_loop") {
        if (value != "none" && value != "self" && value != "cross") {
            *err = "qe_loop: '" + value + "' is none of none, self, cross";
            return false;
        }
        cfg->qe_loop = value == "self" ? 1 : value == "cross" ? 2 : 0;
    } else if (key == "hdlc_port") {
        std::vector<std::string> w = words(value);
        PLAT_PORT_CFG p;
        if (w.size() != 3 || !parse_trunk(w[0], &p.trunk) || !plat_board_cfg_slots(w[1], &p.slots)) {
            *err = "hdlc_port: '" + value + "' is not TRUNK(0-3) SLOTS(0-31 as 1,2-4) PATH";
            return false;
        }
        p.path = w[2];
        cfg->ports.push_back(p);
    } else {
        *err = "unknown setting '" + key + "'";
        return false;
    }
    return true;
}

// Passes each line to plat_board_cfg_set and stops at the first refusal, with the settings of
// earlier lines already applied. Options given after --board therefore override the file's single
// values, and those before it are overridden.
bool plat_board_cfg_load(PLAT_BOARD_CFG *cfg, const std::string &path, std::string *err)
{
    std::ifstream in(path);
    if (!in) {
        *err = path + ": cannot be read";
        return false;
    }
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so that the number in the error matches an editor's.
        n++;
        // A hash starts a comment anywhere in the line, so no value in a file can contain one.
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = trim(line);
        if (line.empty())
            continue;
        // Accepts "dip 5", "dip=5" and "dip = 5". In the last, the key ends at the blank, the
        // trimmed rest is "= 5", and dropping the equals sign and trimming again leaves "5". A key
        // alone gets an empty value.
        size_t sep = line.find_first_of(" \t=");
        std::string key = line.substr(0, sep);
        std::string value = sep == std::string::npos ? "" : trim(line.substr(sep));
        if (!value.empty() && value[0] == '=')
            value = trim(value.substr(1));
        std::string why;
        if (!plat_board_cfg_set(cfg, key, value, &why)) {
            *err = path + ":" + std::to_string(n) + ": " + why;
            return false;
        }
    }
    return true;
}
