/*
 * Pins the property catalogue that a default-constructed RhythmProperties holds: its size, default
 * values, labels, ranges and order. Each test builds its own instance, so the values written in
 * one cannot reach another. Entries are reached by iterating PropDict, by name through GetProp or
 * through named accessors, and the tests check that these agree.
 */
#include <gtest/gtest.h>

#include <set>

#include "ekgcore/EKGData/RhythmProperties.h"

using namespace EKGCore::EKGData;

TEST(RhythmProperties, HoldsTheWholeCatalogueWithDefaults) {
    RhythmProperties props;
    ASSERT_EQ(props.PropDict().size(), 202u);
    std::set<std::string> names;
    for (const auto& [key, prop] : props.PropDict()) {
        EXPECT_EQ(key, prop->UniqueName());
        names.insert(key);
    }
    // A set drops repeats, so two entries sharing a name would leave fewer than 202 here even
    // though the size check above passed.
    EXPECT_EQ(names.size(), 202u);

    struct Case {
        const char* name;
        double value;
    };
    for (auto c :
         {Case{"Rate", 79}, Case{"Irregularity", 0.13}, Case{"SAxis", 304}, Case{"TFrequency", 975},
          Case{"PACVariation", 2}, Case{"PACpAxis2", 1}, Case{"St1", -0.7}, Case{"NoiseV5R2", 9}, Case{"Bseed", 777}}) {
        // Exact comparison is intended: fractions such as 0.13 and -0.7 must come back as the very
        // double the literal gives.
        EXPECT_EQ(props.GetProp(c.name).Value(), c.value) << c.name;
    }
    EXPECT_EQ(props.RateProp().Value(), 79);
    // Compares addresses, not values: accessor and lookup must reach one object, so that a write
    // through either is seen through both.
    EXPECT_EQ(&props.RateProp(), &props.GetProp("Rate"));
}

TEST(RhythmProperties, ConstructionOrderInsertsThePerLeadFamilies) {
    RhythmProperties props;
    std::vector<std::string> order;
    for (const auto& entry : props.PropDict()) order.push_back(entry.first);
    // A name that is absent gets the position order.size(), one past the last entry, instead of an
    // error.
    auto pos = [&](const std::string& n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
    EXPECT_EQ(order.front(), "Rate");
    EXPECT_EQ(order[184], "Bseed");
    // The opt-in extensions follow the catalogue.
    EXPECT_EQ(order.back(), "FlutterConduction");
    // Each per-lead family has to begin directly behind the entry named on the right. An entry
    // slipped in between shifts the position by one and fails the check.
    EXPECT_EQ(pos("St1"), pos("SPower") + 1);
    EXPECT_EQ(pos("Pr1"), pos("StV5R") + 1);
    EXPECT_EQ(pos("RConduction"), pos("PrV5R") + 1);
    EXPECT_EQ(pos("NoiseI"), pos("TFrequency") + 1);
    EXPECT_EQ(pos("NoiseI2"), pos("NoiseV5R") + 1);
    EXPECT_EQ(pos("NoiseF"), pos("NoiseV5R2") + 1);
}

TEST(RhythmProperties, ValuesAreStoredUnclampedAndUnknownNamesFail) {
    RhythmProperties props;
    // 400 lies above the maximum of 250 and is still returned unchanged, so code that needs a
    // value in range has to clamp it itself.
    props.RateProp().Value(400);
    EXPECT_EQ(props.GetProp("Rate").Value(), 400);
    EXPECT_EQ(props.RateProp().Max(), 250);
    EXPECT_EQ(props.NoiseV5R2Prop().Max(), 50);
    EXPECT_EQ(props.NoiseV62Prop().Max(), 150);
    EXPECT_THROW(props.GetProp("NoSuchProperty"), EKGCore::KeyNotFoundException);
}

TEST(RhythmProperties, LabelsAndRangesOfTheTable) {
    RhythmProperties props;
    struct Case {
        const char* name;
        const char* label;
        double min, max;
    };
    for (auto c :
         {Case{"Rate", "Heart Rate", 0, 250}, Case{"Qrs", "QRS Complex", 30, 300}, Case{"PPower", "Up Slope", 0.1, 4},
          Case{"TFrequency", "Twisting Frequency", 500, 5000}, Case{"PVCtAxis2", "T Wave Precordial Axis", 0, 360},
          Case{"BackDark", "Background Darkness", 0.9, 1.4}, Case{"Iseed", "Irregularity Seed", 1, 1000},
          Case{"StAVR", "Lead aVR", -25, 25}, Case{"PrV3R", "Lead V3R", -10, 10}, Case{"NoiseV9", "Lead V9", 0, 50},
          Case{"NoiseV62", "Lead V6", 0, 150}, Case{"NoiseV72", "Lead V7", 0, 50}}) {
        const auto& p = props.GetProp(c.name);
        EXPECT_EQ(p.Label(), c.label) << c.name;
        EXPECT_EQ(p.Min(), c.min) << c.name;
        EXPECT_EQ(p.Max(), c.max) << c.name;
    }
}
