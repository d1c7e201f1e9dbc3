// SPDX-License-Identifier: MIT
// Micro QR and rMQR read back by independent readers: zxing-cpp 1.4 (Debian's
// library, in process) reads Micro QR; zxing-cpp 2.x (the npm package zxing-wasm
// under node, through the tests' tools guard) reads both kinds and names the
// version and level it found. Every version and level, every mode the version has,
// the most characters the symbol holds and a short text, automatic mask.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Encoder.h"
#include "ExternalTools.h"
#include "FamilySamples.h"
#include "FamilyVersions.h"
#include "SymbolReaders.h"

namespace {

using namespace tessmaru;
using Bytes = std::vector<std::uint8_t>;

// The symbol at 4 pixels a module inside a quiet zone of 2 modules, the least
// either standard allows.
oracle::GrayImage Picture(const TQREncoder& e, const TQRResult& r)
{
    constexpr int scale = 4, quiet = 2;
    oracle::GrayImage img((r.width + 2 * quiet) * scale, (r.height + 2 * quiet) * scale);
    for (int i = 0; i < r.height; ++i)
        for (int j = 0; j < r.width; ++j)
            if (e.IsDark(i, j))
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x) img.at((j + quiet) * scale + x, (i + quiet) * scale + y) = 0;
    return img;
}

struct Case {
    TQRSymbology kind;
    int version, level;
    Bytes text;
    std::string name() const
    {
        return std::string(FamilyVersionName(kind, version)) + "-" + "LMQH"[level] + ", " + std::to_string(text.size()) +
               " bytes";
    }
};

std::vector<Case> AllCases(TQRSymbology kind)
{
    TQREncoder e;
    std::vector<Case> cases;
    const int versions = kind == TQRSymbology::micro ? 4 : 32;
    for (int v = 1; v <= versions; ++v)
        for (const int level : sample::LevelsOf(kind, v))
            for (const int mode : sample::ModesOf(kind, v)) {
                const int most = sample::MostChars(e, kind, v, level, mode);
                cases.push_back({kind, v, level, sample::OneModeText(mode, most)});
                if (most > 3) cases.push_back({kind, v, level, sample::OneModeText(mode, 3)});
            }
    return cases;
}

TQRResult Make(TQREncoder& e, const Case& c) { return e.Encode(sample::FamilyRequest(c.kind, c.text, c.version, c.level)); }

TEST(FamilyReadBack, MicroQRByZXing14)
{
    TQREncoder e;
    for (const Case& c : AllCases(TQRSymbology::micro)) {
        SCOPED_TRACE(c.name());
        const TQRResult r = Make(e, c);
        ASSERT_TRUE(r.ok) << r.reason;
        oracle::ZXingOptions options;
        options.microQR = true;
        options.pure = true;
        const auto found = oracle::ReadWithZXing(Picture(e, r), options);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(oracle::Hex(found[0].bytes, 400), oracle::Hex(c.text, 400));
        EXPECT_EQ(found[0].level, c.version == 1 ? found[0].level : "LMQH"[c.level]); // M1 names no level
    }
}

// zxing-wasm's folder of node modules: TESSMARU_NODE_MODULES, or where
// scripts/deps.sh installs it.
std::string NodeModules()
{
    const char* set = std::getenv("TESSMARU_NODE_MODULES");
    return set && *set ? set : "/usr/local/lib/tessmaru-node/node_modules";
}

std::string HexOf(const Bytes& b)
{
    std::string s;
    char buf[3];
    for (const std::uint8_t x : b) std::snprintf(buf, sizeof buf, "%02x", x), s += buf;
    return s;
}

// Every case of kind read by zxing-wasm in one run of node.
void ReadAllWithZXingWasm(TQRSymbology kind)
{
    TESSMARU_REQUIRE_TOOLS("node");
    const std::string modules = NodeModules();
    if (!std::filesystem::exists(modules + "/zxing-wasm/package.json")) {
        const std::string why =
            "zxing-wasm is not in " + modules + " (scripts/deps.sh installs it; TESSMARU_NODE_MODULES names another folder)";
        if (test::RunningInCI()) GTEST_FAIL() << why;
        GTEST_SKIP() << why;
    }
    std::string dir = testing::TempDir() + "family-read-XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    TQREncoder e;
    const std::vector<Case> cases = AllCases(kind);
    std::string command = "node '" + std::string(TESSMARU_READ_FAMILY) + "' '" + modules + "'";
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const TQRResult r = Make(e, cases[k]);
        ASSERT_TRUE(r.ok) << cases[k].name() << ": " << r.reason;
        const std::string file = dir + "/" + std::to_string(k) + ".png";
        oracle::SavePng(Picture(e, r), file);
        command += " '" + file + "'";
    }
    std::map<std::string, std::vector<std::string>> lines; // by file
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[8192];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines[line.substr(0, line.find('\t'))].push_back(line);
        }
        const int status = ::pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "node failed";
    }
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const std::string file = dir + "/" + std::to_string(k) + ".png";
        const std::string expected =
            file + "\t" + (kind == TQRSymbology::micro ? "MicroQRCode" : "RMQRCode") + "\t" +
            FamilyVersionName(kind, c.version) + "\t" +
            (kind == TQRSymbology::micro && c.version == 1 ? std::string() : std::string(1, "LMQH"[c.level])) + "\t" +
            HexOf(c.text);
        const auto& got = lines[file];
        EXPECT_TRUE(got.size() == 1 &&
                    (got[0] == expected || (c.version == 1 && got[0].find(HexOf(c.text)) != std::string::npos)))
            << c.name() << ": " << (got.empty() ? std::string("no output") : got[0]);
    }
    std::filesystem::remove_all(dir);
}

TEST(FamilyReadBack, RMQRByZXingWasm) { ReadAllWithZXingWasm(TQRSymbology::rmqr); }

TEST(FamilyReadBack, MicroQRByZXingWasm) { ReadAllWithZXingWasm(TQRSymbology::micro); }

} // namespace
