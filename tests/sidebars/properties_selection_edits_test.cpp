// The properties sidebar's edits of the whole selection: tag edits in undoable batches of 100
// items that join the operation's one undo step, the dropped second edit while one runs,
// apply-tag keys on mixed tag states, and the tempo edit with its undo and redo.

#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_undo_manager_thread.h>
#include <sidebars/properties/sv_selection_edits.h>
#include <browser/sv_tag_shortcut_map.h>
#include <sync/sv_undoable_bulk_tag.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace selectioneditstest
{
class FixedSelection : public CloudItemSelectionProvider
{
public:
    using CloudItemSelectionProvider::CloudItemSelectionProvider;

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return selected; }

    std::vector<CloudItem> selected;
};

const juce::Uuid drums ("d0d0d0d0-1111-2222-3333-444444444444");

class SelectionEditsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (db.isReady());
        undoThread->setDatabase (&db);
        notify.nextAnswer = true;
        parent.setSize (400, 300);

        // Every edit is watched on its way to the operation's undo step.
        edits.setEditPerformer (
            [this] (std::unique_ptr<juce::UndoableAction> edit)
            {
                if (auto* bulk = dynamic_cast<UndoableBulkSetOrRemoveTag*> (edit.get()))
                {
                    const std::lock_guard<std::mutex> guard (lock);
                    bulkSizes.push_back ((int)bulk->getItems().size());
                    bulkSets.push_back (bulk->isSet());
                }

                return operations.performUndoableEdit (std::move (edit));
            });
    }

    void TearDown() override
    {
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        undoThread->setDatabase (nullptr);
    }

    std::vector<CloudItem> addFiles (int count)
    {
        std::vector<CloudItem> files;
        const ScopedTransaction transaction (db.getDb());

        for (int i = 0; i < count; ++i)
        {
            const juce::Uuid uuid;
            svtest::insertLibraryRow (db.getDb(), uuid, SpecialUuids::rootItem, "f" + juce::String (i) + ".wav",
                                      false, CloudItemFlags::mask (CloudItemFlags::USER_CONTENT), 90.0);
            files.push_back (CloudItem::forUuid (db, uuid));
        }

        return files;
    }

    bool hasTag (const CloudItem& item, const juce::Uuid& tag)
    {
        const auto tags = CloudItem::forUuid (db, item.getUuid()).getTagUuids();
        return std::find (tags.begin(), tags.end(), tag) != tags.end();
    }

    int countWithTag (const juce::Uuid& tag)
    {
        return (int)std::count_if (provider.selected.begin(), provider.selected.end(),
                                   [&] (const CloudItem& item) { return hasTag (item, tag); });
    }

    /** The state the sidebar would show: 1 all selected items have the tag, 2 some, 0 none. */
    int stateOf (const juce::Uuid& tag)
    {
        const auto count = countWithTag (tag);
        return count == 0 ? 0 : count == (int)provider.selected.size() ? 1 : 2;
    }

    void waitForTagEdit()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !edits.isTagEditUnderWay(); }));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.canUndo(); }));
    }

    svtest::RecordingNotify notify; // answers "Lots of items selected" with Yes
    svtest::TempFolder folder;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    SvUndoManagerThread::Reference undoThread;
    juce::Component parent;
    juce::UndoManager undoManager;
    SvItemsBackgroundOperationManager operations{db, parent, undoManager};
    FixedSelection provider{&operations};
    PropertiesSelectionEdits edits{nullptr, &operations};

    std::mutex lock;
    std::vector<int> bulkSizes;
    std::vector<bool> bulkSets;
};

//==============================================================================
TEST_F (SelectionEditsTest, TagEditsComeInBatchesOfOneHundredWithinOneUndoStep)
{
    struct Case
    {
        int items;
        std::vector<int> expectedBatches;
    };

    for (const auto& c : {Case{100, {100}}, Case{101, {100, 1}}, Case{250, {100, 100, 50}}})
    {
        SCOPED_TRACE (c.items);
        undoManager.clearUndoHistory();
        bulkSizes.clear();
        provider.selected = addFiles (c.items);

        ASSERT_TRUE (edits.applyTag (&provider, drums, true));
        waitForTagEdit();

        EXPECT_EQ (bulkSizes, c.expectedBatches);
        EXPECT_EQ (countWithTag (drums), c.items);

        // The batches are one step of the history: a single undo takes the tag off every item.
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (countWithTag (drums), 0);
        EXPECT_FALSE (undoManager.canUndo());
        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (countWithTag (drums), c.items);
    }
}

TEST_F (SelectionEditsTest, ASecondTagEditIsDroppedWhileOneIsUnderWay)
{
    provider.selected = addFiles (20);
    const juce::Uuid other;

    ASSERT_TRUE (edits.applyTag (&provider, drums, true));

    // Asked at once, before the worker has even collected an item.
    EXPECT_TRUE (edits.isTagEditUnderWay());
    EXPECT_FALSE (edits.applyTag (&provider, other, true));
    waitForTagEdit();

    EXPECT_EQ (countWithTag (drums), 20);
    EXPECT_EQ (countWithTag (other), 0);

    // A refused start leaves no edit under way behind: the next one runs.
    PropertiesSelectionEdits second{nullptr, &operations};
    ASSERT_TRUE (edits.applyTag (&provider, other, true));
    EXPECT_FALSE (second.applyTag (&provider, drums, false)); // the manager runs one operation at a time
    EXPECT_FALSE (second.isTagEditUnderWay());
    waitForTagEdit();
    EXPECT_EQ (countWithTag (other), 20);

    EXPECT_FALSE (edits.applyTag (nullptr, drums, false));
    EXPECT_FALSE (edits.isTagEditUnderWay());
}

TEST_F (SelectionEditsTest, ApplyTagKeysToggleByTheSelectionsState)
{
    provider.selected = addFiles (3);
    TagShortcutMap shortcuts;
    shortcuts.loadFromValueTree (juce::ValueTree::fromXml (
        "<shortcuts><mapping keycode=\"68\" mods=\"0\" keychar=\"0\" uuid=\"d0d0d0d0-1111-2222-3333-444444444444\"/>"
        "<mapping keycode=\"69\" mods=\"0\" keychar=\"0\" uuid=\"\"/></shortcuts>"));
    const auto state = [this] (const juce::Uuid& tag) { return stateOf (tag); };
    const juce::KeyPress d ('d'), e ('E'), f ('F');

    // One item lacks the tag (mixed, state 2): the key adds it to all.
    provider.selected[0].assignTag (drums);
    ASSERT_EQ (stateOf (drums), 2);
    ASSERT_TRUE (edits.applyShortcut (&provider, &shortcuts, d, state));
    waitForTagEdit();
    EXPECT_EQ (countWithTag (drums), 3);
    EXPECT_EQ (bulkSets, std::vector<bool> ({true}));

    // Every item has it: the same key takes it off all of them.
    ASSERT_TRUE (edits.applyShortcut (&provider, &shortcuts, d, state));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !edits.isTagEditUnderWay(); }));
    EXPECT_EQ (countWithTag (drums), 0);
    EXPECT_EQ (bulkSets, std::vector<bool> ({true, false}));

    // A binding without a tag and an unbound key reach the other key listeners.
    EXPECT_FALSE (edits.applyShortcut (&provider, &shortcuts, e, state));
    EXPECT_FALSE (edits.applyShortcut (&provider, &shortcuts, f, state));
    EXPECT_FALSE (edits.applyShortcut (&provider, nullptr, d, state));

    // Without a provider a bound key is still consumed, and changes nothing.
    EXPECT_TRUE (edits.applyShortcut (nullptr, &shortcuts, d, state));
    EXPECT_FALSE (operations.isRunning());
    EXPECT_EQ (bulkSets.size(), 2u);
}

TEST_F (SelectionEditsTest, TempoEditWritesTheTextRemovesTheAnalysisTagAndUndoesPerItem)
{
    provider.selected = addFiles (3);
    const auto tempoTag = PropertiesSelectionEdits::getTempoAnalysisTag();
    EXPECT_EQ (tempoTag.toDashedString(), "67dd4a49-0dc8-43ae-b49e-3ce4302be444");
    provider.selected[1].assignTag (tempoTag);

    const auto bpmOf = [this] (int i) { return CloudItem::forUuid (db, provider.selected[(size_t)i].getUuid()).getAttribute ("bpm"); };
    ASSERT_EQ (bpmOf (0), "90");

    bool completed = false;
    ASSERT_TRUE (edits.setTempo (&provider, 93.5, [&] { completed = true; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return completed; }));
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return undoManager.canUndo(); }));

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bpmOf (i), "93.5") << i;

    EXPECT_EQ (countWithTag (tempoTag), 0);

    ASSERT_TRUE (undoManager.undo());

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bpmOf (i), "90") << i;

    EXPECT_TRUE (hasTag (provider.selected[1], tempoTag));
    EXPECT_EQ (countWithTag (tempoTag), 1);

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (bpmOf (2), "93.5");
    EXPECT_EQ (countWithTag (tempoTag), 0);

    EXPECT_FALSE (edits.setTempo (nullptr, 120.0, [] {}));
}

TEST (SelectionEditsTempoText, AtMostSixSignificantDigitsWithoutTrailingZeros)
{
    const std::pair<double, const char*> cases[] = {
        {120.0, "120"}, {93.5, "93.5"}, {174.1234, "174.123"}, {99.9999999, "100"}, {10.25, "10.25"}, {999.99949, "999.999"},
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (PropertiesSelectionEdits::tempoText (value), expected) << value;
}
} // namespace selectioneditstest
