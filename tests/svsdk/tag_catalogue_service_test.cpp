// The tag catalogue filling itself from the local stand-in of the web service, through the cloud
// API client as the application builds it.

#include "tag_test_helpers.h"

#include <api/api_test_server.h>

#include <gtest/gtest.h>

using namespace svtagtest;

TEST (TagCatalogueService, FillsItselfWithTheSystemTagsAndTheUsersOwn)
{
    svapitest::SignedInClient client;
    ASSERT_TRUE (client.signIn());

    // One tag of the user's own at the top, one below it.
    const juce::Uuid mine, child;
    ASSERT_EQ (client.api->createTag (mine.toDashedString(), "My Drums",
                                      "00000000-0000-0000-0000-000000000000", 0xff00ff00u),
               ServerOutcome::success);
    ASSERT_EQ (client.api->createTag (child.toDashedString(), "Dusty", mine.toDashedString(), 0xff123456u),
               ServerOutcome::success);

    svtest::TempFolder folder;
    const auto cacheFile = folder / "tags.cache";
    std::vector<juce::String> reports;
    svsdk::TagManager catalogue (*client.api, cacheFile,
                                 [&reports] (const juce::String& message, const juce::Uuid&)
                                 { reports.push_back (message); });
    catalogue.enableSortOrders();

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&catalogue]
                                            { return catalogue.isReady() && !catalogue.isDownloading(); }));
    svtest::deliverPendingMessages();
    EXPECT_TRUE (reports.empty()) << reports.front();

    // The fixed roots and a realistic tree below them.
    for (auto& root :
         {SpecialUuids::tagTreeSystemLocation, SpecialUuids::userTagsParent, SpecialUuids::instrumentCategory,
          SpecialUuids::genreCategory, SpecialUuids::labelCategory, SpecialUuids::contentTypeCategory,
          SpecialUuids::formatCategory, SpecialUuids::keyCategory, SpecialUuids::loop, SpecialUuids::oneShot,
          SpecialUuids::majorKey, SpecialUuids::minorKey})
        EXPECT_TRUE (catalogue.containsTag (root)) << root.toDashedString();

    // Named as the service names it: the training-data export looks the category up by name.
    EXPECT_EQ (catalogue.getTag (SpecialUuids::instrumentCategory).name, "Instruments");
    EXPECT_EQ (catalogue.findTagByName ("Instruments"), SpecialUuids::instrumentCategory);
    EXPECT_TRUE (catalogue.getTag (SpecialUuids::instrumentCategory).readOnly);
    EXPECT_GE (catalogue.getDescendantTags (SpecialUuids::instrumentCategory, 10).size(), 24u);
    EXPECT_GE (catalogue.getDescendantTags (SpecialUuids::genreCategory, 10).size(), 12u);
    EXPECT_EQ (catalogue.getRootTag (SpecialUuids::loop), SpecialUuids::contentTypeCategory);

    bool threeDeep = false;

    for (auto& tag : catalogue.getDescendantTags (SpecialUuids::instrumentCategory, 10))
        threeDeep =
            threeDeep || catalogue.getParentChain (tag).size() >= 5; // tag, 2 more, INSTRUMENT, system

    EXPECT_TRUE (threeDeep) << "instruments nest three deep somewhere";

    // Every key has its tag, and the scale tags are there.
    for (int key = 0; key < 12; ++key)
        EXPECT_TRUE (catalogue.containsTag (catalogue.getKeyTag (key))) << svsdk::keyName (key);

    EXPECT_EQ (catalogue.getKeyOfTag (catalogue.findTagByNameUnder (SpecialUuids::keyCategory, "Bb")), 10);

    // The user's tags hang below the user tags root, editable, with their colours.
    const auto myTag = catalogue.getTag (mine);
    EXPECT_EQ (myTag.name, "My Drums");
    EXPECT_EQ (myTag.parentId, SpecialUuids::userTagsParent);
    EXPECT_FALSE (myTag.readOnly);
    EXPECT_EQ (myTag.colour, juce::Colour (0xff00ff00u));
    EXPECT_EQ (catalogue.getTag (child).parentId, mine);
    EXPECT_EQ (catalogue.getRootName (child), "User Tags");

    // Sorted and written back.
    EXPECT_GT (catalogue.getTag (SpecialUuids::userTagsParent).gridSortOrder,
               catalogue.getTag (SpecialUuids::tagTreeSystemLocation).gridSortOrder);

    const auto lines = catalogue.checkConsistency();
    EXPECT_EQ (lines.joinIntoString ("\n").indexOf ("missing"), -1) << lines.joinIntoString ("\n");

    const auto cached = juce::parseXML (cacheFile);
    ASSERT_NE (cached, nullptr);
    EXPECT_EQ ((size_t)cached->getNumChildElements(), catalogue.getAllTags().size());
}
