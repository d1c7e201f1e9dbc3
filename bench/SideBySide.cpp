// SPDX-License-Identifier: MIT
#include "SideBySide.h"

#include <algorithm>
#include <ctime>

namespace tessmaru::bench {
namespace {

// CPU time of the calling thread: waiting and preemption do not count, nor does work done on other
// threads.
double threadMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) * 1e-3;
}

// One pair of clock readings spans all the calls, which spreads the clock's own cost.
double timeCalls(const std::function<void()>& work, long calls)
{
    const double start = threadMicroseconds();
    for (long i = 0; i < calls; ++i) work();
    return threadMicroseconds() - start;
}

// Calls of work that take about block microseconds: doubled until a tenth of the
// block is measured, then scaled.
long callsFor(const std::function<void()>& work, double block)
{
    work(); // caches and the work's own first-call setup
    long calls = 1;
    double spent = timeCalls(work, calls);
    // With a block of 20000 and 300 a call, the runs of 1, 2 and 4 stay under 2000; 8 calls take
    // 2400 and scale to 66.
    while (spent < block / 10 && calls < (1L << 30)) {
        calls *= 2;
        spent = timeCalls(work, calls);
    }
    // The floor of 1e-3 avoids a division by zero, and work longer than a block still gets one
    // call.
    return std::max(1L, static_cast<long>(static_cast<double>(calls) * block / std::max(spent, 1e-3)));
}

} // namespace

RoundTimes SideBySide(const std::vector<std::function<void()>>& works, int rounds, double blockMicroseconds)
{
    std::vector<long> calls;
    for (const auto& w : works) calls.push_back(callsFor(w, blockMicroseconds));
    RoundTimes times(static_cast<std::size_t>(rounds), std::vector<double>(works.size()));
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < works.size(); ++k) {
            // The starting work moves on each round: two works run 0, 1 and then 1, 0, so neither
            // always follows the other.
            const std::size_t w = (k + static_cast<std::size_t>(r)) % works.size();
            times[static_cast<std::size_t>(r)][w] = timeCalls(works[w], calls[w]) / static_cast<double>(calls[w]);
        }
    return times;
}

double MedianRatio(const RoundTimes& times, std::size_t slower, std::size_t faster)
{
    std::vector<double> ratios;
    // Divided within a round, so that a slow spell hitting both works largely cancels out.
    for (const auto& round : times) ratios.push_back(round[slower] / round[faster]);
    if (ratios.empty()) return 0;
    // The middle one of 15 is index 7; an even count takes the upper of the two middle ratios.
    std::nth_element(ratios.begin(), ratios.begin() + static_cast<std::ptrdiff_t>(ratios.size() / 2), ratios.end());
    return ratios[ratios.size() / 2];
}

} // namespace tessmaru::bench
