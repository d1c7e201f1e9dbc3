// SPDX-License-Identifier: MIT
// tessmaru --batch: one symbol file for each line of a list, the lines made and
// written on several threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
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

// The next line of a list into line: up to '\n', without a trailing '\r'; false at
// the end (a final '\n' ends the last line and starts none).
bool ReadBatchLine(std::istream& in, std::string& line);

// The processors this process may run on (its affinity), at least 1.
unsigned ProcessorCount();

// Progress on standard error: a line rewritten in place, for a terminal.
struct BatchProgress {
    bool show = false;                    // standard error is a terminal
    std::chrono::milliseconds after{500}; // shown once the batch has run this long
    std::chrono::milliseconds every{100}; // redrawn this often
};

// Runs the batch that options.batch names ("-": the list is read from in). Each
// line is made as MakeFile makes TEXT, into the file that the pattern -o gives for
// its number; an empty line makes no file and keeps its number. options.jobs lines
// are made at once (0: ProcessorCount()); the files do not depend on it. The list
// is read as the jobs take its lines, so a batch from a pipe makes each line's file
// as the line comes, and memory does not grow with the list. Messages name their
// line and come out in the order of the lines. Returns exitOk; exitNoFit when a
// line did not fit (the others are still made); exitFile when the list cannot be
// read or a file cannot be written, which stops the batch: no line is taken after
// it (lines already taken are finished).
int RunBatch(const Options& options, std::istream& in, std::ostream& err, const BatchProgress& progress = {});

} // namespace tessmaru::cli
