// The bulk tagger writing what its rules give items: matches collected per tag and written in
// batches as undoable bulk edits, tempos set at once, unwritten matches dropped, and rule texts
// loaded for a context item or without one.

#include "uc_test_library.h"

#include <sync/sv_undoable_bulk_tag.h>
#include <usercontent/sv_bulk_tagger_rules.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
using uctest::StandInSystemTags;

/** What the tagger asked to be performed, each edit performed as it arrives. */
struct RecordedBulkEdits
{
    // One bulk tag edit as it reached the performer, noted before it was carried out.
    struct Batch
    {
        juce::Uuid tag;
        int numItems;
        int afterItem; // how many items had been applied when the batch came
    };

    // Returns the function to hand to setEditPerformer. It keeps a pointer to this record, so the
    // record must stay where it is for as long as the tagger may call it.
    BulkTaggerRules::EditPerformer performer()
    {
        return [this] (std::unique_ptr<juce::UndoableAction> edit)
        {
            // Tag edits are told from others by their type. A tempo is written by a different kind
            // of edit and so only raises otherEdits.
            if (auto* bulk = dynamic_cast<UndoableBulkSetOrRemoveTag*> (edit.get()))
                batches.push_back ({bulk->getTag(), (int)bulk->getItems().size(), itemsApplied});
            else
                ++otherEdits;

            // Performed while the edit is still held here, because the next line moves it away.
            // The result goes back to the tagger as the performer's answer.
            const auto done = edit->perform();
            kept.push_back (std::move (edit));
            return done;
        };
    }

    std::vector<Batch> batches;
    int otherEdits = 0;
    // Set by the test after each item. The performer only copies it into the batch.
    int itemsApplied = 0;
    // Owns the edits after they were performed, as an undo manager would, until the record goes.
    std::vector<std::unique_ptr<juce::UndoableAction>> kept;
};

// Gives the list as a unique_ptr because the tagger takes it over. EXPECT is used since ASSERT
// cannot stand in a function that returns a value.
std::unique_ptr<BulkTaggerRuleList> loadedRules (const juce::String& text, StandInSystemTags& tags)
{
    auto list = std::make_unique<BulkTaggerRuleList>();
    EXPECT_EQ (list->load (text, tags.get(), nullptr), juce::String());
    return list;
}

//==============================================================================
TEST (BulkTagger, TwoHundredFiftyMatchesAreWrittenAsOneHundredOneHundredAndFifty)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    const auto kick = tags.uuidOf ("Kick");

    BulkTaggerRules tagger (nullptr, loadedRules ("kick,Kick", tags));
    RecordedBulkEdits recorded;
    tagger.setEditPerformer (recorded.performer());

    std::vector<CloudItem> items;

    for (int i = 0; i < 250; ++i)
    {
        items.push_back (library.item (library.addFile (folder, "Kick " + juce::String (i) + ".wav")));
        tagger.applyToItem (items.back(), nullptr);
        // Must be set before flush, which may call the performer at once: the first batch then
        // reads 100 and not 99.
        recorded.itemsApplied = i + 1;
        // Writes a tag only once it has at least 100 items waiting. Called after every item, it
        // writes at the 100th and the 200th and leaves 50.
        tagger.flush (nullptr, 100);
    }

    EXPECT_EQ (tagger.getNumPendingItems (kick), 50);
    // With a threshold of 0 everything still waiting is written, however little it is.
    tagger.flush (nullptr, 0);
    EXPECT_FALSE (tagger.hasPendingItems());

    ASSERT_EQ (recorded.batches.size(), 3u);
    const int expected[][2] = {{100, 100}, {100, 200}, {50, 250}};

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (recorded.batches[i].tag, kick);
        EXPECT_EQ (recorded.batches[i].numItems, expected[i][0]);
        EXPECT_EQ (recorded.batches[i].afterItem, expected[i][1]);
    }

    EXPECT_EQ (recorded.otherEdits, 0);

    for (const auto& item : items)
    {
        // Fetched again by its id, so the check sees what the library holds now. Exactly one tag
        // is expected, which also rules out a second assignment.
        const auto assigned = library.item (item.getUuid()).getTagUuids();
        EXPECT_EQ (assigned, std::vector<juce::Uuid> ({kick})) << item.getName();
    }
}

TEST (BulkTagger, RulesAddTheirItemsPerTagAndSetTempoAtOnce)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    const auto kick = tags.uuidOf ("Kick");
    const auto loop = tags.uuidOf ("Loop");

    // "Kick Loop.wav" matches the first two rules. Kick is collected from both and Loop from the
    // second, and only the first sets a tempo.
    BulkTaggerRules tagger (nullptr, loadedRules ("kick,Kick,bpm:120\nloop,Kick,Loop\nsnare,Snare", tags));
    RecordedBulkEdits recorded;
    tagger.setEditPerformer (recorded.performer());

    const auto kickLoop = library.item (library.addFile (folder, "Kick Loop.wav"));
    tagger.applyToItem (kickLoop, nullptr);

    // Matched by two rules with the same tag: recorded twice; the tempo is written at once.
    EXPECT_EQ (tagger.getNumPendingItems (kick), 2);
    EXPECT_EQ (tagger.getNumPendingItems (loop), 1);
    EXPECT_EQ (tagger.getNumPendingItems (tags.uuidOf ("Snare")), 0);
    // The tempo edit has already been performed, though no flush has been called yet.
    EXPECT_EQ (recorded.otherEdits, 1);
    EXPECT_EQ (library.item (kickLoop.getUuid()).getAttribute ("bpm"), "120");

    // A batch threshold above what was collected writes nothing.
    tagger.flush (nullptr, 3);
    EXPECT_TRUE (recorded.batches.empty());

    // The threshold is compared for each tag on its own: Kick with 2 entries is written, Loop with
    // 1 keeps waiting.
    tagger.flush (nullptr, 2);
    ASSERT_EQ (recorded.batches.size(), 1u);
    EXPECT_EQ (recorded.batches[0].tag, kick);
    EXPECT_EQ (tagger.getNumPendingItems (loop), 1);

    // What matchItem answers changes nothing.
    const auto match = tagger.matchItem (library.item (library.addFile (folder, "Snare.wav")));
    // The tag is found by the third rule but is only returned; applyToItem is what collects it for
    // writing.
    EXPECT_EQ (tags.namesOf (match.tags), juce::StringArray ({"Snare"}));
    EXPECT_EQ (tagger.getNumPendingItems (tags.uuidOf ("Snare")), 0);
}

TEST (BulkTagger, MatchesNotWrittenWhenTheTaggerGoesAreDropped)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    const auto item = library.item (library.addFile (folder, "Kick.wav"));

    {
        // Declared before the tagger, so it is still there when the tagger is destroyed.
        juce::UndoManager undoManager;
        BulkTaggerRules tagger (&undoManager, loadedRules ("kick,Kick", tags));
        tagger.applyToItem (item, nullptr);
        EXPECT_TRUE (tagger.hasPendingItems());
        // Collecting a match is not an edit yet, so there is nothing to undo.
        EXPECT_FALSE (undoManager.canUndo());
    }

    // Checked after the inner block has ended: destroying the tagger does not flush what was
    // waiting.
    EXPECT_TRUE (library.item (item.getUuid()).getTagUuids().empty());
}

TEST (BulkTagger, WithoutAPerformerTheEditsGoToTheUndoManager)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto folder = library.addFolder (SpecialUuids::rootItem, "Samples");
    const auto item = library.item (library.addFile (folder, "Kick.wav"));

    juce::UndoManager undoManager;
    BulkTaggerRules tagger (&undoManager, loadedRules ("kick,Kick", tags));
    tagger.applyToItem (item, nullptr);
    tagger.flush (nullptr, 0);

    // The tag was written through the manager given to the constructor, so the user could take it
    // back.
    EXPECT_TRUE (undoManager.canUndo());
    EXPECT_EQ (library.item (item.getUuid()).getTagUuids(), std::vector<juce::Uuid> ({tags.uuidOf ("Kick")}));
}

TEST (BulkTaggerRuleList, TagTermsNeedAContextItem)
{
    StandInSystemTags tags;
    uctest::TestLibrary library;
    const auto context = library.item (library.addFolder (SpecialUuids::rootItem, "Samples"));
    // Both rule lines begin with a "tag:" term, so the outcome depends on the context item alone.
    // The comment and the blank line give no rule in either case.
    const juce::String text = "tag:Kick,Snare\n// a comment\n\ntag:Loop,Kick";

    BulkTaggerRuleList without, with;
    // Dropping the lines is not an error: the text loads with an empty message and leaves an empty
    // list.
    EXPECT_EQ (without.load (text, tags.get(), nullptr), juce::String());
    EXPECT_EQ (without.size(), 0);

    EXPECT_EQ (with.load (text, tags.get(), &context), juce::String());
    EXPECT_EQ (with.size(), 2);
}
} // namespace
