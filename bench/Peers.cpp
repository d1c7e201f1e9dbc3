// SPDX-License-Identifier: MIT
#include "Peers.h"

namespace tessmaru::bench {

// Builds new peers on each call, owned by the caller; each still needs a Prepare before its first
// Encode.
std::vector<std::unique_ptr<Peer>> MakePeers()
{
    std::vector<std::unique_ptr<Peer>> peers;
    peers.push_back(MakeQrencodePeer());
    peers.push_back(MakeQrcodegenCPeer());
    peers.push_back(MakeQrcodegenCppPeer());
    peers.push_back(MakeZXingPeer());
    peers.push_back(MakeZintPeer());
    return peers;
}

} // namespace tessmaru::bench
