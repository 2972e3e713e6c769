// Tag states: per-tag changes and their notifications, the saved value-tree form, and the cache
// of tags available in one context.

#include <common/sv_test_support.h>
#include <svsdk/sv_tag_state_holder.h>

#include <gtest/gtest.h>

#include <functional>

namespace juce
{
// Readable UUIDs in failure messages.
inline void PrintTo (const Uuid& uuid, std::ostream* os)
{
    *os << uuid.toDashedString();
}
} // namespace juce

namespace
{
using svsdk::TagStateHolder;

// Joining the entries lets one comparison check their text, order and number together, and a
// failure prints both sequences whole. An empty log gives an empty string.
std::string joinedLog (const juce::StringArray& log)
{
    return log.joinIntoString (" | ").toStdString();
}

// The recorders log just the first hex digit of a tag, so tags that meet in one log check need
// different first digits, as these have (1, 2 and f). The three also stand in ascending unsigned
// byte order, which the ordering tests rely on.
const juce::Uuid tagA ("10000000-0000-0000-0000-00000000000a");
const juce::Uuid tagB ("20000000-0000-0000-0000-00000000000b");
const juce::Uuid tagHigh ("f0000000-0000-0000-0000-0000000000ff"); // its first byte is above 0x7f

/** Records every call it receives, in one log shared by several recorders to show their order. */
class RecordingHolderListener : public TagStateHolder::Listener
{
public:
    // The log is kept by reference, so it must outlive the recorder. The name is copied in and
    // prefixes each entry, which tells several recorders in one log apart.
    RecordingHolderListener (juce::String nameToUse, juce::StringArray& sharedLog)
        : name (std::move (nameToUse)), log (sharedLog)
    {
    }

    void tagStatesChanged() override
    {
        // The entry is written before the hook runs, so a hook that removes listeners cannot lose
        // or reorder the entry of the call it runs in.
        log.add (name + " all");

        if (onStatesChanged)
            onStatesChanged();
    }

    void tagStateChanged (const juce::Uuid& tag, bool included) override
    {
        // For example, tagA becoming included is logged by "second" as "second 1 in". The flag
        // tells included from everything else, so excluded and cleared both read "out".
        log.add (name + " " + tag.toDashedString().substring (0, 1) + (included ? " in" : " out"));

        if (onStateChanged)
            onStateChanged();
    }

    juce::String name;
    juce::StringArray& log;
    // Unset hooks are empty and skipped. A test sets one to change the listener list while the
    // holder is in the middle of calling its listeners.
    std::function<void()> onStatesChanged, onStateChanged;
};

class TagStateHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: "second" is added last and is therefore the newest, which is why the
        // expected logs name it before "first".
        holder.addListener (&first);
        holder.addListener (&second);
    }

    void TearDown() override
    {
        // The recorders are declared after the holder and so are destroyed before it. Taking them
        // out first keeps the holder from holding pointers to dead listeners. Some tests have
        // already removed one by then, so a repeated removal must do no harm.
        holder.removeListener (&first);
        holder.removeListener (&second);
    }

    /** Delivers the pending asynchronous update, so that what follows starts from a quiet log. */
    void settle()
    {
        // Delivery has to come before clearing; the other way round, the "all" entries would land
        // in the fresh log.
        svtest::deliverPendingMessages();
        log.clear();
    }

    // The declaration order is needed: the recorders bind to the log when they are constructed, so
    // it must exist before them and be destroyed after them.
    juce::StringArray log;
    TagStateHolder holder;
    RecordingHolderListener first{"first", log}, second{"second", log};
};

// A void argument leaves its property out altogether, which is a different case from a property
// holding 0 or unusable text.
juce::ValueTree node (const juce::var& uuid, const juce::var& state)
{
    juce::ValueTree child ("node");

    if (!uuid.isVoid())
        child.setProperty ("uuid", uuid, nullptr);

    if (!state.isVoid())
        child.setProperty ("state", state, nullptr);

    return child;
}

// A value tree can have one parent at a time, so each call should be given freshly built nodes,
// not children of another tree.
juce::ValueTree holderTree (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree tree ("TagStateHolder");

    for (const auto& child : children)
        tree.appendChild (child, nullptr);

    return tree;
}
} // namespace

//==============================================================================
TEST_F (TagStateHolderTest, EachChangeIsAnnouncedAtOnceAndABatchOnceLaterNewestListenerFirst)
{
    holder.setTagState (tagA, TagStateHolder::includedState);
    holder.setTagState (tagB, TagStateHolder::excludedState);

    // All four entries are there before any message is delivered, so the per-tag calls run inside
    // setTagState itself.
    EXPECT_EQ (joinedLog (log), "second 1 in | first 1 in | second 2 out | first 2 out");
    EXPECT_TRUE (holder.isUpdatePending());

    log.clear();
    svtest::deliverPendingMessages();
    // Two changes were made, yet each listener gets one "all" call: the pending update covers the
    // whole batch.
    EXPECT_EQ (joinedLog (log), "second all | first all");

    // The numbers behind the names are 1 for included and 3 for excluded; 0 is the answer for a
    // tag without a state. Both 1 and 3 count as active.
    EXPECT_EQ (holder.getTagState (tagA), 1);
    EXPECT_EQ (holder.getTagState (tagB), 3);
    EXPECT_EQ (holder.getTagState (tagHigh), 0);
    EXPECT_EQ (holder.countActiveTags(), 2);
}

TEST_F (TagStateHolderTest, OnlyRealChangesAreAnnounced)
{
    holder.setTagState (tagA, 1);
    settle();

    // The same state again, and removing tags that have none, change nothing.
    holder.setTagState (tagA, 1);
    // tagB never had a state, which reads as 0, so setting 0 equals what is already there.
    holder.setTagState (tagB, 0);
    holder.removeTag (tagB);

    EXPECT_TRUE (log.isEmpty());
    EXPECT_FALSE (holder.isUpdatePending());

    // A different non-zero state is a change, and so is clearing one.
    holder.setTagState (tagA, 3);
    holder.setTagState (tagA, 0);

    // Going from 1 to 3 and then from 3 to 0 gives the same "out" entry twice, because listeners
    // learn whether the tag is included and not its number.
    EXPECT_EQ (joinedLog (log), "second 1 out | first 1 out | second 1 out | first 1 out");
    EXPECT_EQ (holder.countActiveTags(), 0);
    // A cleared tag is not listed under state 0, so 0 cannot be used to look up tags that once had
    // a state.
    EXPECT_TRUE (holder.getTagsWithState (0).empty());
}

TEST_F (TagStateHolderTest, ToggleIncludesWhatIsNotIncludedAndRemovesWhatIs)
{
    const struct
    {
        const char* what;
        int before, after;
        const char* announced;
    } cases[] = {
        {"no state", 0, 1, "first 1 in"},
        {"excluded", 3, 1, "first 1 in"},
        {"included", 1, 0, "first 1 out"},
    };

    // With one recorder left, the table needs one expected entry per case.
    holder.removeListener (&second);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The cases share one holder. The first leaves tagA at 1, the second sets 3 and toggles
        // back to 1, and the third finds 1 already set. Whatever this line announces is delivered
        // and cleared by settle().
        holder.setTagState (tagA, c.before);
        settle();

        holder.toggleTag (tagA);

        EXPECT_EQ (holder.getTagState (tagA), c.after);
        EXPECT_EQ (joinedLog (log), c.announced);
        // The earlier update was delivered in settle(), so a pending one can only come from the
        // toggle.
        EXPECT_TRUE (holder.isUpdatePending());
    }
}

TEST_F (TagStateHolderTest, RemoveTagAnnouncesOnlyWhenTheTagHadAState)
{
    holder.setTagState (tagB, 3);
    settle();

    holder.removeTag (tagA);
    EXPECT_TRUE (log.isEmpty());

    holder.removeTag (tagB);
    // Removing an excluded tag is announced as "out" although it was not included before: losing a
    // state counts as a change.
    EXPECT_EQ (joinedLog (log), "second 2 out | first 2 out");
    EXPECT_EQ (holder.getTagState (tagB), 0);
}

TEST_F (TagStateHolderTest, TagsAreListedInUnsignedByteOrder)
{
    // The tags go in from highest to lowest, so a list in insertion order would fail. Compared as
    // signed bytes, 0xf0 would be negative and put tagHigh first.
    holder.setTagState (tagHigh, 1);
    holder.setTagState (tagB, 1);
    holder.setTagState (tagA, 1);
    holder.setTagState (juce::Uuid ("30000000-0000-0000-0000-000000000003"), 3);

    EXPECT_EQ (holder.getTagsWithState (1), (std::vector<juce::Uuid>{tagA, tagB, tagHigh}));
    EXPECT_EQ (holder.getTagsWithState (3).size(), 1u);
    EXPECT_TRUE (holder.getTagsWithState (2).empty());
}

//==============================================================================
TEST_F (TagStateHolderTest, AListenerRemovedDuringACallIsNotCalledAfterwards)
{
    // The walk goes from the newest listener to the oldest, so "second" runs before "first".
    second.onStateChanged = [this] { holder.removeListener (&first); };
    holder.setTagState (tagA, 1);
    // "first" was still registered when the change began, but it is removed before the walk
    // reaches it and must be skipped.
    EXPECT_EQ (joinedLog (log), "second 1 in");

    // Added again, "first" is now the newest and runs first.
    holder.addListener (&first);
    // The same rule is now tested on the asynchronous call, with the roles swapped. The update is
    // still pending from the change to tagA above.
    first.onStatesChanged = [this] { holder.removeListener (&second); };
    log.clear();
    svtest::deliverPendingMessages();
    EXPECT_EQ (joinedLog (log), "first all");
}

TEST_F (TagStateHolderTest, AListenerMayRemoveItselfAndNullOrDuplicatesAreIgnored)
{
    holder.addListener (nullptr);
    holder.addListener (&first); // already there: still called once
    // Removing the listener that is being called must not make the walk skip the next one: "first"
    // still gets the change to tagA.
    second.onStateChanged = [this] { holder.removeListener (&second); };

    holder.setTagState (tagA, 1);
    holder.setTagState (tagB, 1);

    // Adding "first" again did not make it the newest either, or it would come before "second".
    // The change to tagB reaches "first" alone, and once.
    EXPECT_EQ (joinedLog (log), "second 1 in | first 1 in | first 2 in");
}

TEST_F (TagStateHolderTest, DestroyingAHolderCancelsItsPendingUpdate)
{
    int calls = 0;
    // This recorder outlives the holder declared in the inner block, so it is never removed from
    // it.
    RecordingHolderListener counting ("counting", log);
    counting.onStatesChanged = [&calls] { ++calls; };

    {
        TagStateHolder doomed;
        doomed.addListener (&counting);
        doomed.setTagState (tagA, 1);
        // Without a pending update the test would pass without proving anything, so it stops here
        // if there is none.
        ASSERT_TRUE (doomed.isUpdatePending());
    }

    svtest::deliverPendingMessages();
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST_F (TagStateHolderTest, AssignmentTakesTheStatesKeepsTheListenersAndAnnouncesOnlyLater)
{
    // This state is absent from the other holder, so it shows whether assignment replaces the
    // states or merges them.
    holder.setTagState (tagHigh, 1);
    settle();

    TagStateHolder other;
    other.setTagState (tagA, 1);
    other.setTagState (tagB, 3);

    holder = other;

    EXPECT_TRUE (log.isEmpty()); // no per-tag calls
    EXPECT_EQ (holder.getTagState (tagA), 1);
    EXPECT_EQ (holder.getTagState (tagB), 3);
    EXPECT_EQ (holder.getTagState (tagHigh), 0);

    svtest::deliverPendingMessages();
    // The recorders were added to the target and not to the source, so these calls show that
    // assignment left the target's listeners in place.
    EXPECT_EQ (joinedLog (log), "second all | first all");

    // The two holders are independent afterwards.
    other.setTagState (tagA, 0);
    EXPECT_EQ (holder.getTagState (tagA), 1);
}

//==============================================================================
TEST (TagStateHolderValueTree, WritesOneNodePerTagInByteOrderAndReadsItBack)
{
    TagStateHolder holder;
    // The higher tag is stored first, so the order of the children below cannot come from
    // insertion.
    holder.setTagState (tagHigh, 3);
    holder.setTagState (tagA, 1);

    const auto tree = holder.toValueTree();

    ASSERT_EQ (tree.getType().toString(), "TagStateHolder");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "node");
    EXPECT_EQ (tree.getChild (0)["uuid"].toString(), "10000000-0000-0000-0000-00000000000a");
    EXPECT_EQ ((int)tree.getChild (0)["state"], 1);
    EXPECT_EQ (tree.getChild (1)["uuid"].toString(), "f0000000-0000-0000-0000-0000000000ff");
    EXPECT_EQ ((int)tree.getChild (1)["state"], 3);

    // Through XML, as saved searches are stored, the states survive unchanged.
    const TagStateHolder read (juce::ValueTree::fromXml (tree.toXmlString()));
    // XML attributes come back as text, so the reader has to accept "3" as well as the number 3.
    // Comparing a newly written tree checks the whole round trip.
    EXPECT_TRUE (read.toValueTree().isEquivalentTo (tree));
    EXPECT_EQ (read.getTagState (tagHigh), 3);
    EXPECT_EQ (read.getTagState (tagA), 1);
}

TEST (TagStateHolderValueTree, ReadingSkipsZeroStatesMissingStatesAndUnreadableTags)
{
    const auto tree = holderTree ({
        node ("10000000-0000-0000-0000-00000000000a", 3), node ("20000000-0000-0000-0000-00000000000b", 0),
        node ("30000000-0000-0000-0000-000000000003", juce::var()), // no state
        node ("40000000-0000-0000-0000-000000000004", "none"),      // not a number
        node (juce::var(), 1),                                      // no UUID
        node ("not a uuid at all", 1),                              // would read as a made-up tag
        node ("50000000-0000-0000-0000-0000000005", 1),             // too short
        node ("00000000-0000-0000-0000-000000000000", 1),           // the null UUID
        node (5, 1),                                                // a number, not text
        juce::ValueTree ("somethingElse")
            .setProperty ("uuid", "f0000000000000000000000000000000", nullptr)
            .setProperty ("state", "3", nullptr), // any child type, undashed text
    });

    const TagStateHolder read (tree);

    // Of the ten nodes, the first and the last survive. The last shows that neither the child's
    // type nor dashes in the UUID matter, and that a state given as text is read as a number.
    EXPECT_EQ (read.countActiveTags(), 2);
    EXPECT_EQ (read.getTagState (tagA), 3);
    EXPECT_EQ (read.getTagState (juce::Uuid ("f0000000000000000000000000000000")), 3);
    // Reading at least one state leaves an update pending, whereas the empty trees in the next
    // test leave none.
    EXPECT_TRUE (read.isUpdatePending());
}

TEST (TagStateHolderValueTree, AnEmptyOrMissingTreeGivesAnEmptyHolderWithNothingToAnnounce)
{
    // The first tree is invalid, the second valid but without children; both must read as no
    // states.
    for (const auto& tree : {juce::ValueTree(), juce::ValueTree ("TagStateHolder")})
    {
        const TagStateHolder read (tree);
        EXPECT_EQ (read.countActiveTags(), 0);
        EXPECT_FALSE (read.isUpdatePending());
    }
}

//==============================================================================
namespace
{
class CacheListener : public svsdk::TagStateCache::Listener
{
public:
    CacheListener (juce::String nameToUse, juce::StringArray& sharedLog)
        : name (std::move (nameToUse)), log (sharedLog)
    {
    }

    void availableTagsChanged (svsdk::TagStateCache& changed) override
    {
        // The size is read from the cache during the call, so an entry such as "second 3" also
        // proves that the new set is in place before listeners run.
        log.add (name + " " + juce::String ((int)changed.getAvailableTags().size()));

        if (onChanged)
            onChanged();
    }

    juce::String name;
    juce::StringArray& log;
    std::function<void()> onChanged;
};

class TagStateCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache.addListener (&first);
        cache.addListener (&second);
    }

    void TearDown() override
    {
        // As with the holder, the listeners are destroyed before the cache and must be taken out
        // of it first.
        cache.removeListener (&first);
        cache.removeListener (&second);
    }

    juce::StringArray log;
    svsdk::TagStateCache cache;
    CacheListener first{"first", log}, second{"second", log};
};
} // namespace

TEST_F (TagStateCacheTest, EveryFormSetsTheSameOrderedSetAndChangesAreAnnouncedOnceLater)
{
    cache.setAvailableTags (std::vector<juce::Uuid>{tagHigh, tagA, tagHigh});
    // The first call gives two distinct tags, this one three. One announcement showing 3 proves
    // that both calls were merged and that listeners see the latest set.
    cache.setAvailableTags (std::vector<juce::Uuid>{tagHigh, tagB, tagA});

    EXPECT_TRUE (log.isEmpty());
    svtest::deliverPendingMessages();
    EXPECT_EQ (joinedLog (log), "second 3 | first 3");
    EXPECT_EQ (cache.getAvailableTags(), (std::vector<juce::Uuid>{tagA, tagB, tagHigh}));
    EXPECT_TRUE (cache.isTagAvailable (tagB));

    // Only the keys of the map count: tagA is available although its number is 0. Each call
    // replaces the set, so tagHigh is gone.
    cache.setAvailableTags (std::map<juce::Uuid, int>{{tagB, 3}, {tagA, 0}});
    EXPECT_EQ (cache.getAvailableTags(), (std::vector<juce::Uuid>{tagA, tagB}));
    EXPECT_FALSE (cache.isTagAvailable (tagHigh));

    cache.setAvailableTags (std::set<juce::Uuid>{tagHigh});
    EXPECT_EQ (cache.getAvailableTags(), (std::vector<juce::Uuid>{tagHigh}));
}

TEST_F (TagStateCacheTest, TheSameSetInAnyFormOrOrderIsNotAnnounced)
{
    cache.setAvailableTags (std::set<juce::Uuid>{tagA, tagB});
    svtest::deliverPendingMessages();
    log.clear();

    // Sorted and without the repeated tagB this is {tagA, tagB} again, so the comparison must be
    // made on the ordered set and not on the input.
    cache.setAvailableTags (std::vector<juce::Uuid>{tagB, tagA, tagB});
    cache.setAvailableTags (std::map<juce::Uuid, int>{{tagA, 1}, {tagB, 3}});
    cache.setAvailableTags (std::set<juce::Uuid>{tagB, tagA});

    EXPECT_FALSE (cache.isUpdatePending());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (log.isEmpty());
}

TEST_F (TagStateCacheTest, AListenerRemovedDuringTheAnnouncementIsNotCalled)
{
    second.onChanged = [this] { cache.removeListener (&first); };
    cache.setAvailableTags (std::vector<juce::Uuid>{tagA});
    svtest::deliverPendingMessages();

    // The "second" listener runs first and removes "first" before its turn, the same rule the
    // holder follows.
    EXPECT_EQ (joinedLog (log), "second 1");
}

TEST_F (TagStateCacheTest, DestroyingACacheCancelsItsPendingUpdate)
{
    CacheListener late ("late", log);

    {
        svsdk::TagStateCache doomed;
        doomed.addListener (&late);
        doomed.setAvailableTags (std::vector<juce::Uuid>{tagA});
        ASSERT_TRUE (doomed.isUpdatePending());
    }

    svtest::deliverPendingMessages();
    // The listener is still alive and was never removed, so the empty log is due to the destroyed
    // cache dropping its update.
    EXPECT_TRUE (log.isEmpty());
}
