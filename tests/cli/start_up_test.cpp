// SPDX-License-Identifier: MIT
// What the tool loads: the libraries most runs do not need (zlib, libpng, FreeType,
// fontconfig, libUEMF) are not loaded at start, nor by a PNG of a symbol, and each
// is loaded by the run that needs it. The dynamic loader's own record of the files
// it opened (LD_DEBUG=files) is the witness.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = ::testing::TempDir() + "tessmaru-start-XXXXXX";
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir_ = t + "/";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The loader's record of one run of the tool with args (status 0 expected).
    std::string loaded(const std::vector<std::string>& args)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("LD_DEBUG", "files", 1);
            setenv("LD_DEBUG_OUTPUT", (dir_ + "ld").c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(TESSMARU_CLI)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(TESSMARU_CLI, argv.data());
            _exit(127);
        }
        int status = -1;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::ifstream in(dir_ + "ld." + std::to_string(pid));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir_;
};

const char* const lazy[] = {"libz.so.1", "libpng16.so.16", "libfreetype.so.6", "libfontconfig.so.1", "libuemf.so.0"};

bool opened(const std::string& record, const std::string& library)
{
    return record.find("file=" + library + " ") != std::string::npos;
}

} // namespace

TEST_F(StartUp, APngOfASymbolLoadsNoneOfTheLibrariesOpenedAtFirstUse)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"},
          {"-o", dir_ + "url.png", "https://example.com/products/item?id=42"},
          {"-s", "8", "-l", "L", "-v", "40", "-o", dir_ + "big.png", std::string(2953, 'q')}}) {
        const std::string record = loaded(args);
        ASSERT_NE(record.find("file=libc.so.6"), std::string::npos) << "no record of the loader";
        for (const char* library : lazy)
            EXPECT_FALSE(opened(record, library)) << library << " for " << args.back().substr(0, 40);
    }
}

TEST_F(StartUp, EachLibraryIsLoadedByTheRunThatNeedsIt)
{
    const std::string text = loaded({"--comment-up", "part", "-o", dir_ + "comment.png", "HELLO"});
    EXPECT_TRUE(opened(text, "libfreetype.so.6"));
    EXPECT_TRUE(opened(text, "libfontconfig.so.1"));
    const std::string emf = loaded({"-o", dir_ + "symbol.emf", "HELLO"});
    EXPECT_TRUE(opened(emf, "libuemf.so.0"));
    EXPECT_FALSE(opened(emf, "libfreetype.so.6"));
}
