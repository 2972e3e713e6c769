// An expression made from a search query: its text form under the "narrow search" option, and
// what travels beside the text.
#include "z_search_test_library.h"

#include <common/sv_scoped_app_option.h>
#include <database/sv_audio_attribute_table.h>
#include <svsdk/sv_search_query.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

using namespace searchtest;

TEST (SearchFromQuery, TakesTextFoldersAndAttributeRanges)
{
    Catalogue catalogue;
    Library library;
    FakeProducts products;

    svsdk::SearchQuery query (nullptr, catalogue.get());
    query.setProperty ("string", "kick");
    query.setTagState (Tags::kick, 1);
    query.setTagState (Tags::snare, 1);

    const juce::Uuid folderA, folderB;
    query.setProperty ("folders", " " + folderA.toDashedString() + "  " + folderB.toDashedString());

    const auto* attribute = findAudioAttribute (3);
    ASSERT_NE (attribute, nullptr);
    query.setAttributeFilter (3, attribute->valueRange.start + 1.0f, attribute->valueRange.start + 2.0f);
    ASSERT_FALSE (query.getAttributeFilters().isEmpty());

    for (const bool narrow : {false, true})
    {
        SCOPED_TRACE (narrow ? "narrow" : "wide");
        const svtest::ScopedAppOption option (SettingsKeys::narrow_search2, narrow);

        auto expression = ZSearchString::fromSearchQuery (query, catalogue.get(), &products);
        ASSERT_NE (expression, nullptr);

        EXPECT_EQ (expression->getText(), query.toQueryString (narrow));
        EXPECT_EQ (expression->getRoot(), nullptr); // not compiled yet
        EXPECT_EQ (expression->getFolders(), juce::Array<juce::Uuid> ({folderA, folderB}));
        EXPECT_EQ (expression->getAudioAttributeFilters().getAttributes(),
                   query.getAttributeFilters().getAttributes());

        // The text form compiles, and the tags in it reach the tree.
        EXPECT_EQ (library.find (*expression), names ({"kick clap.aif"})) << expression->getText();
    }

    // The two forms differ, so the option was followed.
    EXPECT_NE (query.toQueryString (false), query.toQueryString (true));
}
