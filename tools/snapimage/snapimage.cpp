/*
 * Saves a board-memory image to a big-endian file and loads it back. Add builds up the segment
 * list that Find and Bytes walk and that Write lays out after a fixed-size header. Read takes the
 * whole file into memory, checks each field before relying on it, and fills a local image that
 * replaces the caller's only when every check has passed.
 */
#include "snapimage.h"

#include <string.h>

#include <fstream>
#include <iterator>

#include "plat/be.h"

namespace qzsnapimg {

namespace {

constexpr char kMagic[8] = {'Q', 'Z', 'S', 'N', 'A', 'P', 'I', 'M'};
constexpr uint32_t kVersion = 1;
// 8 magic bytes, three 32-bit words and 152 register bytes make 172, the file offset of the first
// segment.
constexpr size_t kHeader = sizeof kMagic + 12 + kRegsLen;

void Put32(std::vector<uint8_t> *out, uint32_t v)
{
    uint8_t b[4];
    be_put32(b, v);
    out->insert(out->end(), b, b + 4);
}

}  // namespace

const uint8_t *Image::Find(uint32_t address, uint32_t count) const
{
    for (const Segment &s : segments) {
        // The sum is 64-bit so that a large count cannot wrap round and seem to fit. A range
        // running from one segment into another matches neither.
        if (address >= s.address && (uint64_t)address - s.address + count <= s.bytes.size())
            return s.bytes.data() + (address - s.address);
    }
    return nullptr;
}

void Image::Add(uint32_t address, const std::vector<uint8_t> &bytes)
{
    if (bytes.empty())
        return;
    if (!segments.empty()) {
        Segment &last = segments.back();
        // Only the last segment is tried, so pieces join when added in ascending order. In 64
        // bits, a segment ending at 0x100000000 does not match address 0.
        if ((uint64_t)last.address + last.bytes.size() == address) {
            last.bytes.insert(last.bytes.end(), bytes.begin(), bytes.end());
            return;
        }
    }
    segments.push_back(Segment{address, bytes});
}

size_t Image::Bytes() const
{
    size_t n = 0;
    for (const Segment &s : segments)
        n += s.bytes.size();
    return n;
}

bool IsImageFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    char m[sizeof kMagic];
    return in.read(m, sizeof m) && memcmp(m, kMagic, sizeof m) == 0;
}

bool Write(const std::string &path, const Image &img, std::string *error)
{
    std::vector<uint8_t> head(kMagic, kMagic + sizeof kMagic);
    Put32(&head, kVersion);
    Put32(&head, img.rkoctx);
    Put32(&head, (uint32_t)img.segments.size());
    head.insert(head.end(), img.regs.begin(), img.regs.end());
    // Keeps the header at kHeader bytes whatever the length of regs: short ones are padded with
    // zeros, long ones cut.
    head.resize(kHeader, 0);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(head.data()), (std::streamsize)head.size());
    for (const Segment &s : img.segments) {
        std::vector<uint8_t> sh;
        Put32(&sh, s.address);
        Put32(&sh, (uint32_t)s.bytes.size());
        out.write(reinterpret_cast<const char *>(sh.data()), (std::streamsize)sh.size());
        out.write(reinterpret_cast<const char *>(s.bytes.data()), (std::streamsize)s.bytes.size());
    }
    out.close();
    // Stream errors stick, so this one test after close covers the open, the writes and the final
    // flush.
    if (!out) {
        *error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool Read(const std::string &path, Image *img, std::string *error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot be opened";
        return false;
    }
    std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bad = [&](const std::string &why) {
        *error = path + ": " + why;
        return false;
    };
    // The size test comes first; the fixed offsets read below all lie inside kHeader.
    if (f.size() < kHeader || memcmp(f.data(), kMagic, sizeof kMagic) != 0)
        return bad("not a board memory image");
    if (be_get32(&f[8]) != kVersion)
        return bad("image version " + std::to_string(be_get32(&f[8])) + " is not known");
    Image out;
    out.rkoctx = be_get32(&f[12]);
    uint32_t count = be_get32(&f[16]);
    if (count > kMaxSegments)
        return bad("too many segments (" + std::to_string(count) + ")");
    out.regs.assign(f.begin() + 20, f.begin() + 20 + (long)kRegsLen);
    size_t at = kHeader;
    for (uint32_t i = 0; i < count; i++) {
        // at never passes f.size(), so this subtraction cannot wrap.
        if (f.size() - at < 8)
            return bad("cut short in segment " + std::to_string(i));
        uint32_t address = be_get32(&f[at]), len = be_get32(&f[at + 4]);
        at += 8;
        if (f.size() - at < len)
            return bad("cut short in segment " + std::to_string(i));
        // A segment may end exactly at 0x100000000, the top of the address space.
        if ((uint64_t)address + len > 0x100000000ull)
            return bad("segment " + std::to_string(i) + " leaves the address space");
        out.segments.push_back(
            Segment{address, std::vector<uint8_t>(f.begin() + (long)at, f.begin() + (long)(at + len))});
        at += len;
    }
    if (at != f.size())
        return bad("bytes after the last segment");
    *img = std::move(out);
    return true;
}

}  // namespace qzsnapimg
