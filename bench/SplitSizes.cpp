// SPDX-License-Identifier: MIT
// tessmaru_split_sizes: the smallest version at level M of random texts, ours with
// the minimal and the classic split against zint and libqrencode, which choose their
// own segments. Prints one row a kind of text; the minimal split should never need a
// larger version than zint.
//
// usage: tessmaru_split_sizes [TEXTS_PER_KIND [LONGEST]]   (default 400 and 1500)
#include <qrencode.h>
#include <zint.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Encoder.h"

namespace {

using Rng = std::mt19937;

std::string pick(Rng& rng, const std::string& set, std::size_t n)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += set[rng() % set.size()];
    return s;
}

const std::string digits = "0123456789", capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", lower = "abcdefghijklmnopqrstuvwxyz";

// Runs of digits and of capitals with the alphanumeric signs.
std::string alphanumeric(Rng& rng, std::size_t n)
{
    std::string s;
    while (s.size() < n) s += pick(rng, rng() % 2 ? digits : capitals, 1 + rng() % 16);
    return s.substr(0, n);
}

std::string printable(Rng& rng, std::size_t n)
{
    std::string set;
    for (char c = 0x20; c < 0x7F; ++c) set += c;
    return pick(rng, set, n);
}

// https://host/ then path parts of words and numbers and a query of numbers.
std::string url(Rng& rng, std::size_t n)
{
    std::string s = "https://" + pick(rng, lower, 3 + rng() % 10) + ".example.com/";
    while (s.size() < n) {
        switch (rng() % 4) {
        case 0: s += pick(rng, lower, 2 + rng() % 9) + "/"; break;
        case 1: s += pick(rng, digits, 1 + rng() % 12) + "/"; break;
        case 2: s.append("?id=").append(pick(rng, digits, 4 + rng() % 12)); break;
        default: s.append("&").append(pick(rng, lower, 1 + rng() % 5)).append("=").append(pick(rng, digits, 1 + rng() % 10)); break;
        }
    }
    return s.substr(0, n);
}

std::string lowerCase(Rng& rng, std::size_t n) { return pick(rng, lower, n); }

// Every character drawn alone from the 45 of alphanumeric mode.
std::string alphanumericDrawn(Rng& rng, std::size_t n) { return pick(rng, digits + capitals, n); }

// The smallest version that holds the text at level M in automatic mode, 0 for none.
int ours(tessmaru::TQREncoder& e, const std::string& text, tessmaru::TQRSplit split)
{
    e.FEclevel = 1;
    e.FEmode = -1;
    e.FSplit = split;
    std::copy(text.begin(), text.end(), e.source);
    e.srclen = static_cast<std::int32_t>(text.size());
    for (e.FVersion = 1; e.FVersion <= 40; ++e.FVersion)
        if (e.StreamBits() <= e.DataBits()) return e.FVersion;
    return 0;
}

int zint(const std::string& text)
{
    zint_symbol* s = ZBarcode_Create();
    s->symbology = BARCODE_QRCODE;
    s->option_1 = 2; // M
    s->input_mode = DATA_MODE;
    const int error = ZBarcode_Encode(s, reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    const int version = error < ZINT_ERROR ? (s->width - 17) / 4 : 0;
    ZBarcode_Delete(s);
    return version;
}

int qrencode(const std::string& text)
{
    QRcode* q = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    const int version = q ? q->version : 0;
    QRcode_free(q);
    return version;
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 400;
    const std::size_t longest = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 1500;
    struct Kind {
        const char* name;
        std::function<std::string(Rng&, std::size_t)> make;
    };
    const Kind kinds[] = {{"capitals, digits and the alphanumeric signs, in runs", alphanumeric},
                          {"capitals, digits and the alphanumeric signs, drawn alone", alphanumericDrawn},
                          {"printable ASCII", printable},
                          {"URLs with numbers", url},
                          {"lower case only", lowerCase}};
    const auto e = std::make_unique<tessmaru::TQREncoder>();
    std::printf("%d texts of each kind, 1 to %zu characters, level M; seed 20261221\n\n", count, longest);
    std::printf("| texts | minimal larger than zint | minimal smaller than zint | minimal larger than libqrencode | "
                "classic larger than zint | mean version: minimal / classic / zint / libqrencode |\n|---|---|---|---|---|---|\n");
    bool never = true;
    for (const Kind& k : kinds) {
        Rng rng(20261221);
        int larger = 0, smaller = 0, largerQ = 0, classicLarger = 0;
        double sum[4] = {};
        for (int i = 0; i < count; ++i) {
            const std::string text = k.make(rng, 1 + rng() % longest);
            const int v[4] = {ours(*e, text, tessmaru::splitMinimal), ours(*e, text, tessmaru::splitClassic), zint(text),
                              qrencode(text)};
            larger += v[0] > v[2];
            smaller += v[0] < v[2];
            largerQ += v[0] > v[3];
            classicLarger += v[1] > v[2];
            for (int j = 0; j < 4; ++j) sum[j] += v[j];
        }
        never = never && larger == 0;
        std::printf("| %s | %d | %d | %d | %d | %.2f / %.2f / %.2f / %.2f |\n", k.name, larger, smaller, largerQ, classicLarger,
                    sum[0] / count, sum[1] / count, sum[2] / count, sum[3] / count);
    }
    std::printf("\n%s\n", never ? "the minimal split never needs a larger version than zint" : "LARGER THAN ZINT");
    return never ? 0 : 1;
}
