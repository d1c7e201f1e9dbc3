// SPDX-License-Identifier: MIT
#include "Batch.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Errors.h"
#include "FileIO.h"
#include "OptionTable.h"

namespace tessmaru::cli {

FilePattern::FilePattern(const std::string& pattern)
{
    bool number = false;
    std::string* part = &head_;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *part += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            *part += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int width = 0;
        if (j < pattern.size() && pattern[j] == '0') {
            for (++j; j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && width <= 20; ++j)
                width = width * 10 + (pattern[j] - '0');
            if (width < 1 || width > 20)
                throw std::invalid_argument("the -o pattern " + Quoted(pattern) + " asks for " + std::to_string(width) +
                                            " digits; %0Nd takes N from 1 to 20");
        }
        if (j >= pattern.size() || pattern[j] != 'd')
            throw std::invalid_argument("the -o pattern " + Quoted(pattern) +
                                        " has a '%' that is not %d, %0Nd or %% (a literal '%')");
        if (number) throw std::invalid_argument("the -o pattern " + Quoted(pattern) + " has more than one line number");
        number = true;
        width_ = width;
        part = &tail_;
        i = j;
    }
    if (!number)
        throw std::invalid_argument("the -o pattern " + Quoted(pattern) +
                                    " has no line number: a batch needs %d or %0Nd in it (\"sym%04d.png\")");
}

std::string FilePattern::For(std::uint64_t line) const
{
    std::string digits = std::to_string(line);
    if (digits.size() < static_cast<std::size_t>(width_))
        digits.insert(0, static_cast<std::size_t>(width_) - digits.size(), '0');
    return head_ + digits + tail_;
}

bool ReadBatchLine(std::istream& in, std::string& line)
{
    if (!std::getline(in, line)) return false;
    if (line.ends_with('\r')) line.pop_back();
    return true;
}

unsigned ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// What one line gave: its exit code and its messages, each a whole line.
struct Outcome {
    int code = exitOk;
    std::string messages;
};

// Files written at once. Measured on 15 cores, 3000 PNG files into one folder: 15
// jobs took 0.37 s writing as they pleased, 0.28 s two at a time (one at a time
// 0.30 s, four 0.29 s); 4 jobs 0.23 s with two or more.
constexpr std::ptrdiff_t writersAtOnce = 2;

// The workers take the lines in order, one at a time, straight from the list (a
// batch from a pipe makes each line's file as the line comes); each outcome waits
// in its line's slot until the lines before it are reported, so that the messages
// come out in the order of the list whatever the threads do.
class Batch {
public:
    Batch(const Options& o, const RunSetup& setup, const FilePattern& pattern, std::istream& list)
        : o_(o), setup_(setup), pattern_(pattern), list_(list)
    {
    }

    int run(unsigned jobs, std::ostream& err, const BatchProgress& progress);
    // After run: the error number of a failed read of the list; 0 when it was read to its end.
    int readError() const { return readError_; }

private:
    void work();
    // The next line and its index; false at the end of the list or once the batch stops.
    bool take(std::size_t& index, std::string& line);
    Outcome make(std::size_t index, const std::string& line);
    void write(const std::string& path, const std::vector<std::uint8_t>& file);
    // Takes the outcomes ready to be reported, in order; with all, those after a
    // gap too (the lines of a stopped batch that never ran leave gaps).
    std::vector<Outcome> takeReady(bool all);

    const Options& o_;
    const RunSetup& setup_;
    const FilePattern& pattern_;

    std::mutex readLock_; // guards what follows
    std::istream& list_;
    std::size_t read_ = 0; // lines taken
    bool ended_ = false;
    int readError_ = 0;

    std::atomic<bool> stop_{false};

    // The files of a batch share a folder, whose entries the system changes one at a
    // time: many jobs creating and renaming files in it at once wait on each other
    // longer than a few do. So the jobs make their files' bytes all at once but
    // write them a few at a time.
    std::counting_semaphore<> writers_{writersAtOnce};

    std::mutex lock_;                            // guards what follows
    std::condition_variable changed_;            // the last worker has ended
    std::deque<std::optional<Outcome>> pending_; // the outcomes of lines first_, first_ + 1, ...
    std::size_t first_ = 0;
    std::size_t done_ = 0; // lines finished
    unsigned running_ = 0; // workers not yet finished
};

bool Batch::take(std::size_t& index, std::string& line)
{
    const std::lock_guard guard(readLock_);
    if (ended_ || stop_.load(std::memory_order_relaxed)) return false;
    errno = 0;
    if (!ReadBatchLine(list_, line)) {
        ended_ = true;
        if (list_.bad()) readError_ = errno ? errno : EIO;
        return false;
    }
    index = read_++;
    return true;
}

Outcome Batch::make(std::size_t index, const std::string& line)
{
    Outcome out;
    if (line.empty()) return out;
    const std::string where = "line " + std::to_string(index + 1) + ": ";
    std::ostringstream messages;
    try {
        std::vector<std::uint8_t> file;
        out.code = MakeFile(o_, setup_, line, file, messages, where);
        if (out.code == exitOk) write(pattern_.For(index + 1), file);
    } catch (const EFileError& e) {
        messages << "tessmaru: " << where << e.what() << "\n";
        out.code = exitFile;
    } catch (const std::exception& e) {
        // MakeFile reports its own failures; this is only what its report could not take.
        messages << "tessmaru: " << where << e.what() << "\n";
        out.code = exitNoFit;
    }
    // The command line was sound (PrepareRun took it): what a line's own data
    // cannot do, a bad escape included, is that line's failure to be made.
    if (out.code == exitUsage) out.code = exitNoFit;
    out.messages = messages.str();
    return out;
}

void Batch::write(const std::string& path, const std::vector<std::uint8_t>& file)
{
    writers_.acquire();
    struct Release {
        std::counting_semaphore<>& s;
        ~Release() { s.release(); }
    } release{writers_};
    WriteWholeFile(path, file.data(), file.size());
}

void Batch::work()
{
    std::size_t i = 0;
    for (std::string line; take(i, line);) {
        Outcome out = make(i, line);
        if (out.code == exitFile) stop_.store(true, std::memory_order_relaxed);
        const std::lock_guard guard(lock_);
        while (first_ + pending_.size() <= i) pending_.emplace_back();
        pending_[i - first_] = std::move(out);
        ++done_;
    }
    bool last = false;
    {
        const std::lock_guard guard(lock_);
        last = --running_ == 0;
    }
    if (last) changed_.notify_one();
}

std::vector<Outcome> Batch::takeReady(bool all)
{
    std::vector<Outcome> ready;
    for (; !pending_.empty() && (all || pending_.front()); pending_.pop_front(), ++first_)
        if (pending_.front()) ready.push_back(std::move(*pending_.front()));
    return ready;
}

int Batch::run(unsigned jobs, std::ostream& err, const BatchProgress& progress)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bool shown = false;
    auto draw = [&](std::size_t done) {
        err << "\r\033[Ktessmaru: " << done << " lines done" << std::flush;
        shown = true;
    };
    int code = exitOk;
    auto report = [&](const std::vector<Outcome>& ready) {
        for (const Outcome& r : ready) {
            // A file error, which stopped the batch, says the most; then a symbol
            // that did not read back; then data that did not fit.
            auto rank = [](int c) { return c == exitFile ? 3 : c == exitUnread ? 2 : c == exitNoFit ? 1 : 0; };
            if (rank(r.code) > rank(code)) code = r.code;
            if (r.messages.empty()) continue;
            if (shown) err << "\r\033[K";
            err << r.messages;
        }
    };

    running_ = jobs;
    std::vector<std::jthread> workers;
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back([this] { work(); });

    // The workers wake this thread only when the last of them ends: messages and
    // progress wait for the next tick instead of costing a wake-up per line.
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait_for(guard, progress.every, [&] { return running_ == 0; });
        const bool finished = running_ == 0;
        const std::vector<Outcome> ready = takeReady(finished);
        const std::size_t done = done_;
        guard.unlock(); // the workers go on while the terminal takes the text
        report(ready);
        const bool late = Clock::now() - start >= progress.after;
        if (progress.show && (shown || late)) draw(done);
        if (finished) break;
        guard.lock();
    }
    workers.clear();
    if (shown) err << "\n" << std::flush;
    return code;
}

} // namespace

int RunBatch(const Options& o, std::istream& in, std::ostream& err, const BatchProgress& progress)
{
    std::optional<FilePattern> pattern;
    try {
        pattern.emplace(o.output);
    } catch (const std::invalid_argument& e) {
        err << "tessmaru: " << e.what() << "\n";
        return exitUsage;
    }
    RunSetup setup;
    if (const int code = PrepareRun(o, err, setup); code != exitOk) return code;
    const std::string name = o.batch.value_or("-");
    auto cannot = [&](const char* what, int error) {
        err << "tessmaru: " << what << " " << Quoted(name) << ": " << std::strerror(error) << "\n";
        return exitFile;
    };
    std::ifstream file;
    if (name != "-") {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) return cannot("Cannot open file", errno);
        if (S_ISDIR(st.st_mode)) return cannot("Cannot read file", EISDIR);
        errno = 0;
        file.open(name, std::ios::binary);
        if (!file.is_open()) return cannot("Cannot open file", errno ? errno : EACCES);
    }
    Batch batch(o, setup, *pattern, name == "-" ? in : file);
    const unsigned jobs = o.jobs > 0 ? static_cast<unsigned>(o.jobs) : ProcessorCount();
    const int code = batch.run(jobs, err, progress);
    if (batch.readError() != 0) return cannot("Cannot read file", batch.readError());
    return code;
}

} // namespace tessmaru::cli
