// SPDX-License-Identifier: MIT
// The tool in process: an argument vector and input bytes through the parser and
// the run (or the batch), as the command line would give them. Nothing may crash,
// leak or read out of bounds, and the outcome must hang together: an exit code the
// tool documents, a message for every failure (each line of standard error its
// own, "tessmaru: ..." or --info's), no output file left by a failed run, and
// sizes in messages that did not wrap.
//
// Input: one byte of console flags (bit 0: standard input is a terminal, bit 1:
// standard output is one), then the arguments, each ended by a 0 byte, ended by an
// empty one; the rest is the data: the file that -i or --batch names, or standard
// input. Every path the arguments give is replaced by one in the harness's own
// folder; standard input is the data, never the process's; --watch runs only as
// --watch-stdin, over the lines of the data.
//
// Budgets (the tool bounds nothing of these itself): pictures and texts up to
// 4 MiB, series of up to 64 symbols, fonts up to 200 pixels and comments up to
// 256 bytes, a batch of up to 8 lines on 2 threads.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "Batch.h"
#include "FuzzCheck.h"
#include "Harnesses.h"
#include "OptionTable.h"
#include "Outputs.h"
#include "Tool.h"

using namespace tessmaru;
using namespace tessmaru::cli;
using namespace tessmaru::fuzz;

namespace {

constexpr std::size_t maxArgs = 64;
// A picture of a million pixels takes every path a larger one takes; painting,
// compressing and writing 16 MiB ones took most of a run's time.
constexpr std::uint64_t maxOutput = 4 << 20;
// The most symbols a run makes. Beyond a few dozen, more symbols take the same
// paths again (fuzz_series and the tests go up to 1024), but at the sanitizers'
// pace 1024 of them, made in the dry run and again in the picture, take a second
// where every other input takes milliseconds.
constexpr std::int32_t maxSymbols = 64;

const std::string& folder()
{
    static const std::string dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string t = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessmaru-fuzz-tool-XXXXXX";
        if (!mkdtemp(t.data())) Fail("cannot make the harness's folder " + t);
        static const std::string made = t;
        std::atexit([] { std::filesystem::remove_all(made); });
        return t + "/";
    }();
    return dir;
}

void clearFolder()
{
    for (const auto& entry : std::filesystem::directory_iterator(folder())) std::filesystem::remove_all(entry.path());
}

// A name in the folder for a path the arguments gave: its separators made '_', so
// that it stays there, and a prefix so that it is never "." or "..".
std::string inFolder(const std::string& path)
{
    std::string name = "o-" + path.substr(0, 64);
    // Control characters too: the file layer's messages name the path as it is.
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
    return folder() + name;
}

void write(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

bool exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Every line its own message: "tessmaru: ..." (a batch's "tessmaru: line N: ...")
// or --info's "version=...".
void checkMessages(const std::string& err, const std::string& context)
{
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("tessmaru: ") || line.starts_with("version=") || line.starts_with("Try 'tessmaru --help'"))
            continue;
        // A batch's --info lines carry their line number first.
        if (line.find(": version=") != std::string::npos) continue;
        Fail("a line of standard error that is no message: \"" + line.substr(0, 120) + "\" " + context);
    }
    // The tool's own "the output would need N MiB (W x H pixels)": W and H from sums that
    // did not wrap. Only that message's lines, not a text of the user's echoed in another.
    std::istringstream again(err);
    for (std::string line; std::getline(again, line);) {
        std::string_view text(line);
        text.remove_prefix(std::min(text.size(), std::string_view("tessmaru: ").size()));
        if (text.starts_with("line ")) text.remove_prefix(std::min(text.size(), text.find(": ") + 2));
        constexpr std::string_view need = "the output would need ";
        if (!text.starts_with(need)) continue;
        std::istringstream sizes{std::string(text.substr(need.size()))};
        std::uint64_t mib = 0, w = 0, h = 0;
        std::string unit;
        char open = 0, x = 0;
        sizes >> mib >> unit >> open >> w >> x >> h;
        Require(w < (std::uint64_t{1} << 40) && h < (std::uint64_t{1} << 40), "a size that wrapped: " + err + context);
    }
}

} // namespace

namespace tessmaru::fuzz {

int Tool(const std::uint8_t* bytes, std::size_t size)
{
    if (size == 0) return 0;
    const std::string input(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const unsigned flags = bytes[0];
    std::vector<std::string> args = {"tessmaru"};
    std::size_t at = 0;
    std::string data;
    while (true) {
        const std::size_t end = input.find('\0', at);
        if (end == std::string::npos) {
            if (at < input.size()) args.push_back(input.substr(at));
            break;
        }
        if (end == at) {
            data = input.substr(end + 1);
            break;
        }
        args.push_back(input.substr(at, end - at));
        at = end + 1;
        if (args.size() > maxArgs) return 0;
    }
    const std::string context = "(arguments \"" + Hex(input.substr(0, input.size() - data.size()), 96) + "\")";

    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    int code = -1;
    std::optional<Options> parsed = ParseArguments(static_cast<int>(args.size()), argv.data(), out, err, code);
    if (!parsed) {
        Require(code == exitOk || code == exitUsage, "the parser's exit code " + std::to_string(code) + context);
        if (code == exitOk) Require(!out.str().empty() && err.str().empty(), "help or version without its text" + context);
        else
            Require(err.str().starts_with("tessmaru: ") && out.str().empty(), "a usage error without its message" + context);
        checkMessages(err.str(), context);
        return 0;
    }
    Options o = std::move(*parsed);
    if (o.watch && !o.watchStdin) return 0; // the desktop's clipboard is no input
    if (o.fontSize > 200 || o.commentUp.size() > 256 || o.commentDown.size() > 256) return 0;
    o.maxOutputBytes = maxOutput;
    o.count = std::min(o.count, maxSymbols);

    clearFolder();
    const std::string dataFile = folder() + "data";
    if (o.batch) {
        // At most 8 lines.
        std::size_t lines = 0;
        for (std::size_t i = 0; i < data.size(); ++i)
            if (data[i] == '\n' && ++lines == 8) {
                data.resize(i + 1);
                break;
            }
        if (*o.batch != "-") {
            write(dataFile, data);
            o.batch = dataFile;
        }
        o.output = inFolder(o.output);
        o.jobs = o.jobs == 1 ? 1 : 2;
        std::istringstream in(data);
        try {
            FilePattern pattern(o.output);
        } catch (const std::invalid_argument&) {
            return 0; // the folder's name took the pattern apart
        }
        code = RunBatch(o, in, err);
        Require(code == exitOk || code == exitNoFit || code == exitUsage || code == exitFile,
                "the batch's exit code " + std::to_string(code) + context);
        Require(code == exitOk || !err.str().empty(), "a failed batch without a message" + context);
        checkMessages(err.str(), context);
        return 0;
    }
    if (o.input && *o.input != "-") {
        write(dataFile, data);
        o.input = dataFile;
    }
    // A picture meant for standard output goes to a file: libFuzzer's output is no
    // place for it, and the terminal case is refused before anything is written.
    const OutputType type = OutputTypeOf(o);
    const bool toStandardOutput = o.output.empty() || o.output == "-";
    const bool picture = type != OutputType::none && type != OutputType::pbmtext && type != OutputType::utf8 &&
                         type != OutputType::utf8i;
    if (!toStandardOutput) o.output = inFolder(o.output);
    else if (picture && !(flags & 2)) o.output = folder() + "stdout." + TypeName(type);

    std::istringstream in(data);
    if (o.watchStdin) {
        // Every line of the data in turn, as --watch-stdin follows a producer.
        code = RunWatch(o, out, err, in);
        Require(code == exitOk || code == exitUsage || code == exitFile,
                "the watch's exit code " + std::to_string(code) + context);
        checkMessages(err.str(), context);
        return 0;
    }
    const Console console{&in, (flags & 1) != 0, (flags & 2) != 0};
    code = Run(o, out, err, console);
    Require(code == exitOk || code == exitNoFit || code == exitUsage || code == exitFile,
            "the run's exit code " + std::to_string(code) + context);
    Require(code == exitOk || !err.str().empty(), "a failed run without a message" + context);
    checkMessages(err.str(), context);
    const bool toFile = !o.output.empty() && o.output != "-";
    if (code != exitOk && toFile) Require(!exists(o.output), "a failed run left its output file" + context);
    if (code == exitOk && toFile) Require(exists(o.output), "a run that succeeded without its file" + context);
    if (code == exitOk && !toFile) Require(!out.str().empty(), "a run that succeeded without output" + context);
    if (code == exitOk && type == OutputType::pbmtext && !toFile)
        Require(out.str().starts_with("P1\n"), "PBM text without P1" + context);
    return 0;
}

} // namespace tessmaru::fuzz
