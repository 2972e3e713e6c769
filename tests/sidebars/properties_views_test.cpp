// The panels of the properties sidebar: the filename and waveform header, the tempo row, the
// audio attributes and the file information rows.

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>

#include <browser/sv_browser_actions.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_thread_pool.h>
#include <sidebars/properties/sv_audio_attributes_view.h>
#include <sidebars/properties/sv_bpm_editor.h>
#include <sidebars/properties/sv_file_information_view.h>
#include <sidebars/properties/sv_properties_header.h>

#include <zel/zel_settings_keys.h>

#include <ui/colour_table_guard.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace propertiesviewstest
{
//==============================================================================
AttributeValues recordWith (int index, double value)
{
    // The braces set every slot to zero, so a record holds one chosen value and zeros elsewhere.
    AttributeValues record{};
    record[(size_t)index] = value;
    return record;
}

// One row of the table: `index` is the attribute slot, `values` holds one entry per record, and
// `what` names the case when it fails.
struct AttributeCase
{
    const char* what;
    int index;
    std::vector<double> values;
    const char* expected;
};

// Each value of a case is put in a record of its own, as if it came from a separate item, and the
// records are formatted together as one range.
TEST (AudioAttributeRowText, FormatsEachKindAndRangeAndLeavesOutValuesThatAreNotFinite)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // The lower value comes first whatever the order of the records, and limits apply before
    // formatting: {1.3, -0.2} becomes 1 and 0 and reads "0% - 100%". Halves go to the even
    // neighbour, so 440.5 gives 440, 441.5 gives 442, and 0.125, which is 12.5 percent, gives 12%.
    // Lengths in minutes drop the fraction: 125.7 seconds is 2 * 60 + 5, shown as "2m5s".
    const std::vector<AttributeCase> cases{
        {"no records", 1, {}, "-"},
        {"two sample rates", 1, {44100.0, 48000.0}, "44.1kHz - 48.0kHz"},
        {"one sample rate", 1, {44100.0, 44100.0}, "44.1kHz"},
        {"tone below 1 kHz, half to even", 15, {440.5}, "440Hz"},
        {"tone, other half to even", 15, {441.5}, "442Hz"},
        {"short and long lengths", 2, {0.15, 75.0}, "150ms - 1m15s"},
        {"minutes truncate seconds", 6, {125.7}, "2m5s"},
        {"seconds with one decimal", 7, {2.5}, "2.5s"},
        {"stereo width limited to 0..1", 12, {1.3, -0.2}, "0% - 100%"},
        {"percentage half to even", 20, {0.125}, "12%"},
        {"rhythmic density", 21, {0.35, 0.0}, "0% - 35%"},
        {"channels", 3, {2.0}, "2"},
        {"channels half to even", 3, {2.5}, "2"},
        {"a NaN is left out", 1, {nan, 48000.0}, "48.0kHz"},
        {"an infinity is left out", 12, {inf, 0.5}, "50%"},
        {"only values that are not finite", 2, {nan, -inf}, "-"},
    };

    for (const auto& c : cases)
    {
        std::vector<AttributeValues> records;

        for (const auto value : c.values)
            records.push_back (recordWith (c.index, value));

        EXPECT_EQ (AudioAttributeComponent::formatRange (c.index, records), juce::String (c.expected)) << c.what;
    }
}

// Covers both directions of the tempo row: tempos turned into text, and typed text turned into a
// tempo that is either reported through onBpmEntered or dropped.
TEST (TempoRowText, RangeOfTemposAndTheAcceptedInterval)
{
    struct Case
    {
        std::vector<double> tempos;
        const char* expected;
    };

    // Equal tempos collapse into one number, zero counts as a real tempo, and NaN is skipped. A
    // tempo shows no more decimals than it needs and at most three in these cases, so 174.1234
    // reads "174.123" and 120.0 reads "120".
    const std::vector<Case> cases{
        {{}, "-"},
        {{120.0, 128.0}, "120 - 128"},
        {{120.0, 120.0}, "120"},
        {{0.0, 128.0}, "0 - 128"},
        {{93.5}, "93.5"},
        {{174.1234}, "174.123"},
        {{std::numeric_limits<double>::quiet_NaN(), 90.0}, "90"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (BpmComponent::formatTempoRange (c.tempos), juce::String (c.expected));

    // An empty `accepted` means that the callback must not run at all for this text.
    struct Typed
    {
        const char* text;
        std::optional<double> accepted;
    };

    // The cases sit on both sides of the limits: 9.99 and 1000 are refused, 10 and 999.9 are
    // accepted. A leading number is enough, so "120abc" counts as 120, while text without a number
    // gives nothing.
    const std::vector<Typed> typed{{"9.99", {}}, {"1000", {}}, {"10", 10.0},  {"999.9", 999.9},
                                   {"120abc", 120.0}, {"abc", {}}, {"", {}}};

    for (const auto& t : typed)
    {
        // Every text gets a new row, so no editor state carries over from the case before.
        BpmComponent row;
        row.setSize (200, 24);
        std::vector<double> entered;
        row.onBpmEntered = [&] (double bpm) { entered.push_back (bpm); };

        // The row opens its editor from mouseDown(), so the test builds a single click without a
        // drag and passes it in directly. No window or real mouse is needed.
        row.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                         juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row,
                                         juce::Time(), {}, juce::Time(), 1, false));
        EXPECT_TRUE (row.getEditor().isVisible());
        row.getEditor().setText (t.text);
        row.acceptEnteredText();

        // Accepted or not, the text must be cleared and the editor hidden, so that a refused entry
        // does not show up at the next click.
        EXPECT_FALSE (row.getEditor().isVisible()) << t.text;
        EXPECT_TRUE (row.getEditor().isEmpty()) << t.text;

        if (t.accepted.has_value())
            EXPECT_EQ (entered, std::vector<double>{*t.accepted}) << t.text;
        else
            EXPECT_TRUE (entered.empty()) << t.text;
    }
}

TEST (FileSizeText, OneSignificantDigitWithUnit)
{
    struct Case
    {
        juce::int64 bytes;
        const char* expected;
    };

    // The unit is chosen before rounding to one digit: 999 is still below 1024, so it rounds to
    // "1000" without a unit, and 9800 / 1024 = 9.57 gives "10Kb". 23400000 bytes are 22.3 Mb and
    // read "20Mb". Tb is the largest unit here, so 3 << 50 bytes, which are 3072 Tb, read
    // "3000Tb". Exactly 1024 keeps a decimal, "1.0Kb".
    const std::vector<Case> cases{
        {0, "0"},           {1536, "2Kb"},         {23400000, "20Mb"},
        {999, "1000"},      {-1536, "-2Kb"},       {5LL * 1024 * 1024 * 1024, "5Gb"}, {1024, "1.0Kb"},
        {3LL << 50, "3000Tb"}, {9800, "10Kb"},     {150, "200"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileInformationComponent::formatSize (c.bytes), juce::String (c.expected)) << c.bytes;
}

//==============================================================================
/** A main library and a store database, with a pack folder below the library root. */
class PropertiesViewsTest : public ::testing::Test
{
protected:
    // Puts the pack folder into the main library only, then fills the context that the panels are
    // built from. A test may still swap a service before it builds its panel, as the one with the
    // patient pool does.
    void SetUp() override
    {
        ASSERT_TRUE (library.isReady());
        ASSERT_TRUE (store.isReady());
        ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), pack, SpecialUuids::rootItem, "Pack", true));
        context.localDatabase = &library;
        context.threadPool = &pool;
        context.messageManager = &bus;
        context.commandManager = &commands;
        context.appOptions = zel::getAppOptions();
    }

    // Inserts a file row and reads it back as an item. `fileState` goes into the flags from bit 9
    // up, so state 2 is stored as 1024; the tests below read 0 as not downloaded, 1 as downloaded
    // and 2 as downloading. A size of 0 writes no "file_size" attribute at all.
    CloudItem addFile (LocalSampleDatabase& database, const juce::String& name, const juce::Uuid& parent,
                       double bpm = 0.0, int fileState = 0, juce::int64 size = 0)
    {
        // This makes a new random id for every call, so files with the same name do not collide.
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, parent, name, false,
                                               (juce::uint64)fileState << 9, bpm));
        auto item = CloudItem::forUuid (database, uuid);
        EXPECT_TRUE (item.isValid());

        if (size != 0)
        {
            EXPECT_TRUE (item.setAttribute ("file_size", juce::String (size)));
        }

        return item;
    }

    svtest::TempFolder libraryFolder;
    // The option takes its value from the folder above, so the folder must be declared first. The
    // same holds for the notifiers, whose addresses the two databases receive.
    svtest::ScopedAppOption location{SettingsKeys::libraryLocation, libraryFolder.get().getFullPathName()};
    CloudItemNotifier notifier, storeNotifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    LocalSampleDatabase store{juce::File(), juce::File(), nullptr, false, nullptr, &storeNotifier};
    const juce::Uuid pack;
    // Declared after the databases, so the pool is destroyed before them.
    SvThreadPool pool{2};
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commands;
    SystemContext context;
};

TEST_F (PropertiesViewsTest, AttributeRowsFollowLoopsAndOneShots)
{
    AudioAttributesComponent view (context);
    // Pinned to false so that the rows and heights below do not depend on a value stored earlier.
    svtest::ScopedAppOption internal{SettingsKeys::internal_features, false};

    const auto loop = addFile (library, "loop.wav", pack, 128.0);
    const auto hit = addFile (library, "hit.wav", pack, 0.0);
    // Has a tempo of 0 like the one-shot, so the loop tag alone has to make it count as a loop.
    const auto taggedHit = addFile (library, "tagged.wav", pack, 0.0);
    ASSERT_TRUE (taggedHit.assignTag (AudioAttributesComponent::getLoopTag()));

    struct Case
    {
        const char* what;
        std::vector<CloudItem> items;
        bool tempo, swing, attack;
        int height;
    };

    // The full height is 34 + 11 * 26 + 15 = 335, and each hidden row takes 26 off. A loop hides
    // two rows (283), a one-shot three (257), and a mix of both hides five (205), since only rows
    // that suit every item stay.
    const std::vector<Case> cases{
        {"no items", {}, true, true, true, 34 + 11 * 26 + 15},
        {"a loop", {loop}, true, true, false, 283},
        {"a tagged item at 0 bpm is a loop", {taggedHit}, true, true, false, 283},
        {"a one-shot", {hit}, false, false, true, 257},
        {"mixed", {loop, hit}, false, false, false, 205},
    };

    for (const auto& c : cases)
    {
        // One view is used for all cases, so rows hidden for one selection must come back for the
        // next.
        view.setItems (c.items);
        EXPECT_EQ (view.getHeightForWidth (250), c.height) << c.what;
        EXPECT_EQ (view.getTempoRow().isVisible(), c.tempo) << c.what;
        EXPECT_EQ (view.getRow (0).isVisible(), c.swing) << c.what;    // Swing
        EXPECT_EQ (view.getRow (4).isVisible(), c.attack) << c.what;   // Attack Rate
        EXPECT_TRUE (view.getRow (2).isVisible()) << c.what;           // Tone
    }

    // The option shows the tempo row for one-shots too.
    svtest::ScopedAppOption on{SettingsKeys::internal_features, true};
    view.setItems ({hit});
    // The result is not needed here. The call keeps the sequence of the loop above: set the items,
    // ask for the height, then read which rows are visible.
    view.getHeightForWidth (250);
    EXPECT_TRUE (view.getTempoRow().isVisible());
    EXPECT_EQ (view.getTempoRow().getValueText(), "0");
}

TEST_F (PropertiesViewsTest, FileInformationValuesForNoneOneAndSeveralItems)
{
    const auto downloaded = addFile (library, "Kick 01.wav", pack, 0.0, 1, 1536);
    const auto downloading = addFile (library, "Snare.wav", pack, 0.0, 2, 1000);
    // juce::Uuid() is a random id here, not a null one, so this row's parent is not the library
    // root or the pack. The item belongs to the store database and serves as the one outside the
    // library.
    const auto storeItem = addFile (store, "Store.wav", juce::Uuid(), 0.0, 1, 10);
    const juce::Uuid folderUuid;
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), folderUuid, pack, "Kit", true));
    const auto folder = CloudItem::forUuid (library, folderUuid);
    const auto a = addFile (library, "a.wav", folderUuid, 0.0, 0, 1000);
    const auto b = addFile (library, "b.wav", folderUuid, 0.0, 0, 2000);

    // The text functions are called directly on the test's thread with a stop test that never asks
    // them to end early.
    const FileInfoComponent::StopTest job = [] { return false; };

    EXPECT_EQ (FileInformationComponent::filePathText ({}, job), "no item selected");
    EXPECT_EQ (FileInformationComponent::filePathText ({downloaded}, job), "Kick 01.wav");
    EXPECT_EQ (FileInformationComponent::filePathText ({storeItem}, job), "");
    EXPECT_EQ (FileInformationComponent::filePathText ({downloaded, downloading}, job), "2 items");

    EXPECT_EQ (FileInformationComponent::downloadStateText ({downloaded}, job), "downloaded");
    EXPECT_EQ (FileInformationComponent::downloadStateText ({downloading}, job), "downloading...");
    EXPECT_EQ (FileInformationComponent::downloadStateText ({a}, job), "not downloaded");

    EXPECT_EQ (FileInformationComponent::fileSizeText ({}, job), "no item selected");
    EXPECT_EQ (FileInformationComponent::fileSizeText ({downloaded}, job), "2Kb");
    // The folder and two of its files: each file once.
    EXPECT_EQ (FileInformationComponent::fileSizeText ({folder, a, b}, job), "3Kb (3 items)");

    EXPECT_TRUE (FileInformationComponent::isOneDownloadedItem ({downloaded}));
    EXPECT_FALSE (FileInformationComponent::isOneDownloadedItem ({downloading}));
    // The same item twice is still a selection of two, so the count decides and not the number of
    // different files.
    EXPECT_FALSE (FileInformationComponent::isOneDownloadedItem ({downloaded, downloaded}));

    // Through the panel: rows calculate on the pool, then buttons and icon follow the item.
    FileInformationComponent panel (context);
    panel.setSize (260, 166);
    panel.setItems ({downloaded});
    // Read before any message is pumped, so this is the placeholder the row shows from the moment
    // it gets new items.
    EXPECT_EQ (panel.getPathRow().getShownText(), "calculating...");
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&]
                                            { return panel.getPathRow().isCalculated()
                                                     && panel.getDownloadRow().isCalculated()
                                                     && panel.getSizeRow().isCalculated(); }));
    EXPECT_EQ (panel.getPathRow().getShownText(), "Kick 01.wav");
    EXPECT_TRUE (panel.getPathRow().getButton()->isVisible());
    EXPECT_TRUE (panel.getDownloadRow().getButton()->isVisible());
    EXPECT_TRUE (panel.getDownloadRow().isIconShown());
    // The size row has no button at all, while the other two rows have one that is shown or
    // hidden.
    EXPECT_EQ (panel.getSizeRow().getButton(), nullptr);

    panel.setItems ({downloading});
    // Checked without a wait: the path button has to disappear with the new selection, not when
    // the new result arrives.
    EXPECT_FALSE (panel.getPathRow().getButton()->isVisible());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return panel.getDownloadRow().isCalculated(); }));
    EXPECT_EQ (panel.getDownloadRow().getShownText(), "downloading...");
    EXPECT_FALSE (panel.getDownloadRow().isIconShown());

    // An empty result (an item outside the library) keeps the row calculating.
    panel.setItems ({storeItem});
    // isCalculated() cannot be used for this wait, since an empty result leaves the row
    // calculating. The test waits until the pool holds no more jobs for the row instead.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !pool.hasJobsForOwner (&panel.getPathRow()); }));
    EXPECT_EQ (panel.getPathRow().getShownText(), "calculating...");
}

TEST_F (PropertiesViewsTest, ANewSelectionAsksTheRunningJobToStopWithoutWaitingAndDropsItsResult)
{
    // Removal limits that would hang the test if the row waited for its old job.
    SvThreadPool patientPool (2, {600000, 600000, 600000});
    context.threadPool = &patientPool;

    // The calculation captures the latch and flags by reference and runs on a pool thread. The
    // flags are therefore atomic, and the test waits for the row's jobs to leave the pool before
    // these variables go out of scope.
    juce::WaitableEvent latch;
    std::atomic<bool> firstBlocked{false}, firstAskedToStop{false};

    FileInfoComponent row (&context, "File Size",
                           [&] (const std::vector<CloudItem>& items, const FileInfoComponent::StopTest& shouldStop) -> juce::String
                           {
                               // The number of items tells the two jobs apart: one item is the
                               // first job, which blocks and returns "old", and two items are the
                               // second, which returns "new" at once.
                               if (items.size() == 1)
                               {
                                   firstBlocked = true;
                                   // -1 waits without a time limit, so only the signal at the end
                                   // of the test frees this job.
                                   latch.wait (-1);
                                   // Read after the latch opens, when the second selection has
                                   // long been set, so the stop test should answer true by then.
                                   firstAskedToStop = shouldStop();
                                   return "old";
                               }

                               return "new";
                           });

    const auto item = addFile (library, "x.wav", pack);
    row.setItems ({item});
    // The first job must really be running before the selection changes. Otherwise it might be
    // dropped from the queue and the blocked case would not be tested.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return firstBlocked.load(); }));

    row.setItems ({item, item}); // returns although the first job is still blocked
    EXPECT_FALSE (row.isCalculated());
    // Reached while the latch is still closed, so the new result cannot depend on the old job
    // having ended.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return row.isCalculated(); }));
    EXPECT_EQ (row.getShownText(), "new");

    // The old job is freed only after "new" is on show, which gives its late "old" the chance to
    // overwrite it. The last check shows that it does not.
    latch.signal();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !patientPool.hasJobsForOwner (&row); }));
    EXPECT_TRUE (firstAskedToStop.load());
    EXPECT_EQ (row.getShownText(), "new");
}

//==============================================================================
/** Records the commands invoked through the command manager. */
class RecordingCommandTarget : public juce::ApplicationCommandTarget
{
public:
    // Null ends the chain of targets, so a command this class does not list is not passed on.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    // The command manager registers only the ids listed here, so an id that a test expects to see
    // has to be in this list.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray ({5305, 5206, 7001, 7002}); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        // Flags of 0 leave the command enabled; JUCE does not invoke one marked as disabled.
        info.setInfo ("command", "", "", 0);
        info.commandID = id;
    }
    // Returning true tells the manager that the command was handled, so it looks no further.
    bool perform (const InvocationInfo& info) override
    {
        invoked.push_back (info.commandID);
        return true;
    }

    std::vector<int> invoked;
};

TEST_F (PropertiesViewsTest, RevealButtonInvokesTheShowInFileBrowserCommand)
{
    RecordingCommandTarget target;
    commands.registerAllCommandsForTarget (&target);
    // Makes the manager start its search at this target instead of at the component with the
    // keyboard focus, which a test without a window does not have.
    commands.setFirstCommandTarget (&target);

    const auto downloaded = addFile (library, "Kick 01.wav", pack, 0.0, 1, 10);
    FileInformationComponent panel (context);
    panel.setItems ({downloaded});

    auto* reveal = panel.getPathRow().getButton();
    ASSERT_NE (reveal, nullptr);
    EXPECT_EQ (reveal->getText(), "Reveal in Finder");
    // The click is delivered as a message, so the command is recorded only once the loop below has
    // run.
    reveal->triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !target.invoked.empty(); }));
    EXPECT_EQ (target.invoked, std::vector<int>{5305});
    // The target is local to this test while the command manager belongs to the fixture and lives
    // longer, so its pointer is cleared first.
    commands.setFirstCommandTarget (nullptr);
}

TEST_F (PropertiesViewsTest, HeaderLibraryButtonIsEnabledOnlyForItemsTheLibraryHolds)
{
    const auto own = addFile (library, "own.wav", pack);
    const auto elsewhere = addFile (store, "store.wav", juce::Uuid());

    // A store row whose uuid the library also holds.
    const juce::Uuid shared;
    ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), shared, pack, "shared.wav", false));
    ASSERT_TRUE (svtest::insertLibraryRow (store.getDb(), shared, juce::Uuid(), "shared.wav", false));
    const auto sharedInStore = CloudItem::forUuid (store, shared);

    // What counts is whether the library has a row with the item's uuid, not which database the
    // item was read from: `sharedInStore` comes from the store and still passes. Without a library
    // the answer is false.
    EXPECT_TRUE (FilanameAndWaveformComponent::canShowInLibrary (own, &library));
    EXPECT_TRUE (FilanameAndWaveformComponent::canShowInLibrary (sharedInStore, &library));
    EXPECT_FALSE (FilanameAndWaveformComponent::canShowInLibrary (elsewhere, &library));
    EXPECT_FALSE (FilanameAndWaveformComponent::canShowInLibrary (elsewhere, nullptr));

    FilanameAndWaveformComponent header (context);
    header.setSize (260, 116);
    header.setItems ({elsewhere});
    // Called directly after setItems(), so that the children can be looked up at once without
    // waiting for messages.
    header.rebuild();
    ASSERT_NE (header.getLibraryButton(), nullptr);
    EXPECT_FALSE (header.getLibraryButton()->isEnabled());
    EXPECT_TRUE (header.getStoreButton()->isEnabled());
    EXPECT_EQ (header.getFilenameView()->getText(), "store.wav");

    // A purchase message rebuilds the header: every child is replaced. (Watched through a safe
    // pointer: the new button may well be allocated where the old one was.)
    juce::Component::SafePointer<juce::Component> before (header.getLibraryButton());
    bus.post<SvMessage::PurchaseInformationMessage> (SvMessage::PurchaseInformation{elsewhere.getUuid(), false});
    // Both conditions are needed: the first shows that the old button was deleted, the second that
    // the rebuilt header has a new one.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return before == nullptr && header.getLibraryButton() != nullptr; }));

    // The same item three times counts as three. A header for several items has only centred text,
    // so the library button is null and not just disabled.
    header.setItems ({own, own, own});
    header.rebuild();
    EXPECT_EQ (header.getLibraryButton(), nullptr);
    EXPECT_EQ (header.getCentredText(), "3 items selected");
}

// Checks how the buttons share the strip when space is short, and which of them give way when the
// item is the user's own content.
TEST_F (PropertiesViewsTest, HeaderButtonRowLayout)
{
    const auto item = addFile (library, "own.wav", pack);
    FilanameAndWaveformComponent header (context);
    header.setItems ({item});
    header.rebuild();

    // Space is handed out from the right: the store button takes x 35 to 70, the separator the 20
    // pixels before it, and the library button gets the 5 that remain of the inner width.
    header.setSize (80, 116); // inner width 60
    EXPECT_EQ (header.getStoreButton()->getBounds(), juce::Rectangle<int> (35, 95, 35, 13));
    EXPECT_EQ (header.getSeparator()->getBounds(), juce::Rectangle<int> (15, 95, 20, 13));
    EXPECT_EQ (header.getLibraryButton()->getBounds(), juce::Rectangle<int> (10, 95, 5, 13));
    // addFile() sets only the state bits, so the item is not user content yet and the edit button
    // gets no area.
    EXPECT_TRUE (header.getEditButton()->getBounds().isEmpty());

    // The flag is changed before the new layout, which reads it: the edit button now gets 60
    // pixels on the left, the library button its full 100 on the right, and the store button and
    // separator none.
    item.setFlagBit (CloudItemFlags::USER_CONTENT, true);
    header.setSize (260, 116);
    header.resized();
    EXPECT_EQ (header.getEditButton()->getBounds(), juce::Rectangle<int> (10, 95, 60, 13));
    EXPECT_EQ (header.getLibraryButton()->getBounds(), juce::Rectangle<int> (150, 95, 100, 13));
    EXPECT_TRUE (header.getStoreButton()->getBounds().isEmpty());
    EXPECT_TRUE (header.getSeparator()->getBounds().isEmpty());
}
} // namespace propertiesviewstest

namespace propertiesviewstest
{
//==============================================================================
void savePropertiesPicture (juce::Component& component, const juce::String& name)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto folder = svtest::getTestOutputFolder();
    // A failed ASSERT leaves only this function, so the calling test goes on to its next picture
    // but is still marked as failed.
    ASSERT_TRUE (folder.createDirectory());
    auto file = folder.getChildFile (name + ".png");
    // juce::FileOutputStream starts writing at the end of an existing file, so an older picture
    // must be removed first or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));
}

// Writes each panel to a picture for people to look at; the comparisons in between check only that
// the attribute rows hold the intended values.
TEST_F (PropertiesViewsTest, PicturesOfEachPanel)
{
    const auto loop = addFile (library, "Drum Loop 120.wav", pack, 120.0, 1, 1536000);
    const auto other = addFile (library, "Drum Loop 128.wav", pack, 128.0, 0, 2048000);
    loop.setFastAttributes (recordWith (1, 44100.0));

    FilanameAndWaveformComponent header (context);
    header.setSize (260, 116);
    header.setItems ({loop});
    header.rebuild();
    savePropertiesPicture (header, "properties_header_one_item");
    header.setItems ({});
    header.rebuild();
    savePropertiesPicture (header, "properties_header_no_item");

    AudioAttributesComponent attributes (context);
    attributes.setItems ({loop, other});
    // The two records differ in three slots, so each shows as a range. Slot 20 holds 0.1 and 0.3
    // and appears in row 0 as "10% - 30%".
    auto records = std::vector<AttributeValues>{recordWith (1, 44100.0), recordWith (1, 48000.0)};
    records[0][20] = 0.1;
    records[1][20] = 0.3;
    records[0][2] = 4.0;
    records[1][2] = 8.0;
    attributes.setAttributes (records);
    // The height depends on which rows the items leave visible, so it is asked for after the items
    // are set.
    attributes.setSize (260, attributes.getHeightForWidth (260));
    // The tempo range comes from the two items' own tempos, 120 and 128; the records carry no
    // tempo that the test has set.
    EXPECT_EQ (attributes.getTempoRow().getValueText(), "120 - 128");
    EXPECT_EQ (attributes.getRow (0).getValueText(), "10% - 30%");
    savePropertiesPicture (attributes, "properties_audio_attributes");

    FileInformationComponent files (context);
    files.setSize (260, 166);
    files.setItems ({loop});
    // The values are calculated on the pool, and without this wait the picture could show
    // "calculating..." in these rows.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return files.getSizeRow().isCalculated()
                                                         && files.getDownloadRow().isCalculated(); }));
    savePropertiesPicture (files, "properties_file_information");
}
} // namespace propertiesviewstest
