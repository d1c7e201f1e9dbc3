// SPDX-License-Identifier: MIT
// The reading with zxing-cpp and the check of what was written.
#define ZX_USE_UTF8 1
#include "SymbolReader.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <thread>
#include <tuple>

namespace tessmaru {
namespace {

ZXing::DecodeHints hintsFor(bool thorough, int most)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(thorough);
    hints.setTryRotate(thorough);
    hints.setMaxNumberOfSymbols(static_cast<std::uint8_t>(std::clamp(most, 1, 255)));
    return hints;
}

double distance(const ZXing::PointI& a, const ZXing::PointI& b)
{
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// Pixels a module: the dark run of the finder pattern's edge (7 modules) from the
// symbol's top left corner towards its top right one.
double modulePixels(const ZXing::ImageView& view, const ZXing::Position& p)
{
    const double dx = p.topRight().x - p.topLeft().x, dy = p.topRight().y - p.topLeft().y;
    const double length = std::hypot(dx, dy);
    if (length < 1) return 0;
    double run = 0;
    for (; run < length / 2; run += 0.5) {
        const auto x = static_cast<int>(std::lround(p.topLeft().x + dx * run / length));
        const auto y = static_cast<int>(std::lround(p.topLeft().y + dy * run / length));
        if (x < 0 || y < 0 || x >= view.width() || y >= view.height() || *view.data(x, y) >= 128) break;
    }
    return run / 7;
}

TReadSymbol symbolOf(const ZXing::Result& r, const ZXing::ImageView& view, std::int32_t picture)
{
    TReadSymbol s;
    s.Bytes.assign(r.bytes().begin(), r.bytes().end());
    const ZXing::Position& p = r.position();
    s.X = (p.topLeft().x + p.topRight().x + p.bottomRight().x + p.bottomLeft().x) / 4.0;
    s.Y = (p.topLeft().y + p.topRight().y + p.bottomRight().y + p.bottomLeft().y) / 4.0;
    s.Side = std::max(distance(p.topLeft(), p.topRight()), distance(p.topLeft(), p.bottomLeft())) + 1;
    s.Module = modulePixels(view, p);
    s.Orientation = ((static_cast<int>(std::lround(r.orientation() / 90.0)) % 4 + 4) % 4) * 90;
    s.Mirrored = r.isMirrored();
    // Seen through the mirror, a symbol turned by t shows the turn 90 - t.
    if (s.Mirrored) s.Orientation = (450 - s.Orientation) % 360;
    if (r.isPartOfSequence()) {
        s.Index = r.sequenceIndex();
        s.Count = r.sequenceSize();
        try {
            s.Parity = std::stoi(r.sequenceId());
        } catch (...) {
            s.Parity = -1;
        }
    }
    s.Picture = picture;
    return s;
}

// Whites out the box around the symbol's outline, so that a later look sees its
// neighbours instead.
void blank(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height, const ZXing::Position& p)
{
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (const auto& c : {p.topLeft(), p.topRight(), p.bottomRight(), p.bottomLeft()}) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width - 1), y1 = std::min(y1, height - 1);
    for (int y = y0; y <= y1; ++y)
        std::fill_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width + x0, std::max(x1 - x0 + 1, 0), 255);
}

bool sameSymbol(const TReadSymbol& a, const TReadSymbol& b)
{
    return a.Bytes == b.Bytes && std::hypot(a.X - b.X, a.Y - b.Y) < std::max(a.Side, b.Side) / 4;
}

// Up to 40 characters of the bytes as a reader would show them, and their count.
std::string shown(const TBytes& bytes)
{
    std::string s = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < 40; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            s += static_cast<char>(b);
        } else {
            static const char hex[] = "0123456789ABCDEF";
            s += "\\x";
            s += hex[b >> 4];
            s += hex[b & 15];
        }
    }
    s += bytes.size() > 40 ? "\"..." : "\"";
    return s + " (" + std::to_string(bytes.size()) + " bytes)";
}

} // namespace

namespace {

// Every symbol of the pixels, looking again with those found blanked out until
// nothing new turns up.
std::vector<TReadSymbol> readAll(std::vector<std::uint8_t> pixels, const TGrayPicture& picture, std::int32_t pictureNumber)
{
    std::vector<TReadSymbol> found;
    const ZXing::DecodeHints hints = hintsFor(true, 255);
    for (;;) {
        const ZXing::ImageView view(pixels.data(), picture.Width, picture.Height, ZXing::ImageFormat::Lum);
        std::size_t fresh = 0;
        for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
            if (!r.isValid()) continue;
            TReadSymbol s = symbolOf(r, view, pictureNumber);
            blank(pixels, picture.Width, picture.Height, r.position());
            if (std::none_of(found.begin(), found.end(), [&](const TReadSymbol& f) { return sameSymbol(f, s); })) {
                found.push_back(std::move(s));
                ++fresh;
            }
        }
        if (fresh == 0) break;
    }
    return found;
}

// The part of the picture from (left, top), width x height, at factor times its
// size (1 or 2), each pixel a square of factor x factor.
TGrayPicture part(const TGrayPicture& picture, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  std::int32_t factor)
{
    TGrayPicture d;
    d.Width = factor * width;
    d.Height = factor * height;
    d.Pixels.resize(static_cast<std::size_t>(d.Width) * static_cast<std::size_t>(d.Height));
    for (std::int32_t y = 0; y < d.Height; ++y) {
        const std::uint8_t* from = picture.Pixels.data() +
                                   static_cast<std::size_t>(top + y / factor) * static_cast<std::size_t>(picture.Width) +
                                   static_cast<std::size_t>(left);
        std::uint8_t* to = d.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width);
        for (std::int32_t x = 0; x < d.Width; ++x) to[x] = from[x / factor];
    }
    return d;
}

// True when the symbols found leave something out: none at all, or places of a
// structured append series missing.
bool lacking(const std::vector<TReadSymbol>& found)
{
    if (found.empty()) return true;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> series;
    for (const TReadSymbol& s : found)
        if (s.Index >= 0) ++series[{s.Count, s.Parity}];
    return std::any_of(series.begin(), series.end(), [](const auto& s) { return s.second < s.first.first; });
}

std::vector<TReadSymbol> readAsItStands(const TGrayPicture& picture, std::int32_t pictureNumber);

// The picture read in overlapping tiles of size pixels a side (as read, at factor
// times the picture's size): zxing-cpp gives up on the symbols of a large picture
// that it finds in its parts, and takes longer the more symbols a look holds. Every
// symbol of at most half a tile's side lies whole in one tile. Symbols found already
// are added to and not found again.
void readInTiles(const TGrayPicture& picture, std::int32_t pictureNumber, std::int32_t factor, std::int32_t size,
                 std::vector<TReadSymbol>& found)
{
    const std::int32_t tile = size / factor, stride = tile / 2;
    struct Tile {
        std::int32_t left, top, width, height;
        std::vector<TReadSymbol> found;
    };
    std::vector<Tile> tiles;
    for (std::int32_t top = 0;; top += stride) {
        const std::int32_t height = std::min(tile, picture.Height - top);
        for (std::int32_t left = 0;; left += stride) {
            const std::int32_t width = std::min(tile, picture.Width - left);
            tiles.push_back({left, top, width, height, {}});
            if (left + width >= picture.Width) break;
        }
        if (top + height >= picture.Height) break;
    }
    // The tiles on every processor; the symbols then taken in the tiles' order, so
    // that the result is the same however many threads read.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < tiles.size();) {
            Tile& t = tiles[i];
            t.found = readAsItStands(part(picture, t.left, t.top, t.width, t.height, factor), pictureNumber);
        }
    };
    const std::size_t threads = std::min<std::size_t>(tiles.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (Tile& t : tiles)
        for (TReadSymbol& s : t.found) {
            s.X = (s.X + 0.5) / factor - 0.5 + t.left;
            s.Y = (s.Y + 0.5) / factor - 0.5 + t.top;
            s.Side /= factor;
            s.Module /= factor;
            if (std::none_of(found.begin(), found.end(), [&](const TReadSymbol& f) { return sameSymbol(f, s); }))
                found.push_back(std::move(s));
        }
}

// The picture with the boxes of the symbols found whited out.
TGrayPicture without(const TGrayPicture& picture, const std::vector<TReadSymbol>& found)
{
    TGrayPicture rest = picture;
    for (const TReadSymbol& s : found) {
        const auto half = s.Side / 2 + 1;
        const auto x0 = std::max<std::int32_t>(0, static_cast<std::int32_t>(s.X - half));
        const auto x1 = std::min<std::int32_t>(picture.Width - 1, static_cast<std::int32_t>(s.X + half));
        for (auto y = std::max<std::int32_t>(0, static_cast<std::int32_t>(s.Y - half));
             y <= std::min<std::int32_t>(picture.Height - 1, static_cast<std::int32_t>(s.Y + half)); ++y)
            std::fill_n(rest.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width + x0, std::max(x1 - x0 + 1, 0),
                        255);
    }
    return rest;
}

} // namespace

std::vector<TReadSymbol> ReadSymbols(const TGrayPicture& picture, std::int32_t pictureNumber)
{
    if (picture.Width <= 0 || picture.Height <= 0) return {};
    // Small tiles first, which read crowded grids of small symbols quickly; then
    // what is left, in tiles that hold symbols of up to 2048 pixels a side.
    std::vector<TReadSymbol> found;
    readInTiles(picture, pictureNumber, 1, 1024, found);
    if (picture.Width > 1024 || picture.Height > 1024) readInTiles(without(picture, found), pictureNumber, 1, 4096, found);
    // zxing-cpp misses some large symbols drawn at two pixels a module or less:
    // the same pixels at twice the size read. Where nothing says that symbols are
    // missing, the picture is looked at so only when it holds such small modules
    // and while that stays cheap.
    constexpr std::uint64_t cheap = std::uint64_t{1} << 24;
    const std::uint64_t area = static_cast<std::uint64_t>(picture.Width) * static_cast<std::uint64_t>(picture.Height);
    // (Small versions read at two pixels a module.)
    const bool fine = std::all_of(found.begin(), found.end(),
                                  [](const TReadSymbol& s) { return s.Module >= 2.5 || s.Side < 100 * s.Module; });
    if (!lacking(found) && (fine || area > cheap)) return found;
    readInTiles(without(picture, found), pictureNumber, 2, 2048, found);
    return found;
}

namespace {

std::vector<TReadSymbol> readAsItStands(const TGrayPicture& picture, std::int32_t pictureNumber)
{
    std::vector<TReadSymbol> found = readAll(picture.Pixels, picture, pictureNumber);
    if (!found.empty() && std::none_of(found.begin(), found.end(), [](const TReadSymbol& s) { return s.Mirrored; }))
        return found;
    // zxing-cpp finds many mirrored symbols only mirrored back: a picture with
    // mirrored symbols, or none it could read, is read mirrored back as well, and
    // the look that finds more is taken.
    std::vector<std::uint8_t> flipped = picture.Pixels;
    for (std::int32_t y = 0; y < picture.Height; ++y) {
        const auto row = flipped.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width;
        std::reverse(row, row + picture.Width);
    }
    std::vector<TReadSymbol> mirrored = readAll(std::move(flipped), picture, pictureNumber);
    if (mirrored.size() <= found.size()) return found;
    for (TReadSymbol& s : mirrored) {
        s.X = picture.Width - 1 - s.X;
        s.Mirrored = !s.Mirrored;
    }
    return mirrored;
}

} // namespace

TCheckResult CheckSymbols(const TGrayPicture& picture, const std::vector<TBytes>& expected)
{
    TCheckResult c;
    if (expected.size() == 1 && picture.Width > 0 && picture.Height > 0) {
        // One symbol, as most pictures hold: a quick look is enough when it reads,
        // first as a picture of the symbol and its quiet zone alone (no search for
        // it), then searched for.
        const ZXing::ImageView view(picture.Pixels.data(), picture.Width, picture.Height, ZXing::ImageFormat::Lum);
        for (const bool pure : {true, false}) {
            ZXing::DecodeHints hints = hintsFor(false, 1);
            hints.setIsPure(pure);
            const ZXing::Result r = ZXing::ReadBarcode(view, hints);
            if (r.isValid() && TBytes(r.bytes().begin(), r.bytes().end()) == expected[0]) {
                c.Ok = true;
                return c;
            }
        }
    }
    const std::vector<TReadSymbol> found = ReadSymbols(picture);
    std::vector<bool> matched(expected.size(), false), used(found.size(), false);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const TReadSymbol& s = found[i];
        if (s.Index >= 0 && static_cast<std::size_t>(s.Count) == expected.size() &&
            s.Bytes == expected[static_cast<std::size_t>(s.Index)])
            matched[static_cast<std::size_t>(s.Index)] = used[i] = true;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (used[i] || found[i].Index >= 0) continue;
        for (std::size_t k = 0; k < expected.size(); ++k)
            if (!matched[k] && found[i].Bytes == expected[k]) {
                matched[k] = used[i] = true;
                break;
            }
    }
    const auto first = std::find(matched.begin(), matched.end(), false);
    if (first == matched.end()) {
        c.Ok = true;
        return c;
    }
    const std::size_t k = static_cast<std::size_t>(first - matched.begin());
    c.Symbol = static_cast<std::int32_t>(k + 1);
    const std::string which =
        expected.size() > 1 ? "symbol " + std::to_string(k + 1) + " of " + std::to_string(expected.size()) : "the symbol";
    const auto other = std::find_if(found.begin(), found.end(), [&](const TReadSymbol& s) {
        return !used[static_cast<std::size_t>(&s - found.data())] && (s.Index < 0 || static_cast<std::size_t>(s.Index) == k);
    });
    if (other != found.end())
        c.Message = which + " does not read back: the reader saw " + shown(other->Bytes) + " where " + shown(expected[k]) +
                    " was written";
    else
        c.Message =
            which + " does not read back: the reader found " + std::to_string(found.size()) + " symbol(s), none of them it";
    return c;
}

} // namespace tessmaru
