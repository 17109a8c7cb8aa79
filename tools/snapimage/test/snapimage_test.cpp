// The saved board-memory image: what is written reads back, reads are served only from inside
// one segment, and every damaged file is refused with a message and keeps nothing.
#include "snapimage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

// Gives each test its own temporary directory with one image path in it, plus helpers that read
// and replace the raw bytes of that file.
class SnapImage : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char t[] = "/tmp/snapimg-XXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        path = dir + "/board.img";
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the file has to go first.
        unlink(path.c_str());
        rmdir(dir.c_str());
    }
    std::vector<uint8_t> Bytes()
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }
    void Put(const std::vector<uint8_t> &b)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // a test calls Read. Truncating leaves no tail of a longer earlier version.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    }
    // Two segments result, of 32 and 8 bytes. The file is then 172 + (8 + 32) + (8 + 8) = 228
    // bytes long.
    static qzsnapimg::Image Sample()
    {
        qzsnapimg::Image img;
        img.rkoctx = 0x003D35B8;
        // A different value in each register byte makes a shifted or reordered block show up in
        // the comparison.
        for (size_t i = 0; i < img.regs.size(); i++)
            img.regs[i] = (uint8_t)i;
        img.Add(0x00100000, std::vector<uint8_t>(16, 0x11));
        img.Add(0x00100010, std::vector<uint8_t>(16, 0x22));   // follows: joined
        img.Add(0x00520000, {1, 2, 3, 4, 5, 6, 7, 8});
        return img;
    }
    std::string dir, path;
};

TEST_F(SnapImage, WrittenImageReadsBackAndServesOnlyWhatItHolds)
{
    qzsnapimg::Image img = Sample();
    ASSERT_EQ(img.segments.size(), 2u);
    std::string err;
    ASSERT_TRUE(qzsnapimg::Write(path, img, &err)) << err;
    EXPECT_TRUE(qzsnapimg::IsImageFile(path));
    qzsnapimg::Image back;
    ASSERT_TRUE(qzsnapimg::Read(path, &back, &err)) << err;
    EXPECT_EQ(back.rkoctx, 0x003D35B8u);
    EXPECT_EQ(back.regs, img.regs);
    ASSERT_EQ(back.segments.size(), 2u);
    // 16 + 16 + 8, segment contents only, without headers.
    EXPECT_EQ(back.Bytes(), 40u);

    // The rows probe both edges of each segment: 0x0010000F with count 2 crosses the seam of the
    // joined pieces and is served, while 0x00520008 is one past the end of the second segment and
    // is refused.
    struct Row {
        uint32_t address, count;
        int first;   // expected first byte, -1 when refused
    } rows[] = {
        {0x00100000, 32, 0x11}, {0x0010000F, 2, 0x11}, {0x00100010, 16, 0x22},
        {0x00100000, 33, -1},   // runs past the segment
        {0x000FFFFF, 2, -1},    // starts before it
        {0x00520004, 4, 5},     {0x00520004, 5, -1}, {0x00520008, 1, -1}, {0xFFFFFFFF, 1, -1},
    };
    for (const Row &r : rows) {
        const uint8_t *p = back.Find(r.address, r.count);
        if (r.first < 0) {
            EXPECT_EQ(p, nullptr) << std::hex << r.address << " " << r.count;
        } else {
            ASSERT_NE(p, nullptr) << std::hex << r.address;
            EXPECT_EQ(*p, r.first) << std::hex << r.address;
        }
    }
}

TEST_F(SnapImage, DamagedFilesAreRefusedWithAReason)
{
    std::string err;
    ASSERT_TRUE(qzsnapimg::Write(path, Sample(), &err));
    const std::vector<uint8_t> good = Bytes();

    // every cut of a good file
    for (size_t n = 0; n < good.size(); n++) {
        // Cuts below 172 bytes fail the header check; longer ones fail inside a segment. At 212
        // the first segment is whole, but the header of segment 1 is missing.
        Put(std::vector<uint8_t>(good.begin(), good.begin() + (long)n));
        qzsnapimg::Image img;
        // A marker that must survive, since Read assigns to the caller's image only on success.
        img.rkoctx = 77;
        err.clear();
        EXPECT_FALSE(qzsnapimg::Read(path, &img, &err)) << n;
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(img.rkoctx, 77u) << "a refused file changed the image";
    }

    // Each row overwrites bytes at a file offset and names part of the message expected. 172 and
    // 176 are the address and length of the first segment. A count of 0x1001 is 4097, one over the
    // limit; address 0xFFFFFFF0 plus 32 bytes ends 16 past the top.
    struct Row {
        const char *what;
        size_t at;
        std::vector<uint8_t> with;
        const char *reason;
    } rows[] = {
        {"magic", 0, {'X'}, "not a board memory image"},
        {"version", 8, {0, 0, 0, 2}, "version 2 is not known"},
        {"count", 16, {0, 0, 0x10, 1}, "too many segments"},
        {"segment address", 172, {0xFF, 0xFF, 0xFF, 0xF0}, "leaves the address space"},
        {"segment length", 176, {0x7F, 0, 0, 0}, "cut short in segment 0"},
    };
    for (const Row &r : rows) {
        // Starts from a fresh good copy each time, so a row's refusal comes from its own damage
        // alone.
        std::vector<uint8_t> b = good;
        std::copy(r.with.begin(), r.with.end(), b.begin() + (long)r.at);
        Put(b);
        qzsnapimg::Image img;
        EXPECT_FALSE(qzsnapimg::Read(path, &img, &err)) << r.what;
        EXPECT_NE(err.find(r.reason), std::string::npos) << r.what << ": " << err;
    }
    std::vector<uint8_t> longer = good;
    // One extra byte leaves every segment intact, so only the closing check on the file's length
    // can refuse it.
    longer.push_back(0);
    Put(longer);
    qzsnapimg::Image img;
    EXPECT_FALSE(qzsnapimg::Read(path, &img, &err));
    EXPECT_NE(err.find("bytes after the last segment"), std::string::npos) << err;
    EXPECT_FALSE(qzsnapimg::Read(dir + "/missing", &img, &err));
    EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;
}

}  // namespace
