// SPDX-License-Identifier: MIT
// The other QR Code encoders the benchmarks time, behind one interface, and the
// raster painter of one of them. Each lives in its own file and library, so that
// their include folders stay apart from the project's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Payloads.h"

namespace tessmaru::bench {

// A finished symbol, row-major, true for dark; side 0 when there is none.
struct Matrix {
    int side = 0;
    std::vector<bool> dark;
};

class Peer {
public:
    virtual ~Peer() = default;
    virtual std::string Name() const = 0;
    virtual bool CanForceMask() const = 0;
    // Everything that is not the encoder's own work: the peer's input form of the
    // payload, buffers, options. mask -1 automatic, 0..7 forced. False, with a
    // reason, when the peer cannot make this symbol.
    virtual bool Prepare(const Payload& payload, int mask, std::string& reason) = 0;
    // The timed work: one symbol from the prepared input. False on failure.
    virtual bool Encode() = 0;
    // The symbol of the last Encode.
    virtual Matrix Last() const = 0;
};

// libqrencode, qrcodegen (C and C++), zxing-cpp's writer and zint, in that order.
std::vector<std::unique_ptr<Peer>> MakePeers();

std::unique_ptr<Peer> MakeQrencodePeer();
std::unique_ptr<Peer> MakeQrcodegenCPeer();
std::unique_ptr<Peer> MakeQrcodegenCppPeer();
std::unique_ptr<Peer> MakeZXingPeer();
std::unique_ptr<Peer> MakeZintPeer();

// zint's raster output of one symbol: encode once, then paint as often as timed.
class ZintRaster {
public:
    ZintRaster();
    ~ZintRaster();
    ZintRaster(const ZintRaster&) = delete;
    ZintRaster& operator=(const ZintRaster&) = delete;

    // Encodes the payload at its version and level; scale is zint's (1 gives 2
    // pixels per module). False, with a reason, when zint refuses.
    bool Prepare(const Payload& payload, float scale, std::string& reason);
    // The timed work: the symbol painted as 24-bit RGB rows, turned by angle
    // (0, 90, 180, 270). False on failure.
    bool Paint(int angle);
    int Width() const;
    int Height() const;
    // Bytes of the last picture: width * height * 3, no quiet zone.
    std::int64_t Bytes() const;
    // Pixel (x, y) of the last picture is dark.
    bool Dark(int x, int y) const;

private:
    struct zint_symbol* symbol_ = nullptr;
};

} // namespace tessmaru::bench
