// SPDX-License-Identifier: MIT
// tessmaru --batch: one symbol file for each line of a list, the lines made and
// written on several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "Tool.h"

namespace tessmaru::cli {

// The -o of a batch: a path with one %d, or %0Nd (at least N digits, N from 1 to
// 20, zeros in front), that the line number replaces; %% is a '%'.
class FilePattern {
public:
    // std::invalid_argument, its message for the user, for a pattern without
    // exactly one number or with a '%' that starts nothing of the above.
    explicit FilePattern(const std::string& pattern);
    // The path of line number line (from 1).
    std::string For(std::uint64_t line) const;

private:
    std::string head_, tail_; // '%%' already made '%'
    int width_ = 0;
};

// The lines of a list, read in blocks as the jobs take them: each up to '\n',
// without a trailing '\r' (a final '\n' ends the last line and starts none), and
// none longer than a bound, so that an endless line costs no more than the bound.
class BatchLines {
public:
    enum class Got { line, end, tooLong, failed, stopped };

    // The lines of descriptor fd (a file or a pipe), which stays the caller's.
    static std::unique_ptr<BatchLines> FromDescriptor(int fd, std::size_t most);
    // The lines of a stream (in process).
    static std::unique_ptr<BatchLines> FromStream(std::istream& in, std::size_t most);
    virtual ~BatchLines() = default;

    // The next line into line; tooLong for one of more than most bytes (nothing of
    // it kept, nothing after it read); failed with Error() set; stopped once Stop
    // was called. Before it waits for the list, stalled is called: nothing is ready.
    Got Next(std::string& line, const std::function<void()>& stalled = {});
    int Error() const { return error_; }
    // From any thread: a Next that waits for the list returns stopped.
    virtual void Stop() {}

protected:
    explicit BatchLines(std::size_t most) : most_(most) {}
    // Some bytes of the list into to: how many, 0 at its end, -1 with errno set, -2
    // when stopped.
    virtual long fill(char* to, std::size_t size) = 0;
    // Whether fill would return without waiting.
    virtual bool ready() = 0;

private:
    std::size_t most_;
    std::string buffer_;
    std::size_t start_ = 0, scanned_ = 0; // the next line begins at start_; no '\n' before scanned_
    bool ended_ = false;
    int error_ = 0;
};

// The processors this process may run on (its affinity), at least 1.
unsigned ProcessorCount();

// Progress on standard error: a line rewritten in place, for a terminal.
struct BatchProgress {
    bool show = false;                    // standard error is a terminal
    std::chrono::milliseconds after{500}; // shown once the batch has run this long
    std::chrono::milliseconds every{100}; // redrawn this often
};

// Runs the batch that options.batch names ("-": the list is read from in, or from
// the descriptor inFd when it is 0 or more). Each line is made as MakeFile makes
// TEXT, into the file that the pattern -o gives for its number (the first line's is
// options.numberFrom); an empty line makes no file and keeps its number.
// options.jobs lines are made at once (0: ProcessorCount()); the files do not depend
// on it, nor on which of several lines naming one file ends first: the file is the
// last line's. The list is read as the jobs take its lines, so a batch from a pipe
// makes each line's file as the line comes, and memory does not grow with the list.
// Files that replace existing ones are put on the disk in groups, each before any
// of them takes its place: the group is closed when it is full, when the list
// keeps the jobs waiting, and at the end. Messages name their line and come out in
// the order of the lines. Returns exitOk; exitNoFit when a line did not fit (the
// others are still made), or when a line is longer than any text the options can
// hold, which stops the batch there; exitFile when the list cannot be read or a file
// cannot be written, which stops the batch at once: no line is taken after it (lines
// already taken are finished), and a batch waiting for a pipe stops waiting.
int RunBatch(const Options& options, std::istream& in, std::ostream& err, const BatchProgress& progress = {}, int inFd = -1);

} // namespace tessmaru::cli
