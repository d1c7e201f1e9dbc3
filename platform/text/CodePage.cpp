// SPDX-License-Identifier: MIT
// Conversions between UTF-8 and the ANSI code page through iconv.
#include "CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <forward_list>
#include <mutex>
#include <optional>
#include <string>

#include "Errors.h"
#include "Strings.h"
#include "Utf8.h"

namespace tessmaru {
namespace {

// How a code page's characters take more than one byte.
enum class DoubleByte : std::uint8_t {
    none,     // single-byte code pages, and UTF-8 taken as raw bytes
    shiftJis, // lead 0x81-0x9F and 0xE0-0xFC
    leadHigh, // GBK (936), UHC (949), Big5 (950), EUC-KR, EUC-CN: lead 0x81-0xFE
    eucJp,    // lead 0x8E (a half-width kana), 0x8F (three bytes) and 0xA1-0xFE
};

struct Setting {
    std::string name = "932";
    std::string iconvName = "CP932";
    bool utf8 = false;
    DoubleByte kind = DoubleByte::shiftJis;
};

// The setting is read on every conversion, from any thread, while a tool may have
// set it once before its threads start. A setting once made is never changed or
// freed before the process ends, so a reader (and the name AnsiCodePage gave out)
// holds a whole one; the current one is an atomic pointer into that list.
class Settings {
public:
    const Setting& current() const { return *current_.load(std::memory_order_acquire); }
    void select(const Setting& s)
    {
        const std::lock_guard guard(lock_);
        const auto same = std::find_if(made_.begin(), made_.end(), [&](const Setting& m) { return m.name == s.name; });
        current_.store(same != made_.end() ? &*same : &made_.emplace_front(s), std::memory_order_release);
    }
    // A setting made before (the default 932 among them), or nothing.
    std::optional<Setting> find(const std::string& name)
    {
        const std::lock_guard guard(lock_);
        for (const Setting& m : made_)
            if (m.name == name) return m;
        return std::nullopt;
    }

private:
    std::mutex lock_;
    std::forward_list<Setting> made_{Setting{}};
    std::atomic<const Setting*> current_{&made_.front()};
};

Settings& settings()
{
    static Settings s;
    return s;
}

const Setting& setting() { return settings().current(); }

std::string iconvNameOf(const std::string& name)
{
    if (!name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); }))
        return "CP" + name;
    return name;
}

class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter()
    {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts one whole character (or the rest); false when it cannot be converted.
    bool convert(std::string_view in, std::string& out)
    {
        char buf[16];
        char* src = const_cast<char*>(in.data());
        std::size_t srcLeft = in.size();
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
        if (iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
        out.append(buf, static_cast<std::size_t>(dst - buf));
        return true;
    }

private:
    iconv_t cd_;
};

bool isShiftJisLead(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

DoubleByte doubleByteKind(const std::string& iconvName)
{
    for (const char* n : {"cp932", "shift_jis", "sjis", "windows-31j", "ms_kanji"})
        if (iconvName == n) return DoubleByte::shiftJis;
    for (const char* n : {"euc-jp", "eucjp", "cp51932", "euc-jp-ms"})
        if (iconvName == n) return DoubleByte::eucJp;
    for (const char* n :
         {"cp936", "gbk", "cp949", "uhc", "cp950", "big5", "big5-hkscs", "euc-kr", "euckr", "euc-cn", "euccn", "gb2312"})
        if (iconvName == n) return DoubleByte::leadHigh;
    return DoubleByte::none;
}

bool isLead(DoubleByte kind, std::uint8_t b)
{
    switch (kind) {
    case DoubleByte::shiftJis: return isShiftJisLead(b);
    case DoubleByte::leadHigh: return b >= 0x81 && b <= 0xFE;
    case DoubleByte::eucJp: return b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE);
    case DoubleByte::none: return false;
    }
    return false;
}

// The bytes of the character that lead b starts.
std::size_t characterLength(DoubleByte kind, std::uint8_t b)
{
    if (!isLead(kind, b)) return 1;
    return kind == DoubleByte::eucJp && b == 0x8F ? 3 : 2;
}

Setting makeSetting(const std::string& name)
{
    // A code page met before (the default 932 of every run that names none) is not
    // checked again: iconv's module for it stays unloaded until a character beyond
    // ASCII needs it.
    if (std::optional<Setting> known = settings().find(name)) return *known;
    Setting s;
    s.name = name;
    s.utf8 = IsUtf8Name(name);
    s.iconvName = s.utf8 ? "UTF-8" : iconvNameOf(name);
    if (!s.utf8) {
        Converter probe(s.iconvName, "UTF-8");
        if (!probe.ok()) throw Exception("Unknown code page: " + name);
    }
    const std::string n = s.iconvName;
    s.kind = doubleByteKind(s.utf8 ? std::string() : AsciiLower(n));
    return s;
}

std::string toCodePage(const Setting& cp, std::string_view utf8, std::size_t* lost);
std::string fromCodePage(const Setting& cp, std::string_view ansi);

} // namespace

bool IsUtf8Name(std::string_view name)
{
    const std::string n = AsciiLower(name);
    return n == "utf-8" || n == "utf8" || n == "65001";
}

void SetAnsiCodePage(const std::string& name) { settings().select(makeSetting(name)); }

const std::string& AnsiCodePage() { return setting().name; }

std::string ToAnsi(std::string_view utf8, std::size_t* lost) { return toCodePage(setting(), utf8, lost); }
std::string FromAnsi(std::string_view ansi) { return fromCodePage(setting(), ansi); }

std::string ToCodePage(const std::string& codepage, std::string_view utf8, std::size_t* lost)
{
    return toCodePage(makeSetting(codepage), utf8, lost);
}

std::string FromCodePage(const std::string& codepage, std::string_view bytes)
{
    return fromCodePage(makeSetting(codepage), bytes);
}

namespace {

std::string toCodePage(const Setting& cp, std::string_view utf8, std::size_t* lost)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t missing = 0;
    const bool raw = cp.utf8;
    // Opened at the first character beyond ASCII: most texts have none.
    std::optional<Converter> conv;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = Utf8Length(utf8.substr(i));
        if (len == 0) {
            out += '?';
            ++missing;
            ++i;
            continue;
        }
        const std::string_view ch = utf8.substr(i, len);
        if (raw || b < 0x80) {
            out.append(ch);
        } else if (!(conv ? *conv : conv.emplace(cp.iconvName, "UTF-8")).convert(ch, out)) {
            out += '?';
            ++missing;
        }
        i += len;
    }
    if (lost) *lost = missing;
    return out;
}

std::string fromCodePage(const Setting& cp, std::string_view ansi)
{
    if (cp.utf8) return std::string(ansi);
    std::string out;
    out.reserve(ansi.size() * 2);
    Converter conv("UTF-8", cp.iconvName);
    for (std::size_t i = 0; i < ansi.size();) {
        const unsigned char b = static_cast<unsigned char>(ansi[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t len = std::min(characterLength(cp.kind, b), ansi.size() - i);
        if (!conv.convert(ansi.substr(i, len), out)) out += "\xEF\xBF\xBD";
        i += len;
    }
    return out;
}

} // namespace

bool IsLeadByte(std::uint8_t b) { return isLead(setting().kind, b); }

bool IsTrailByte(std::uint8_t b)
{
    switch (setting().kind) {
    case DoubleByte::shiftJis: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    case DoubleByte::leadHigh: return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
    case DoubleByte::eucJp: return b >= 0xA1 && b <= 0xFE;
    case DoubleByte::none: return false;
    }
    return false;
}

} // namespace tessmaru
