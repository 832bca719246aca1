// libFuzzer entry point for the stream reader (built with BEDSIDE_FUZZ, run by scripts/fuzz).

#include "Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nrbf::fuzz::fuzzOne(data, size);
    return 0;
}
