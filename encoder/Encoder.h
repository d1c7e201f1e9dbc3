// SPDX-License-Identifier: MIT
// The symbol encoder: from the bytes of one symbol to its finished module matrix.
//
// TQREncoder holds the whole work state of one QR Code model 2 symbol in fixed-size
// fields, sized for the largest version and level, so that nothing is allocated while
// a symbol is made. A library user who wants only the module matrix asks for it by
// one request, which Encode checks field by field:
//
//     tessmaru::TQREncoder e;                        // reusable; keeps its per-version plans
//     tessmaru::TQRRequest q;
//     q.data = bytes; q.size = n;
//     q.version = 5; q.level = 1;                    // 5-M
//     tessmaru::TQRResult r = e.Encode(q);
//     if (r.ok) ... e.IsDark(row, column) ...        // r.version, r.mode, r.mask as made
//
// TQRCode (component/) builds on the fields instead: it sets them and calls
// MakeSymbol, whose steps take no arguments and read their inputs from the fields
// and leave their results there. Ranges that callers of MakeSymbol keep (nothing
// there checks them): FVersion 1..40, FEclevel 0..3, FEmode -1..3, FMasktype -1..7,
// srclen 0..7089, FEci 0..999999, and under qrConnect FCount 2..16, icount
// 1..FCount, FParity 0..255. Module positions are (row, column) from the top left,
// 0-based.
#pragma once

#include <cstdint>

#include "FamilyPlan.h"
#include "PackedSymbol.h"
#include "VersionTable.h"

namespace tessmaru {

// Kind of series. Only qrConnect changes the bit stream (structured append header).
enum TQRMode : std::uint8_t { qrSingle, qrConnect, qrPlus };

// The two forms of MakeSymbol's steps: portable C++ for every processor, and wide
// forms for x86-64 processors with 512-bit registers (WideForms.h). Both give the
// same results.
enum class TQRForm : std::uint8_t { portable, wide };

// The form an encoder made for `asked` takes: the wide one only where this build
// and this processor have it and TESSMARU_PORTABLE=1 is not in the environment
// (for unusual machines and for measuring the portable forms), else the portable
// one. Every encoder takes its form from here when it is made.
TQRForm ChooseForm(TQRForm asked);

// Mode numbers shared by Emode, EmodeR, the character classes and vertable.
enum : std::int32_t { modeNumeric = 0, modeAlnum = 1, modeByte = 2, modeKanji = 3 };

// How automatic mode cuts the data into segments. splitClassic looks one run ahead
// (ScanSegment) and refuses data whose first segment too long does not fit, even
// where another cut would; splitMinimal takes the cut of fewest bits of all (for
// the version's count indicator lengths), so it fits whatever any cut fits.
enum TQRSplit : std::uint8_t { splitClassic, splitMinimal };

// One segment of a cut: its mode and its length in bytes (two per kanji character).
struct TQRSegment {
    std::int32_t mode;
    std::int32_t length;
};

// ECI designator 20: the bytes are Shift JIS, the one encoding kanji mode writes.
constexpr std::int32_t eciShiftJIS = 20;
// ECI designator 26: the bytes are UTF-8.
constexpr std::int32_t eciUTF8 = 26;

// True when lead and second form a kanji character: second in trailset
// (0x40-0x7E, 0x80-0xFC) and the pair within 0x8140-0x9FFC or 0xE040-0xEBBF.
constexpr bool IsKanjiPair(std::uint8_t lead, std::uint8_t second)
{
    if (second < 0x40 || second == 0x7F || second > 0xFC) return false; // trailset
    const unsigned code = lead * 256u + second;
    return (code >= 0x8140 && code <= 0x9FFC) || (code >= 0xE040 && code <= 0xEBBF);
}

// The kinds of symbol the typed entry makes. MakeSymbol, the fields and the
// component make model 2 only. The other two read the request's numbers by their
// own rules (FamilyVersions.h names their versions):
//   micro: version 1..4 is M1..M4 (0 the smallest that holds the data); level 0 L
//          (M1's error detection, M2..M4's L), 1 M (M2..M4), 2 Q (M4); mask -1 or
//          0..3; no ECI; split is always the minimal one.
//   rmqr:  version 1..32 is R7x43..R17x139 in FamilyVersions.h's order (0 the
//          smallest area that holds the data, the lower height on a tie, of the
//          height rmqrHeight when that is not 0); level 1 M or 3 H; mask -1 or 0
//          (its one pattern); ECI as for model 2; split is always the minimal one.
enum class TQRSymbology : std::uint8_t { qr, micro, rmqr };

// One symbol for TQREncoder::Encode. Every field is checked; -1 is automatic.
struct TQRRequest {
    const void* data = nullptr;    // the symbol's bytes; none past `size` is read
    std::int32_t size = 0;         // 0..7089
    std::int32_t version = 0;      // 1..40, or 0: the smallest that holds the data
    std::int32_t level = 0;        // error correction 0..3: L, M, Q, H
    std::int32_t mode = -1;        // -1 (segments chosen by the data), or one segment: modeNumeric..modeKanji
    std::int32_t mask = -1;        // -1 (the pattern of the lowest penalty), or pattern 0..7
    TQRSplit split = splitClassic; // how mode -1 cuts the data (splitMinimal: fewest bits)
    std::int32_t eci = 0;          // ECI designator 0..999999; 0 writes none
    TQRSymbology symbology = TQRSymbology::qr;
    std::int32_t rmqrHeight = 0; // rmqr with version 0: 0 (any), or the height 7, 9, 11, 13, 15 or 17
};

// Why Encode refused a request: a field out of its range, or data that does not fit.
enum class TQRRefusal : std::uint8_t {
    none,
    symbology,   // not one of qr, micro, rmqr
    size,        // size out of 0..7089
    noData,      // data null with a size above 0
    version,     // version out of 0..40
    level,       // level out of 0..3
    mode,        // mode out of -1..3
    mask,        // mask out of -1..7
    split,       // split neither classic nor minimal
    eci,         // ECI designator out of 0..999999
    unsupported, // Micro QR or rMQR: a version, level, mode, mask, height or ECI the kind lacks
    tooLong,     // the data does not fit the version (any version, for 0) at the level
    characters   // the fixed mode cannot encode a byte of the data
};

// What Encode made: the request's values, with the automatic ones as chosen.
struct TQRResult {
    bool ok = false;
    TQRRefusal code = TQRRefusal::none; // why not, when not ok, for a program
    const char* reason = "";            // why not, when not ok, for a person (static text)
    std::int32_t version = 0;
    std::int32_t level = 0;
    std::int32_t mode = -1; // the mode of the last segment (what the component calls EmodeR)
    std::int32_t mask = -1;
    TQRSymbology symbology = TQRSymbology::qr;
    std::int32_t width = 0, height = 0; // modules of the symbol made (IsDark reads them)
};

class TQREncoder {
public:
    static constexpr std::int32_t MaxSource = 7089;    // 40-L numeric capacity
    static constexpr std::int32_t MaxDataWords = 2956; // 40-L
    static constexpr std::int32_t MaxECWords = 2430;   // 40-H
    static constexpr std::int32_t MaxCodeWords = 3706; // version 40
    static constexpr std::int32_t MaxBlockData = 123;  // longer blocks of 27-L, 37-L, 38-L
    static constexpr std::int32_t MatrixSide = 177;
    static constexpr std::int32_t MaxEci = 999999; // the largest ECI designator (24 bits hold it)

    // Module flags of `symbol`.
    static constexpr std::uint8_t flagData = 1;     // data bit before masking
    static constexpr std::uint8_t flagDark = 2;     // dark in the finished symbol
    static constexpr std::uint8_t flagReserved = 4; // function module or reserved area

    // The default takes the wide form wherever ChooseForm allows it.
    TQREncoder() : TQREncoder(TQRForm::wide) {}
    explicit TQREncoder(TQRForm asked);

    // The form this encoder's MakeSymbol takes, fixed when it was made.
    TQRForm Form() const { return form; }

    // The symbol of q, exactly as asked: afterwards IsDark and Modules describe it
    // when ok. Out-of-range fields, data that does not fit and bytes the fixed mode
    // cannot encode are refused with a reason. Allocates nothing; sets the fields
    // below as MakeSymbol would have them (FMasktypeR the mask of the symbol, so
    // that its format information is that mask's). Micro QR and rMQR: IsDark within
    // the result's width and height; Modules and the fields stay model 2's.
    TQRResult Encode(const TQRRequest& q);

    // The one-symbol chain: encode (automatic or fixed mode), error correction,
    // interleaving, function patterns, placement, mask, format and version
    // information. Returns 0 with the finished matrix, or -1 when the data cannot
    // be encoded in FVersion/FEclevel (nothing after the encoding runs then).
    //
    // The chain runs the matrix and mask steps on the bit planes of `packed` and
    // writes `symbol` once at the end; it leaves dataword, ecword, codeword,
    // rswork, symbol, FEmodeR and FMasktypeR exactly as the reference steps below,
    // called in the same order, would (the placement cursor is not used). It
    // relies on `symbol` holding only what the steps wrote, and on the function
    // planes of `packed` as it left them: they are made again only for another
    // version. A forced mask's format information is that of FMasktypeR, which
    // the component keeps equal to FMasktype; Encode sets both.
    std::int32_t MakeSymbol();

    // Version table (VersionTable.cpp)
    void InitVersionTable();

    // Character classes and segments (Segments.cpp). p points into the data, n is the
    // number of bytes from p to its end. Under an ECI other than 0 and 20 no byte
    // pair is of the kanji class (UTF-8 bytes often look like kanji pairs).
    std::int32_t ClassifyChar(const std::uint8_t* p, std::int32_t n) const;
    std::int32_t SegmentBits(std::int32_t mode, std::int32_t n) const;
    std::int32_t ScanSegment(const std::uint8_t* p, std::int32_t n, std::int32_t& mode) const;

    // Data bit stream (BitStream.cpp), MakeSymbol's first step. EncodeAuto sets
    // FEmodeR to the mode of its last segment.
    void InitEncoding();
    void PutBits(std::int32_t n, std::uint32_t value);
    std::int32_t RemainingBits() const;
    std::int32_t EncodeAuto(); // by FSplit
    std::int32_t EncodeFixed();

    // The minimal cut (MinimalSplit.cpp) of the n bytes from p at FVersion and FEci:
    // the modes of the bytes go to `cutmode`; returns the bits of its segments
    // (indicators, counts and data; no header). Allocates nothing.
    std::int32_t PlanMinimal(const std::uint8_t* p, std::int32_t n);
    std::int32_t EncodeMinimal();
    // Bits before the first segment: the structured append header under qrConnect
    // and the ECI designator with its mode indicator when FEci is not 0.
    std::int32_t HeaderBits() const;
    // The bits of the stream that source would need at FVersion in FEmode, FSplit
    // and FEci, header counted, terminator not; -1 when a fixed mode cannot hold its
    // characters. MakeSymbol fits exactly when this is at most DataBits().
    std::int32_t StreamBits();
    std::int32_t DataBits() const { return Level().dwcount * 8; }
    // The segments MakeSymbol writes for source (one for a fixed mode), at most
    // capacity of them to out; returns how many there are.
    std::int32_t PlanSegments(TQRSegment* out, std::int32_t capacity);
    // Most characters of one segment of mode at FVersion and FEclevel, after the
    // ECI designator (the structured append header is not counted, as in vertable).
    std::int32_t SegmentCapacity(std::int32_t mode) const;

    // The penalty EvaluateMask would give the symbol under pattern t (0..7), from
    // the bit planes of the symbol MakeSymbol made last, scored as MakeSymbol scores
    // (in this encoder's form). Reads the planes only; `symbol` stays as it is.
    std::int32_t ScoreMaskOnPlanes(std::int32_t t);

    // The finished module at (row, column) of the symbol made last; any position
    // outside it (model 2: its Modules() x Modules() square; Micro QR and rMQR: its
    // height x width) reads as light.
    bool IsDark(std::int32_t row, std::int32_t column) const
    {
        const bool family = familyPlan.writtenRows > 0;
        const auto rows = static_cast<std::uint32_t>(family ? familyPlan.writtenRows : Modules());
        const auto columns = static_cast<std::uint32_t>(family ? familyPlan.writtenColumns : Modules());
        return static_cast<std::uint32_t>(row) < rows && static_cast<std::uint32_t>(column) < columns &&
               (at(row, column) & flagDark);
    }
    // No range check: callers stay inside the N x N square (positions outside it
    // read as unreserved and zero as long as they lie in the 177 x 177 array).
    bool IsDataDark(std::int32_t row, std::int32_t column) const { return at(row, column) & flagData; }
    bool IsReserved(std::int32_t row, std::int32_t column) const;

    // Modules per side of the current version.
    std::int32_t Modules() const { return vertable[FVersion].modules; }
    const TQRLevelInfo& Level() const { return vertable[FVersion].levels[FEclevel]; }

    // Settings and series state, which the steps read; FEmodeR and FMasktypeR are
    // also results, which the steps write (the mode of the last segment, the mask
    // chosen), and which the format information is made from.
    std::int32_t FVersion = 1;
    std::int32_t FEclevel = 0;
    std::int32_t FEmode = -1;
    std::int32_t FEmodeR = -1;
    std::int32_t FMasktype = -1;
    std::int32_t FMasktypeR = -1;
    TQRMode FMode = qrSingle;
    std::int32_t FCount = 1;
    std::int32_t FParity = 0;
    std::int32_t icount = 1;
    TQRSplit FSplit = splitClassic;
    std::int32_t FEci = 0; // 0: no ECI designator

    TQRVersionInfo vertable[41];

    // Work buffers
    std::uint8_t source[MaxSource];
    std::int32_t srclen = 0;
    std::uint8_t dataword[MaxDataWords];
    std::uint8_t ecword[MaxECWords];
    std::uint8_t codeword[MaxCodeWords];
    std::uint8_t rswork[MaxBlockData];
    std::uint8_t symbol[MatrixSide * MatrixSide];
    // PlanMinimal's work: the mode of every byte of the cut, and for every boundary
    // and mode the mode of the state it came from (4 bits each; 4: the start).
    std::uint8_t cutmode[MaxSource];
    std::uint16_t cutfrom[MaxSource + 1];

    std::int32_t dwpos = 0, dwbit = 7;                     // bit cursor in dataword
    std::int32_t xpos = 0, ypos = 0, xdir = -1, ydir = -1; // placement cursor

    // The symbol's planes as MakeSymbol leaves them (PackedSymbol.h).
    TQRPackedSymbol packed{};

    // The Micro QR or rMQR size made last (FamilyPlan.h).
    TQRFamilyPlan familyPlan{};

protected:
    // The reference steps (reference/): the plain form of every later stage, which
    // no product runs; the tests hold MakeSymbol to their results byte for byte.
    // They are defined in the test-only library tessmaru_encoder_reference, and
    // opened to the tests by TQRReferenceEncoder (reference/ReferenceEncoder.h).
    //
    // Reed-Solomon error correction and interleaving (reference/ReedSolomon.cpp)
    void MakeECWords();
    void InterleaveCodewords();

    // Module matrix and codeword placement (reference/Matrix.cpp)
    void PlaceFunctionPatterns();
    void InitCursor();
    void NextModule();
    void PlaceCodewords();

    // Masking, penalty, format and version information (reference/Mask.cpp);
    // SelectMask sets FMasktypeR when it chooses the mask.
    void SelectMask();
    void ApplyMask(std::int32_t t);
    std::int32_t EvaluateMask() const;
    void PlaceFormatInfo();

private:
    TQRForm form;

    std::uint8_t at(std::int32_t row, std::int32_t column) const { return symbol[row * MatrixSide + column]; }
    std::uint8_t& at(std::int32_t row, std::int32_t column) { return symbol[row * MatrixSide + column]; }
    // Writes the segment's fields. With check, false when a character does not hold
    // in mode (the stream is of no use then); the automatic cuts know they hold.
    bool WriteSegmentData(std::int32_t mode, const std::uint8_t* p, std::int32_t n, bool check);
    void PutBytes(const std::uint8_t* p, std::int32_t n); // PutBits(8, p[i]) for each byte
    void FinishStream();
    // True when every character of the n bytes from p can be written in mode.
    static bool ModeHolds(std::int32_t mode, const std::uint8_t* p, std::int32_t n);
    // Raises symbolExtent to the current side.
    void NoteExtent();

    // Encode for Micro QR and rMQR (family/FamilyEncode.cpp).
    TQRResult EncodeFamily(const TQRRequest& q);
    // Zeros in `symbol` outside the width x height a family symbol is to take.
    void ClearForFamily(std::int32_t width, std::int32_t height);

    // EncodeAuto or EncodeFixed, by FEmode.
    std::int32_t EncodeData() { return FEmode == -1 ? EncodeAuto() : EncodeFixed(); }
    // MakeSymbol after the encoding.
    void MakeFromDataWords();
    // The smallest version in which EncodeData fits the data, with the data encoded
    // in it (FVersion); 0 when none does.
    std::int32_t SmallestVersion();

    // MakeSymbol's forms of the steps, each in the encoder's form where it has two.
    void CorrectAndInterleave();     // ErrorCorrection.cpp: chooses among the divisions
    void MakeECWordsByTable();       // correction/TableDivision.cpp
    void InterleaveByBlocks();       // correction/RowInterleave.cpp
    void PlaceFunctionPlanes();      // planes/FunctionPlanes.cpp
    void PlaceCodewordPlanes();      // planes/CodewordPlacement.cpp
    void MaskPlanes(std::int32_t t); // planes/PackedMask.cpp: the rows under pattern t
    void SelectMaskOnPlanes();
    void ScoreMasksOnPlanes(std::int32_t (&scores)[8]); // ScoreMaskOnPlanes for every pattern
    void WriteModulesFromPlanes();                      // planes/ModuleWriter.cpp
    void PlanInfoOffsets();                             // InfoPlacement.cpp: infoOffsets for FVersion
    void PlaceInfoByOffsets();                          // PlaceFormatInfo by infoOffsets

    // Bytes of `symbol` at or beyond this row or column are 0; the whole array when
    // nothing has been written yet (its contents are unknown).
    std::int32_t symbolExtent = MatrixSide;

    // Bytes of `dataword` at or beyond this one are 0: the encodings write no
    // further than the data codewords of their level.
    std::int32_t dataExtent = MaxDataWords;
    // The version whose function planes, deposits and infoOffsets `packed` holds
    // (0: none yet); MakeSymbol makes them again only when the version changes.
    std::int32_t planesVersion = 0;
    // Where in `symbol` the bits of the format word go (15 of each copy), the dark
    // module, and the bits of the version word (18 of each copy).
    std::int32_t infoOffsets[2 * 15 + 1 + 2 * 18];
};

} // namespace tessmaru
