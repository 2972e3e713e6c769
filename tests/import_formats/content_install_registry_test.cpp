// The preset registry over a real options store and library: the eight rows and their option
// keys, folders that follow the options, the lookup by format tag and extension, and lookups on a
// worker while the folders change.
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <import_formats/sv_content_install_registry.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace registrytest
{
// Massive and Massive X share the first tag, and two rows each share those of Serum and Sylenth,
// so a tag alone doesn't settle the row.
const juce::Uuid massiveTag ("9e786b7d-9c28-4b70-a798-fcdf09381432");
const juce::Uuid serumTag ("3f46a776-e04c-43e7-b57e-f06dba028f39");
const juce::Uuid sylenthTag ("94118e41-3836-4b0e-931d-830b3b6e9911");
const juce::Uuid divaTag ("e39e99eb-c418-46a4-81b0-8851bcd08b57");

// The order of the members matters: the registry is built on the options and the database on the
// notifier, so each is declared after what it uses and destroyed before it.
class RegistryTest : public ::testing::Test
{
protected:
    svtest::TempFolder temp;
    juce::File documents = temp / "Documents";
    zel::AppOptions options{temp / "app_options.xml"};
    ContentInstallRegistry registry{options, documents};
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};

    // A default juce::Uuid is a new random one, so several items may have the same name. The item
    // is fetched again after tagging instead of handing back the one loaded before. The checks are
    // EXPECT because ASSERT can't be used in a function that returns a value.
    CloudItem addItem (const juce::String& name, std::vector<juce::Uuid> tags = {})
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem, name, false));
        auto item = CloudItem::forUuid (database, uuid);

        for (const auto& tag : tags)
            EXPECT_TRUE (item.assignTag (tag));

        return CloudItem::forUuid (database, uuid);
    }

    // Joins plain text instead of using getChildFile(), which would drop the slash at the end of
    // Serum's default folder.
    juce::String docs (const juce::String& rest) const { return documents.getFullPathName() + rest; }
};
} // namespace registrytest

using namespace registrytest;

//==============================================================================
TEST_F (RegistryTest, EightRowsInTableOrderWithTheirKeysAndDefaults)
{
    // The position in this table is the row index that the other tests use. The option key is the
    // name, a dot and the kind, all without spaces: "Serum" and "LFO Shapes" give
    // "Serum.LFOShapes", and a row without a kind keeps the bare dot, as in "MassiveX.". The
    // user's folders are stored under these keys, so a changed key would lose them.
    const struct
    {
        const char* name;
        const char* kind;
        const char* patterns;
        juce::Uuid tag;
        const char* key;
        const char* folder;
    } expected[] = {
        {"Massive", "", "*.nmsv;*.ksd", massiveTag, "Massive.",
         "/Native Instruments/Massive/Sounds/Sonivault"},
        {"Massive X", "", "*.nksf", massiveTag, "MassiveX.",
         "/Native Instruments/User Content/Massive X/Presets/Sonivault"},
        {"Serum", "", "*.fxp", serumTag, "Serum.", "/Xfer/Serum Presets/Presets/Sonivault/"},
        {"Serum", "LFO Shapes", "*.sh", serumTag, "Serum.LFOShapes", "/Xfer/Serum Presets/LFO Shapes"},
        {"Sylenth", "", "*.fxp", sylenthTag, "Sylenth.", "/LennarDigital/Sylenth1/Presets/Sonivault"},
        {"Sylenth", "Banks", "*.fxb", sylenthTag, "Sylenth.Banks",
         "/LennarDigital/Sylenth1/SoundBanks/Sonivault"},
        {"Diva", "", "*.h2p", divaTag, "Diva.", "/u-he/Diva.data/UserPresets/Diva/Sonivault"},
        {"PhasePlant", "", "*.phaseplant", juce::Uuid ("433fc0e8-d163-4340-ad72-2fb1668c7bfc"), "PhasePlant.",
         "/Kilohearts/Presets/Phase Plant/User Presets/Sonivault"},
    };

    ASSERT_EQ (registry.getNumItems(), 8);

    for (int i = 0; i < 8; ++i)
    {
        const auto& e = expected[i];
        const auto row = registry.getItem (i);
        SCOPED_TRACE (i);
        EXPECT_EQ (row.name.toString(), e.name);
        EXPECT_EQ (row.kind, e.kind);
        EXPECT_EQ (row.filePatterns, e.patterns);
        EXPECT_EQ (row.formatTagId, e.tag);
        EXPECT_EQ (row.getOptionKey().toString(), e.key);
        EXPECT_EQ (row.defaultFolder, docs (e.folder));
        EXPECT_EQ (row.currentFolder, row.defaultFolder) << "nothing stored";
    }

    // An index outside the table gives an invalid row, not a failure.
    EXPECT_FALSE (registry.getItem (8).isValid());
    EXPECT_FALSE (registry.getItem (-1).isValid());
    // Two calls must give the same id, which separately made default ids would not, as those are
    // random. It must not be null either, so that it differs from an item's null id.
    EXPECT_EQ (ContentInstallItem::getEmpty().formatTagId, ContentInstallItem::getEmpty().formatTagId);
    EXPECT_FALSE (ContentInstallItem::getEmpty().formatTagId.isNull());

    // An empty documents folder adds nothing in front, and the default is left as the bare
    // remainder.
    ContentInstallRegistry noDocuments (options, juce::File());
    EXPECT_EQ (noDocuments.getItem (3).defaultFolder, "/Xfer/Serum Presets/LFO Shapes");
}

TEST_F (RegistryTest, FoldersFollowTheOptionsAndResetStoresTheDefault)
{
    // The fixture's registry was built before these two values were written, so its rows 5 and 6
    // can show them further down only if it reads the options again. The second registry finds
    // them when it is built.
    options.setValue ("Diva.", "/elsewhere/Diva");
    options.setValue ("Sylenth.Banks", "");
    ContentInstallRegistry stored (options, documents);
    EXPECT_EQ (stored.getItem (6).currentFolder, "/elsewhere/Diva");
    EXPECT_EQ (stored.getItem (5).currentFolder, "") << "an empty text is a folder choice too";

    registry.setInstallFolder (3, "/my/shapes");
    EXPECT_EQ (options.getValue ("Serum.LFOShapes").toString(), "/my/shapes");

    for (int i = 0; i < 8; ++i)
    {
        // Rows 3, 5 and 6 have a stored text; the others have none and fall back to their
        // defaults.
        const auto expected = i == 3   ? juce::String ("/my/shapes")
                              : i == 6 ? juce::String ("/elsewhere/Diva")
                              : i == 5 ? juce::String()
                                       : registry.getItem (i).defaultFolder;
        EXPECT_EQ (registry.getItem (i).currentFolder, expected) << "every row reloads: " << i;
    }

    // As a stored text wins over the default, the row keeps this path from now on, even in a
    // registry built with another documents folder.
    registry.resetInstallFolder (3);
    EXPECT_EQ (options.getValue ("Serum.LFOShapes").toString(), docs ("/Xfer/Serum Presets/LFO Shapes"))
        << "the default is stored, not the key removed";
    EXPECT_EQ (registry.getItem (3).currentFolder, docs ("/Xfer/Serum Presets/LFO Shapes"));
}

//==============================================================================
TEST_F (RegistryTest, ARowIsFoundByTheFirstMatchingTagThenTheExtensionAndNeverByFileAlone)
{
    // Random, so it belongs to no row.
    const juce::Uuid otherTag;

    // The extension is looked for as a piece of the row's pattern text, ignoring case: "p" from
    // "odd.p" occurs in "*.fxp" and so finds row 2. That is why an empty extension needs its own
    // refusal, since an empty text is contained in every pattern.
    const struct
    {
        const char* what;
        const char* name;
        std::vector<juce::Uuid> tags;
        int expectedRow; // -1: the empty row
    } cases[] = {
        {"Serum preset", "Lead.fxp", {serumTag}, 2},
        {"Serum LFO shape", "Wobble.sh", {serumTag}, 3},
        {"the extension ignores case", "LEAD.FXP", {serumTag}, 2},
        {"Sylenth shares the extension, the tag decides", "Lead.fxp", {sylenthTag}, 4},
        {"Massive X by its extension", "Pad.nksf", {massiveTag}, 1},
        {"Massive's second pattern", "Bass.ksd", {massiveTag}, 0},
        {"a substring of the patterns", "odd.p", {serumTag}, 2},
        {"no dot: the whole name is the extension", "fxp", {serumTag}, 2},
        {"an empty extension never matches", "Lead.", {serumTag}, -1},
        {"untagged preset: no row by file", "Lead.fxp", {}, -1},
        {"untagged audio", "Kick.wav", {}, -1},
        {"a format tag but an audio extension", "Kick.wav", {serumTag}, -1},
        {"unknown tag", "Lead.fxp", {otherTag}, -1},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto item = addItem (c.name, c.tags);
        const auto row = registry.findInstallItem (item);
        const auto expected =
            c.expectedRow < 0 ? ContentInstallItem::getEmpty() : registry.getItem (c.expectedRow);

        // It takes all three to tell the rows apart: Massive and Massive X differ only in name
        // among these fields, Serum's two rows only in kind.
        EXPECT_EQ (row.name, expected.name);
        EXPECT_EQ (row.kind, expected.kind);
        EXPECT_EQ (row.formatTagId, expected.formatTagId);
        EXPECT_EQ (registry.isInstallable (item), c.expectedRow >= 0);
    }

    // A given tag list replaces the item's own, and its order decides (the library's own order
    // is the database's).
    const auto untagged = addItem ("Given.fxp");
    const auto firstMatching = [&] (std::vector<juce::Uuid> tags)
    { return registry.findInstallItem (untagged, tags).name.toString(); };
    // The first tag has no row and is skipped, the second finds Sylenth's "*.fxp", and Serum is no
    // longer asked.
    EXPECT_EQ (firstMatching ({otherTag, sylenthTag, serumTag}), "Sylenth");
    EXPECT_EQ (firstMatching ({serumTag, sylenthTag}), "Serum");
    // Massive's rows take nmsv, ksd and nksf, none of which contains "fxp", so the search goes on
    // to the next tag.
    EXPECT_EQ (firstMatching ({massiveTag, serumTag}), "Serum")
        << "a tag without a row for the extension is passed over";
    EXPECT_EQ (registry.findInstallItem (untagged, std::vector<juce::Uuid>{sylenthTag}).name.toString(),
               "Sylenth");
    // An empty list that is passed in counts as given: the item's own Serum tag is not used in its
    // place.
    EXPECT_FALSE (
        registry.findInstallItem (addItem ("Own.fxp", {serumTag}), std::vector<juce::Uuid>{}).isValid());

    // Without a record there is nothing to install.
    EXPECT_FALSE (registry.isInstallable (CloudItem::forUuid (database, juce::Uuid())));
    EXPECT_FALSE (registry.isInstallable (CloudItem()));
}

TEST_F (RegistryTest, OnlyTheLibrarysOwnRecordIsInstallable)
{
    // The same tagged preset as a product page's or a collection's database holds it: the row
    // is found all the same, but only the library's record may be installed.
    LocalSampleDatabase pageDatabase{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    const auto inLibrary = addItem ("Lead.fxp", {serumTag});
    ASSERT_TRUE (svtest::insertLibraryRow (pageDatabase.getDb(), inLibrary.getUuid(), SpecialUuids::rootItem,
                                           "Lead.fxp", false));
    // The tag is assigned in this database as well, so that a missing tag can't be the reason for
    // the refusal below.
    ASSERT_TRUE (CloudItem::forUuid (pageDatabase, inLibrary.getUuid()).assignTag (serumTag));
    const auto onPage = CloudItem::forUuid (pageDatabase, inLibrary.getUuid());

    EXPECT_TRUE (registry.isInstallable (inLibrary));
    // Shows that tag and extension match on the page too, which leaves the record's database as
    // the ground for refusing.
    EXPECT_EQ (registry.findInstallItem (onPage).name.toString(), "Serum");
    EXPECT_FALSE (registry.isInstallable (onPage));
}

TEST_F (RegistryTest, AWorkerSeesWholeRowsWhileTheFolderChanges)
{
    const auto item = addItem ("Lead.fxp", {serumTag});
    // The two differ in text and length, so a mixture of them would equal neither.
    const juce::String first (docs ("/one")), second (docs ("/two/with a longer name"));
    // Has to come before the worker starts, or its first lookups could see the default folder and
    // count it as torn.
    registry.setInstallFolder (2, first);

    std::atomic<bool> done{false};
    std::atomic<int> lookups{0}, torn{0};

    std::thread worker (
        [&]
        {
            // Goes on until the writer has finished and at least 100 lookups are made. A worker
            // that starts late, after all 200 changes, still reaches the number checked at the
            // end.
            while (!done || lookups < 100)
            {
                const auto folder = registry.findInstallItem (item).currentFolder;

                if (folder != first && folder != second)
                    ++torn;

                ++lookups;
            }
        });

    for (int i = 0; i < 200; ++i)
        registry.setInstallFolder (2, i % 2 == 0 ? second : first);

    done = true;
    // The worker uses locals of this test by reference, so it must have ended before they go out
    // of scope and before the counters are judged.
    worker.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_GE (lookups.load(), 100);
}
