// The stand-in service's store search: which query texts it understands and what they match.

#include "api/api_test_server.h"

#include <gtest/gtest.h>

namespace
{
TEST (DevServerStoreSearch, UnderstandsTermsJoinedByAndAndRefusesTheRest)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    struct Case
    {
        const char* query;
        int outcome, total;
    };

    // The demo catalogue: 60 items in 6 packs, 12 kicks, 10 items in the house pack, one kick
    // loop between 120 and 125 bpm, 12 items at a peak level of -3 or above.
    const Case cases[] = {
        {"", ServerOutcome::success, 60},
        {"all:yes", ServerOutcome::success, 60},
        {"KICK", ServerOutcome::success, 12},
        {"\"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\"", ServerOutcome::success, 10},
        {"(kick) AND (bpm:120-125)", ServerOutcome::success, 1},
        {"peak_level:-3|", ServerOutcome::success, 12},
        {"(kick) AND peak_level:|-100", ServerOutcome::success, 0},
        {"kick OR snare", ServerOutcome::rejected, -1},
        {" NOT ( \"tag:3c6dfcf5-5c1d-4672-baed-d917162af80f\" )", ServerOutcome::rejected, -1},
        {"colour:red", ServerOutcome::rejected, -1},
        {"bpm:fast", ServerOutcome::rejected, -1},
        {"(kick", ServerOutcome::rejected, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        GenericApi::SearchSpecification search;
        search.query = c.query;
        int pages = 0, total = -1;
        std::vector<CloudItemData> items;

        EXPECT_EQ (client.api->downloadPage (1, pages, total, items, search, nullptr), c.outcome);
        EXPECT_EQ (total, c.total);

        if (c.outcome == ServerOutcome::success)
        {
            EXPECT_EQ ((int)items.size(), std::min (c.total, 50));
        }
    }
}

TEST (DevServerStoreSearch, PagesASeedsShuffleAndAMatchOrder)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    auto namesOf = [&client] (GenericApi::SearchSpecification& search, int page)
    {
        int pages = 0, total = 0;
        std::vector<CloudItemData> items;
        EXPECT_EQ (client.api->downloadPage (page, pages, total, items, search, nullptr), ServerOutcome::success);
        EXPECT_EQ (pages, 2);
        juce::StringArray names;

        for (auto& item : items)
            names.add (item.name);

        return names;
    };

    GenericApi::SearchSpecification plain, seeded, matched;
    seeded.seed = "7";
    matched.matchKind = GenericApi::SearchSpecification::rhythm;
    matched.matchSha = juce::String ("00005097").paddedLeft ('0', 64);

    const auto first = namesOf (plain, 1);
    const auto second = namesOf (plain, 2);
    EXPECT_EQ (first.size(), 50);
    EXPECT_EQ (second.size(), 10);

    const auto shuffled = namesOf (seeded, 1);
    EXPECT_NE (shuffled, first);
    EXPECT_EQ (namesOf (seeded, 1), shuffled);

    // The closest hash is the item's own: the sixth pack's second item leads.
    EXPECT_EQ (namesOf (matched, 1)[0], "Tape Lo-Fi Snare G 81 Loop 02");
}
} // namespace
