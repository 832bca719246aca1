#pragma once
// Identifier of the 24 recorded waveforms. The byte values travel in the vital-signs
// records of the controller app, so they never change.

#include <cstdint>
#include <optional>
#include <string_view>

enum class WaveformId : std::uint8_t {
    NORMAL = 0,
    ATRIALFLUTTER = 1,
    PLETH = 2,
    RESP = 3,
    AFIB = 4,
    VENTTACHY = 5,
    VENTFIB = 6,
    SVT = 7,
    MOBITZ1 = 8,
    AVB3 = 9,
    MOBITZ2 = 10,
    TORSADES = 11,
    QRS = 12,
    ASYSTOLE = 13,
    DEFIB = 14,
    CAPNORMAL = 15,
    CAPASTHMA = 16,
    CAPHYPO = 17,
    CAPHYPER = 18,
    CAPCPR = 19,
    CAPSDNINCR = 20,
    CAPSDNLOSS = 21,
    CAPSDNDECR = 22,
    CAPSEDAT = 23,
};

inline constexpr int WAVEFORM_ID_COUNT = 24;

// "NORMAL", "ATRIALFLUTTER", ...; "?" for a value outside the enumeration.
std::string_view WaveformIdName(WaveformId id);

// The id of a byte value from outside (network, settings), or nothing when it is not one.
std::optional<WaveformId> WaveformIdFromByte(int value);
