// The identity store of the three AMs, per port: MAC, ESN, management sequence number and the
// identifiers announced in the AM's NS. Read and updated by the request builders and the link
// layer. The application's environment holds the one store of a run; touched only on the main
// queue.
#pragma once

#include <array>
#include <cstdint>

namespace amfield {

using MacBytes = std::array<std::uint8_t, 6>;
using EsnBytes = std::array<std::uint8_t, 32>;

inline constexpr std::uint32_t kInitialSequenceNumber = 1121;

class GlobalVariable {
public:
    MacBytes aM1Mac{}, aM2Mac{}, aM3Mac{};
    EsnBytes aM1ESN{}, aM2ESN{}, aM3ESN{};
    std::uint32_t caSeqNum1 = 0, caSeqNum2 = 0, caSeqNum3 = 0;
    std::uint32_t am1Id = 0, am2Id = 0, am3Id = 0;
    std::uint16_t sAm1Id = 0, sAm2Id = 0, sAm3Id = 0;
    bool isAMID1 = false, isAMID2 = false, isAMID3 = false;

    // Per-port access for port 1..3; nullptr for any other port.
    MacBytes* mac(int port) { return pick(port, aM1Mac, aM2Mac, aM3Mac); }
    EsnBytes* esn(int port) { return pick(port, aM1ESN, aM2ESN, aM3ESN); }
    std::uint32_t* caSeqNum(int port) { return pick(port, caSeqNum1, caSeqNum2, caSeqNum3); }
    std::uint32_t* amId(int port) { return pick(port, am1Id, am2Id, am3Id); }
    std::uint16_t* sAmId(int port) { return pick(port, sAm1Id, sAm2Id, sAm3Id); }
    bool* isAMID(int port) { return pick(port, isAMID1, isAMID2, isAMID3); }

private:
    template <typename T>
    static T* pick(int port, T& one, T& two, T& three) {
        switch (port) {
            case 1:
                return &one;
            case 2:
                return &two;
            case 3:
                return &three;
            default:
                return nullptr;
        }
    }
};

}  // namespace amfield
