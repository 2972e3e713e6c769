// The search query model: properties, notifications, comparison, copies, the saved form, the tag
// state rules and the attribute ranges.

#include "search_query_test_support.h"

#include <database/sv_audio_attribute_table.h>

#include "../common/sv_test_support.h"

#include <gtest/gtest.h>

#include <limits>

using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
using namespace querytest;

namespace
{
// lowest() is the most negative finite float, while min() would be the smallest positive one.
// Tests pass these two as open ends: largest with a raised start restricts the bottom only, and
// lowest with largest together restrict nothing.
constexpr float lowest = std::numeric_limits<float>::lowest();
constexpr float largest = std::numeric_limits<float>::max();

/** An attribute with a plain range, and that range. */
struct AttributeUnderTest
{
    // Taken from the table row and used as the key for setting, reading and removing the range, so
    // no test has to assume that an id equals its row index.
    int id;
    float start, end;
};

// Reads the range from the table on each call, so the tests follow the table when its values
// change. The row must exist, and its range must be wider than 0.2, because the saved form test
// moves both ends inwards by 0.1 and still needs start below end.
AttributeUnderTest someAttribute()
{
    const auto& row = audioAttributeTable()[6];
    return {row.id, row.valueRange.start, row.valueRange.end};
}

/** Restricts someAttribute() to all but the bottom of its range. */
void restrictSomeAttribute (SearchQuery& query)
{
    // The start has to lie above the bottom of the range. Passing the bottom itself with an open
    // end would describe the whole range, which sets no filter, and the cases that expect a
    // criterion would fail.
    query.setAttributeFilter (someAttribute().id, someAttribute().start + 0.1f, largest);
}

/** Lets both asynchronous steps of a change run: the tag state holder's, then the query's. */
void deliverChanges()
{
    // Delivering the holder's message can post the query's own, which the second call then
    // delivers. Tests that expect no call depend on this as well: after a single delivery a call
    // could still be waiting and the count of 0 would prove nothing.
    svtest::deliverPendingMessages();
    svtest::deliverPendingMessages();
}
} // namespace

//==============================================================================
// A golden table of a stored format: saved and recent searches hold these sixteen properties,
// and readers of older files rely on their names, types and defaults. Written from the
// published property table rather than from the source.
TEST (SearchQueryProperties, AFreshQueryHoldsTheSixteenDefaultsAsPublishedAndNoCriteria)
{
    // With no catalogue and no saved form passed in, the values read below can only be the model's
    // own defaults.
    const SearchQuery query (nullptr, nullptr);

    struct Expected
    {
        juce::Identifier name;
        juce::var value;
    };

    // The literal decides the type of each var: 10.0 makes a double, 0 an int, false a bool and ""
    // a string. Writing 10 for minBpm would still pass the value check but fail the isDouble()
    // one.
    const Expected defaults[] = {
        {Ids::useBpm, false},        {Ids::minBpm, 10.0},
        {Ids::maxBpm, 999.0},        {Ids::useReleasedDate, false},
        {Ids::minReleasedDate, 0.0}, {Ids::maxReleasedDate, 1.0},
        {Ids::string, ""},           {Ids::downloadedItems, false},
        {Ids::searchStore, true},    {Ids::searchDatabase, true},
        {Ids::jamahookMode, 0},      {Ids::similarityOrigin, ""},
        {Ids::jamahookUuid, ""},     {Ids::jamahookSha, ""},
        {Ids::jamahookFilename, ""}, {Ids::folders, ""},
    };

    for (const auto& expected : defaults)
    {
        SCOPED_TRACE (expected.name.toString().toStdString());
        const auto value = query.getProperty (expected.name);
        EXPECT_TRUE (SearchQuery::isKnownProperty (expected.name));
        // juce::var compares numbers across types, so an int 10 equals a double 10.0. This check
        // alone would miss a default whose type had changed, which is why the four type checks
        // follow.
        EXPECT_TRUE (value == expected.value);
        // The type of the default is the property's type: readers of saved searches rely on it.
        EXPECT_EQ (value.isBool(), expected.value.isBool());
        EXPECT_EQ (value.isDouble(), expected.value.isDouble());
        EXPECT_EQ (value.isInt(), expected.value.isInt());
        EXPECT_EQ (value.isString(), expected.value.isString());
    }

    // This is the type name of the saved tree, not the name of a property in it.
    EXPECT_FALSE (SearchQuery::isKnownProperty ("SearchQuery"));
    EXPECT_FALSE (SearchQuery::isKnownProperty ("colour"));
    EXPECT_FALSE (query.hasAnyCriteria());
    // A name that was never set reads as a void var, and as false through the bool reader, so
    // callers need not ask first whether a property exists.
    EXPECT_TRUE (query.getProperty ("neverSet").isVoid());
    EXPECT_FALSE (query.getPropertyAsBool ("neverSet"));
    EXPECT_FALSE (query.isJamahookSearch());
    EXPECT_FALSE (query.hasSimilarityOrigin());
    EXPECT_TRUE (query.getFolders().empty());
}

TEST (SearchQueryProperties, EachCriterionCountsAndTheSettingsNever)
{
    struct Case
    {
        const char* what;
        std::function<void (SearchQuery&)> change;
        // What hasAnyCriteria() must return after this one change to a fresh query.
        bool counts;
    };

    // Free text counts from two characters on: "k" is too short and "ki" is enough. The non-ASCII
    // case is one character in two UTF-8 bytes, so it fails if the length is taken in bytes. Tempo
    // counts through its switch only, so minBpm 100 with useBpm still false is no criterion.
    // Excluding a tag (3) counts just as including it (1) does.
    const Case cases[] = {
        {"nothing", [] (SearchQuery&) {}, false},
        {"one character", [] (SearchQuery& q) { q.setProperty (Ids::string, "k"); }, false},
        {"one non-ASCII character",
         [] (SearchQuery& q)
         { q.setProperty (Ids::string, juce::String (juce::CharPointer_UTF8 ("\xc3\xa9"))); },
         false},
        {"two characters", [] (SearchQuery& q) { q.setProperty (Ids::string, "ki"); }, true},
        {"tempo range", [] (SearchQuery& q) { q.setProperty (Ids::useBpm, true); }, true},
        {"tempo bounds only", [] (SearchQuery& q) { q.setProperty (Ids::minBpm, 100.0); }, false},
        {"release range", [] (SearchQuery& q) { q.setProperty (Ids::useReleasedDate, true); }, true},
        {"jamahook", [] (SearchQuery& q) { q.setProperty (Ids::jamahookMode, 2); }, true},
        {"similarity", [] (SearchQuery& q) { q.setProperty (Ids::similarityOrigin, "<x/>"); }, true},
        {"included tag", [] (SearchQuery& q) { q.setTagState (Tags::house, 1); }, true},
        {"excluded tag", [] (SearchQuery& q) { q.setTagState (Tags::house, 3); }, true},
        {"attribute range", [] (SearchQuery& q) { restrictSomeAttribute (q); }, true},
        {"downloaded items", [] (SearchQuery& q) { q.setProperty (Ids::downloadedItems, true); }, false},
        {"no store", [] (SearchQuery& q) { q.setProperty (Ids::searchStore, false); }, false},
        {"no library", [] (SearchQuery& q) { q.setProperty (Ids::searchDatabase, false); }, false},
        {"folders", [] (SearchQuery& q) { q.setProperty (Ids::folders, juce::Uuid().toDashedString()); },
         false},
        {"an unknown property", [] (SearchQuery& q) { q.setProperty ("extra", "something"); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets its own query, otherwise the first change that counts would make all
        // later ones count too.
        SearchQuery query (nullptr, nullptr);
        c.change (query);
        EXPECT_EQ (query.hasAnyCriteria(), c.counts);
    }
}

TEST (SearchQueryProperties, ReadersConvertTheStoredValues)
{
    SearchQuery query (nullptr, nullptr);
    const auto item = juce::Uuid();

    query.setProperty (Ids::jamahookUuid, item.toDashedString());
    query.setProperty (Ids::jamahookFilename, "Loop.wav");
    query.setProperty (Ids::jamahookSha, "abc123");
    // The mode is stored as text on purpose. The reference must still give the int 2, and
    // isJamahookSearch() must see a mode that is switched on.
    query.setProperty (Ids::jamahookMode, "2");

    const auto reference = query.getJamahookReference();
    EXPECT_EQ (reference.itemUuid, item);
    EXPECT_EQ (reference.filename, "Loop.wav");
    EXPECT_EQ (reference.sha, "abc123");
    EXPECT_EQ (reference.mode, 2);
    EXPECT_TRUE (query.isJamahookSearch());

    query.setProperty (Ids::jamahookUuid, "");
    EXPECT_TRUE (query.getJamahookReference().itemUuid.isNull());

    // A default-constructed juce::Uuid is random, so these are two different folders and the
    // comparison below also checks their order.
    const juce::Uuid a, b;
    // The extra spaces at the front, in the middle and at the end would give empty entries if the
    // text were simply cut at each space. Exactly two folders must come out.
    query.setProperty (Ids::folders, " " + a.toDashedString() + "  " + b.toDashedString() + " ");
    EXPECT_EQ (query.getFolders(), (std::vector<juce::Uuid>{a, b}));
}

TEST (SearchQueryProperties, ResetReleaseDatePutsTheFullScaleBackOutOfTheSearch)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::useReleasedDate, true);
    query.setProperty (Ids::minReleasedDate, 0.3);
    query.setProperty (Ids::maxReleasedDate, 0.8);

    query.resetReleaseDate();

    EXPECT_TRUE (query.getProperty (Ids::minReleasedDate) == juce::var (0.0));
    EXPECT_TRUE (query.getProperty (Ids::maxReleasedDate) == juce::var (1.0));
    // The comparisons above would also accept an int 0, so the type is checked separately to keep
    // the property a double as in the defaults.
    EXPECT_TRUE (query.getProperty (Ids::minReleasedDate).isDouble());
    EXPECT_FALSE (query.getPropertyAsBool (Ids::useReleasedDate));
}

//==============================================================================
TEST (SearchQueryNotifications, ChangesInARowGiveOneCallPerListener)
{
    SearchQuery query (nullptr, nullptr);
    RecordingListener first, second;
    query.addListener (&first);
    query.addListener (&second);

    // Nothing is delivered between these five changes, so they share one pending update and each
    // listener counts 1 rather than 5. Setting the text twice makes no difference.
    query.setProperty (Ids::string, "kick");
    query.setProperty (Ids::useBpm, true);
    query.setProperty (Ids::minBpm, 100.0);
    query.setProperty (Ids::maxBpm, 120.0);
    query.setProperty (Ids::string, "kicks");
    deliverChanges();

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);

    // The listeners are declared after the query and so are destroyed before it. They are removed
    // first so that the query never holds a pointer to a dead listener.
    query.removeListener (&first);
    query.removeListener (&second);
}

TEST (SearchQueryNotifications, OnlyRealChangesAreAnnounced)
{
    SearchQuery query (nullptr, nullptr);
    RecordingListener listener;
    query.addListener (&listener);

    struct Case
    {
        const char* what;
        std::function<void()> change;
    };

    const auto attribute = someAttribute();

    // The cases run in order on one query, and each must leave nothing behind that makes a later
    // one announce. The integer 10 equals the stored 10.0, so setting it is no change. Setting the
    // full range where no range is set has nothing to lift, and is silent too.
    const Case silent[] = {
        {"the stored double", [&] { query.setProperty (Ids::minBpm, 10.0); }},
        {"an equal integer", [&] { query.setProperty (Ids::minBpm, 10); }},
        {"the stored text", [&] { query.setProperty (Ids::string, ""); }},
        {"removing a missing range", [&] { query.removeAttributeFilter (attribute.id); }},
        {"the full range with no range set",
         [&] { query.setAttributeFilter (attribute.id, lowest, largest); }},
        {"resetting to defaults",
         [&]
         {
             // Gives the query a property outside the defaults before the reset. Any call for
             // adding it is delivered and wiped from the counter first, so only a call caused by
             // resetToDefaults() could be counted.
             query.setProperty ("extra", 1);
             deliverChanges();
             listener.calls = 0;
             query.resetToDefaults (true);
         }},
        {"clearing without criteria", [&] { query.clear(); }},
    };

    for (const auto& c : silent)
    {
        SCOPED_TRACE (c.what);
        listener.calls = 0;
        c.change();
        deliverChanges();
        EXPECT_EQ (listener.calls, 0);
    }

    // An equal value keeps its stored type.
    EXPECT_TRUE (query.getProperty (Ids::minBpm).isDouble());

    query.removeListener (&listener);
}

TEST (SearchQueryNotifications, AMatchReferenceIsStoredInFourPropertiesAndAnnouncedOnlyWhenItChanges)
{
    SearchQuery query (nullptr, nullptr);
    RecordingListener listener;
    query.addListener (&listener);

    const svsdk::JamahookReference reference{juce::Uuid ("0123456789abcdef0123456789abcdef"), "loop.wav",
                                                   "ab12", 2};
    query.setJamahookReference (reference);
    deliverChanges();
    EXPECT_EQ (listener.calls, 1);
    // The names are spelled out here instead of taken from Ids, so renaming a stored property
    // fails this test. The uuid was given without dashes and must be stored with them.
    EXPECT_EQ (query.getProperty ("jamahookUuid").toString(), "01234567-89ab-cdef-0123-456789abcdef");
    EXPECT_EQ (query.getProperty ("jamahookSha").toString(), "ab12");
    EXPECT_EQ (query.getProperty ("jamahookFilename").toString(), "loop.wav");
    EXPECT_EQ ((int)query.getProperty ("jamahookMode"), 2);

    // The counter is not reset in this test, so a total that stays at 1 means the second call was
    // silent.
    query.setJamahookReference (reference);
    deliverChanges();
    EXPECT_EQ (listener.calls, 1) << "the same reference again changes nothing";

    // Only the mode differs, 1 instead of 2. A change in one of the four properties is enough for
    // one more call, which makes the total 2.
    auto harmonic = reference;
    harmonic.mode = 1;
    query.setJamahookReference (harmonic);
    deliverChanges();
    EXPECT_EQ (listener.calls, 2);

    query.removeListener (&listener);
}

TEST (SearchQueryNotifications, AQueryWithoutListenersPostsNothing)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "kick");
    // Has to be asked before any delivery. Afterwards no update would be pending in either case,
    // and the check would prove nothing.
    EXPECT_FALSE (query.isUpdatePending());

    RecordingListener listener;
    query.addListener (&listener);
    // The text must differ from "kick", which is stored although nobody was listening. Setting the
    // same text again would be no change and would post no update.
    query.setProperty (Ids::string, "snare");
    EXPECT_TRUE (query.isUpdatePending());
    deliverChanges();
    query.removeListener (&listener);
}

TEST (SearchQueryNotifications, ListenersAreCalledNewestFirst)
{
    SearchQuery query (nullptr, nullptr);
    std::vector<int> log;
    RecordingListener a (1, &log), b (2, &log), c (3, &log);
    query.addListener (&a);
    query.addListener (&b);
    query.addListener (&c);
    query.addListener (&b); // already there: ignored
    query.addListener (nullptr);

    query.setProperty (Ids::string, "kick");
    deliverChanges();

    // A second entry for b would give four calls, and moving b to the newest place would give 2,
    // 3, 1. The null listener must not be kept either, since the pass would then call through it.
    EXPECT_EQ (log, (std::vector<int>{3, 2, 1}));

    query.removeListener (&a);
    query.removeListener (&b);
    query.removeListener (&c);
}

TEST (SearchQueryNotifications, RemovalDuringAPassSkipsNobodyAndCallsNobodyTwice)
{
    struct Case
    {
        const char* what;
        // Names count from 1 in the order of adding, so 4 is the newest and is called first.
        int remover;                  // the listener that removes during its call (1 to 4)
        std::vector<int> removed;     // the listeners it removes
        std::vector<int> expectedLog; // the pass, newest first
    };

    // In each case but the last, 3 removes listeners after 4 has been called and while 2 and 1
    // still wait. Removing 4 then shifts the places of the others, yet 2 must not be skipped nor 3
    // called again. Removing 3 and 2 together must carry on with 1. When 4 removes everybody, the
    // pass ends after its own call.
    const Case cases[] = {
        {"itself", 3, {3}, {4, 3, 2, 1}},
        {"one not yet called", 3, {2}, {4, 3, 1}},
        {"one already called", 3, {4}, {4, 3, 2, 1}},
        {"itself and the next", 3, {3, 2}, {4, 3, 1}},
        {"everybody", 4, {1, 2, 3, 4}, {4}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SearchQuery query (nullptr, nullptr);
        std::vector<int> log;
        // The query keeps the addresses it is given. Holding the listeners through pointers keeps
        // those addresses valid when the vector grows and moves its elements.
        std::vector<std::unique_ptr<RecordingListener>> listeners;

        for (int name = 1; name <= 4; ++name)
        {
            listeners.push_back (std::make_unique<RecordingListener> (name, &log));
            query.addListener (listeners.back().get());
        }

        // The listener's name is turned into an index by subtracting 1. The captures are
        // references, which holds because the query, the listeners and the case all outlive the
        // deliveries below.
        listeners[(size_t)c.remover - 1]->onCall = [&]
        {
            for (auto name : c.removed)
                query.removeListener (listeners[(size_t)name - 1].get());
        };

        query.setProperty (Ids::string, "kick");
        deliverChanges();
        EXPECT_EQ (log, c.expectedLog);

        // The next pass calls exactly those that stayed.
        log.clear();
        // A remover that is still registered would otherwise remove its listeners again during the
        // second pass, which is only meant to show who is left.
        listeners[(size_t)c.remover - 1]->onCall = nullptr;
        query.setProperty (Ids::string, "snare");
        deliverChanges();
        // Removing 3 and 2 leaves two calls, and removing everybody leaves none.
        EXPECT_EQ (log.size(), 4 - c.removed.size());

        // Some of these were already removed during the first pass, so this loop also relies on
        // removeListener() accepting a listener that is no longer registered.
        for (auto& listener : listeners)
            query.removeListener (listener.get());
    }
}

TEST (SearchQueryNotifications, TagStateChangesArriveThroughTheHolder)
{
    // Declared before the query, which receives a pointer to it, so that it is destroyed after the
    // query.
    Catalogue catalogue;
    SearchQuery query (nullptr, catalogue.get());
    RecordingListener listener;
    query.addListener (&listener);

    query.setTagState (Tags::house, 1);
    query.setTagState (Tags::techno, 3);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return listener.calls > 0; }));
    // The wait above stops at the first call. Delivering once more gives a second call the chance
    // to arrive, so a count of 1 shows that both tag changes shared one announcement.
    deliverChanges();
    EXPECT_EQ (listener.calls, 1);

    query.removeListener (&listener);
}

TEST (SearchQueryNotifications, ClearKeepsTheSettingsAndAnnouncesOnlyWhenThereWereCriteria)
{
    Catalogue catalogue;
    SearchQuery query (nullptr, catalogue.get());
    RecordingListener listener;
    query.addListener (&listener);

    const juce::Uuid folder;
    const auto attribute = someAttribute();
    // Three settings and a tempo bound whose switch is off: values that differ from the defaults,
    // but none of them a criterion.
    query.setProperty (Ids::searchStore, false);
    query.setProperty (Ids::downloadedItems, true);
    query.setProperty (Ids::folders, folder.toDashedString());
    query.setProperty (Ids::minBpm, 90.0);
    deliverChanges();
    listener.calls = 0;

    // Silence does not mean that nothing happened: minBpm goes back from 90.0 to 10.0, yet no call
    // is made because the query had no criteria to lose.
    query.clear();
    deliverChanges();
    EXPECT_EQ (listener.calls, 0);
    EXPECT_TRUE (query.getProperty (Ids::minBpm) == juce::var (10.0));

    // One criterion of each storage kind: properties, a tag state and an attribute range. Clearing
    // all of them must still add up to a single call.
    query.setProperty (Ids::string, "kick");
    query.setProperty (Ids::useBpm, true);
    query.setTagState (Tags::house, 1);
    query.setAttributeFilter (attribute.id, attribute.start + 0.1f, largest);
    deliverChanges();
    listener.calls = 0;

    query.clear();
    deliverChanges();

    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (query.hasAnyCriteria());
    EXPECT_EQ (query.getTagState (Tags::house), 0);
    EXPECT_TRUE (query.getAttributeFilterIds().empty());
    EXPECT_EQ (query.getProperty (Ids::string).toString(), "");
    // The settings made before the first clear() have now survived two of them.
    EXPECT_FALSE (query.getPropertyAsBool (Ids::searchStore));
    EXPECT_TRUE (query.getPropertyAsBool (Ids::downloadedItems));
    EXPECT_EQ (query.getFolders(), (std::vector<juce::Uuid>{folder}));

    query.removeListener (&listener);
}

TEST (SearchQueryNotifications, ResetToDefaultsAllAlsoResetsTheSettings)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::searchStore, false);
    query.setProperty (Ids::string, "kick");

    // With false the criteria go and the settings stay. With true the settings go back to their
    // defaults as well.
    query.resetToDefaults (false);
    EXPECT_FALSE (query.getPropertyAsBool (Ids::searchStore));
    EXPECT_EQ (query.getProperty (Ids::string).toString(), "");

    query.resetToDefaults (true);
    EXPECT_TRUE (query.getPropertyAsBool (Ids::searchStore));
}

//==============================================================================
TEST (SearchQueryComparison, EveryKindOfCriterionMakesQueriesDiffer)
{
    struct Case
    {
        const char* what;
        std::function<void (SearchQuery&)> change;
        bool stillEqual;
    };

    // Comparison and hasAnyCriteria() draw different lines. A setting such as searchStore makes
    // two queries differ although it is no criterion, while an unknown property is ignored by
    // both.
    const Case cases[] = {
        {"nothing", [] (SearchQuery&) {}, true},
        {"an unknown property", [] (SearchQuery& q) { q.setProperty ("extra", 5); }, true},
        {"free text", [] (SearchQuery& q) { q.setProperty (Ids::string, "kick"); }, false},
        {"a setting", [] (SearchQuery& q) { q.setProperty (Ids::searchStore, false); }, false},
        {"an included tag", [] (SearchQuery& q) { q.setTagState (Tags::house, 1); }, false},
        {"an excluded tag", [] (SearchQuery& q) { q.setTagState (Tags::house, 3); }, false},
        {"an attribute range", [] (SearchQuery& q) { restrictSomeAttribute (q); }, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const SearchQuery plain (nullptr, nullptr);
        SearchQuery changed (nullptr, nullptr);
        c.change (changed);

        // Compared from both sides because a comparison that walks only the left query's tags or
        // ranges would find nothing to check in the plain one and call the two equal.
        EXPECT_EQ (plain == changed, c.stillEqual);
        EXPECT_EQ (plain != changed, !c.stillEqual);
        EXPECT_EQ (changed == plain, c.stillEqual);
    }
}

TEST (SearchQueryComparison, TheSameTagWithAnotherStateOrRangesInAnotherOrderCompareAsExpected)
{
    const auto& table = audioAttributeTable();
    SearchQuery a (nullptr, nullptr), b (nullptr, nullptr);

    // Both queries hold the same tag, so they differ only if the states 1 and 3 are compared and
    // not just the uuids.
    a.setTagState (Tags::house, 1);
    b.setTagState (Tags::house, 3);
    EXPECT_NE (a, b);

    b.setTagState (Tags::house, 1);
    // The same two ranges go in as 6, 7 here and as 7, 6 in b. A query remembers the order in
    // which ranges were added, but equality must not depend on it.
    a.setAttributeFilter (table[6].id, table[6].valueRange.start + 0.1f, largest);
    a.setAttributeFilter (table[7].id, table[7].valueRange.start + 0.1f, largest);
    b.setAttributeFilter (table[7].id, table[7].valueRange.start + 0.1f, largest);
    b.setAttributeFilter (table[6].id, table[6].valueRange.start + 0.1f, largest);
    EXPECT_EQ (a, b);
}

TEST (SearchQueryComparison, CopiesCarryEverythingButTheListeners)
{
    Catalogue catalogue;
    const auto attribute = someAttribute();
    SearchQuery original (nullptr, catalogue.get());
    RecordingListener listener;
    original.addListener (&listener);

    original.setProperty (Ids::string, "kick");
    // Equality ignores unknown properties, so the comparison after copying cannot show whether
    // this one came along. It is therefore read back separately.
    original.setProperty ("extra", "kept");
    original.setTagState (Tags::house, 1);
    original.setTagState (Tags::snare, 3);
    original.setAttributeFilter (attribute.id, attribute.start + 0.1f, largest);
    deliverChanges();
    listener.calls = 0;

    SearchQuery copy (original);
    EXPECT_EQ (copy, original);
    EXPECT_EQ (copy.getProperty ("extra").toString(), "kept");

    // Making the copy is no change: a listener of the copy hears nothing until it changes.
    RecordingListener copyListener;
    copy.addListener (&copyListener);
    deliverChanges();
    EXPECT_EQ (copyListener.calls, 0);
    copy.removeListener (&copyListener);

    // The copy places tags in the same catalogue: including House's parent replaces House.
    // Changing the copy leaves the original and its listener alone.
    copy.setTagState (SpecialUuids::genreCategory, 1);
    deliverChanges();
    EXPECT_EQ (copy.getTagState (Tags::house), 0);
    EXPECT_EQ (original.getTagState (Tags::house), 1);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_NE (copy, original);

    // Assignment takes the other's content, keeps its own listeners and announces the change.
    original = copy;
    deliverChanges();
    EXPECT_EQ (original, copy);
    EXPECT_EQ (listener.calls, 1);

    listener.calls = 0;
    // Going through a reference makes this a real self-assignment without the warning some
    // compilers give for assigning a variable to itself.
    auto& self = original;
    original = self;
    deliverChanges();
    EXPECT_EQ (listener.calls, 0);

    original.removeListener (&listener);
}

//==============================================================================
TEST (SearchQuerySavedForm, AFreshQuerySavesSixteenPropertiesInNameOrderAndTwoEmptyChildren)
{
    // The query is a temporary that is gone after this statement. The tree stays usable because a
    // juce::ValueTree shares ownership of its data.
    const auto tree = SearchQuery (nullptr, nullptr).toValueTree();

    EXPECT_EQ (tree.getType().toString(), "SearchQuery");
    ASSERT_EQ (tree.getNumProperties(), 16);

    // Each name must be strictly smaller than the next, which rules out duplicates as well as a
    // wrong order.
    for (int i = 1; i < tree.getNumProperties(); ++i)
        EXPECT_LT (tree.getPropertyName (i - 1).toString().compare (tree.getPropertyName (i).toString()), 0);

    // The order of the children is part of what is checked: tag states first, attribute ranges
    // second. Both are present even when they are empty.
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0).getType().toString(), "TagStateHolder");
    EXPECT_EQ (tree.getChild (1).getType().toString(), "AudioAttributeFilter");
    EXPECT_EQ (tree.getChild (0).getNumChildren(), 0);
    EXPECT_EQ (tree.getChild (1).getNumChildren(), 0);
}

TEST (SearchQuerySavedForm, AQueryComesBackEqualThroughItsSavedForm)
{
    Catalogue catalogue;
    const auto attribute = someAttribute();
    SearchQuery original (nullptr, catalogue.get());
    original.setProperty (Ids::string, "kick");
    original.setProperty (Ids::useBpm, true);
    original.setProperty (Ids::maxBpm, 128); // an integer stays an integer
    original.setProperty (Ids::searchStore, false);
    original.setProperty ("extra", "saved");
    original.setTagState (Tags::house, 1);
    original.setTagState (Tags::snare, 3);
    // Both ends lie inside the attribute's range, so both have to be saved and read back rather
    // than filled in from the table.
    original.setAttributeFilter (attribute.id, attribute.start + 0.1f, attribute.end - 0.1f);

    const auto tree = original.toValueTree();
    EXPECT_EQ (tree.getProperty (Ids::string).toString(), "kick");
    EXPECT_EQ (tree.getProperty ("extra").toString(), "saved");

    // Through XML text too, as saved and recent searches are stored.
    const auto reread = juce::ValueTree::fromXml (tree.toXmlString());
    const SearchQuery loaded (nullptr, catalogue.get(), reread);

    // juce reads XML attributes back as text, so this holds only if what was loaded from "128"
    // still equals the integer 128, and likewise for the bools.
    EXPECT_EQ (loaded, original);
    EXPECT_EQ (loaded.getTagState (Tags::snare), 3);
    // An exact comparison of floats: neither end may lose precision on its way through the text.
    EXPECT_EQ (loaded.getAttributeFilterRange (attribute.id),
               original.getAttributeFilterRange (attribute.id));
    // Unknown properties are saved but not read back.
    EXPECT_TRUE (loaded.getProperty ("extra").isVoid());
}

TEST (SearchQuerySavedForm, LoadingToleratesMissingPartsAndKeepsOddValuesAsTheyAre)
{
    // The type name is not the one toValueTree() writes and both children are missing. Loading
    // must still take the known properties it finds.
    juce::ValueTree tree ("SomethingElse");
    tree.setProperty (Ids::string, "kick", nullptr);
    tree.setProperty (Ids::minBpm, "fast", nullptr);
    tree.setProperty ("colour", "red", nullptr);

    const SearchQuery loaded (nullptr, nullptr, tree);

    EXPECT_EQ (loaded.getProperty (Ids::string).toString(), "kick");
    // Text that is no number is kept as it stands, neither replaced by the default 10.0 nor turned
    // into 0.
    EXPECT_EQ (loaded.getProperty (Ids::minBpm).toString(), "fast");
    EXPECT_TRUE (loaded.getProperty (Ids::maxBpm) == juce::var (999.0));
    EXPECT_TRUE (loaded.getPropertyAsBool (Ids::searchStore));
    EXPECT_TRUE (loaded.getProperty ("colour").isVoid());
    EXPECT_EQ (loaded.getIncludedTags().size(), 0u);
    EXPECT_TRUE (loaded.getAttributeFilterIds().empty());
    // The count is back at sixteen: "colour" was dropped and the fourteen properties missing from
    // the tree were filled in with their defaults.
    EXPECT_EQ (loaded.toValueTree().getNumProperties(), 16);

    // An invalid tree counts as having no saved form, which gives the same query as constructing
    // one without it.
    const SearchQuery fromNothing (nullptr, nullptr, juce::ValueTree());
    EXPECT_EQ (fromNothing, SearchQuery (nullptr, nullptr));
}

TEST (SearchQuerySavedForm, LoadedTagStatesReachListenersAddedBeforeDelivery)
{
    SearchQuery original (nullptr, nullptr);
    original.setTagState (Tags::house, 1);

    SearchQuery loaded (nullptr, nullptr, original.toValueTree());
    // Added after loading but before the message is delivered, and still called once. Loading tag
    // states therefore announces a change, while copying a query stays silent.
    RecordingListener listener;
    loaded.addListener (&listener);
    deliverChanges();

    EXPECT_EQ (listener.calls, 1);
    loaded.removeListener (&listener);
}

TEST (SearchQuerySavedForm, SavedStatesOfNoTagAreDropped)
{
    // Built by hand because setTagState() refuses the null uuid and the missing-tag marker, so no
    // query could be made to save them.
    juce::ValueTree holder ("TagStateHolder");

    for (const auto& [uuid, state] :
         {std::pair<juce::Uuid, int>{juce::Uuid::null(), 1}, {SpecialUuids::noSuchTag, 3}, {Tags::house, 1}})
    {
        // A new node for each entry: a juce::ValueTree is a handle to shared data, so reusing one
        // would overwrite the entry already appended.
        juce::ValueTree node ("node");
        node.setProperty ("uuid", uuid.toDashedString(), nullptr);
        node.setProperty ("state", state, nullptr);
        holder.appendChild (node, nullptr);
    }

    juce::ValueTree tree ("SearchQuery");
    tree.appendChild (holder, nullptr);
    const SearchQuery loaded (nullptr, nullptr, tree);

    EXPECT_EQ (loaded.getIncludedTags(), (std::vector<juce::Uuid>{Tags::house}));
    EXPECT_EQ (loaded.getTagState (SpecialUuids::noSuchTag), 0);
}

//==============================================================================
TEST (SearchQueryTagStates, IncludingATagReplacesItsAncestorsAndIncludedDescendants)
{
    struct Case
    {
        const char* what;
        // Applied one by one through setTagState(), under the same rules as the change itself. The
        // entries must therefore not clear one another, or the case would start from another state
        // than the one listed.
        std::vector<std::pair<juce::Uuid, int>> before;
        std::pair<juce::Uuid, int> change;
        // The states to check, not a full list of what the query holds. A tag that had to go is
        // listed with 0.
        std::vector<std::pair<juce::Uuid, int>> after;
    };

    // State 1 includes, 3 excludes and 0 means not set. Including Snare clears Drums above it
    // whether Drums was included or excluded, but including Drums clears only included tags below
    // it: Snare goes from 1 to 0 and Kick stays at 3. Excluding clears nothing above it. The stray
    // tag is not in the catalogue, so no ancestors can be found for it.
    const Case cases[] = {
        {"included parent goes", {{Tags::drums, 1}}, {Tags::snare, 1}, {{Tags::drums, 0}, {Tags::snare, 1}}},
        {"excluded parent goes", {{Tags::drums, 3}}, {Tags::snare, 1}, {{Tags::drums, 0}, {Tags::snare, 1}}},
        {"grandparent goes",
         {{SpecialUuids::instrumentCategory, 1}},
         {Tags::snare, 1},
         {{SpecialUuids::instrumentCategory, 0}, {Tags::snare, 1}}},
        {"excluding keeps the included parent",
         {{Tags::drums, 1}},
         {Tags::snare, 3},
         {{Tags::drums, 1}, {Tags::snare, 3}}},
        {"included children go, excluded stay",
         {{Tags::snare, 1}, {Tags::kick, 3}},
         {Tags::drums, 1},
         {{Tags::drums, 1}, {Tags::snare, 0}, {Tags::kick, 3}}},
        {"included grandchildren go",
         {{Tags::snare, 1}, {Tags::bass, 1}},
         {SpecialUuids::instrumentCategory, 1},
         {{SpecialUuids::instrumentCategory, 1}, {Tags::snare, 0}, {Tags::bass, 0}}},
        {"siblings and other branches stay",
         {{Tags::kick, 1}, {Tags::house, 1}},
         {Tags::snare, 1},
         {{Tags::kick, 1}, {Tags::house, 1}, {Tags::snare, 1}}},
        {"an unknown tag clears nothing",
         {{Tags::drums, 1}},
         {Tags::stray, 1},
         {{Tags::drums, 1}, {Tags::stray, 1}}},
        {"zero removes", {{Tags::drums, 1}}, {Tags::drums, 0}, {{Tags::drums, 0}}},
        {"a null uuid is refused", {}, {juce::Uuid::null(), 1}, {{juce::Uuid::null(), 0}}},
        {"the missing-tag marker is refused",
         {{Tags::drums, 1}},
         {SpecialUuids::noSuchTag, 3},
         {{SpecialUuids::noSuchTag, 0}, {Tags::drums, 1}}},
    };

    // One catalogue serves all cases because they only look tags up in it. The tag states live in
    // the query, which is new for each case.
    Catalogue catalogue;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SearchQuery query (nullptr, catalogue.get());

        for (const auto& [tag, state] : c.before)
            query.setTagState (tag, state);

        query.setTagState (c.change.first, c.change.second);

        for (const auto& [tag, state] : c.after)
            EXPECT_EQ (query.getTagState (tag), state) << tag.toDashedString();
    }
}

TEST (SearchQueryTagStates, IncludedTagsComeInByteOrderAndTheInstrumentTestLooksDown)
{
    Catalogue catalogue;
    SearchQuery query (nullptr, catalogue.get());
    EXPECT_FALSE (query.hasInstrumentTag());

    query.setTagState (Tags::house, 1);
    // Bass lies below the instrument category but is excluded. Only included tags may make
    // hasInstrumentTag() true, and House belongs to another branch.
    query.setTagState (Tags::bass, 3);
    EXPECT_FALSE (query.hasInstrumentTag());

    query.setTagState (Tags::snare, 1);
    query.setTagState (Tags::mine, 1);
    EXPECT_TRUE (query.hasInstrumentTag());
    // Snare was added after House but comes first, since the order follows the leading bytes 21,
    // 30 and 50. Bass, with 23, is missing because it is excluded.
    EXPECT_EQ (query.getIncludedTags(), (std::vector<juce::Uuid>{Tags::snare, Tags::house, Tags::mine}));

    // The category itself counts too, not only the tags below it.
    SearchQuery root (nullptr, catalogue.get());
    root.setTagState (SpecialUuids::instrumentCategory, 1);
    EXPECT_TRUE (root.hasInstrumentTag());
}

TEST (SearchQueryTagStates, ARefusedTagAnnouncesNothing)
{
    SearchQuery query (nullptr, nullptr);
    RecordingListener listener;
    query.addListener (&listener);

    query.setTagState (juce::Uuid::null(), 1);
    query.setTagState (SpecialUuids::noSuchTag, 1);
    deliverChanges();

    EXPECT_EQ (listener.calls, 0);
    EXPECT_FALSE (query.hasAnyCriteria());
    query.removeListener (&listener);
}

//==============================================================================
TEST (SearchQueryAttributeRanges, TheWholeRangeLiftsTheRestriction)
{
    const auto attribute = someAttribute();
    SearchQuery query (nullptr, nullptr);
    RecordingListener listener;
    query.addListener (&listener);

    struct Step
    {
        const char* what;
        float start, end;
        bool restricted;
        bool announced;
    };

    // The steps build on one another, so whether a step is announced depends on the one before it.
    // Repeating a range is silent. Lifting a restriction is announced once, and lifting it again
    // is not. Bounds far outside the attribute's range and bounds exactly on its ends both count
    // as the whole range. The step before the last sets a restriction again so that the last one
    // has something to lift.
    const Step steps[] = {
        {"raised lower bound", attribute.start + 0.1f, largest, true, true},
        {"same again", attribute.start + 0.1f, largest, true, false},
        {"lowered upper bound", lowest, attribute.end - 0.1f, true, true},
        {"slider at both ends", lowest, largest, false, true},
        {"both ends again", lowest, largest, false, false},
        {"exactly the attribute's range", attribute.start + 0.1f, attribute.end, true, true},
        {"exactly the attribute's range", attribute.start, attribute.end, false, true},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        listener.calls = 0;
        query.setAttributeFilter (attribute.id, step.start, step.end);
        deliverChanges();
        EXPECT_EQ (query.hasAttributeFilter (attribute.id), step.restricted);
        EXPECT_EQ (listener.calls, step.announced ? 1 : 0);
    }

    query.removeListener (&listener);
}

TEST (SearchQueryAttributeRanges, RangesKeepTheirOrderAndAReversedRangeIsRaised)
{
    const auto& table = audioAttributeTable();
    SearchQuery query (nullptr, nullptr);

    // Taken in reverse table order, so the list of ids below can tell the order of adding from the
    // order of the table.
    const auto first = table[7], second = table[6];
    const float mid = (first.valueRange.start + first.valueRange.end) / 2.0f;

    // The end lies below the start here. This range is replaced two lines further on, and the
    // replacement must keep its first place instead of moving behind the second attribute.
    query.setAttributeFilter (first.id, mid, first.valueRange.start + 0.01f);
    query.setAttributeFilter (second.id, second.valueRange.start + 0.1f, largest);
    query.setAttributeFilter (first.id, mid, first.valueRange.end - 0.01f);

    EXPECT_EQ (query.getAttributeFilterIds(), (std::vector<int>{first.id, second.id}));
    EXPECT_EQ (query.getAttributeFilterRange (first.id), std::make_pair (mid, first.valueRange.end - 0.01f));
    // An attribute without a range reads as 0 to 0, which could also be a real range.
    // hasAttributeFilter() is what tells the two apart.
    EXPECT_EQ (query.getAttributeFilterRange (table[8].id), std::make_pair (0.0f, 0.0f));

    SearchQuery reversed (nullptr, nullptr);
    reversed.setAttributeFilter (first.id, mid, first.valueRange.start + 0.01f);
    // The end is raised to the start and the two are not swapped, so the range shrinks to the
    // single value mid.
    EXPECT_EQ (reversed.getAttributeFilterRange (first.id), std::make_pair (mid, mid));

    query.removeAttributeFilter (first.id);
    EXPECT_EQ (query.getAttributeFilterIds(), (std::vector<int>{second.id}));
}

TEST (SearchQueryAttributeRanges, IdsOutsideTheTableAreIgnored)
{
    SearchQuery query (nullptr, nullptr);
    // The range itself is an ordinary one, so only the id can be the reason why nothing is stored.
    // The next line does the same with a negative id.
    query.setAttributeFilter (numAudioAttributes, 1.0f, 2.0f);
    query.setAttributeFilter (-1, 1.0f, 2.0f);
    EXPECT_TRUE (query.getAttributeFilterIds().empty());
}
