// SPDX-License-Identifier: MIT
#include "Batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <semaphore>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Errors.h"
#include "FileIO.h"
#include "OptionTable.h"
#include "RunSteps.h"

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

BatchLines::Got BatchLines::Next(std::string& line, const std::function<void()>& stalled)
{
    if (error_ != 0) return Got::failed;
    for (;;) {
        const std::size_t newline = buffer_.find('\n', scanned_);
        const bool whole = newline != std::string::npos;
        if (whole || (ended_ && start_ < buffer_.size())) {
            const std::size_t end = whole ? newline : buffer_.size();
            std::size_t length = end - start_;
            if (length > 0 && buffer_[end - 1] == '\r') --length;
            const bool tooLong = length > most_;
            if (!tooLong) line.assign(buffer_, start_, length);
            start_ = scanned_ = whole ? newline + 1 : buffer_.size();
            return tooLong ? Got::tooLong : Got::line;
        }
        if (ended_) return Got::end;
        // A line without its end yet, longer than the bound even without a '\r'.
        if (buffer_.size() - start_ > most_ + 1) return Got::tooLong;
        buffer_.erase(0, start_);
        start_ = 0;
        scanned_ = buffer_.size();
        if (!ready() && stalled) stalled();
        char block[1 << 16];
        const long n = fill(block, sizeof block);
        if (n == -2) return Got::stopped;
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = errno ? errno : EIO;
            return Got::failed;
        }
        if (n == 0) ended_ = true;
        buffer_.append(block, static_cast<std::size_t>(n));
    }
}

namespace {

// A file or a pipe; a stop is an event beside it that a wait sees too.
class DescriptorLines final : public BatchLines {
public:
    DescriptorLines(int fd, std::size_t most) : BatchLines(most), fd_(fd), stop_(::eventfd(0, EFD_CLOEXEC)) {}
    ~DescriptorLines() override
    {
        if (stop_ >= 0) ::close(stop_);
    }
    void Stop() override
    {
        const std::uint64_t one = 1;
        if (stop_ >= 0 && ::write(stop_, &one, sizeof one) < 0) {
        }
    }

private:
    long fill(char* to, std::size_t size) override
    {
        pollfd wait[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(wait, stop_ >= 0 ? 2 : 1, -1) < 0) return -1;
        if (stop_ >= 0 && (wait[1].revents & POLLIN)) return -2;
        return ::read(fd_, to, size);
    }
    bool ready() override
    {
        pollfd now{fd_, POLLIN, 0};
        return ::poll(&now, 1, 0) != 0;
    }

    int fd_, stop_;
};

// A stream, in process: what its buffer holds is taken without waiting for more.
class StreamLines final : public BatchLines {
public:
    StreamLines(std::istream& in, std::size_t most) : BatchLines(most), in_(*in.rdbuf()) {}

private:
    long fill(char* to, std::size_t size) override
    {
        std::streamsize n = 0;
        if (in_.in_avail() <= 0) {
            const auto c = in_.sbumpc(); // waits
            if (c == std::char_traits<char>::eof()) return 0;
            to[n++] = std::char_traits<char>::to_char_type(c);
        }
        const std::streamsize avail = in_.in_avail();
        if (avail > 0) n += in_.sgetn(to + n, std::min<std::streamsize>(avail, static_cast<std::streamsize>(size) - n));
        return static_cast<long>(n);
    }
    bool ready() override { return in_.in_avail() != 0; }

    std::streambuf& in_;
};

} // namespace

std::unique_ptr<BatchLines> BatchLines::FromDescriptor(int fd, std::size_t most)
{
    return std::make_unique<DescriptorLines>(fd, most);
}

std::unique_ptr<BatchLines> BatchLines::FromStream(std::istream& in, std::size_t most)
{
    return std::make_unique<StreamLines>(in, most);
}

unsigned ProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// The longest line that a symbol of the options could still take: the most the
// series holds at any version (a line too long for the version given is only that
// line's failure), four times over as typed (UTF-8 and escapes take more bytes than
// the data).
std::uint64_t lineLimit(const Options& o)
{
    Options any = o;
    any.version = 0;
    return 4 * dataLimit(any) + 4;
}

// What one line gave: its exit code and its messages, each a whole line.
struct Outcome {
    int code = exitOk;
    std::string messages;
};

// Files written at once. Measured on 15 cores, 3000 PNG files into one folder: 15
// jobs took 0.37 s writing as they pleased, 0.28 s two at a time (one at a time
// 0.30 s, four 0.29 s); 4 jobs 0.23 s with two or more.
constexpr std::ptrdiff_t writersAtOnce = 2;

// Replacements put on the disk together: one wait of the disk for all of them.
constexpr std::size_t groupSize = 128;

struct TargetHash {
    std::size_t operator()(const TFileTarget& t) const noexcept
    {
        return std::hash<std::string>()(t.name) ^ (t.inode * 0x9e3779b97f4a7c15u) ^ t.device;
    }
};

// The workers take the lines in order, one at a time, straight from the list (a
// batch from a pipe makes each line's file as the line comes); each outcome waits
// in its line's slot until the lines before it are reported, so that the messages
// come out in the order of the list whatever the threads do.
//
// Lines naming one file (through "..", links or hard links) end as the last of them
// left it, whichever job ends first: a file's claim holds the latest line that
// wrote it, a line older than the claim writes nothing, and writes of one file wait
// for each other. A claim is kept until every line before it is reported.
class Batch {
public:
    Batch(const Options& o, const RunSetup& setup, const FilePattern& pattern, BatchLines& list)
        : o_(o), setup_(setup), pattern_(pattern), list_(list)
    {
    }

    int run(unsigned jobs, std::ostream& err, const BatchProgress& progress);
    // After run: the error number of a failed read of the list; 0 when it was read to its end.
    int readError() const { return readError_; }

private:
    struct Claim {
        std::size_t line = 0;
        bool busy = false;    // being written
        bool grouped = false; // waiting in the group
    };
    struct Waiting {
        std::size_t index;
        std::unique_ptr<TFileWriter> writer;
        Outcome out;
    };

    void work();
    // The next line and its index; false at the end of the list or once the batch stops.
    bool take(std::size_t& index, std::string& line);
    std::string where(std::size_t index) const { return "line " + std::to_string(o_.numberFrom + index) + ": "; }
    // The outcome of the line, or none when the group publishes it later.
    std::optional<Outcome> make(std::size_t index, const std::string& line);
    bool write(std::size_t index, const std::string& path, const std::vector<std::uint8_t>& file, Outcome& out);
    bool writeNow(std::size_t index, TFileWriter& writer, const std::vector<std::uint8_t>& file);
    // Waits until no other write of target is under way: false when a later line
    // has written it already. Under writeLock_.
    bool claim(std::unique_lock<std::mutex>& guard, const TFileTarget& target, std::size_t index);
    // Puts the group on the disk and in place. Under writeLock_, which it lets go meanwhile.
    void flush(std::unique_lock<std::mutex>& guard);
    void publish(std::size_t index, Outcome out);
    void stop();
    // Takes the outcomes ready to be reported, in order; with all, those after a
    // gap too (the lines of a stopped batch that never ran leave gaps).
    std::vector<Outcome> takeReady(bool all);
    void forgetClaims();

    const Options& o_;
    const RunSetup& setup_;
    const FilePattern& pattern_;

    std::mutex readLock_; // guards what follows
    BatchLines& list_;
    std::size_t read_ = 0; // lines taken
    bool ended_ = false;
    int readError_ = 0;

    std::atomic<bool> stop_{false};

    // The files of a batch share a folder, whose entries the system changes one at a
    // time: many jobs creating and renaming files in it at once wait on each other
    // longer than a few do. So the jobs make their files' bytes all at once but
    // write them a few at a time.
    std::counting_semaphore<> writers_{writersAtOnce};

    std::mutex writeLock_; // guards what follows; taken before lock_ when both are
    std::condition_variable claimFreed_;
    std::unordered_map<TFileTarget, Claim, TargetHash> claims_;
    std::vector<Waiting> group_;
    bool stalled_ = false; // the list keeps the jobs waiting: a replacement is put in place at once

    std::mutex lock_;                            // guards what follows
    std::condition_variable changed_;            // the last worker has ended
    std::deque<std::optional<Outcome>> pending_; // the outcomes of lines first_, first_ + 1, ...
    std::size_t first_ = 0;
    std::size_t done_ = 0; // lines finished
    unsigned running_ = 0; // workers not yet finished
};

void Batch::stop()
{
    stop_.store(true, std::memory_order_relaxed);
    list_.Stop();
}

bool Batch::take(std::size_t& index, std::string& line)
{
    const std::lock_guard guard(readLock_);
    if (ended_ || stop_.load(std::memory_order_relaxed)) return false;
    const BatchLines::Got got = list_.Next(line, [this] {
        std::unique_lock write(writeLock_);
        stalled_ = true;
        flush(write);
    });
    {
        const std::lock_guard write(writeLock_);
        stalled_ = false;
    }
    switch (got) {
    case BatchLines::Got::line: index = read_++; return true;
    case BatchLines::Got::tooLong: {
        const std::size_t at = read_++;
        ended_ = true;
        stop();
        publish(at, {exitNoFit, "tessmaru: " + where(at) + "the line is longer than the " + std::to_string(lineLimit(o_)) +
                                    " bytes of text that the symbols asked for can take; the batch stops here\n"});
        return false;
    }
    case BatchLines::Got::failed: readError_ = list_.Error(); break;
    case BatchLines::Got::end:
    case BatchLines::Got::stopped: break;
    }
    ended_ = true;
    return false;
}

std::optional<Outcome> Batch::make(std::size_t index, const std::string& line)
{
    Outcome out;
    if (line.empty()) return out;
    std::ostringstream messages;
    bool later = false;
    try {
        std::vector<std::uint8_t> file;
        out.code = MakeFile(o_, setup_, line, file, messages, where(index));
        out.messages = messages.str();
        if (out.code == exitOk) later = write(index, pattern_.For(o_.numberFrom + index), file, out);
    } catch (const EFileError& e) {
        messages << "tessmaru: " << where(index) << e.what() << "\n";
        out.messages = messages.str();
        out.code = exitFile;
    } catch (const std::exception& e) {
        // MakeFile reports its own failures; this is only what its report could not take.
        messages << "tessmaru: " << where(index) << e.what() << "\n";
        out.messages = messages.str();
        out.code = exitNoFit;
    }
    // The command line was sound (PrepareRun took it): what a line's own data
    // cannot do, a bad escape included, is that line's failure to be made.
    if (out.code == exitUsage) out.code = exitNoFit;
    if (later) return std::nullopt;
    return out;
}

bool Batch::claim(std::unique_lock<std::mutex>& guard, const TFileTarget& target, std::size_t index)
{
    for (;;) {
        Claim& c = claims_[target];
        if (c.line > index) return false;
        if (c.busy) {
            claimFreed_.wait(guard);
            continue;
        }
        if (c.grouped) {
            // An older line's replacement, not yet in place: this line's takes its turn.
            const auto older = std::find_if(group_.begin(), group_.end(), [&](const Waiting& w) {
                return w.index == c.line && w.writer->Target() == target;
            });
            if (older != group_.end()) {
                Waiting dropped = std::move(*older);
                group_.erase(older);
                publish(dropped.index, std::move(dropped.out));
            }
        }
        c = {index, false, false};
        return true;
    }
}

// Returns true when the outcome is left to the group.
bool Batch::write(std::size_t index, const std::string& path, const std::vector<std::uint8_t>& file, Outcome& out)
{
    std::unique_ptr<TFileWriter> writer;
    {
        writers_.acquire();
        struct Release {
            std::counting_semaphore<>& s;
            ~Release() { s.release(); }
        } release{writers_};
        writer = std::make_unique<TFileWriter>(path);
        if (!writer->Replaces()) return writeNow(index, *writer, file);
        writer->Write(file.data(), file.size());
        writer->StartSync();
    }
    // The group is put in place outside the writers' turns: the others go on meanwhile.
    const TFileTarget target = writer->Target();
    std::unique_lock guard(writeLock_);
    if (!claim(guard, target, index)) return false;
    claims_[target].grouped = true;
    group_.push_back({index, std::move(writer), std::move(out)});
    if (group_.size() >= groupSize || stalled_) flush(guard);
    return true;
}

// A new file or one written in place, while no other line writes it.
bool Batch::writeNow(std::size_t index, TFileWriter& writer, const std::vector<std::uint8_t>& file)
{
    const TFileTarget target = writer.Target();
    {
        std::unique_lock guard(writeLock_);
        if (!claim(guard, target, index)) return false;
        claims_[target].busy = true;
    }
    struct Free {
        Batch& b;
        const TFileTarget& target;
        ~Free()
        {
            const std::lock_guard again(b.writeLock_);
            b.claims_[target].busy = false;
            b.claimFreed_.notify_all();
        }
    } free{*this, target};
    writer.Write(file.data(), file.size());
    writer.Commit();
    return false;
}

void Batch::flush(std::unique_lock<std::mutex>& guard)
{
    if (group_.empty()) return;
    std::vector<Waiting> group = std::move(group_);
    group_.clear();
    for (Waiting& w : group) {
        Claim& c = claims_[w.writer->Target()];
        c.grouped = false;
        c.busy = true;
    }
    guard.unlock();
    // Every file's writing was started when it was written: the waits overlap.
    bool failed = false;
    for (Waiting& w : group) {
        try {
            w.writer->Sync();
        } catch (const EFileError& e) {
            w.out.messages += "tessmaru: " + where(w.index) + e.what() + "\n";
            w.out.code = exitFile;
        }
    }
    for (Waiting& w : group) {
        if (w.out.code == exitFile) {
            failed = true;
            continue;
        }
        try {
            w.writer->Commit();
        } catch (const EFileError& e) {
            w.out.messages += "tessmaru: " + where(w.index) + e.what() + "\n";
            w.out.code = exitFile;
            failed = true;
        }
    }
    guard.lock();
    for (Waiting& w : group) {
        claims_[w.writer->Target()].busy = false;
        publish(w.index, std::move(w.out));
    }
    claimFreed_.notify_all();
    if (failed) stop();
}

void Batch::publish(std::size_t index, Outcome out)
{
    const std::lock_guard guard(lock_);
    while (first_ + pending_.size() <= index) pending_.emplace_back();
    pending_[index - first_] = std::move(out);
    ++done_;
}

void Batch::work()
{
    std::size_t i = 0;
    for (std::string line; take(i, line);) {
        std::optional<Outcome> out = make(i, line);
        if (!out) continue; // the group reports it
        if (out->code == exitFile) stop();
        publish(i, std::move(*out));
    }
    {
        // The last worker to end puts what is left of the group in place.
        std::unique_lock write(writeLock_);
        flush(write);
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

// Claims older than every line not yet reported can no longer be met.
void Batch::forgetClaims()
{
    std::size_t first = 0;
    {
        const std::lock_guard guard(lock_);
        first = first_;
    }
    const std::lock_guard guard(writeLock_);
    std::erase_if(claims_, [&](const auto& entry) {
        const Claim& c = entry.second;
        return !c.busy && !c.grouped && c.line < first;
    });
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
        forgetClaims();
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

int RunBatch(const Options& o, std::istream& in, std::ostream& err, const BatchProgress& progress, int inFd)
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
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(lineLimit(o), SIZE_MAX / 2));
    std::unique_ptr<BatchLines> lines;
    int file = -1;
    if (name != "-") {
        file = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return cannot("Cannot open file", errno);
        struct stat st {};
        if (::fstat(file, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(file);
            return cannot("Cannot read file", EISDIR);
        }
        lines = BatchLines::FromDescriptor(file, most);
    } else if (inFd >= 0) {
        lines = BatchLines::FromDescriptor(inFd, most);
    } else {
        lines = BatchLines::FromStream(in, most);
    }
    Batch batch(o, setup, *pattern, *lines);
    const unsigned jobs = o.jobs > 0 ? static_cast<unsigned>(o.jobs) : ProcessorCount();
    const int code = batch.run(jobs, err, progress);
    if (file >= 0) ::close(file);
    if (batch.readError() != 0) return cannot("Cannot read file", batch.readError());
    return code;
}

} // namespace tessmaru::cli
