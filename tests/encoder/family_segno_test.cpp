// SPDX-License-Identifier: MIT
// Micro QR module for module against segno (Debian's python3-segno, run through
// the tests' tools guard), with version, level, mode and mask forced: every version
// and level, every mode the version has, one character, half the most and the most.
//
// Where segno's padding departs from the standard's, the symbols differ, and those
// cases are left out: segno fills M1 and M3 with zeros instead of pad codewords,
// and where the terminated stream ends on a codeword's end it adds a codeword of
// zeros before the pad codewords. zint and zxing-cpp hold those cases.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Encoder.h"
#include "ExternalTools.h"
#include "FamilySamples.h"
#include "FamilyTables.h"
#include "FamilyVersions.h"

namespace {

using namespace tessmaru;
using Bytes = std::vector<std::uint8_t>;

// Debian's interpreter, where python3-segno lives, before any other on PATH.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// True where segno's padding gives the same data codewords as the standard's, for
// one segment of n characters of mode.
bool SegnoAgrees(int version, int level, int mode, int n)
{
    const family::SizeInfo& size = family::microSizes[version - 1];
    const int fields = mode == modeNumeric ? 10 * (n / 3) + (n % 3 == 1   ? 4
                                                             : n % 3 == 2 ? 7
                                                                          : 0)
                       : mode == modeAlnum ? 11 * (n / 2) + 6 * (n % 2)
                       : mode == modeByte  ? 8 * n
                                           : 13 * n;
    const int used = version - 1 + size.cilength[mode] + fields;
    const int capacity = family::DataBits(TQRSymbology::micro, version, level);
    const int terminated = std::min(used + 2 * version + 1, capacity);
    const int pads = capacity / 8 - (terminated + 7) / 8;
    if (version == 1 || version == 3) return pads <= 0;
    return terminated % 8 != 0 || terminated == capacity;
}

std::string HexOf(const Bytes& b)
{
    std::string s;
    char buf[3];
    for (const std::uint8_t x : b) std::snprintf(buf, sizeof buf, "%02x", x), s += buf;
    return s;
}

TEST(FamilyAgainstSegno, MicroQREveryVersionLevelModeAndMask)
{
    TESSMARU_REQUIRE_TOOLS("python3");
    if (std::system((Python() + " -c 'import segno' 2>/dev/null").c_str()) != 0) {
        const std::string why = "segno is missing (python3-segno; scripts/deps.sh installs it)";
        if (test::RunningInCI()) GTEST_FAIL() << why;
        GTEST_SKIP() << why;
    }
    static const char* modeNames[] = {"numeric", "alphanumeric", "byte", "kanji"};
    struct Case {
        std::string name, request;
        Bytes text;
        int version, level, mode, mask;
    };
    std::vector<Case> cases;
    TQREncoder e;
    for (int v = 1; v <= 4; ++v)
        for (const int level : sample::LevelsOf(TQRSymbology::micro, v))
            for (const int mode : sample::ModesOf(TQRSymbology::micro, v)) {
                const int most = sample::MostChars(e, TQRSymbology::micro, v, level, mode);
                for (const int n : {1, (most + 1) / 2, most})
                    for (int mask = 0; mask < 4 && SegnoAgrees(v, level, mode, n); ++mask) {
                        const Bytes text = sample::OneModeText(mode, n);
                        const std::string version = FamilyVersionName(TQRSymbology::micro, v);
                        cases.push_back({version + "-" + "LMQ"[level] + " " + modeNames[mode] + " " + std::to_string(n) +
                                             " mask " + std::to_string(mask),
                                         version + " " + "LMQ"[level] + " " + std::to_string(mask) + " " + modeNames[mode] +
                                             " " + HexOf(text),
                                         text, v, level, mode, mask});
                    }
            }
    std::string dir = testing::TempDir() + "family-segno-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    {
        std::ofstream requests(dir + "/requests");
        for (const Case& c : cases) requests << c.request << "\n";
    }
    std::vector<std::string> answers;
    const std::string command = Python() + " '" + TESSMARU_SEGNO_MICRO + "' < '" + dir + "/requests'";
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[1024];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            answers.push_back(line);
        }
        EXPECT_EQ(::pclose(p), 0);
    }
    std::filesystem::remove_all(dir);
    ASSERT_EQ(answers.size(), cases.size());
    EXPECT_GT(cases.size(), 150u); // most of them agree
    std::cout << cases.size() << " symbols compared\n";
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const TQRResult r = e.Encode(sample::FamilyRequest(TQRSymbology::micro, c.text, c.version, c.level, c.mode, c.mask));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.reason;
        std::string ours;
        for (int i = 0; i < r.height; ++i)
            for (int j = 0; j < r.width; ++j) ours += e.IsDark(i, j) ? '1' : '0';
        EXPECT_EQ(ours, answers[k]) << c.name;
    }
}

} // namespace
