// Feeds arbitrary bytes to the decoders: each input must either decode to a
// frame that encodes back to the same bytes, or be refused with DecodeError.
#include "platform/net/Discovery.h"
#include "platform/net/Wire.h"

#include <cstdlib>

using namespace platform::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    try {
        Frame frame = DecodeFrame(bytes, 1 << 16);
        // Decoding is strict, so an accepted frame has exactly one encoding.
        auto again = EncodeFrame(frame);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } catch (const DecodeError&) {
    }
    try {
        DiscoveryDatagram d = DecodeDiscovery(bytes);
        auto again = EncodeDiscovery(d);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    } catch (const DecodeError&) {
    }
    return 0;
}
