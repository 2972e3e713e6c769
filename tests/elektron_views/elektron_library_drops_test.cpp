// Library items dragged from the browser onto the device views, driven against the simulated
// sampler: the browser's selection, resolved against the user's library, loaded into RAM slots and
// tracks, or written into drive folders; the audition player gives the tempo uploads are
// stretched to.

#include "elektron_drops_fixture.h"

#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_selection_manager.h>
#include <browser/view_stack_harness.h>
#include <common/sv_scoped_app_option.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <elektron_views/sv_elektron_library_drop.h>
#include <elektron_views/sv_elektron_list_rows.h>
#include <zel/zel_settings_keys.h>

#include <atomic>
#include <mutex>

namespace
{
/** A view whose selection the test sets. */
class ListedSelection : public CloudItemSelectionProvider
{
public:
    ListedSelection() : CloudItemSelectionProvider (nullptr) {}

    // The tests expect a source tempo of 100.0, so the tempo of a stretch has to come from the
    // dropped item and not from this view.
    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // The argument is ignored and the whole list is returned as a copy, so a drop that wants a
    // single item has to pick it out itself.
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

// Adds the browser's side to the drops fixture: a library, a second database for items outside it,
// a selection and a player with a tempo. A test fills `selection.selected`, drops with the library
// description and a null source, then compares the sampler, the spinner steps, the shown texts and
// the recorded stretches.
class ElektronLibraryDropsTest : public elektron_views::ElektronDropsFixture
{
protected:
    void SetUp() override
    {
        ElektronDropsFixture::SetUp();
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (elsewhere.isReady());
        // The same folder uuid goes into both databases, because addItem() puts its row below
        // `pack` whichever database it is given.
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true));
        ASSERT_TRUE (
            svtest::insertLibraryRow (elsewhere.getDb(), pack, SpecialUuids::rootItem, "Pack", true));

        // The context gets plain pointers to the fixture's members, so these must stay alive for
        // as long as rows and pending drops can use the context.
        selectionManager.setSelectionProvider (&selection);
        context.selectionManager = &selectionManager;
        context.localDatabase = &library;
        context.sampleBrowser = &browser;

        // The browser's player, which opens no device and serves no plug-ins here.
        auto playerContext = harness.services;
        playerContext.messageManager = nullptr;
        player = std::make_unique<AuditionPlayer> (playerContext, harness.stack);
        context.auditionPlayer = player.get();
        // Expected sizes and stretches are worked out from the tempo the player reports, not from
        // a fixed number. The check that follows keeps the divisions by it away from zero.
        auditionTempo = player->getTempo().getTempo();
        ASSERT_GT (auditionTempo, 10.0);
    }

    void TearDown() override
    {
        // The context still points at the player, so the base is torn down while the player
        // exists. Messages left over after the player has gone are delivered last, before the
        // members are destroyed.
        ElektronDropsFixture::TearDown();
        player.reset();
        svtest::deliverPendingMessages();
    }

    void connectWithLists() override
    {
        // The stretch function is installed on the device, so the connection has to be made first;
        // if it fails, the function returns before device() is used.
        ASSERT_NO_FATAL_FAILURE (ElektronDropsFixture::connectWithLists());
        recordStretches();
    }

    /** Uploads are stretched (to the length the tempos give) and every stretch is recorded. */
    void recordStretches()
    {
        // The callback captures the fixture and runs during uploads, so `stretches` and its lock
        // have to outlive the device's work. It replaces the real stretching with a length
        // calculation.
        device().setTimeStretch (
            [this] (const juce::AudioBuffer<float>* source, double sourceTempo,
                    juce::AudioBuffer<float>& destination, double targetTempo, double, double)
            {
                {
                    // The inner scope releases the lock before the buffer is resized, so a test
                    // taking the list waits only for the append.
                    const std::lock_guard<std::mutex> sl (stretchLock);
                    stretches.push_back ({sourceTempo, targetTempo});
                }
                // With 4800 frames at 100 BPM and a target of 120, the result has 4800 * 100 / 120
                // = 4000 frames. The tests compute their expected size in the same order of
                // operations, so both truncate to the same whole number.
                destination.setSize (source->getNumChannels(),
                                     (int)(source->getNumSamples() * sourceTempo / targetTempo));
                // Silence is enough, as the tests look at lengths and tempos and not at the audio;
                // setSize() alone does not promise cleared samples.
                destination.clear();
                return juce::String();
            });
    }

    std::vector<std::pair<double, double>> takeStretches()
    {
        // Taking the list also empties it, so each call reports the stretches made since the call
        // before.
        const std::lock_guard<std::mutex> sl (stretchLock);
        return std::exchange (stretches, {});
    }

    /** An item of the database; with frames, its file (of that many frames) is on disk. */
    CloudItem addItem (LocalSampleDatabase& database, const juce::String& name, int frames,
                       std::optional<double> bpm, std::initializer_list<juce::Uuid> tags = {})
    {
        // A default-constructed Uuid is a new random one, so two items can share a name and still
        // be separate rows.
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, pack, name + ".wav", false, 0, bpm));
        auto item = CloudItem::forUuid (database, uuid);

        // With 0 frames the row has no file on disk and no "_donorFile", which is how the tests
        // make an item that would have to be downloaded.
        if (frames > 0)
        {
            // Each file gets a folder named after its uuid, otherwise two items called "Hit" would
            // write the same Hit.wav.
            EXPECT_TRUE ((localFolder / uuid.toString()).createDirectory());
            const auto file = writeWav (uuid.toString() + "/" + name + ".wav", frames);
            EXPECT_TRUE (item.setAttribute ("_donorFile", file.getFullPathName()));
        }

        for (const auto& tag : tags)
            EXPECT_TRUE (item.assignTag (tag));

        return item;
    }

    /** Waits until the sidebar's drop has ended and the device has nothing more queued. */
    void waitForDrop (std::size_t spinnerSteps)
    {
        // At least this many steps are awaited, and 0 does not wait for the spinner at all.
        // Callers that care about the exact sequence compare `spinner` afterwards.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return spinner.size() >= spinnerSteps; }, 90000));
        waitForDevice();
    }

    /** The texts shown to the user so far. */
    juce::StringArray shownTexts()
    {
        // Texts may still be waiting in the message queue, so it is emptied before `notify.shown`
        // is read.
        svtest::deliverPendingMessages();
        juce::StringArray texts;

        for (const auto& shown : notify.shown)
            texts.add (shown.title + ": " + shown.message);

        return texts;
    }

    static bool anyContains (const juce::StringArray& texts, const juce::String& text)
    {
        for (const auto& t : texts)
            if (t.contains (text))
                return true;

        return false;
    }

    // Members are built in this order and destroyed in reverse: the folder exists before the
    // option that names it, and both options are in place before the databases open and until they
    // have closed.
    svtest::TempFolder libraryFolder;
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    svtest::ScopedAppOption stretchOption{"elektron_time_stretch_all_loops_2", true};
    CloudItemNotifier notifier;
    // The context points at this database, so its items count as the user's own. Items that exist
    // only in `elsewhere` are the ones a drop refuses as not owned.
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    LocalSampleDatabase elsewhere{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    const juce::Uuid pack;

    juce::Component browser;
    ListedSelection selection;
    SelectionManager selectionManager;
    svtest::ViewStackHarness harness;
    std::unique_ptr<AuditionPlayer> player;
    double auditionTempo = 0.0;

    // Guards `stretches`, which the device's stretch callback fills and the test empties through
    // takeStretches().
    std::mutex stretchLock;
    std::vector<std::pair<double, double>> stretches;
};

// Tracks and RAM slots read the tags by different rules. For a track, one-shot gives 0, loop alone
// gives 1 and neither gives 2; for RAM, the loop tag counts even beside a one-shot tag. So
// {oneShot, other, loop} gives 0 and true, in whatever order the tags come.
TEST_F (ElektronLibraryDropsTest, TheTagsPickTheLoadKindAndTheOneShotTagWins)
{
    const auto loop = SpecialUuids::loop, oneShot = SpecialUuids::oneShot, other = SpecialUuids::rexFormat;

    struct Case
    {
        std::vector<juce::Uuid> tags;
        int trackKind;
        bool ramLoopFlag;
    };

    for (const auto& c :
         {Case{{}, 2, false}, Case{{other}, 2, false}, Case{{loop}, 1, true}, Case{{oneShot}, 0, false},
          Case{{loop, oneShot}, 0, true}, Case{{oneShot, other, loop}, 0, true}})
    {
        // The trace shows the number of tags, which several cases share: a trace of 1 may be the
        // other, loop or one-shot case.
        SCOPED_TRACE (c.tags.size());
        EXPECT_EQ (ElektronLibraryDrop::getTrackKind (c.tags), c.trackKind);
        EXPECT_EQ (ElektronLibraryDrop::isLoop (c.tags), c.ramLoopFlag);
    }
}

TEST_F (ElektronLibraryDropsTest, TheFirstSelectedItemGoesToATrackAndARamSlotStretchedToTheAuditionTempo)
{
    ASSERT_NO_FATAL_FAILURE (connectWithLists());
    // Carrying both tags, this item must load as a one-shot on the track and as a loop in RAM, so
    // one item tests both rules.
    const auto both = addItem (library, "both", 4800, 100.0, {SpecialUuids::loop, SpecialUuids::oneShot});
    const auto second = addItem (library, "second", 2400, 90.0);
    const auto third = addItem (library, "third", 1200, 90.0);
    // The second and third items must be left alone: an upload of either, both at 90 BPM, would
    // add an entry to the recorded stretches.
    selection.selected = {both, second, third};
    const auto stretchedSize = deviceSizeOf ((int)(4800 * 100.0 / auditionTempo));

    // Onto the last track: loaded into a slot and assigned, only the first item, then the list is
    // read again (the refresh's own completion takes the spinner off).
    ElektronDeviceListTrackRow trackRow (*tracks, context, tracks->getUsage().tracks[3]);
    trackRow.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    // Three steps: on for the drop, on again for the refresh that follows, and off when that
    // refresh completes. The RAM drops below take four, as the drop switches its own spinner off
    // first.
    ASSERT_NO_FATAL_FAILURE (waitForDrop (3));
    EXPECT_EQ (spinner, (std::vector<bool>{true, true, false}));
    EXPECT_EQ (sampler->getTracks()[3].size, stretchedSize);
    EXPECT_EQ (sampler->getTracks()[3].assignOption, 2) << "the one-shot tag wins: played as a one-shot";
    EXPECT_EQ (tracks->getUsage().tracks[3].size, stretchedSize);
    EXPECT_TRUE (tracks->getUsage().tracks[3].sample.getPath().contains ("both"));
    EXPECT_EQ (takeStretches(), (std::vector<std::pair<double, double>>{{100.0, auditionTempo}}));

    // Onto an empty RAM slot, from a search result the library holds: the library's item.
    spinner.clear();
    // This row shares the uuid but is given no tempo, tags or file. The stretched size, the loop
    // option and the source tempo of 100.0 therefore show that the library's item was loaded in
    // its place.
    ASSERT_TRUE (svtest::insertLibraryRow (elsewhere.getDb(), both.getUuid(), pack, "both.wav", false));
    selection.selected = {CloudItem::forUuid (elsewhere, both.getUuid())};
    ElektronDeviceListRamRow ramRow (*ram, context, ram->getUsage().ram[6]);
    ramRow.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    ASSERT_NO_FATAL_FAILURE (waitForDrop (4));
    EXPECT_EQ (spinner, (std::vector<bool>{true, false, true, false})) << "finished: read again";
    EXPECT_EQ (sampler->getRamSlots()[6].size, stretchedSize);
    EXPECT_EQ (sampler->getRamSlots()[6].assignOption, 4) << "in RAM the loop tag counts: loaded as a loop";
    EXPECT_EQ (ram->getUsage().ram[6].size, stretchedSize);
    EXPECT_EQ (takeStretches(), (std::vector<std::pair<double, double>>{{100.0, auditionTempo}}));
    EXPECT_TRUE (shownTexts().isEmpty()) << shownTexts().joinIntoString ("\n");

    // Without a tempo of its own the item is sent as it is.
    spinner.clear();
    selection.selected = {addItem (library, "untimed", 2400, std::nullopt)};
    ElektronDeviceListRamRow nextRow (*ram, context, ram->getUsage().ram[7]);
    nextRow.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    ASSERT_NO_FATAL_FAILURE (waitForDrop (4));
    EXPECT_EQ (sampler->getRamSlots()[7].size, deviceSizeOf (2400));
    EXPECT_EQ (sampler->getRamSlots()[7].assignOption, 1) << "untagged: loaded as it is";
    EXPECT_TRUE (takeStretches().empty());
}

// The expected spinner steps tell the outcomes apart: none when the item is refused up front, on
// and off when the drop is cancelled, and a second pair when it finishes and the list is read
// again.
TEST_F (ElektronLibraryDropsTest, ADropFinishesAfterAnyLoadButIsCancelledWhenTheItemCannotBeHad)
{
    ASSERT_NO_FATAL_FAILURE (connectWithLists());
    const auto notOwned = addItem (elsewhere, "notowned", 2400, 100.0);
    const auto notDownloaded = addItem (library, "missing", 0, 100.0); // no web API to fetch it
    const auto invalid = CloudItem::forUuid (library, juce::Uuid::null());
    const auto present = addItem (library, "present", 2400, 0.0);

    struct Case
    {
        const char* name;
        CloudItem item;
        bool onTrack;
        std::vector<bool> spinner;
        const char* shown; // empty: nothing shown
        bool loaded;
    };

    const Case cases[] = {
        {"not in the library, RAM", notOwned, false, {}, "Item is not owned", false},
        {"not in the library, track", notOwned, true, {}, "Item is not owned", false},
        {"download fails, RAM", notDownloaded, false, {true, false}, "Could not download item", false},
        {"download fails, track", notDownloaded, true, {true, false}, "Could not download item", false},
        {"no uuid, RAM", invalid, false, {true, false}, "", false},
        {"no uuid, track", invalid, true, {true, false}, "", false},
        {"loaded, RAM", present, false, {true, false, true, false}, "", true},
    };

    // An index, so this is the slot numbered 5. Only the last case may change it.
    int slot = 4;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        spinner.clear();
        notify.shown.clear();
        selection.selected = {c.item};
        // Copies taken before the drop, to be compared with the sampler's state afterwards.
        const auto slotBefore = sampler->getRamSlots()[(size_t)slot];
        const auto trackBefore = sampler->getTracks()[2];

        if (c.onTrack)
        {
            // The row is destroyed at the end of this block, before the drop is waited for, so the
            // drop has to complete without the row it landed on. The RAM branch does the same.
            ElektronDeviceListTrackRow row (*tracks, context, tracks->getUsage().tracks[2]);
            row.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
        }
        else
        {
            ElektronDeviceListRamRow row (*ram, context, ram->getUsage().ram[(size_t)slot]);
            row.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
        }

        ASSERT_NO_FATAL_FAILURE (waitForDrop (c.spinner.size()));
        // waitForDrop() can return as soon as enough steps are there; waiting once more lets
        // surplus ones arrive before the exact comparison.
        waitForDevice();
        EXPECT_EQ (spinner, c.spinner);
        const auto shown = shownTexts();

        if (juce::String (c.shown).isEmpty())
            EXPECT_TRUE (shown.isEmpty()) << shown.joinIntoString ("\n");
        else
            EXPECT_TRUE (anyContains (shown, c.shown)) << shown.joinIntoString ("\n");

        // Checked both ways: the slot's size must change when the case loads and stay the same
        // when it does not. No case loads onto the track, so its size may never change.
        EXPECT_EQ (sampler->getRamSlots()[(size_t)slot].size != slotBefore.size, c.loaded);
        EXPECT_EQ (sampler->getTracks()[2].size, trackBefore.size);
    }

    // Nothing selected, or no selection at all: nothing happens.
    spinner.clear();
    selection.selected.clear();
    ElektronDeviceListRamRow row (*ram, context, ram->getUsage().ram[5]);
    row.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    // The first drop found a selection with no items, this one finds no provider to ask; neither
    // may even switch the spinner on.
    selectionManager.setSelectionProvider (nullptr);
    row.itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}});
    waitForDevice();
    EXPECT_TRUE (spinner.empty());
}

TEST_F (ElektronLibraryDropsTest, OwnedItemsAreWrittenIntoAFolderUnderFreeNamesAndFailuresAreSummed)
{
    ASSERT_NO_FATAL_FAILURE (connectWithTree());

    // Five selected: two are not the user's, one cannot be downloaded, two share a name.
    const auto first = addItem (library, "Hit", 2400, 100.0);
    const auto stranger = addItem (elsewhere, "Stranger", 2400, 100.0);
    const auto missing = addItem (library, "Missing", 0, 100.0);
    const auto again = addItem (library, "Hit", 1200, std::nullopt);
    const auto other = addItem (elsewhere, "Other", 2400, 100.0);
    // The items that fail stand between those that succeed, so writing "again" shows that neither
    // a refused item nor a failed download stops the rest.
    selection.selected = {first, stranger, missing, again, other};

    auto* demo = find ("/Demo");
    ASSERT_NE (demo, nullptr);
    const auto before = driveFile ("/Demo").getNumberOfChildFiles (juce::File::findFiles);
    demo->itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}}, 0);
    // The summary is the last sign of a finished drop, so the test waits for it and not for the
    // notices about single items.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return anyContains (shownTexts(), "Copy Failed"); }, 90000));
    waitForDevice();

    const auto shown = shownTexts();
    EXPECT_TRUE (anyContains (shown, "You can only upload owned items, 2 samples ignored"))
        << shown.joinIntoString ("\n");
    EXPECT_TRUE (anyContains (shown, "Could not download item")) << shown.joinIntoString ("\n");
    EXPECT_TRUE (anyContains (shown, "Copy Failed: 1 items failed to download"))
        << shown.joinIntoString ("\n");
    EXPECT_FALSE (anyContains (shown, "also")) << "no write failed";

    // Two more files, for `first` and `again`. They share the name Hit, so the second is written
    // as Hit_2 and does not replace the first.
    EXPECT_EQ (driveFile ("/Demo").getNumberOfChildFiles (juce::File::findFiles), before + 2);
    EXPECT_TRUE (driveFile ("/Demo/Hit").existsAsFile());
    EXPECT_TRUE (driveFile ("/Demo/Hit_2").existsAsFile());
    EXPECT_EQ (takeStretches(), (std::vector<std::pair<double, double>>{{100.0, auditionTempo}}))
        << "the item with a tempo, stretched to the audition tempo";

    // The folder is listed again with both.
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // The listing arrives later than the write, so the children are searched again on each
            // pass. `demo` was found before the drop, which relies on the folder's item being kept
            // while its children are replaced.
            for (int i = 0; i < demo->getNumSubItems(); ++i)
                if (auto* child = dynamic_cast<TreeItem*> (demo->getSubItem (i));
                    child != nullptr && child->getEntry().getPath() == "/Demo/Hit_2")
                    return true;

            return false;
        }));

    // None owned: nothing is queued, the one record is shown.
    notify.shown.clear();
    selection.selected = {stranger};
    demo->itemDropped ({ElektronDragDescriptions::cloudItemSelection, nullptr, {}}, 0);
    waitForDevice();
    const auto alone = shownTexts();
    EXPECT_TRUE (anyContains (alone, "You can only upload owned items, 1 samples ignored"));
    EXPECT_FALSE (anyContains (alone, "Copy Failed"));
    EXPECT_EQ (driveFile ("/Demo").getNumberOfChildFiles (juce::File::findFiles), before + 2);
}
} // namespace
