#pragma once

// What the renderer and header tests share: an in-memory library, a tag catalogue that holds the
// seven column tag groups and the key tags, and the services record that points at both.

#include <database/library_test_rows.h>
#include <svsdk/tag_test_helpers.h>

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <results/results_cell_renderer.h>

#include <gtest/gtest.h>

namespace resultstest
{
/** The renderer's tag groups, named so that each known word of the header appears once; the
    sixth is the key group, which gets no column.
*/
inline const char* const groupNames[] = {"Instruments", "Genres", "Formats",      "Additional tags",
                                         "Labels",      "KEY",    "Content Types"};

class ResultsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (svtagtest::finishDownload (catalogue));

        const ResultsCellRenderer groupSource (SystemContext(), nullptr, nullptr);

        for (size_t i = 0; i < groupSource.tagGroups.size(); ++i)
            catalogue.addTag (
                svtagtest::makeTag (groupSource.tagGroups[i], SpecialUuids::tagTreeRoot, groupNames[i]),
                false);

        catalogue.addTag (svtagtest::makeTag (cTag, SpecialUuids::keyCategory, "C"), false);
        catalogue.addTag (svtagtest::makeTag (aTag, SpecialUuids::keyCategory, "A"), false);
        catalogue.addTag (svtagtest::makeTag (SpecialUuids::majorKey, SpecialUuids::keyCategory, "Major"),
                          false);
        catalogue.addTag (svtagtest::makeTag (SpecialUuids::minorKey, SpecialUuids::keyCategory, "Minor"),
                          false);
        catalogue.addTag (svtagtest::makeTag (kickTag, groupSource.tagGroups[0], "Kick"), true);
        svtest::deliverPendingMessages();

        services.tagManager = &catalogue;
        services.localDatabase = &library;
    }

    /** A new library row, loaded as an item. */
    CloudItem addItem (const juce::String& name, bool isFolder, juce::uint64 flags = 0, double bpm = 0.0,
                       const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (library.getDb(), uuid, parent, name, isFolder, flags, bpm));
        return CloudItem::forUuid (library, uuid);
    }

    svtagtest::ScriptedTagApi refusingApi;
    svsdk::TagManager catalogue{refusingApi, juce::File(), nullptr, svtagtest::quickTiming()};
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    SystemContext services;
    const juce::Uuid cTag, aTag, kickTag;
};
} // namespace resultstest
