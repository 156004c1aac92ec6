/*
 * Checks that order entries are parsed as strict decimal integers, failing with EConvertError and
 * its exact text, and that shuffles are permutations without a visible bias. The seeds are fixed,
 * not drawn at random.
 */
#include "rules/ConvertError.h"
#include "rules/OrderEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

TEST(OrderEntryTest, StrictDecimalParsing)
{
    EXPECT_EQ(order::parse("0"), 0);
    EXPECT_EQ(order::parse("12345"), 12345);
    EXPECT_EQ(order::parse("-1"), -1);
    for (const char* bad : {"", "-", " 1", "1 ", "1a", "x", "0x10", "99999999999"})
        EXPECT_THROW(order::parse(bad), EConvertError) << bad;
    try {
        order::parse("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
}

TEST(OrderEntryTest, ShuffleIsAUniformPermutation)
{
    for (int n : {0, 1, 2, 7, 1000}) {
        const auto order = order::shuffled(n, 42);
        EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), size_t(n));
        EXPECT_TRUE(order.empty() || (*std::min_element(order.begin(), order.end()) == 0
                                      && *std::max_element(order.begin(), order.end()) == n - 1));
    }
    // Each of the 6 orders of 3 tracks about equally often (chi-square, 5 degrees of freedom, p ~ 0.001).
    std::map<std::vector<int>, int> seen;
    const int draws = 60000;
    // The cast comes before the multiplication, so the product is formed in 64 bits; in 32 it
    // would wrap.
    for (int seed = 0; seed < draws; ++seed)
        ++seen[order::shuffled(3, std::uint64_t(seed) * 2654435761u)];
    ASSERT_EQ(seen.size(), 6u);
    // Five counts settle the sixth, as all add up to 60000: hence five degrees of freedom.
    double chi = 0;
    for (const auto& [order, count] : seen)
        chi += (count - draws / 6.0) * (count - draws / 6.0) / (draws / 6.0);
    EXPECT_LT(chi, 20.5);
}
