/*
 * Pins down how a wave property picks its default: an explicit value wins, otherwise both range
 * ends are needed and their midpoint is used, and anything less throws InvalidOperationException
 * with a fixed message.
 */
#include <gtest/gtest.h>

#include <optional>

#include "ekgcore/Exceptions.h"
#include "ekgcore/WavePropertyDefinition.h"

using namespace EKGCore;

TEST(WavePropertyDefinition, DefaultValueIsTheValueElseTheRangeMidpoint) {
    struct Case {
        std::optional<double> value, min, max;
        std::optional<double> expected; // nullopt: the error
    };
    // The first row gives (0 + 250) / 2 = 125; the third has the same range, but its value 7 wins.
    const Case cases[] = {
        {std::nullopt, 0.0, 250.0, 125.0},
        {0.0, std::nullopt, std::nullopt, 0.0}, // an explicit zero is a value
        {7.0, 0.0, 250.0, 7.0},
        {std::nullopt, 10.0, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, 10.0, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const WavePropertyDefinition p(c.value, c.min, c.max, "Rate");
        EXPECT_EQ(p.WaveProperty().UName, "Rate");
        if (c.expected) {
            EXPECT_EQ(p.DefaultValue(), c.expected);
            continue;
        }
        try {
            (void)p.DefaultValue();
            // Reached only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const InvalidOperationException& e) {
            EXPECT_STREQ(e.what(), "The wave property has not been properly initialized and has no default value");
        }
    }
    EXPECT_EQ(WaveProperty::Heart_Rate().UName, "Rate");
}
