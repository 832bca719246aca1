/*
 * Checks SubtractiveRandom bit for bit against recorded streams, then checks that the seed
 * properties draw from the same generator. loadReference groups the records by seed in file order,
 * and the first test replays each seed from its start, comparing only at the recorded indices.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/EKGData/SubtractiveRandom.h"

using namespace EKGCore::EKGData;

namespace {

struct Reference {
    int index;
    std::int32_t next;
    std::uint64_t doubleBits;
};

// Streams written by Mono's System.Random (RandomReference.cs beside the data).
std::map<std::int32_t, std::vector<Reference>> loadReference() {
    std::ifstream in(std::string(BEDSIDE_TEST_DATA_DIR) + "/random_reference.txt");
    std::map<std::int32_t, std::vector<Reference>> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        long long seed;
        Reference r{};
        std::string hex;
        ls >> seed >> r.index >> r.next >> hex;
        // The double is stored as the hex of its bits, which avoids decimal rounding; text that is
        // not hex makes stoull throw and ends the test.
        r.doubleBits = std::stoull(hex, nullptr, 16);
        out[static_cast<std::int32_t>(seed)].push_back(r);
    }
    return out;
}

} // namespace

TEST(SubtractiveRandom, ReproducesTheReferenceStreams) {
    const auto reference = loadReference();
    ASSERT_GE(reference.size(), 10u) << "reference file missing or empty";
    ASSERT_TRUE(reference.contains(INT32_MIN));
    ASSERT_TRUE(reference.contains(0));
    ASSERT_TRUE(reference.contains(-777));
    for (const auto& [seed, refs] : reference) {
        // One generator per method, because both draws advance the state and would otherwise take
        // samples from each other.
        SubtractiveRandom ints(seed);
        SubtractiveRandom doubles(seed);
        int i = 0;
        for (const auto& r : refs) {
            std::int32_t n = 0;
            double d = 0;
            // i carries over between records, so a seed's indices must rise: for 0 and then 5 this
            // draws once, then five more times. A repeated index would draw nothing and compare
            // zeros.
            for (; i <= r.index; ++i) {
                n = ints.InternalSample();
                d = doubles.Sample();
            }
            EXPECT_EQ(n, r.next) << "seed " << seed << " index " << r.index;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(d), r.doubleBits) << "seed " << seed << " index " << r.index;
        }
    }
}

TEST(SubtractiveRandom, SmallestSeedBehavesAsLargest) {
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude needs a case of its own.
    SubtractiveRandom a(INT32_MIN), b(INT32_MAX);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.InternalSample(), b.InternalSample());
}

TEST(SeedProperties, FreshStreamsAreIdenticalAndNotReseededByWrites) {
    RhythmProperties a, b;
    SubtractiveRandom expected(777);
    // Written before the first draw: if setting a value reseeded the stream, a would leave the 777
    // sequence at once.
    a.IseedProp().Value(5);
    for (int i = 0; i < 300; ++i) {
        const double e = expected.Sample();
        // Three draws against one expected sample show that neither the instances nor the two
        // seeds share a generator.
        ASSERT_EQ(a.IseedProp().RandomValue(), e);
        ASSERT_EQ(b.IseedProp().RandomValue(), e);
        ASSERT_EQ(a.NseedProp().RandomValue(), e);
    }
    EXPECT_EQ(a.IseedProp().Value(), 5);
}
