// Replays the fuzzer's seed corpus and the fixtures through the fuzz harness, so that every
// input that once found a fault keeps being checked by the ordinary test run.

#include <filesystem>

#include <gtest/gtest.h>

#include "../fuzz/Harness.h"
#include "TestUtil.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputIsReadOrRejectedCleanly) {
    std::size_t replayed = 0;
    for (const char* dir : {"/nrbf/fuzz/corpus", "/nrbf/tests/data"}) {
        for (const auto& entry : fs::directory_iterator(std::string(BEDSIDE_SOURCE_DIR) + dir)) {
            if (!entry.is_regular_file()) continue;
            SCOPED_TRACE(entry.path().string());
            const auto bytes = nrbf::test::readFile(entry.path().string());
            EXPECT_NO_THROW(nrbf::fuzz::fuzzOne(bytes.data(), bytes.size()));
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0u);
}
