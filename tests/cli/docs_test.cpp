// SPDX-License-Identifier: MIT
// The manual page and the shell completions as the build made them: every option of
// the table in each, with the help text --help shows, the version --version says, and
// bash offering the values the help lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ExternalTools.h"
#include "InProcess.h"
#include "OptionTable.h"
#include "TempFolder.h"
#include "ToolRun.h"

namespace {

using namespace tessmaru;
using tooltest::slurp;

const std::string share = TESSMARU_SHARE;

std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// What roff shows as text: its minus signs and backslashes escaped, a line that
// would start a request kept as text.
std::string roff(const std::string& text)
{
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
    return text.starts_with('.') || text.starts_with('\'') ? "\\&" + out : out;
}

// word in text as a word of a list: between spaces, quotes, bars or parentheses.
bool hasWord(const std::string& text, const std::string& word)
{
    const std::string edges = " '|()\n";
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        if (at > 0 && edges.find(text[at - 1]) != std::string::npos && at + word.size() < text.size() &&
            edges.find(text[at + word.size()]) != std::string::npos)
            return true;
    return false;
}

TEST(Docs, ManPageHoldsEveryOptionWithItsHelpAndTheSections)
{
    const std::string man = slurp(share + "/man/man1/tessmaru.1");
    ASSERT_FALSE(man.empty());
    for (const cli::OptionEntry& e : cli::OptionTable()) {
        std::string term = "\\fB\\-\\-" + roff(e.name) + "\\fR";
        if (e.value) term += " \\fI" + roff(e.value) + "\\fR";
        if (e.letter) term = "\\fB\\-" + std::string(1, e.letter) + "\\fR, " + term;
        EXPECT_NE(man.find(".TP\n" + term + "\n" + roff(oneLine(e.help)) + "\n"), std::string::npos) << e.name;
    }
    for (const char* section :
         {".SH SYNOPSIS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(man.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    // The exit codes --help states, each as an item of EXIT STATUS.
    for (const char* code : {"0", "1", "2", "3"})
        EXPECT_NE(man.find(std::string(".TP\n.B ") + code + "\n", man.find(".SH EXIT STATUS")), std::string::npos) << code;
}

TEST(Docs, PagesSayTheVersionTheToolSays)
{
    std::ostringstream out, err;
    int code = -1;
    EXPECT_FALSE(tooltest::parseInProcess({"--version"}, out, err, code));
    const std::string version = out.str().substr(0, out.str().find('\n')); // "tessmaru 0.2.0"
    ASSERT_TRUE(version.starts_with("tessmaru ")) << out.str();
    for (const char* page : {"tessmaru.1", "tessmaru-gui.1", "tessmaru-clipboard-watch.1"}) {
        const std::string man = slurp(share + "/man/man1/" + page);
        if (man.empty() && std::string(page) != "tessmaru.1") continue; // built without the window
        EXPECT_NE(man.find("\"" + version + "\" \"User Commands\""), std::string::npos) << page;
    }
    for (const char* completion : {"/bash-completion/completions/tessmaru", "/zsh/vendor-completions/_tessmaru",
                                   "/fish/vendor_completions.d/tessmaru.fish"})
        EXPECT_NE(slurp(share + completion).find("for " + version + ","), std::string::npos) << completion;
}

TEST(Docs, CompletionsNameEveryOption)
{
    const std::string bash = slurp(share + "/bash-completion/completions/tessmaru");
    const std::string zsh = slurp(share + "/zsh/vendor-completions/_tessmaru");
    const std::string fish = slurp(share + "/fish/vendor_completions.d/tessmaru.fish");
    for (const cli::OptionEntry& e : cli::OptionTable()) {
        const std::string name = e.name;
        EXPECT_TRUE(hasWord(bash, "--" + name)) << name;
        EXPECT_TRUE(zsh.find("'--" + name + (e.value ? "=[" : "[")) != std::string::npos ||
                    zsh.find(",--" + name + (e.value ? "=}" : "}")) != std::string::npos)
            << name;
        EXPECT_NE(fish.find(" -l " + name + " "), std::string::npos) << name;
        if (e.letter) {
            EXPECT_TRUE(hasWord(bash, "-" + std::string(1, e.letter))) << name;
            EXPECT_NE(fish.find(" -s " + std::string(1, e.letter) + " -l " + name + " "), std::string::npos) << name;
        }
    }
    EXPECT_NE(zsh.find("{-l+,--level=}'[L (default) | M | Q | H]:L:(L M Q H)'"), std::string::npos);
    EXPECT_NE(fish.find("-s l -l level -x -a 'L M Q H'"), std::string::npos);
    EXPECT_NE(fish.find("-s o -l output -r -F"), std::string::npos);
}

// bash itself, given the words of a command line as it gives them to a completion.
struct Completion {
    std::vector<std::string> words; // after "tessmaru"; the last is the word being completed
    std::vector<std::string> offered;
};

TEST(Docs, BashOffersTheValuesAndFiles)
{
    TESSMARU_REQUIRE_TOOLS("bash");
    const test::TempFolder folder("bash-completion");
    const std::string dir = folder.path();
    tooltest::spit(dir + "sym1.png", "");
    tooltest::spit(dir + "sym2.png", "");
    const Completion cases[] = {
        {{"-l", ""}, {"L", "M", "Q", "H"}},
        {{"--level", "=", ""}, {"L", "M", "Q", "H"}}, // bash's words of "--level="
        {{"--level", "=", "Q"}, {"Q"}},
        {{"--level=H"}, {"H"}}, // '=' taken out of the word breaks
        {{"--angle", "1"}, {"180"}},
        {{"-t", "utf"}, {"utf8", "utf8i"}},
        {{"--lev"}, {"--level"}},
        {{"-o", dir + "sym"}, {dir + "sym1.png", dir + "sym2.png"}},
        {{"--batch", dir + "sym2"}, {dir + "sym2.png"}},
        {{"-s", ""}, {}}, // a number: nothing to offer
        {{"HEL"}, {}},    // TEXT
    };
    for (const Completion& c : cases) {
        std::string words = "tessmaru";
        for (const std::string& w : c.words) words += " '" + w + "'";
        const std::string script = "source '" + share + "/bash-completion/completions/tessmaru'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=" + std::to_string(c.words.size()) +
                                   "; _tessmaru; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
        const auto r = tooltest::runTool("bash", dir, {"--norc", "--noprofile", "-c", script}, "");
        std::vector<std::string> expected = c.offered;
        std::sort(expected.begin(), expected.end());
        std::string want;
        for (const std::string& e : expected) want += e + "\n";
        if (want.empty()) want = "\n"; // printf of no words prints one empty line
        EXPECT_EQ(r.out, want) << words << "\n" << r.err;
        EXPECT_EQ(r.code, 0) << words;
    }
    std::filesystem::remove_all(dir);
}

// fish answers "complete -C LINE" with one "word<TAB>description" line per offer.
TEST(Docs, FishOffersTheValuesAndFiles)
{
    TESSMARU_REQUIRE_TOOLS("fish");
    const test::TempFolder folder("fish-completion");
    const std::string dir = folder.path();
    tooltest::spit(dir + "sym1.png", "");
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"tessmaru -l ", {"H", "L", "M", "Q"}},
        {"tessmaru --level=", {"--level=H", "--level=L", "--level=M", "--level=Q"}},
        {"tessmaru --numbering i", {"ifvoid"}},
        {"tessmaru --lev", {"--level"}},
        {"tessmaru -o " + dir + "sym", {dir + "sym1.png"}},
        {"tessmaru HEL", {}},
    };
    for (const auto& [line, offered] : cases) {
        const std::string script = "source '" + share + "/fish/vendor_completions.d/tessmaru.fish'; complete -C '" + line +
                                   "' | string replace -r '\\t.*' '' | sort";
        const auto r = tooltest::runTool("fish", dir, {"--no-config", "-c", script}, "");
        std::string want;
        for (const std::string& o : offered) want += o + "\n";
        EXPECT_EQ(r.out, want) << line << "\n" << r.err;
    }
    std::filesystem::remove_all(dir);
}

// zsh's completion system needs a terminal to be driven; the file must at least be
// one zsh reads.
TEST(Docs, ZshReadsItsCompletion)
{
    TESSMARU_REQUIRE_TOOLS("zsh");
    const test::TempFolder folder("zsh-completion");
    const std::string dir = folder.path();
    const auto r = tooltest::runTool("zsh", dir, {"-n", share + "/zsh/vendor-completions/_tessmaru"}, "");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::filesystem::remove_all(dir);
}

} // namespace
