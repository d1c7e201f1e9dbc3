// The symbol encoder: from the bytes of one symbol to its finished module matrix.
//
// TQREncoder holds the whole work state of one QR Code model 2 symbol in fixed-size
// fields, sized for the largest version and level, so that nothing is allocated while
// a symbol is made. The steps take no arguments: they read their inputs from the
// fields and leave their results there. TQRCode (component/) builds on this class;
// a library user who wants only the module matrix uses it directly:
//
//     TQREncoder e;
//     e.FVersion = 5; e.FEclevel = 1;            // 5-M
//     std::memcpy(e.source, bytes, n); e.srclen = n;
//     if (e.MakeSymbol() == 0) ... e.IsDark(row, column) ...
//
// Ranges the caller keeps (nothing here checks them): FVersion 1..40, FEclevel 0..3,
// FEmode -1..3, FMasktype -1..7, srclen 0..7089, FEci 0..999999, and under qrConnect
// FCount 2..16, icount 1..FCount, FParity 0..255. Module positions are (row, column) from the top
// left, 0-based.
#pragma once

#include <cstdint>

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

class TQREncoder {
public:
    static constexpr std::int32_t MaxSource = 7089;    // 40-L numeric capacity
    static constexpr std::int32_t MaxDataWords = 2956; // 40-L
    static constexpr std::int32_t MaxECWords = 2430;   // 40-H
    static constexpr std::int32_t MaxCodeWords = 3706; // version 40
    static constexpr std::int32_t MaxBlockData = 123;  // longer blocks of 27-L, 37-L, 38-L
    static constexpr std::int32_t MatrixSide = 177;

    // Module flags of `symbol`.
    static constexpr std::uint8_t flagData = 1;     // data bit before masking
    static constexpr std::uint8_t flagDark = 2;     // dark in the finished symbol
    static constexpr std::uint8_t flagReserved = 4; // function module or reserved area

    // The default takes the wide form wherever ChooseForm allows it.
    TQREncoder() : TQREncoder(TQRForm::wide) {}
    explicit TQREncoder(TQRForm asked);

    // The form this encoder's MakeSymbol takes, fixed when it was made.
    TQRForm Form() const { return form_; }

    // The one-symbol chain: encode (automatic or fixed mode), error correction,
    // interleaving, function patterns, placement, mask, format and version
    // information. Returns 0 with the finished matrix, or -1 when the data cannot
    // be encoded in FVersion/FEclevel (nothing after the encoding runs then).
    //
    // The chain runs the matrix and mask steps on the bit planes of `packed` and
    // writes `symbol` once at the end; it leaves dataword, ecword, codeword,
    // rswork, symbol, FEmodeR and FMasktypeR exactly as the step functions below,
    // called in the same order, would (the placement cursor is not used). It
    // relies on `symbol` holding only what the steps wrote, and on the function
    // planes of `packed` as it left them: they are made again only for another
    // version.
    std::int32_t MakeSymbol();

    // Version table (VersionTable.cpp)
    void InitVersionTable();

    // Character classes and segments (Segments.cpp). p points into the data, n is the
    // number of bytes from p to its end. Under an ECI other than 0 and 20 no byte
    // pair is of the kanji class (UTF-8 bytes often look like kanji pairs).
    std::int32_t ClassifyChar(const std::uint8_t* p, std::int32_t n) const;
    std::int32_t SegmentBits(std::int32_t mode, std::int32_t n) const;
    std::int32_t ScanSegment(const std::uint8_t* p, std::int32_t n, std::int32_t& mode) const;

    // Data bit stream (BitStream.cpp)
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

    // Reed-Solomon error correction and interleaving (ReedSolomon.cpp)
    void MakeECWords();
    void InterleaveCodewords();

    // Module matrix and codeword placement (Matrix.cpp)
    void PlaceFunctionPatterns();
    void InitCursor();
    void NextModule();
    void PlaceCodewords();

    // Masking, penalty, format and version information (Mask.cpp)
    void SelectMask();
    void ApplyMask(std::int32_t t);
    std::int32_t EvaluateMask() const;
    void PlaceFormatInfo();

    // The penalty EvaluateMask would give the symbol under pattern t (0..7), from
    // the bit planes of the symbol MakeSymbol made last, scored as MakeSymbol scores
    // (in this encoder's form). Rewrites the planes' mask lines only; `symbol` stays as it is.
    std::int32_t ScoreMaskOnPlanes(std::int32_t t);

    // No range check: callers stay inside the N x N square (positions outside it
    // read as light, unreserved and zero as long as they lie in the 177 x 177 array).
    bool IsDark(std::int32_t row, std::int32_t column) const { return at(row, column) & flagDark; }
    bool IsDataDark(std::int32_t row, std::int32_t column) const { return at(row, column) & flagData; }
    bool IsReserved(std::int32_t row, std::int32_t column) const;

    // Modules per side of the current version.
    std::int32_t Modules() const { return vertable[FVersion].modules; }
    const TQRLevelInfo& Level() const { return vertable[FVersion].levels[FEclevel]; }

    // Settings and series state read by the steps.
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

    std::int32_t dwpos = 0, dwbit = 7;                   // bit cursor in dataword
    std::int32_t xpos = 0, ypos = 0, xdir = -1, ydir = -1; // placement cursor

    // The symbol's planes as MakeSymbol leaves them (PackedSymbol.h).
    TQRPackedSymbol packed{};

private:
    TQRForm form_;

    std::uint8_t at(std::int32_t row, std::int32_t column) const
    {
        return symbol[row * MatrixSide + column];
    }
    std::uint8_t& at(std::int32_t row, std::int32_t column) { return symbol[row * MatrixSide + column]; }
    void WriteSegmentData(std::int32_t mode, const std::uint8_t* p, std::int32_t n);
    void PutBytes(const std::uint8_t* p, std::int32_t n); // PutBits(8, p[i]) for each byte
    void FinishStream();
    // True when every character of the n bytes from p can be written in mode.
    static bool ModeHolds(std::int32_t mode, const std::uint8_t* p, std::int32_t n);
    // Raises symbolExtent to the current side.
    void NoteExtent();

    // MakeSymbol's forms of the steps (ReedSolomon.cpp, PackedMatrix.cpp, PackedMask.cpp).
    void MakeECWordsByTable();
    void InterleaveByBlocks();
    void CorrectAndInterleave(); // the wide form of both where there is one
    void PlaceFunctionPlanes();
    void PlaceCodewordPlanes();
    void MaskPlanes(std::int32_t t, bool columns);
    void SelectMaskOnPlanes();
    void WriteModulesFromPlanes();
    void PlanInfoOffsets();   // infoOffsets for FVersion
    void PlaceInfoByOffsets(); // PlaceFormatInfo by infoOffsets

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
