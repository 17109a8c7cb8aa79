// The tests' pcap reader and writer: what one writes the other reads back, in either byte
// order, a record cut short at the end of a live capture left out, and the MTP2 pseudo-header
// and MTP3 label as the boards and tshark have them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "e2e_harness.h"
#include "pcap_file.h"

namespace {

std::string Bytes(const qzpcap::Bytes &b) { return std::string(b.begin(), b.end()); }

TEST(PcapFile, WrittenFramesReadBackInOrder)
{
    e2e::TempDir dir("qzpcap");
    const std::vector<qzpcap::Bytes> frames = {{1, 2, 3}, {}, {0xFF, 0, 0x7E, 0x81}};
    ASSERT_TRUE(qzpcap::Write(dir.at("w.pcap"), qzpcap::kLinkMtp3, frames));
    qzpcap::File f = qzpcap::Read(dir.at("w.pcap"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.linkType, qzpcap::kLinkMtp3);
    ASSERT_EQ(f.records.size(), frames.size());
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_EQ(f.records[i].data, frames[i]) << i;
        EXPECT_EQ(f.records[i].sec, i + 1);
    }
    EXPECT_EQ(qzpcap::Count(dir.at("w.pcap")), 3);
}

TEST(PcapFile, LittleEndianFileAndACutRecordAndNoFile)
{
    e2e::TempDir dir("qzpcap");
    // a little-endian file of link type 139 with one whole record and one cut short
    std::string le = std::string("\xD4\xC3\xB2\xA1\x02\x00\x04\x00", 8) + std::string(8, '\0') +
                     std::string("\xFF\xFF\x00\x00\x8B\x00\x00\x00", 8);
    auto rec = [](const std::string &data, size_t stated) {
        std::string r = std::string("\x05\x00\x00\x00\x06\x00\x00\x00", 8);
        for (int i = 0; i < 2; i++)
            r += std::string{static_cast<char>(stated), 0, 0, 0};
        return r + data;
    };
    // sent, annex A off, link 0x0102, then an LSSU SIPO (BSN, FSN, LI 1, SF 4)
    le += rec(std::string("\x01\x00\x01\x02\xFF\xFF\x01\x04", 8), 8);
    le += rec(std::string(2, '\0'), 6);
    std::ofstream(dir.at("le.pcap"), std::ios::binary) << le;
    qzpcap::File f = qzpcap::Read(dir.at("le.pcap"));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.linkType, qzpcap::kLinkMtp2PseudoHeader);
    ASSERT_EQ(f.records.size(), 1u);
    EXPECT_EQ(f.records[0].sec, 5u);
    EXPECT_EQ(f.records[0].usec, 6u);
    std::vector<qzpcap::Mtp2Unit> u = qzpcap::Mtp2Units(f);
    ASSERT_EQ(u.size(), 1u);
    EXPECT_TRUE(u[0].sent);
    EXPECT_FALSE(u[0].annexA);
    EXPECT_EQ(u[0].link, 0x0102);
    EXPECT_EQ(u[0].Li(), 1u);
    EXPECT_EQ(u[0].Status(), 4);

    EXPECT_FALSE(qzpcap::Read(dir.at("none.pcap")).ok);
    std::ofstream(dir.at("bad.pcap"), std::ios::binary) << std::string(40, 'x');
    EXPECT_FALSE(qzpcap::Read(dir.at("bad.pcap")).ok);
    EXPECT_EQ(qzpcap::Count(dir.at("bad.pcap")), 0);
}

TEST(PcapFile, Mtp3LabelsOfBothStandards)
{
    // ITU: DPC 2, OPC 1, SLS 5 in one 32-bit word, least significant octet first
    EXPECT_EQ(Bytes(qzpcap::Mtp3Frame(false, 0x83, 1, 2, 5, {0x09})),
              std::string("\x83\x02\x40\x00\x50\x09", 6));
    // ANSI: DPC then OPC, 24 bits each, then the SLS octet
    EXPECT_EQ(Bytes(qzpcap::Mtp3Frame(true, 0x83, 0x040506, 0x010203, 7, {})),
              std::string("\x83\x03\x02\x01\x06\x05\x04\x07", 8));
}

}  // namespace
