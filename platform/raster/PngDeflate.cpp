// SPDX-License-Identifier: MIT
// Deflate as RFC 1951 defines it (a dynamic Huffman block), inside zlib's frame of
// RFC 1950, for the PNG writer's structured pictures.
#include "PngDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

namespace tessmaru {
namespace {

constexpr std::size_t maxMatch = 258, minMatch = 3;
constexpr std::size_t maxDistance = 32768;
// A match from the row above or a run this long is taken without a look along the
// hash chain, which would rarely find a longer one.
constexpr std::size_t goodEnough = 8;
constexpr std::uint32_t adlerBase = 65521;
constexpr unsigned endOfBlock = 256;
constexpr std::size_t literalSymbols = 286, distanceSymbols = 30, lengthCodeSymbols = 19;

// A symbol of a code and the extra bits after it.
struct Coded {
    unsigned symbol;
    int extraBits;
    unsigned extra;
};

// Lengths 3..258: symbols 257..285, by the rule behind RFC 1951's table (four
// symbols for each count of extra bits from 1 to 5); 258 has a symbol of its own.
constexpr Coded lengthCode(std::size_t length)
{
    if (length == maxMatch) return {285, 0, 0};
    const auto v = static_cast<unsigned>(length - minMatch);
    if (v < 8) return {257 + v, 0, 0};
    const int top = std::bit_width(v) - 1;
    return {257 + 4 * static_cast<unsigned>(top - 1) + ((v >> (top - 2)) & 3), top - 2, v & ((1u << (top - 2)) - 1)};
}

// Distances 1..32768: symbols 0..29, two for each count of extra bits from 1 to 13.
constexpr Coded distanceCode(std::size_t distance)
{
    const auto v = static_cast<unsigned>(distance - 1);
    if (v < 4) return {v, 0, 0};
    const int top = std::bit_width(v) - 1;
    return {2 * static_cast<unsigned>(top) + ((v >> (top - 1)) & 1), top - 1, v & ((1u << (top - 1)) - 1)};
}

// Bytes equal from a and b on, up to limit, a word at a time.
std::size_t common(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit)
{
    std::size_t n = 0;
    for (; n + 8 <= limit; n += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8); // little-endian loads
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

// The Adler-32 of a stream of n1 bytes (adler1) followed by n2 bytes (adler2, taken
// alone): A is one plus the sum of the bytes and B the sum of A after each byte, so
// the second part's B grows by n2 times the first part's byte sum.
std::uint32_t adlerJoin(std::uint32_t adler1, std::uint32_t adler2, std::size_t n2)
{
    const std::uint32_t a1 = adler1 & 0xFFFF, b1 = adler1 >> 16, a2 = adler2 & 0xFFFF, b2 = adler2 >> 16;
    const std::uint32_t a = (a1 + a2 + adlerBase - 1) % adlerBase;
    const std::uint64_t sum1 = (a1 + adlerBase - 1) % adlerBase;
    const auto b = static_cast<std::uint32_t>((b1 + b2 + (n2 % adlerBase) * sum1) % adlerBase);
    return (b << 16) | a;
}

// A token of the parse: a literal byte, or a match (the top bit set, the length
// less 3 in bits 16 to 23, the distance less 1 below).
constexpr std::uint32_t matchFlag = 0x80000000u;

// The stream's Adler-32: each distinct scanline summed once, a repeated one joined
// by its sum.
struct StreamAdler {
    std::uint32_t adler = 1, lineAdler = 1;
    void Line(const std::uint8_t* scanline, std::size_t size, bool repeated)
    {
        if (!repeated) lineAdler = Adler32(1, scanline, size);
        adler = adlerJoin(adler, lineAdler, size);
    }
};

// Bits least significant first, as deflate packs them.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void Put(std::uint32_t bits, int count)
    {
        acc_ |= std::uint64_t{bits} << n_;
        n_ += count;
        if (n_ >= 32) {
            for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(acc_ >> (8 * i)));
            acc_ >>= 32;
            n_ -= 32;
        }
    }
    void Put(const StructuredDeflate::Code& code, unsigned symbol) { Put(code.bits[symbol], code.lengths[symbol]); }
    // Up to the next whole byte.
    void Finish()
    {
        for (; n_ > 0; n_ -= 8, acc_ >>= 8) out_.push_back(static_cast<std::uint8_t>(acc_));
        n_ = 0;
    }

private:
    std::vector<std::uint8_t>& out_;
    std::uint64_t acc_ = 0;
    int n_ = 0;
};

// The tokens in the block's codes.
void emit(BitWriter& w, const std::vector<std::uint32_t>& tokens, const StructuredDeflate::Code& lit,
          const StructuredDeflate::Code& dist)
{
    for (std::uint32_t t : tokens) {
        if (!(t & matchFlag)) {
            w.Put(lit, t);
            continue;
        }
        const Coded l = lengthCode(((t >> 16) & 0xFF) + minMatch), d = distanceCode((t & 0xFFFF) + 1);
        w.Put(lit, l.symbol);
        w.Put(static_cast<std::uint32_t>(l.extra), l.extraBits);
        w.Put(dist, d.symbol);
        w.Put(static_cast<std::uint32_t>(d.extra), d.extraBits);
    }
}

StructuredDeflate::Code canonical(std::vector<std::uint8_t> lengths)
{
    std::array<std::uint16_t, 17> count{}, next{};
    for (std::uint8_t l : lengths) ++count[l];
    count[0] = 0;
    for (int bits = 1; bits <= 16; ++bits) next[bits] = static_cast<std::uint16_t>((next[bits - 1] + count[bits - 1]) << 1);
    StructuredDeflate::Code code{std::move(lengths), {}};
    code.bits.assign(code.lengths.size(), 0);
    for (std::size_t s = 0; s < code.lengths.size(); ++s) {
        const int l = code.lengths[s];
        if (l == 0) continue;
        const unsigned c = next[l]++;
        unsigned reversed = 0;
        for (int i = 0; i < l; ++i) reversed |= ((c >> i) & 1u) << (l - 1 - i);
        code.bits[s] = static_cast<std::uint16_t>(reversed);
    }
    return code;
}

// The code lengths of both codes as one sequence in the code-length alphabet:
// 16 repeats the length before 3 to 6 times, 17 and 18 give 3 to 10 and 11 to 138
// zeros. Pairs of symbol and extra value.
std::vector<std::uint8_t> runLengthCoded(const std::vector<std::uint8_t>& all)
{
    std::vector<std::uint8_t> out;
    auto put = [&](unsigned symbol, unsigned extra) {
        out.push_back(static_cast<std::uint8_t>(symbol));
        out.push_back(static_cast<std::uint8_t>(extra));
    };
    for (std::size_t i = 0; i < all.size();) {
        const std::uint8_t l = all[i];
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == l) ++run;
        i += run;
        if (l == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138))
                put(18, static_cast<unsigned>(std::min<std::size_t>(run, 138) - 11));
            if (run >= 3) put(17, static_cast<unsigned>(run - 3)), run = 0;
        } else {
            put(l, 0);
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6))
                put(16, static_cast<unsigned>(std::min<std::size_t>(run, 6) - 3));
        }
        for (; run > 0; --run) put(l, 0);
    }
    return out;
}

// The order in which the code-length code's lengths are sent.
constexpr std::uint8_t lengthOrder[lengthCodeSymbols] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The code-length code's lengths in the order they are sent.
std::vector<std::uint8_t> lengthsInOrder(const StructuredDeflate::Code& code)
{
    std::vector<std::uint8_t> ordered(lengthCodeSymbols);
    for (std::size_t k = 0; k < lengthCodeSymbols; ++k) ordered[k] = code.lengths[lengthOrder[k]];
    return ordered;
}

int extraBitsOfLengthSymbol(unsigned symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

// Counts the symbols a code needs to send: past the last used one, at least least.
std::size_t sentCount(const std::vector<std::uint8_t>& lengths, std::size_t least)
{
    std::size_t n = lengths.size();
    while (n > least && lengths[n - 1] == 0) --n;
    return n;
}

} // namespace

std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint32_t> freq, int limit)
{
    for (std::size_t i = 0,
                     used = static_cast<std::size_t>(std::count_if(freq.begin(), freq.end(), [](auto f) { return f > 0; }));
         used < 2 && i < freq.size(); ++i)
        if (freq[i] == 0) freq[i] = 1, ++used;
    std::vector<std::uint8_t> lengths(freq.size(), 0);
    std::vector<std::size_t> order;
    for (std::size_t s = 0; s < freq.size(); ++s)
        if (freq[s] > 0) order.push_back(s);
    const std::size_t m = order.size();
    if (m < 2) return lengths;
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1, 0);
    std::vector<std::uint8_t> depth(2 * m - 1, 0);
    for (;;) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return freq[a] < freq[b]; });
        for (std::size_t i = 0; i < m; ++i) weight[i] = freq[order[i]];
        // Two queues: the sorted leaves and the inner nodes, which are made in
        // order of weight; the two lightest of both fronts are joined.
        std::size_t leaf = 0, inner = m;
        auto lightest = [&](std::size_t made) {
            if (leaf < m && (inner >= made || weight[leaf] <= weight[inner])) return leaf++;
            return inner++;
        };
        for (std::size_t made = m; made < 2 * m - 1; ++made) {
            const std::size_t a = lightest(made), b = lightest(made);
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made;
        }
        depth[2 * m - 2] = 0;
        int deepest = 0;
        for (std::size_t i = 2 * m - 2; i-- > 0;) {
            depth[i] = static_cast<std::uint8_t>(depth[parent[i]] + 1);
            deepest = std::max<int>(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (std::size_t i = 0; i < m; ++i) lengths[order[i]] = depth[i];
            return lengths;
        }
        // Too deep: flatter frequencies until the tree fits (all equal is a
        // balanced tree, well inside every limit deflate sets).
        for (std::size_t s : order) freq[s] = (freq[s] + 1) / 2;
    }
}

std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* data, std::size_t size)
{
    std::uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        // 5552 bytes is the most that cannot overflow 32 bits before the reduction.
        std::size_t n = std::min<std::size_t>(size, 5552);
        size -= n;
        for (; n > 0; --n) {
            a += *data++;
            b += a;
        }
        a %= adlerBase;
        b %= adlerBase;
    }
    return (b << 16) | a;
}

namespace {

constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

StructuredDeflate::StructuredDeflate(PngRows& rows, std::uint32_t height, std::size_t rowBytes)
    : rows_(rows), height_(height), rowBytes_(rowBytes), litFreq_(literalSymbols, 0), distFreq_(distanceSymbols, 0)
{
    std::uint64_t extraBits = 0;
    if (!parse(extraBits)) return;
    litFreq_[endOfBlock] = 1;
    makeCodes();
    std::uint64_t bits = 3 + 5 + 5 + 4 + extraBits;
    bits += 3 * std::uint64_t{sentCount(lengthsInOrder(lengthsCode_), 4)};
    for (std::size_t i = 0; i < lengthSymbols_.size(); i += 2)
        bits +=
            static_cast<std::uint64_t>(lengthsCode_.lengths[lengthSymbols_[i]] + extraBitsOfLengthSymbol(lengthSymbols_[i]));
    for (std::size_t s = 0; s < literalSymbols; ++s) bits += std::uint64_t{litFreq_[s]} * lit_.lengths[s];
    for (std::size_t s = 0; s < distanceSymbols; ++s) bits += std::uint64_t{distFreq_[s]} * dist_.lengths[s];
    size_ = 2 + static_cast<std::size_t>((bits + 7) / 8) + 4;
}

namespace {

// The stream's last 32 KB and the scanline being parsed, with a hash chain over
// the positions of the distinct scanlines (a repeated one adds nothing a match at
// the row's distance does not reach). Positions count from the stream's start.
class Window {
public:
    // Places are hashed by their next 8 bytes: in a picture of two colours at 8
    // pixels a module, 3 bytes are 3 modules, 8 patterns, and the chains would be
    // long and useless; shorter matches come from the row above and the runs,
    // and one of 8 bytes far back barely beats its literals there.
    static constexpr std::size_t hashed = 8;

    // As large as the stream where that is less than the window needs: a small
    // symbol's scanlines are a few kilobytes, not the 200 KB a window takes.
    Window(std::size_t line, std::uint64_t total)
        : line_(line), data_(static_cast<std::size_t>(std::min<std::uint64_t>(total, 2 * maxDistance + line))),
          hashBits_(std::clamp(static_cast<int>(std::bit_width(std::min<std::uint64_t>(total, 1u << 16))) - 2, 8, 14)),
          head_(std::size_t{1} << hashBits_, 0),
          chain_(static_cast<std::size_t>(std::min<std::uint64_t>(total, maxDistance)), 0)
    {
    }

    // The next scanline's place, filter byte first.
    std::uint8_t* Next()
    {
        if (end_ + line_ > data_.size()) {
            std::memmove(data_.data(), data_.data() + end_ - maxDistance, maxDistance);
            base_ += end_ - maxDistance;
            end_ = maxDistance;
        }
        return data_.data() + end_;
    }
    std::uint64_t Position() const { return base_ + end_; }
    const std::uint8_t* At(std::uint64_t position) const { return data_.data() + (position - base_); }
    void Commit() { end_ += line_; }

    // The longest match for the bytes at position (at most limit) among the hashed
    // places within reach, at most chainLength of them tried; insert enters the
    // position for the bytes after it.
    std::pair<std::size_t, std::size_t> Longest(std::uint64_t position, std::size_t limit) const
    {
        std::size_t best = 0, distance = 0;
        const std::uint8_t* here = At(position);
        std::uint64_t candidate = head_[hashOf(here)];
        for (int tries = 0; tries < chainLength && candidate > 0; ++tries) {
            const std::uint64_t at = candidate - 1; // stored one up, so that 0 is empty
            if (at >= position || position - at > maxDistance) break;
            const std::uint8_t* there = At(at);
            if (there[best] == here[best]) {
                const std::size_t n = common(here, there, limit);
                if (n > best) {
                    best = n;
                    distance = static_cast<std::size_t>(position - at);
                    if (n == limit) break;
                }
            }
            candidate = chain_[at % chain_.size()];
        }
        return {best, distance};
    }
    void Insert(std::uint64_t position)
    {
        std::uint32_t& head = head_[hashOf(At(position))];
        chain_[position % chain_.size()] = head;
        head = static_cast<std::uint32_t>(position + 1);
    }

private:
    static constexpr int chainLength = 4;
    std::size_t hashOf(const std::uint8_t* p) const
    {
        std::uint64_t v;
        std::memcpy(&v, p, hashed);
        return static_cast<std::size_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - hashBits_));
    }

    std::size_t line_;
    std::vector<std::uint8_t> data_;
    int hashBits_;
    std::uint64_t base_ = 0;
    std::size_t end_ = 0;
    std::vector<std::uint32_t> head_, chain_;
};

} // namespace

namespace {

// The code of every length, by the length.
constexpr auto lengthCodes = [] {
    std::array<Coded, maxMatch + 1> codes{};
    for (std::size_t n = minMatch; n <= maxMatch; ++n) codes[n] = lengthCode(n);
    return codes;
}();

// log2(x) in sixteenths of a bit, x at least 1.
int log2Sixteenths(std::uint32_t x)
{
    constexpr std::uint8_t fraction[16] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 15};
    const int top = std::bit_width(x) - 1;
    const std::uint32_t m = top >= 4 ? (x >> (top - 4)) & 15 : (x << (4 - top)) & 15;
    return 16 * top + fraction[m];
}

// What a symbol costs so far, in sixteenths of a bit: the code a Huffman code of
// the counts up to here would give it. The parse weighs a match against the
// literals it stands for by these, so that a short match far back (some 20 bits)
// does not replace three literals of a two-colour picture (a bit or two each).
// It learns from the parse alone.
class CostModel {
public:
    CostModel() : lit_(literalSymbols, 1), dist_(distanceSymbols, 1), litCost_(literalSymbols), distCost_(distanceSymbols)
    {
        Refresh();
    }
    int Literal(std::uint8_t b) const { return litCost_[b]; }
    int Match(std::size_t length, std::size_t distance) const { return Length(length) + Distance(distance); }
    int Length(std::size_t length) const
    {
        const Coded& l = lengthCodes[length];
        return litCost_[l.symbol] + 16 * l.extraBits;
    }
    int Distance(std::size_t distance) const
    {
        const Coded d = distanceCode(distance);
        return distCost_[d.symbol] + 16 * d.extraBits;
    }
    // Bytes of a distinct scanline, counted as literals before the parse, so that
    // what literals cost is learnt even where matches win.
    void Saw(const std::uint8_t* bytes, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) ++lit_[bytes[i]];
        litTotal_ += static_cast<std::uint32_t>(n);
    }
    void TookMatch(std::size_t length, std::size_t distance)
    {
        ++lit_[lengthCodes[length].symbol];
        ++litTotal_;
        ++dist_[distanceCode(distance).symbol];
        ++distTotal_;
    }
    // The costs from the counts so far; until then those of the last refresh.
    void Refresh()
    {
        const int lit = log2Sixteenths(litTotal_), dist = log2Sixteenths(distTotal_);
        for (std::size_t s = 0; s < literalSymbols; ++s) litCost_[s] = lit - log2Sixteenths(lit_[s]);
        for (std::size_t s = 0; s < distanceSymbols; ++s) distCost_[s] = dist - log2Sixteenths(dist_[s]);
    }

private:
    std::vector<std::uint32_t> lit_, dist_;
    std::uint32_t litTotal_ = literalSymbols, distTotal_ = distanceSymbols;
    std::vector<int> litCost_, distCost_;
};

} // namespace

bool StructuredDeflate::parse(std::uint64_t& extraBits)
{
    const std::uint64_t bytes = std::uint64_t{height_} * (rowBytes_ + 1);
    // A picture the structure does not explain is left to general compression
    // before its tokens take much memory.
    const std::uint64_t mostTokens = std::max<std::uint64_t>(1u << 16, std::min<std::uint64_t>(bytes / 8, 1u << 22));
    StreamAdler adler;
    auto literal = [&](std::uint8_t b) {
        ++litFreq_[b];
        tokens_.push_back(b);
    };
    const std::size_t size = rowBytes_ + 1; // a scanline: the filter byte (0, None) and the row
    // The chain holds positions in 32 bits: a larger stream (over 4 GB) is parsed
    // by the structure alone.
    const bool hashing = std::uint64_t{height_} * size < (std::uint64_t{1} << 32) - 1;
    Window window(size, bytes);
    CostModel cost;
    std::uint32_t distinct = 0;
    // Per distinct scanline (see below), and the costs of matches at the row's
    // distance and at 1 by their length.
    std::vector<std::size_t> upRun(size + 1, 0), byteRun(size + 1, 0);
    std::vector<int> literalsUpTo(size + 1, 0), upCost(maxMatch + 1, 0), runCost(maxMatch + 1, 0);
    const bool reachesAbove = size <= maxDistance;
    auto match = [&](std::size_t length, std::size_t distance) {
        const Coded l = lengthCode(length), d = distanceCode(distance);
        ++litFreq_[l.symbol];
        ++distFreq_[d.symbol];
        extraBits += static_cast<std::uint64_t>(l.extraBits + d.extraBits);
        tokens_.push_back(matchFlag | static_cast<std::uint32_t>((length - minMatch) << 16) |
                          static_cast<std::uint32_t>(distance - 1));
        cost.TookMatch(length, distance);
    };
    // The bytes of repeated scanlines not yet matched, and their end: the last
    // pieces, none shorter than 3 bytes (the bytes of a shorter rest as literals).
    std::size_t repeats = 0;
    auto endRepeats = [&](std::uint64_t end) {
        while (repeats >= minMatch) {
            const std::size_t n = repeats <= maxMatch              ? repeats
                                  : repeats - maxMatch >= minMatch ? maxMatch
                                                                   : repeats - minMatch;
            match(n, size);
            repeats -= n;
        }
        for (; repeats > 0; --repeats) literal(*window.At(end - repeats));
    };
    for (std::uint32_t y = 0; y < height_; ++y) {
        std::uint8_t* line = window.Next();
        line[0] = 0;
        std::memcpy(line + 1, rows_.Row(y), rowBytes_);
        const std::uint64_t start = window.Position();
        const std::uint8_t* above = y > 0 && reachesAbove ? window.At(start - size) : nullptr;
        const bool repeated = above && std::memcmp(line, above, size) == 0;
        adler.Line(line, size, repeated);
        if (tokens_.size() > mostTokens) return false;
        if (repeated) {
            // Repeated scanlines one after another are one match at the row's
            // distance, cut into pieces of at most 258 bytes: a symbol's module
            // row of 8 pixels at version 2 (34-byte scanlines) is one match.
            repeats += size;
            for (; repeats >= 2 * maxMatch; repeats -= maxMatch) match(maxMatch, size);
            window.Commit();
            continue;
        }
        endRepeats(window.Position());
        cost.Saw(line, size);
        // At the 1st, 2nd, 4th, 8th and 16th distinct scanline, then at every
        // sixteenth: the counts settle.
        if (++distinct % 16 == 0 || std::has_single_bit(distinct)) {
            cost.Refresh();
            // (A row beyond the window's reach has no match above: upRun stays 0.)
            const int up = reachesAbove ? cost.Distance(size) : 0, byBefore = cost.Distance(1);
            for (std::size_t n = minMatch; n <= maxMatch; ++n) {
                const int length = cost.Length(n);
                upCost[n] = length + up;
                runCost[n] = length + byBefore;
            }
        }
        // From the end of the line back: how far the bytes from each place on equal
        // the row above and the byte before, and the literals' cost up to each
        // place, so that a place's two structural candidates are weighed in a few
        // steps.
        for (std::size_t i = size; i-- > 0;) {
            upRun[i] = above && line[i] == above[i] ? std::min(upRun[i + 1] + 1, maxMatch) : 0;
            byteRun[i] = i > 0 && line[i] == line[i - 1] ? std::min(byteRun[i + 1] + 1, maxMatch) : 0;
        }
        for (std::size_t i = 0; i < size; ++i) literalsUpTo[i + 1] = literalsUpTo[i] + cost.Literal(line[i]);
        std::size_t chainAfter = 0;
        for (std::size_t i = 0; i < size;) {
            const std::size_t limit = std::min(maxMatch, size - i);
            std::size_t length = 1, distance = 0;
            int bestGain = 0;
            auto weigh = [&](std::size_t n, std::size_t d, int matchCost) {
                if (n < minMatch) return;
                const int gain = literalsUpTo[i + n] - literalsUpTo[i] - matchCost;
                if (gain > bestGain) bestGain = gain, length = n, distance = d;
            };
            const std::size_t up = upRun[i], run = byteRun[i];
            weigh(up, size, upCost[up]);
            weigh(run, 1, runCost[run]);
            // A match along the chain turned down here is turned down at every
            // place it reaches (the same match, shorter, for the same literals
            // less one): the chain is not walked again before its end.
            if (hashing && i >= chainAfter && i + Window::hashed <= size && std::max(up, run) < goodEnough) {
                const auto [n, d] = window.Longest(start + i, limit);
                if (n >= minMatch) {
                    weigh(n, d, cost.Match(n, d));
                    if (distance != d) chainAfter = i + n;
                }
            }
            if (distance > 0) match(length, distance);
            else literal(line[i]);
            if (hashing && i + Window::hashed <= size) window.Insert(start + i);
            i += length;
        }
        window.Commit();
    }
    endRepeats(window.Position());
    adler_ = adler.adler;
    return true;
}

void StructuredDeflate::makeCodes()
{
    lit_ = canonical(HuffmanLengths(litFreq_, 15));
    dist_ = canonical(HuffmanLengths(distFreq_, 15));
    std::vector<std::uint8_t> all(lit_.lengths.begin(),
                                  lit_.lengths.begin() + static_cast<std::ptrdiff_t>(sentCount(lit_.lengths, 257)));
    all.insert(all.end(), dist_.lengths.begin(),
               dist_.lengths.begin() + static_cast<std::ptrdiff_t>(sentCount(dist_.lengths, 1)));
    lengthSymbols_ = runLengthCoded(all);
    std::vector<std::uint32_t> freq(lengthCodeSymbols, 0);
    for (std::size_t i = 0; i < lengthSymbols_.size(); i += 2) ++freq[lengthSymbols_[i]];
    std::vector<std::uint8_t> lengths = HuffmanLengths(freq, 7);
    // Sent in lengthOrder: kept as the alphabet's own order here.
    lengthsCode_ = canonical(std::move(lengths));
}

std::vector<std::uint8_t> StructuredDeflate::Write()
{
    std::vector<std::uint8_t> out;
    out.reserve(size_);
    out.push_back(0x78); // deflate, a 32 KB window
    out.push_back(0x01); // no dictionary, the check bits of the two bytes
    BitWriter w(out);
    w.Put(1, 1); // the final block
    w.Put(2, 2); // dynamic Huffman codes
    const std::size_t hlit = sentCount(lit_.lengths, 257), hdist = sentCount(dist_.lengths, 1);
    const std::vector<std::uint8_t> ordered = lengthsInOrder(lengthsCode_);
    const std::size_t hclen = sentCount(ordered, 4);
    w.Put(static_cast<std::uint32_t>(hlit - 257), 5);
    w.Put(static_cast<std::uint32_t>(hdist - 1), 5);
    w.Put(static_cast<std::uint32_t>(hclen - 4), 4);
    for (std::size_t k = 0; k < hclen; ++k) w.Put(ordered[k], 3);
    for (std::size_t i = 0; i < lengthSymbols_.size(); i += 2) {
        w.Put(lengthsCode_, lengthSymbols_[i]);
        w.Put(lengthSymbols_[i + 1], extraBitsOfLengthSymbol(lengthSymbols_[i]));
    }
    emit(w, tokens_, lit_, dist_);
    w.Put(lit_, endOfBlock);
    w.Finish();
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler_ >> shift));
    return out;
}

} // namespace tessmaru
