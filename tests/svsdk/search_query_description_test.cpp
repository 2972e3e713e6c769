// The usage-event description of a search: the named text pairs the results view records.

#include "search_query_test_support.h"

#include <svsdk/sv_similarity_search_position.h>

#include <gtest/gtest.h>

using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
using namespace querytest;

TEST (SearchQueryDescription, PairsInOrderForFreshAndFilledQueries)
{
    struct Case
    {
        const char* what;
        std::function<void (SearchQuery&)> setUp;
        // Goes to both describeForAnalytics and toQueryString, so the two texts are built under
        // the same setting.
        bool narrow;
        // Parallel lists: values[i] belongs to keys[i], so they must stay equal in length and
        // order.
        juce::StringArray keys, values;
    };

    svsdk::SimilaritySearchPosition origin;
    origin.fileName = "kick.wav";
    const auto originText = origin.toXmlText();

    // The keys expected when no tag is included. The comparison below covers order as well as
    // content.
    const juce::StringArray plainKeys{"query", "search_store", "search_database", "search_jamahookmode",
                                      "search_similarity"};

    // In the last row kick is set before house, yet the genre pair comes first, so the order of
    // the calls doesn't decide the order of the pairs. State 1 includes a tag and state 3 excludes
    // it, so bass gets no pair. The empty "query" value there is not compared.
    const std::vector<Case> cases{
        {"a fresh query", [] (SearchQuery&) {}, false, plainKeys, {"all:yes", "true", "true", "0", "false"}},
        {"places, modes and a similarity reference",
         [&] (SearchQuery& q)
         {
             q.setProperty (Ids::string, "dusty");
             q.setProperty (Ids::searchStore, false);
             q.setProperty (Ids::jamahookMode, 2);
             q.setProperty (Ids::similarityOrigin, originText);
         },
         false, plainKeys, {"dusty", "false", "true", "2", "true"}},
        {"included tags lead, excluded ones only reach the query text",
         [] (SearchQuery& q)
         {
             q.setTagState (Tags::kick, 1);
             q.setTagState (Tags::house, 1);
             q.setTagState (Tags::bass, 3);
         },
         true,
         {"selected_tags_genre", "selected_tags_instrument", "query", "search_store", "search_database",
          "search_jamahookmode", "search_similarity"},
         {"HOUSE", "KICK", "", "true", "true", "0", "false"}},
    };

    Catalogue catalogue;

    for (const auto& c : cases)
    {
        // A new query for each row keeps one row's settings out of the next; the catalogue is
        // shared and outlives them.
        SearchQuery query (nullptr, catalogue.get());
        c.setUp (query);
        const auto pairs = query.describeForAnalytics (c.narrow);

        EXPECT_EQ (pairs.getAllKeys(), c.keys) << c.what;

        for (int i = 0; i < c.keys.size(); ++i)
        {
            const auto expected = c.keys[i] == "query" ? query.toQueryString (c.narrow) : c.values[i];
            EXPECT_EQ (pairs[c.keys[i]], expected) << c.what << ": " << c.keys[i];
        }

        // Five keys mark the rows without tag pairs. Their query text is also checked against a
        // literal, as the loop above compares it only with toQueryString.
        if (c.keys.size() == plainKeys.size())
        {
            EXPECT_EQ (pairs["query"], c.values[0]) << c.what;
        }
    }
}

TEST (SearchQueryDescription, KeysIgnoreCaseAndNarrowingReachesTheQueryText)
{
    Catalogue catalogue;
    SearchQuery query (nullptr, catalogue.get());
    query.setTagState (Tags::kick, 1);
    query.setTagState (Tags::snare, 1);

    EXPECT_EQ (query.describeForAnalytics (false)["QUERY"], query.toQueryString (false));
    EXPECT_EQ (query.describeForAnalytics (true)["query"], query.toQueryString (true));
    // If both texts were equal, the two checks above would pass even with the narrow flag ignored.
    EXPECT_NE (query.toQueryString (true), query.toQueryString (false)) << "the fixture must tell the two apart";
}

TEST (SearchQueryDescription, WithoutACatalogueThereAreNoTagPairs)
{
    SearchQuery query (nullptr, nullptr);
    query.setTagState (Tags::kick, 1);

    // Tag pairs come before "query" when there are any, so finding it first shows that the
    // included kick added none.
    EXPECT_EQ (query.describeForAnalytics (false).getAllKeys()[0], "query");
}
