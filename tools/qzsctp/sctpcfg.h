// The SCTP layer's records as qzsctp reads and prints them: the host's defaults, fields set by
// name from a configuration file's lines or the command line, and one line per answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sb_img.h"

namespace qzsctp {

using Bytes = std::vector<uint8_t>;

SbGenCfg DefaultGen();
SbSctSapCfg DefaultSctSap(int16_t spId);
SbTSapCfg DefaultTSap(int16_t suId);

// Sets the record's field NAME from VALUE; false with `err` naming a field that does not exist
// or a value out of its range.
bool SetGenField(SbGenCfg *c, const std::string &name, const std::string &value, std::string *err);
bool SetSctSapField(SbSctSapCfg *c, const std::string &name, const std::string &value, std::string *err);
bool SetTSapField(SbTSapCfg *c, const std::string &name, const std::string &value, std::string *err);

// One element of a configuration file: `sctp general|sctsap N|tsap N NAME VALUE ...`.
struct Item {
    int16_t elmnt = 0; // STSBGEN, STSBSCTSAP, STSBTSAP
    int16_t index = 0;
    SbMgmt image{};    // the request image, header and record
    std::string what;  // "general", "sctsap 0", "tsap 0"
};
// An item from a line's words (without the leading "sctp"); false with `err`.
bool ParseItem(const std::vector<std::string> &words, size_t from, Item *item, std::string *err);
// Every item of a file's text; blank lines and lines from '#' on are skipped. False with `err`
// naming the line.
bool ParseFile(const std::string &text, std::vector<Item> *items, std::string *err);

// A request image: element, read-back flag, transaction; the record is set by the caller.
SbMgmt Request(int16_t elmnt, bool readBack = false);
// The request as it goes on the host channel: event, three octets, the image.
Bytes Wire(uint8_t event, const SbMgmt &m);
// An answer's content (event first): false when it is not a whole LSB answer.
bool Answer(const Bytes &content, uint8_t *event, SbMgmt *m);

std::string DescribeResult(const SbMgmt &m);          // "OK", "NOK reason 13", "OK, not done"
std::string DescribeStatus(int16_t elmnt, const SbMgmt &m);
std::string DescribeStats(int16_t elmnt, const SbMgmt &m);
std::string DescribeAlarm(const SbMgmt &m);
std::string DescribeTrace(const SbMgmt &m);
std::string DescribeGen(const SbGenCfg &c);
std::string DescribeTSap(const SbTSapCfg &c);
std::string Address(uint32_t v4);

} // namespace qzsctp
