// The fixture of the setup tools' tests: a configuration file in /tmp that the test writes, and
// a run of the tool's main on it with its output and errors caught.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cfgread.h"

namespace setuptool {

struct Result {
    int exit;
    std::string out, err;
};

// A tool's main on its arguments and the two streams it writes.
using Main = int (*)(int argc, char **argv, FILE *out, FILE *err);

class Fixture : public ::testing::Test {
protected:
    std::string path;

    // The file's name, /tmp/NAME-XXXXXX made unique.
    void MakeFile(const std::string &name)
    {
        std::string t = "/tmp/" + name + "-XXXXXX";
        int fd = mkstemp(&t[0]);
        ASSERT_GE(fd, 0);
        close(fd);
        path = t;
    }
    void TearDown() override { unlink(path.c_str()); }

    // The file written, then the tool as NAME on args (by default -b 2 -f the file).
    Result RunTool(const char *name, Main main, const std::string &file,
                   std::vector<std::string> args)
    {
        std::ofstream(path) << file;
        if (args.empty())
            args = {"-b", "2", "-f", path};
        std::vector<char *> argv{const_cast<char *>(name)};
        for (std::string &a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        char *ob = nullptr, *eb = nullptr;
        size_t ol = 0, el = 0;
        FILE *out = open_memstream(&ob, &ol), *err = open_memstream(&eb, &el);
        Result r;
        r.exit = main((int)argv.size() - 1, argv.data(), out, err);
        fclose(out);
        fclose(err);
        r.out.assign(ob, ol);
        r.err.assign(eb, el);
        free(ob);
        free(eb);
        cfgSetStreams(nullptr, nullptr);
        return r;
    }
    std::string At(int line) { return path + ":" + std::to_string(line) + ": "; }
};

inline bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

} // namespace setuptool
