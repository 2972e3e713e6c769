// Copying and pasting tags through the browser's background operations on a temporary library
// with a sync queue that stores its actions: which targets take which tags, the undo step of a
// paste and its server actions through undo and redo, the notices, a copy refused while another
// operation runs, and a page closed while its copy runs.

#include <common/sv_test_support.h>

#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_items_background_operation.h>
#include <database/sv_undo_manager_thread.h>
#include <foundation/sv_message_manager.h>
#include <librarytree/sv_tag_clipboard.h>

#include "../sync/undoable_edit_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

namespace tagclipboardtest
{
// Runs tag copies and pastes through the browser's background operations on a temporary library
// and compares the tags found on a fresh load. Tests name tags by their index in a small pool and
// put the files to act on into a selection object that the clipboard reads. Since the work runs in
// the background, the helpers pump messages until the operation has ended before anything is
// checked. The results show up in four places: the library, the undo manager, the sync queue, and
// the notices and bus messages that the fixture records. The base fixture makes the queue, so the
// clipboard can be built only after the base has been set up.
constexpr int setTagType = 1;
constexpr int removeTagType = 5;
// Marks a file whose tag changes must also reach the sync queue; a file without it changes in the
// library alone.
constexpr juce::uint64 syncedBit = CloudItemFlags::mask (CloudItemFlags::SYNCED);

/** A view whose selection is whatever the test puts into it. */
class ListSelection : public CloudItemSelectionProvider
{
public:
    explicit ListSelection (SvItemsBackgroundOperationManager& manager)
        : CloudItemSelectionProvider (&manager)
    {
    }

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    // Returned by value, so a caller keeps its own list when the test later changes the items.
    std::vector<CloudItem> getSelectedItems (int) override { return items; }

    std::vector<CloudItem> items;
};

/** A file's name and the indices of its tags in the fixture's pool. */
struct NamedFile
{
    const char* name;
    // A set, so the order in which a test lists the tags does not matter: {2, 1} and {1, 2} are
    // equal.
    std::set<int> tags;
};

class TagClipboardTest : public svsynctest::UndoableEditFixture
{
protected:
    void SetUp() override
    {
        UndoableEditFixture::SetUp();
        // An ASSERT failing inside the base's SetUp would return from that call only, so the queue
        // is checked here before the clipboard gets it.
        ASSERT_NE (queue, nullptr);
        clipboard = std::make_unique<TagClipboard> (queue.get(), operations, &bus);
        parent.setSize (800, 600);
    }

    void TearDown() override
    {
        // A failed test may leave an operation running; it must end before the library goes.
        svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); });
        UndoableEditFixture::TearDown();
    }

    // Puts the tags directly on the item, outside the undo manager and the queue. The tests depend
    // on this: preparing files must leave no undo step and no server action to be counted later.
    CloudItem addFile (const NamedFile& file, juce::uint64 flags = 0)
    {
        const auto item = addItem (file.name, flags);

        // EXPECT instead of ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value.
        for (auto index : file.tags)
            EXPECT_TRUE (item.assignTag (tagPool[index]));

        return item;
    }

    // Keeps the given order, so a result can be matched by index with the tags expected for it.
    std::vector<CloudItem> addFiles (const std::vector<NamedFile>& files)
    {
        std::vector<CloudItem> items;

        for (const auto& file : files)
            items.push_back (addFile (file));

        return items;
    }

    /** The pool indices of the tags that a fresh load of the item carries. */
    std::set<int> tagsOf (const CloudItem& item)
    {
        std::set<int> indices;

        // Maps each tag id back to its pool index. A tag from outside the pool would not appear in
        // the result, and one carried twice would appear once.
        for (const auto& tag : reload (item).getTagUuids())
            for (int i = 0; i < numTags; ++i)
                if (tagPool[i] == tag)
                    indices.insert (i);

        return indices;
    }

    /** Runs copy or paste over the items and waits for the operation to end. */
    void runOver (bool (TagClipboard::*step) (CloudItemSelectionProvider&),
                  const std::vector<CloudItem>& items)
    {
        selection.items = items;
        // The step must report that it started, so this helper suits only runs expected to begin;
        // tests of a refusal call the clipboard themselves. The selection keeps the items
        // afterwards.
        ASSERT_TRUE ((clipboard.get()->*step) (selection));
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
    }

    void copy (const std::vector<CloudItem>& items) { runOver (&TagClipboard::copyTags, items); }
    void paste (const std::vector<CloudItem>& items) { runOver (&TagClipboard::pasteTags, items); }

    /** Waits for the bus to deliver what was posted. */
    int deliveredPasteMessages()
    {
        // Returns the total since the fixture was made, not since the last call, so a test with
        // several pastes must raise its expected number each time. With nothing pending it returns
        // at once.
        svtest::pumpMessagesUntil ([&] { return bus.getNumPending() == 0; });
        return pastedMessages;
    }

    static constexpr int numTags = 5;
    // Each element is default constructed, which in JUCE means a random id, so the five tags
    // differ without further setup.
    juce::Uuid tagPool[numTags];

    svtest::RecordingNotify notify;
    juce::Component parent;
    SvItemsBackgroundOperationManager operations{db, parent, undoManager};
    ListSelection selection{operations};
    // Declared before the handler that registers with it, as is the counter the handler raises, so
    // both outlive the handler.
    SimpleMessageManager bus;
    int pastedMessages = 0;
    SimpleHandlerNoContent<TagClipboard::TagsPastedMessage> pastedHandler{bus, [this] { ++pastedMessages; }};
    // The last member, so it is destroyed first, while the operations and the bus it was given
    // still exist.
    std::unique_ptr<TagClipboard> clipboard; // made once the queue is
};

//==============================================================================
TEST (TagClipboardBaseName, IsTheNameUpToItsLastDot)
{
    // The last dot decides, even at the very start: "a.b.wav" is cut to "a.b", ".wav" to an empty
    // name, and a name without a dot stays whole.
    const std::pair<const char*, const char*> cases[] = {
        {"kick.wav", "kick"}, {"a.b.wav", "a.b"}, {"noextension", "noextension"},
        {".wav", ""},         {"end.", "end"},    {"", ""},
    };

    for (const auto& [name, expected] : cases)
        EXPECT_EQ (TagClipboard::getBaseName (name), expected) << name;
}

TEST_F (TagClipboardTest, PasteMakesEachTargetsTagsThoseOfItsSource)
{
    struct Case
    {
        const char* what;
        std::vector<NamedFile> copied, targets;
        // Matched by index with the targets; a target that finds no source is listed with the tags
        // it had before.
        std::vector<std::set<int>> expected; // per target
    };

    // The number of different base names copied decides the mode. With kick and snare copied,
    // hat.wav finds no namesake and keeps {0}. With pad.wav {1} and pad.aif {2}, the second
    // replaces the first under "pad", leaving a single entry; a single entry goes to every target,
    // so even x.wav ends with {2}.
    const Case cases[] = {
        {"one copied file goes to every target",
         {{"kick.wav", {1, 2}}},
         {{"a.wav", {2, 3}}, {"b.aif", {}}, {"c", {0, 1, 2, 3, 4}}, {"d.wav", {1, 2}}},
         {{1, 2}, {1, 2}, {1, 2}, {1, 2}}},
        {"an untagged copied file clears the targets", {{"bare.wav", {}}}, {{"t.wav", {1, 4}}}, {{}}},
        {"several copied files go to their namesakes only",
         {{"kick.wav", {1}}, {"snare.wav", {2, 3}}},
         {{"kick.aif", {4}}, {"snare.flac", {}}, {"hat.wav", {0}}},
         {{1}, {2, 3}, {0}}},
        {"names match with case",
         {{"Kick.wav", {1}}, {"snare.wav", {2}}},
         {{"kick.aif", {4}}, {"Kick.flac", {}}},
         {{4}, {1}}},
        {"only the last extension goes",
         {{"a.b.wav", {1}}, {"a.wav", {2}}},
         {{"a.b.aif", {}}, {"a.c", {}}, {"a", {}}},
         {{1}, {2}, {2}}},
        {"one base name copied twice keeps the later file and goes everywhere",
         {{"pad.wav", {1}}, {"pad.aif", {2}}},
         {{"x.wav", {3}}, {"pad.flac", {}}},
         {{2}, {2}}},
    };

    int expectedMessages = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one clipboard, so each copy must replace what the case before it stored.
        // Files of earlier cases stay in the library, but a paste touches only the selected ones.
        copy (addFiles (c.copied));
        const auto targets = addFiles (c.targets);
        paste (targets);

        for (size_t i = 0; i < targets.size(); ++i)
            EXPECT_EQ (tagsOf (targets[i]), c.expected[i]) << c.targets[i].name;

        // One message per paste, however many targets it had.
        EXPECT_EQ (deliveredPasteMessages(), ++expectedMessages);
    }
}

TEST_F (TagClipboardTest, APasteIsOneUndoStepWithTheSameServerActionsEachWay)
{
    // The source carries {1, 2}. The synced target with {2, 3} must lose 3 and gain 1, while tag 2
    // is on both sides and causes no action.
    copy ({addFile ({"src.wav", {1, 2}})});
    const auto synced = addFile ({"synced.wav", {2, 3}}, syncedBit);
    const auto local = addFile ({"local.wav", {0}});

    const auto typesAndTags = [this] (int expected)
    {
        std::vector<std::pair<int, int>> found;

        // Lists the actions in stored order as pairs of type and pool index, finding the tag by
        // searching the action's change text for its id. An action that names no pool tag would
        // add no pair.
        for (const auto& action : storedActions (expected))
            for (int i = 0; i < numTags; ++i)
                if (action.change.contains (tagPool[i].toDashedString()))
                    found.push_back ({action.type, i});

        return found;
    };

    using Actions = std::vector<std::pair<int, int>>;

    // Removals first, then additions; only the synced item reaches the queue.
    paste ({synced, local});
    EXPECT_EQ (tagsOf (synced), (std::set<int>{1, 2}));
    EXPECT_EQ (tagsOf (local), (std::set<int>{1, 2}));
    EXPECT_EQ (typesAndTags (2), (Actions{{removeTagType, 3}, {setTagType, 1}}));

    ASSERT_TRUE (undoManager.undo());
    // Nothing is left to undo after one step, although two files were changed: the whole paste was
    // a single step.
    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (tagsOf (synced), (std::set<int>{2, 3}));
    EXPECT_EQ (tagsOf (local), (std::set<int>{0}));
    // The queue keeps what it had and grows by two with each direction. Undo sends the opposite
    // pair, removing 1 and setting 3, again with the removal first.
    EXPECT_EQ (typesAndTags (4),
               (Actions{{removeTagType, 3}, {setTagType, 1}, {removeTagType, 1}, {setTagType, 3}}));

    ASSERT_TRUE (undoManager.redo());
    EXPECT_EQ (tagsOf (synced), (std::set<int>{1, 2}));
    EXPECT_EQ (tagsOf (local), (std::set<int>{1, 2}));
    // Redo adds the pair of the first paste once more, for six actions in all.
    EXPECT_EQ (typesAndTags (6), (Actions{{removeTagType, 3},
                                          {setTagType, 1},
                                          {removeTagType, 1},
                                          {setTagType, 3},
                                          {removeTagType, 3},
                                          {setTagType, 1}}));
}

TEST_F (TagClipboardTest, APasteThatChangesNothingRecordsNothing)
{
    // Both files are synced, so even a needless removal or addition of the same tag would show up
    // in the queue.
    const auto source = addFile ({"src.wav", {1, 2}}, syncedBit);
    const auto twin = addFile ({"twin.wav", {2, 1}}, syncedBit);
    copy ({source});
    // The source is among its own targets too: pasting a file's tags onto itself must count as no
    // change.
    paste ({source, twin});

    EXPECT_FALSE (undoManager.canUndo());
    EXPECT_EQ (tagsOf (twin), (std::set<int>{1, 2}));
    // Adds the actions still in memory to those on disk, so that one not yet written is not
    // missed.
    EXPECT_EQ (queue->getNumPendingInMemory() + queue->getDiskQueue().count (8), 0);
}

TEST_F (TagClipboardTest, PasteGivesTheSourcesTagsAsTheyAreAtPasteTime)
{
    struct Case
    {
        const char* what;
        std::vector<NamedFile> copied;
        NamedFile target;
    };

    // Two cases because a single copied file goes to any target, while several go by name: there
    // one.aif takes its tags from one.wav.
    const Case cases[] = {
        {"one copied file", {{"one.wav", {1}}}, {"other.wav", {}}},
        {"several copied files", {{"one.wav", {1}}, {"two.wav", {3}}}, {"one.aif", {}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto copied = addFiles (c.copied);
        copy (copied);

        // The first copied file changes after the copy.
        ASSERT_TRUE (copied[0].assignTag (tagPool[2]));
        ASSERT_TRUE (copied[0].removeTag (tagPool[1]));

        const auto target = addFile (c.target);
        paste ({target});
        // The source went from {1} to {2} after the copy. Had the clipboard kept the tags read
        // while copying, the target would get {1}.
        EXPECT_EQ (tagsOf (target), (std::set<int>{2}));
    }
}

TEST_F (TagClipboardTest, WithNothingToPasteTheUserIsToldAndNothingRuns)
{
    struct Case
    {
        const char* what;
        bool copyFirst, deleteCopied;
    };

    // Two ways to have nothing: a clipboard never filled, and one whose only source has since left
    // the library. The user gets the same notice for both.
    for (const auto& c :
         {Case{"nothing copied", false, false}, Case{"the copied file was deleted", true, true}})
    {
        SCOPED_TRACE (c.what);
        // A new clipboard for each case, so nothing copied earlier can be pasted.
        clipboard = std::make_unique<TagClipboard> (queue.get(), operations, &bus);

        if (c.copyFirst)
        {
            auto source = addFile ({"gone.wav", {1}});
            copy ({source});

            if (c.deleteCopied)
                source.deleteFromDatabase();
        }

        notify.shown.clear();
        const auto target = addFile ({"keep.wav", {0, 3}});
        selection.items = {target};

        // Called directly because the paste must report that it did not start, which the runOver
        // helper would treat as a failure.
        EXPECT_FALSE (clipboard->pasteTags (selection));
        EXPECT_FALSE (operations.isRunning());

        ASSERT_EQ (notify.shown.size(), 1u);
        EXPECT_EQ (notify.shown[0].mode, SvNotify::kindInformation);
        EXPECT_EQ (notify.shown[0].title, "No data in clipboard");
        EXPECT_EQ (notify.shown[0].message, "Use copy before paste");

        EXPECT_EQ (tagsOf (target), (std::set<int>{0, 3}));
        EXPECT_EQ (deliveredPasteMessages(), 0);
    }
}

TEST_F (TagClipboardTest, TheNoticeAboutSeveralCopiedFilesComesOnceInARun)
{
    auto& shown = TagClipboard::getMultipleCopyNoticeShown();
    // The flag belongs to the class, not to one clipboard, so an earlier test may have set it. The
    // exchange clears it and keeps the old value, which is put back at the end for the tests that
    // follow.
    const bool shownBefore = shown.exchange (false);

    const juce::String text =
        "Applying paste when multiple items have been copied will apply the copied tags ONLY to "
        "files with matching names (but different extensions).  If you only want to copy some "
        "tags, select just one file and press copy again";

    struct Step
    {
        const char* what;
        std::vector<NamedFile> copied;
        bool noticeShown;
    };

    // The order of the steps matters. Two files named pad make one base name and bring no notice;
    // kick and snare make two and bring it; hat and ride would too, but the flag is set by then.
    const Step steps[] = {
        {"one file", {{"kick.wav", {}}}, false},
        {"two files of one base name", {{"pad.wav", {}}, {"pad.aif", {}}}, false},
        {"two base names", {{"kick.wav", {}}, {"snare.wav", {}}}, true},
        {"two base names again", {{"hat.wav", {}}, {"ride.wav", {}}}, false},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Only this step's notices may count.
        notify.shown.clear();
        copy (addFiles (step.copied));

        if (step.noticeShown)
        {
            ASSERT_EQ (notify.shown.size(), 1u);
            EXPECT_EQ (notify.shown[0].mode, SvNotify::kindInformation);
            EXPECT_EQ (notify.shown[0].title, "Multiple files selected");
            EXPECT_EQ (notify.shown[0].message, text);
        }
        else
        {
            EXPECT_TRUE (notify.shown.empty());
        }
    }

    EXPECT_EQ (deliveredPasteMessages(), 0); // copies post nothing
    shown = shownBefore;
}

TEST_F (TagClipboardTest, ACopyRefusedWhileAnotherOperationRunsLeavesTheStoreEmpty)
{
    copy ({addFile ({"kick.wav", {1}})});
    // Makes sure something was stored first, so that the zero checked below means the store was
    // emptied and not that it had never been filled.
    ASSERT_EQ (clipboard->getNumCopied(), 1);

    // Atomic because the operation's thread reads it while the test's thread writes it.
    std::atomic<bool> release{false};
    SvItemsBackgroundOperation::Callbacks blocking;
    // Holds the operation at its item until released, so it is certain to be running when the copy
    // is tried. The flag is captured by reference, so the operation must end before this test
    // returns.
    blocking.perItem = [&release] (CloudItem*)
    {
        while (!release)
            juce::Thread::sleep (1);
    };
    ASSERT_TRUE (operations.startOperation (blocking, 0, {addFile ({"busy.wav", {}})}, -1));

    selection.items = {addFile ({"snare.wav", {2}})};
    EXPECT_FALSE (clipboard->copyTags (selection));
    // The refused copy drops the earlier one as well, so a paste after it cannot apply the tags of
    // kick.wav, which the user no longer meant.
    EXPECT_EQ (clipboard->getNumCopied(), 0);

    release = true;
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));
}

TEST_F (TagClipboardTest, APageClosedWhileItsCopyRunsIsLeftAlone)
{
    auto& shown = TagClipboard::getMultipleCopyNoticeShown();
    // Cleared so that a notice could appear; with the flag already set, its absence would prove
    // nothing.
    const bool shownBefore = shown.exchange (false);

    // The copy's walk and completion come after the page has gone; two base names would
    // otherwise bring the notice.
    selection.items = addFiles ({{"kick.wav", {1}}, {"snare.wav", {2}}});
    ASSERT_TRUE (clipboard->copyTags (selection));
    clipboard.reset();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !operations.isRunning(); }));

    EXPECT_TRUE (notify.shown.empty());
    // The flag must stay clear too, or the next page's copy would keep silent about a notice the
    // user never saw.
    EXPECT_FALSE (shown.load());

    // The operations are free for the next page.
    clipboard = std::make_unique<TagClipboard> (queue.get(), operations, &bus);
    // The selection still holds the two files, so the helper assigns the list to itself, which
    // std::vector allows.
    copy (selection.items);
    EXPECT_EQ (clipboard->getNumCopied(), 2);
    // The abandoned copy did not use up the notice, so this one shows it.
    EXPECT_EQ (notify.shown.size(), 1u);

    shown = shownBefore;
}
} // namespace tagclipboardtest
