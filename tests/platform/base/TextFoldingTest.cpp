#include <gtest/gtest.h>

#include "platform/base/TextFolding.h"

TEST(TextFoldingTest, BeginsWithIgnoresCaseAndDiacritics) {
    const struct {
        const char* text;
        const char* prefix;
        bool begins;
    } cases[] = {
        {"Apple", "a", true},     {"avocado", "A", true}, {"Éclair", "ec", true},  {"éclair", "ÉC", true},
        {"Straße", "STRASS", true}, {"Apple", "ap", true},  {"banana", "a", false},  {"Apple", "Applez", false},
        {"", "", true},           {"abc", "", true},      {"naïve", "nai", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::beginsWithIgnoringCaseAndDiacritics(c.text, c.prefix), c.begins) << c.text << " / " << c.prefix;
    EXPECT_EQ(platform::foldedCaseAndDiacritics("ÀÉÎ"), "aei");
}
