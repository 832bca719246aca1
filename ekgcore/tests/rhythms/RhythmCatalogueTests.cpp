/*
 * Gzipped wave streams, mostly built in memory, are fed to a rhythm catalogue, and the two views
 * it exposes are checked: definitions by name, and the same definitions by category and then name.
 * The early tests load small catalogues through the constructor or one blob at a time, and pin
 * down which failures are wrapped in a load error and which pass through as a refused key. A lazy
 * holder is then checked to run its loader once, whether that succeeds or throws. The last tests
 * walk the built-in catalogue and hold it to the property table that supplies names and defaults.
 */
#include <gtest/gtest.h>

#include <exception>
#include <set>

#include "RhythmStreams.h"
#include "ekgcore/EKGData/RhythmProperties.h"
#include "ekgcore/Exceptions.h"
#include "ekgcore/Rhythms.h"

using namespace EKGCore;
using namespace rhythmtest;

namespace {

// Every resource gets the same name, "entry", so the names the tests look up can come only from
// the stream contents.
std::vector<RhythmResource> resources(const std::vector<std::vector<std::uint8_t>>& blobs) {
    std::vector<RhythmResource> r;
    r.reserve(blobs.size());
    for (const auto& b : blobs) r.push_back({"entry", b});
    return r;
}

// The message of the error, and of the error nested in it (empty when none).
std::pair<std::string, std::string> messages(const std::exception& e) {
    std::string inner;
    try {
        // Does nothing when e carries no nested exception, which leaves inner empty. Only one
        // level is unwrapped, so a cause nested deeper is not reported.
        std::rethrow_if_nested(e);
    } catch (const std::exception& n) {
        inner = n.what();
    }
    return {e.what(), inner};
}

} // namespace

TEST(RhythmCatalogue, OneResourceGivesOneRhythmInOneCategory) {
    // The second property has a null value but a bound of 0, so the checks below tell "absent"
    // from "zero".
    const auto blob = gzWave("Normal Sinus", "Sinus", {{79, 60, 100, "Rate"}, {std::nullopt, 0, 250, "Pr"}});
    const RhythmCatalogue c(resources({blob}));
    ASSERT_EQ(c.Waves().size(), 1u);
    ASSERT_EQ(c.Categories().size(), 1u);
    ASSERT_EQ(c.Categories().at("Sinus").size(), 1u);
    const WaveDefinition& w = c.Waves().at("Normal Sinus");
    EXPECT_EQ(w.Category, "Sinus");
    EXPECT_EQ(w.Description, "test rhythm");
    EXPECT_EQ(w.Difficulty, 2.5);
    ASSERT_EQ(w.Props.size(), 2u);
    EXPECT_EQ(w.Props[0], WavePropertyDefinition(79, 60, 100, "Rate"));
    EXPECT_EQ(w.Props[1], WavePropertyDefinition(std::nullopt, 0, 250, "Pr"));
    EXPECT_EQ(c.Categories().at("Sinus").at("Normal Sinus"), w);
}

TEST(RhythmCatalogue, CategoriesGroupByCategoryOnly) {
    const RhythmCatalogue c(resources({gzWave("A", "Sinus"), gzWave("B", "Atrial"), gzWave("C", "Sinus")}));
    EXPECT_EQ(c.Waves().size(), 3u);
    ASSERT_EQ(c.Categories().size(), 2u);
    const auto& sinus = c.Categories().at("Sinus");
    EXPECT_EQ(sinus.size(), 2u);
    EXPECT_TRUE(sinus.count("A") && sinus.count("C"));
    EXPECT_EQ(c.Categories().at("Atrial").size(), 1u);
    EXPECT_TRUE(c.Categories().at("Atrial").count("B"));
}

// Changes a value, grows the property list and renames the copy, because a shallow copy sharing
// its Props could pass a check of the name alone.
TEST(RhythmCatalogue, NormalSinusIsACopy) {
    const RhythmCatalogue c(resources({gzWave("Normal Sinus", "Sinus", {{79, {}, {}, "Rate"}})}));
    WaveDefinition copy = c.NormalSinus();
    copy.Props[0].Value = 120;
    copy.Props.push_back({1, {}, {}, "Irregularity"});
    copy.Name = "Changed";
    const WaveDefinition& kept = c.Waves().at("Normal Sinus");
    EXPECT_EQ(kept.Name, "Normal Sinus");
    ASSERT_EQ(kept.Props.size(), 1u);
    EXPECT_EQ(kept.Props[0].Value, 79);
}

TEST(RhythmCatalogue, ReadsTheStreamMonoWrote) {
    // Written by Mono's BinaryFormatter from the C# records (nrbf/tests/mono).
    const auto raw = readFile(std::string(BEDSIDE_SOURCE_DIR) + "/nrbf/tests/data/wave_normal_sinus.bin");
    RhythmCatalogue c;
    // The data file is a bare stream while the loader expects gzip, so it is compressed first.
    c.attemptLoadFromByteArray(gzip(raw));
    const WaveDefinition w = c.NormalSinus();
    EXPECT_EQ(w.Description, "Regular sinus rhythm.");
    EXPECT_EQ(w.Category, "Sinus");
    EXPECT_EQ(w.Difficulty, 1.0);
    ASSERT_EQ(w.Props.size(), 4u);
    EXPECT_EQ(w.Props[0], WavePropertyDefinition(79, 60, 100, "Rate"));
    EXPECT_EQ(w.Props[1], WavePropertyDefinition(std::nullopt, 0, 250, "Pr"));
    EXPECT_EQ(w.Props[2], WavePropertyDefinition(0.13, std::nullopt, std::nullopt, "Irregularity"));
    // A second "Rate" with no values survives as the fourth entry: loading keeps repeated property
    // names and their order. Uniqueness is demanded only of the built-in rhythms, further down.
    EXPECT_EQ(w.Props[3], WavePropertyDefinition(std::nullopt, std::nullopt, std::nullopt, "Rate"));
}

TEST(RhythmCatalogue, UndecodableResourcesFailWithTheLoadError) {
    const auto good = waveStream("X", "Y");
    auto truncated = gzip(good);
    // Half the bytes keep the start of the gzip data but lose its trailer, so decompression cannot
    // finish.
    truncated.resize(truncated.size() / 2);
    auto corrupt = gzip(good);
    corrupt[corrupt.size() / 2] ^= 0xFF; // caught by the deflate data or the gzip CRC
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not gzip", good},
        {"truncated gzip", truncated},
        {"corrupted gzip", corrupt},
        {"gzip of text", gzip({'h', 'e', 'l', 'l', 'o'})},
        {"another class", gzip(waveStream("X", "Y", {}, "EKGCore.WavePropertyDefinition"))},
        {"inflates past the stream limit", gzip(std::vector<std::uint8_t>(17u << 20, 0))},
    };
    // A fresh catalogue per case means the emptiness checks at the end of the loop see only what
    // that one failed load left behind. An exception of another type is not caught here and fails
    // the test.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        RhythmCatalogue c;
        try {
            c.attemptLoadFromByteArray(tc.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const InvalidOperationException& e) {
            const auto [outer, inner] = messages(e);
            EXPECT_EQ(outer, "Wave data could not be loaded from assembly");
            EXPECT_FALSE(inner.empty()) << "the cause is kept";
        }
        EXPECT_TRUE(c.Waves().empty());
        EXPECT_TRUE(c.Categories().empty());
    }
}

TEST(RhythmCatalogue, DuplicateAndNullKeysAreRefusedAndLeaveTheCatalogueAsItWas) {
    RhythmCatalogue c;
    c.attemptLoadFromByteArray(gzWave("Normal Sinus", "Sinus", {{79, {}, {}, "Rate"}}));
    // The name alone is the key: a repeat is refused under the same category and also under a
    // different one. These refusals arrive as std::invalid_argument, not as the load error used
    // for undecodable bytes.
    EXPECT_THROW(c.attemptLoadFromByteArray(gzWave("Normal Sinus", "Sinus")), std::invalid_argument);
    EXPECT_THROW(c.attemptLoadFromByteArray(gzWave("Normal Sinus", "Other")), std::invalid_argument);
    EXPECT_THROW(c.attemptLoadFromByteArray(gzWave(std::nullopt, "Sinus")), std::invalid_argument);
    EXPECT_THROW(c.attemptLoadFromByteArray(gzWave("No Category", std::nullopt)), std::invalid_argument);
    // Mono's stream of a definition with only a Name set: null Category.
    const auto empty = readFile(std::string(BEDSIDE_SOURCE_DIR) + "/nrbf/tests/data/wave_empty.bin");
    EXPECT_THROW(c.attemptLoadFromByteArray(gzip(empty)), std::invalid_argument);
    ASSERT_EQ(c.Waves().size(), 1u);
    // Still one category, so the refused "Other" entry did not leave an empty group behind.
    ASSERT_EQ(c.Categories().size(), 1u);
    EXPECT_EQ(c.Categories().at("Sinus").size(), 1u);
    EXPECT_EQ(c.Waves().at("Normal Sinus").Props.size(), 1u);

    // An empty name is a name like any other.
    c.attemptLoadFromByteArray(gzWave("", ""));
    // The count goes from 1 to 2, which also shows that earlier refusals do not block later loads.
    EXPECT_EQ(c.Waves().size(), 2u);
}

TEST(RhythmCatalogue, ConstructionStopsAtTheFirstBadResource) {
    // The bad entry sits between two good ones, so a loader that skipped it and carried on would
    // not throw and would fail here.
    EXPECT_THROW(RhythmCatalogue(resources({gzWave("A", "S"), {0x1f, 0x8b}, gzWave("B", "S")})),
                 InvalidOperationException);
    EXPECT_THROW(RhythmCatalogue(resources({gzWave("A", "S"), gzWave("A", "T")})), std::invalid_argument);
}

TEST(RhythmCatalogue, NormalSinusMissingIsKeyNotFound) {
    // The catalogue has a rhythm in the "Sinus" category but none with the exact name, so a
    // fallback to a neighbour would be caught.
    const RhythmCatalogue c(resources({gzWave("Sinus Tachycardia", "Sinus")}));
    EXPECT_THROW(c.NormalSinus(), KeyNotFoundException);
}

TEST(RhythmCatalogue, LoadWaveFromBinaryGivesTheDefinitionOrTheUnderlyingError) {
    const auto w = RhythmCatalogue::loadWaveFromBinary(gzWave("A", "B", {{1, 2, 3, "Rate"}}));
    EXPECT_EQ(w.Name, "A");
    EXPECT_EQ(w.Props.at(0), WavePropertyDefinition(1, 2, 3, "Rate"));
    // The stream is valid but not gzipped, so it fails at decompression.
    EXPECT_THROW(RhythmCatalogue::loadWaveFromBinary(waveStream("A", "B")), std::runtime_error);
}

TEST(RhythmCatalogue, AFailedFirstLoadIsKeptAndRethrown) {
    int loads = 0;
    LazyRhythmCatalogue lazy([&] {
        ++loads;
        return RhythmCatalogue(resources({gzWave("A", "S"), {0x1f, 0x8b, 0x08}}));
    });
    // Kept only to compare addresses and never dereferenced. The comparison relies on the holder
    // keeping the exception alive and rethrowing that same object; a new error with an equal
    // message would not do.
    const InvalidOperationException* first = nullptr;
    for (int i = 0; i < 3; ++i) {
        try {
            lazy.Get();
            ADD_FAILURE() << "loaded";
        } catch (const InvalidOperationException& e) {
            if (!first) first = &e;
            EXPECT_EQ(&e, first) << "the same error every time";
        }
    }
    // Three calls to Get, one run of the loader: a failure is remembered, not retried.
    EXPECT_EQ(loads, 1);

    int goodLoads = 0;
    LazyRhythmCatalogue good([&] {
        ++goodLoads;
        return RhythmCatalogue(resources({gzWave("Normal Sinus", "Sinus")}));
    });
    // Equal addresses mean both calls return a reference to one stored catalogue, not a rebuilt
    // one.
    EXPECT_EQ(&good.Get(), &good.Get());
    EXPECT_EQ(good.Get().NormalSinus().Name, "Normal Sinus");
    EXPECT_EQ(goodLoads, 1);
}

// --- the built-in catalogue ------------------------------------------------------------------

TEST(Rhythms, BuiltInCatalogueHoldsEveryRhythmOnceUnderItsCategory) {
    const auto& waves = Rhythms::Waves();
    EXPECT_EQ(waves.size(), 75u); // the 50 rhythms with a RhythmMode identifier and 25 more
    // Counts entries over all categories. Each entry must equal the definition of its name in
    // waves and carry the category it is filed under, so no name can appear in two categories; a
    // total equal to waves.size() then means none is left out.
    std::size_t filed = 0;
    for (const auto& [category, rhythms] : Rhythms::Categories()) {
        EXPECT_FALSE(category.empty());
        for (const auto& [name, def] : rhythms) {
            ++filed;
            EXPECT_EQ(def.Category, category);
            ASSERT_TRUE(waves.count(name)) << name;
            EXPECT_EQ(waves.at(name), def);
        }
    }
    EXPECT_EQ(filed, waves.size());

    const EKGData::RhythmProperties catalogue;
    for (const auto& [name, def] : waves) {
        EXPECT_EQ(def.Name, name);
        EXPECT_FALSE(def.Description.empty()) << name;
        // Declared inside the loop so that names are compared within one rhythm; different rhythms
        // may share property names.
        std::set<std::string> seen;
        for (const auto& p : def.Props) {
            EXPECT_TRUE(catalogue.PropDict().ContainsKey(p.Name)) << name << ": " << p.Name;
            EXPECT_TRUE(seen.insert(p.Name).second) << name << " names " << p.Name << " twice";
            EXPECT_NO_THROW(p.DefaultValue()) << name << ": " << p.Name;
        }
    }
}

TEST(Rhythms, NormalSinusHoldsEveryDefault) {
    const WaveDefinition ns = Rhythms::NormalSinus();
    EXPECT_EQ(ns, Rhythms::Waves().at("Normal Sinus"));
    const EKGData::RhythmProperties defaults;
    // Equal sizes, together with the uniqueness checked in the test above, mean no property of the
    // table is missing from Normal Sinus. The loop then compares each value with its default
    // exactly, without a tolerance.
    ASSERT_EQ(ns.Props.size(), defaults.PropDict().size());
    for (const auto& p : ns.Props) EXPECT_EQ(*p.Value, defaults.GetProp(p.Name).Value()) << p.Name;
}
