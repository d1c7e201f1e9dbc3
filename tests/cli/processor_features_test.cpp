// SPDX-License-Identifier: MIT
// What the processor runs is asked at first use, in one place: no form is chosen
// by an ifunc resolver, which the loader runs before main (and before a
// sanitizer's runtime is up), and the features agree with each other.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Encoder.h"
#include "ExternalTools.h"
#include "ProcessorFeatures.h"

using namespace tessmaru;

namespace {

std::string readelf(const std::string& options, const std::string& file)
{
    std::string out;
    if (FILE* p = ::popen(("readelf " + options + " '" + file + "' 2>&1").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = ::pclose(p);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "readelf " << options << " " << file << ": " << out;
    }
    return out;
}

} // namespace

// target_clones and ifunc attributes leave IFUNC symbols and IRELATIVE relocations.
TEST(StartUp, NoFormIsChosenBeforeMain)
{
    TESSMARU_REQUIRE_TOOLS("readelf");
    // This program by its path: readelf given /proc/self/exe would read itself.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const std::string& program : {std::string(TESSMARU_CLI), self}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(readelf("-rW", program).find("IRELATIV"), std::string::npos);
        const std::string symbols = readelf("-sW", program);
        EXPECT_EQ(symbols.find(" IFUNC "), std::string::npos) << "an ifunc symbol";
    }
}

// The wide forms need everything the x86-64-v3 level has, which has POPCNT; the
// answer does not change; under TESSMARU_EXPECT_WIDE=1 (set where the processor has
// every feature) the wide forms are there, and an encoder takes them unless
// TESSMARU_PORTABLE says otherwise.
TEST(StartUp, ProcessorFeaturesAgree)
{
    const TProcessorFeatures& f = ProcessorFeatures();
    EXPECT_EQ(&f, &ProcessorFeatures());
    EXPECT_TRUE(!f.wide || f.v3);
    EXPECT_TRUE(!f.v3 || f.popcount);
    const char* expect = std::getenv("TESSMARU_EXPECT_WIDE");
    if (expect && std::strcmp(expect, "1") == 0) {
        EXPECT_TRUE(f.wide && f.v3 && f.popcount);
        EXPECT_EQ(std::make_unique<TQREncoder>()->Form(), PortableForced() ? TQRForm::portable : TQRForm::wide);
    }
}
