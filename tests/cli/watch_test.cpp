// The tool's --watch: the output follows every text copied to the clipboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Tool.h"

using namespace tessmaru;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PBM text that the tool writes for text, as a plain run makes it.
std::string pbmOf(const std::string& text)
{
    cli::Options o;
    o.text = text;
    o.type = cli::OutputType::pbm;
    std::ostringstream out, err;
    EXPECT_EQ(cli::Run(o, out, err), cli::exitOk) << err.str();
    return out.str();
}

} // namespace

TEST(CliWatch, RewritesTheOutputForEveryCopiedText)
{
    std::string dir = ::testing::TempDir() + "tessmaru-watch-XXXXXX";
    dir = std::string(mkdtemp(dir.data())) + "/";
    cli::Options o;
    o.watch = true;
    o.output = dir + "follow.pbm";
    o.info = true;
    const std::vector<std::string> copies = {"first", std::string(3000, 'x'), "\xe3\x81\x82 third", ""};
    std::vector<std::string> seen;
    std::size_t next = 0;
    std::ostringstream out, err;
    const int code = cli::Watch(o, out, err, [&]() -> std::optional<std::string> {
        if (next > 0) seen.push_back(slurp(o.output));
        if (next == copies.size()) return std::nullopt;
        return copies[next++];
    });
    EXPECT_EQ(code, cli::exitOk);
    ASSERT_EQ(seen.size(), copies.size());
    EXPECT_EQ(seen[0], pbmOf("first"));
    // A text that fits no symbol is reported; the file keeps the last symbol.
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_NE(err.str().find("does not fit any version"), std::string::npos) << err.str();
    EXPECT_EQ(seen[2], pbmOf("\xe3\x81\x82 third"));
    EXPECT_EQ(seen[3], pbmOf(""));
    EXPECT_NE(err.str().find("len=0"), std::string::npos);
}
