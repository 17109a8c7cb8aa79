// A saved board-memory image: the pieces of board memory that could be read, the kernel
// context's board address and the saved registers. qzdump writes one from a board stopped in
// its NMI loop; qzsnap serves one to the console's snapshot mode.
//
// File layout (big-endian, as the board's words):
//   "QZSNAPIM" (8), version u32 (1), rkoctx u32, segment count u32, registers (152: SRR0, SRR1,
//   CR, XER, LR, CTR, GPR0..31), then per segment: address u32, length u32, the bytes.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace qzsnapimg {

constexpr size_t kRegsLen = 152;
constexpr uint32_t kMaxSegments = 4096;

struct Segment {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct Image {
    uint32_t rkoctx = 0;
    std::vector<uint8_t> regs = std::vector<uint8_t>(kRegsLen, 0);
    std::vector<Segment> segments;

    // The bytes of [address, address + count) when one segment holds all of them, else null.
    const uint8_t *Find(uint32_t address, uint32_t count) const;
    // Adds bytes read at `address`, joined to the last segment when they follow it.
    void Add(uint32_t address, const std::vector<uint8_t> &bytes);
    size_t Bytes() const;
};

// True when the file starts like an image (so that other files can be taken as raw memory).
bool IsImageFile(const std::string &path);
// false with *error set when the file cannot be written.
bool Write(const std::string &path, const Image &img, std::string *error);
// false with *error set when the file is not an image, is cut short, or holds segments that
// leave the 32-bit address space; nothing of a bad file is kept.
bool Read(const std::string &path, Image *img, std::string *error);

}  // namespace qzsnapimg
