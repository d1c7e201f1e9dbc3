// SPDX-License-Identifier: MIT
// Ratios of speed measured side by side. Two encoders timed minutes apart meet
// different loads on a shared machine (two- to three-fold here), and each meets
// it differently; rounds that alternate them meet the same load, so the ratio
// of each round is a fair one even when the times themselves move.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tessmaru::bench {

// Processor time per call of each work in each round: times[round][work], in
// microseconds. Every round runs each work for a block of calls of about
// blockMicroseconds, the order turned by one every round.
using RoundTimes = std::vector<std::vector<double>>;
RoundTimes SideBySide(const std::vector<std::function<void()>>& works, int rounds = 15, double blockMicroseconds = 1000);

// The median over the rounds of times[round][slower] / times[round][faster]:
// how many times faster the work `faster` was than `slower`, round by round.
double MedianRatio(const RoundTimes& times, std::size_t slower, std::size_t faster);

} // namespace tessmaru::bench
