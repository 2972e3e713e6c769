// The preparation of the "tag:" nodes before a database search: which tags every result must
// carry, the tag categories and the narrowing one, which nodes are loaded in advance, and that a
// loaded node answers exactly as one that reads each item's tags.

#include "z_search_test_library.h"

#include <search/tag_preload.h>

#include <database/cloud_item_shared_object.h>
#include <database/sv_user_library_search_tag_cache.h>
#include <search/z_search_nodes.h>

#include <functional>

using namespace searchtest;

namespace
{

// Collects the nodes from left to right, going down through AND, OR and NOT; nodes of other kinds
// are passed over. An expression without a root gives an empty list. The pointers belong to the
// expression and are valid only while it lives.
std::vector<ZSearchString::SearchTagPreloadStrategy*> tagNodesOf (ZSearchString& expression)
{
    std::vector<ZSearchString::SearchTagPreloadStrategy*> nodes;
    // A std::function and not a plain auto lambda, because it has to call itself by name.
    std::function<void (ZSearchString::Expression&)> visit = [&] (ZSearchString::Expression& node)
    {
        if (auto* a = dynamic_cast<ZSearchString::SearchAND*> (&node))
        {
            visit (a->getLeft());
            visit (a->getRight());
        }
        else if (auto* o = dynamic_cast<ZSearchString::SearchOR*> (&node))
        {
            visit (o->getLeft());
            visit (o->getRight());
        }
        else if (auto* n = dynamic_cast<ZSearchString::SearchNOT*> (&node))
        {
            visit (n->getOperand());
        }
        else if (auto* t = dynamic_cast<ZSearchString::SearchTagPreloadStrategy*> (&node))
        {
            nodes.push_back (t);
        }
    };

    if (expression.getRoot() != nullptr)
        visit (*expression.getRoot());

    return nodes;
}

// Returns the first node for the tag. As the function returns a value it cannot use ASSERT, so a
// missing node is recorded as a failure and null is returned.
ZSearchString::SearchTagPreloadStrategy* nodeOf (ZSearchString& expression, const juce::Uuid& tag)
{
    for (auto* node : tagNodesOf (expression))
        if (node->getTag() == tag)
            return node;

    ADD_FAILURE() << "no node for " << tag.toDashedString();
    return nullptr;
}

/** Runs a function on a thread of its own that has been asked to exit. */
struct StoppedThread : public juce::Thread
{
    explicit StoppedThread (std::function<void()> f) : juce::Thread ("stopped"), body (std::move (f)) {}

    void run() override
    {
        // The thread asks itself to exit before the body begins, so code that checks the current
        // thread sees the request at its very first check. Stopping from outside would depend on
        // timing.
        signalThreadShouldExit();
        body();
    }

    std::function<void()> body;
};

// Blocks until the body has run, so bodies may capture the caller's locals by reference. The
// ASSERT leaves only this helper, not the test that called it.
void runOnStoppedThread (std::function<void()> body)
{
    StoppedThread thread (std::move (body));
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
}

struct TagPreloadTest : public ::testing::Test
{
    // Each call gives a separate expression with its own nodes and load state, so a test can load
    // one and leave its twin as it is. The tag names are looked up in the fixture's catalogue,
    // which may be changed between two calls.
    std::unique_ptr<ZSearchString> compile (const juce::String& text)
    {
        auto expression = std::make_unique<ZSearchString> (catalogue.get(), nullptr);
        expression->setText (text);
        EXPECT_TRUE (expression->compile (nullptr, &library.db)) << text;
        return expression;
    }

    Library library;
    Catalogue catalogue;
};

/** Deletes the shared tag cache when made and when gone, so that a test starts from an empty
    one. Made before any main library (which registers the cache) and gone after it.
*/
struct FreshSearchTagCache
{
    FreshSearchTagCache() { UserLibrarySearchTagCache::deleteInstance(); }
    ~FreshSearchTagCache() { UserLibrarySearchTagCache::deleteInstance(); }
};

/** A main library (whose tag rows the searches share): Kick 01 (Kick), Ravu (Kick Ravu) and
    Snare 01 (Snare).
*/
struct MainLibrary
{
    MainLibrary()
    {
        EXPECT_TRUE (db.isReady());
        add ("Kick 01.wav", Tags::kick);
        add ("Ravu.wav", Tags::kickRavu);
        add ("Snare 01.wav", Tags::snare);
    }

    // The row is inserted by hand, but the tag goes through the item object, which can only be
    // looked up once the row exists. Files are kept in the order they are added, and the strings
    // expected from find rely on that order.
    void add (const juce::String& name, const juce::Uuid& tag)
    {
        const juce::Uuid uuid;
        auto* insert = db.getDb().prepare ("insert into CLOUDITEMS (name, parentuuid, itemuuid, isDirectory) "
                                           "values (?, ?, ?, 0)");
        StatementResetter resetter (insert);
        insert->bindText (1, name);
        insert->bindUuid (2, SpecialUuids::rootItem);
        insert->bindUuid (3, uuid);

        // Steps until the statement is done or a step fails; the check after the loop tells the
        // two apart.
        while (insert->step() && !insert->done)
        {
        }

        EXPECT_FALSE (insert->failed) << insert->errorText;

        auto item = CloudItem::forUuid (db, uuid);
        EXPECT_TRUE (item.getObject()->assignTag (tag));
        files.push_back (item);
    }

    /** The names of the files a node accepts, joined with "|" in the order they were added. */
    juce::String find (ZSearchString::Expression& node) const
    {
        juce::StringArray names;

        for (const auto& item : files)
            if (node.matches (item))
                names.add (item.getName());

        return names.joinIntoString ("|");
    }

    // Has to stay the first member. Members are built in order and destroyed in reverse, so the
    // shared cache is deleted before the database opens and again after it has closed.
    FreshSearchTagCache freshCache;
    CloudItemNotifier notifier;
    LocalSampleDatabase db{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    std::vector<CloudItem> files;
};

/** Runs a body while the tag rows cannot be read, so that a preload in it that reads them fails. */
void withoutTagRows (LocalSampleDatabase& database, const std::function<void()>& body)
{
    // If the renaming fails, the helper returns here and the body never runs, so it can't read
    // rows that were meant to be out of reach.
    ASSERT_TRUE (database.getDb()
                     .execOnMgmntConnection ("ALTER TABLE AssignedTags RENAME TO AssignedTagsAway")
                     .wasOk());
    body();
    // Reached even when an ASSERT inside the body fails, because that only returns from the body.
    // The table has its name back for whatever the test does next.
    ASSERT_TRUE (database.getDb()
                     .execOnMgmntConnection ("ALTER TABLE AssignedTagsAway RENAME TO AssignedTags")
                     .wasOk());
}

} // namespace

//==============================================================================
TEST_F (TagPreloadTest, VitalTagsAreThoseJoinedByAndAlone)
{
    struct Case
    {
        const char* text;
        // A tag is vital when every result must carry it. Either side of an OR can do without the
        // other and NOT asks for absence, so neither adds a tag. An AND collects from both sides
        // at any depth. The exacttag and multipletags terms and plain words add none either.
        std::set<juce::Uuid> vital;
    };

    const Case cases[] = {
        {"tag:Kick", {Tags::kick}},
        {"tag:Kick AND tag:House", {Tags::kick, Tags::house}},
        {"tag:Kick OR tag:House", {}},
        {"tag:House AND NOT tag:Kick", {Tags::house}},
        {"NOT tag:Kick AND tag:House", {}}, // NOT (tag:Kick AND tag:House)
        {"tag:Kick AND (tag:House OR tag:Bass)", {Tags::kick}},
        {"(tag:Kick AND tag:Bass) AND tag:House", {Tags::kick, Tags::bass, Tags::house}},
        {"kick AND tag:Snare", {Tags::snare}},
        {"exacttag:Kick AND tag:House", {Tags::house}},
        {"multipletags:Drums AND tag:House", {Tags::house}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        auto expression = compile (c.text);
        // Called without any counts: the vital tags follow from the shape of the expression alone.
        expression->prepareTagPreload ({}, library.db);

        EXPECT_EQ (expression->getVitalTags(), ZSearchString::UuidSet (c.vital.begin(), c.vital.end()));
    }
}

TEST_F (TagPreloadTest, GroupsAreCategoriesSortedByTaggedItems)
{
    auto expression = compile ("tag:Kick AND tag:House AND tag:Snare");
    // Kick brings its subtree along, so INSTRUMENT counts 10 + 5 for Kick and Kick Ravu and 1 for
    // Snare, 16 in all, while GENRE counts the 3 of House. The smaller group comes first, although
    // the text names Kick first.
    expression->prepareTagPreload (
        {{Tags::kick, 10}, {Tags::kickRavu, 5}, {Tags::snare, 1}, {Tags::house, 3}}, library.db);

    const auto groups = expression->getTagGroups();
    // An ASSERT, since the lines below index the groups and would read past the end if there were
    // fewer.
    ASSERT_EQ (groups.size(), 2u);

    EXPECT_EQ (groups[0].root, SpecialUuids::genreCategory);
    EXPECT_EQ (groups[0].name, "GENRE");
    EXPECT_EQ (groups[0].count, 3);
    EXPECT_EQ (groups[0].tags, ZSearchString::UuidSet ({Tags::house}));

    // Two tags of one category share its group, each with its subtree.
    EXPECT_EQ (groups[1].root, SpecialUuids::instrumentCategory);
    EXPECT_EQ (groups[1].name, "INSTRUMENT");
    EXPECT_EQ (groups[1].count, 16);
    // Kick Ravu is in the set although the search never names it: it lies below Kick.
    EXPECT_EQ (groups[1].tags, ZSearchString::UuidSet ({Tags::kick, Tags::kickRavu, Tags::snare}));
}

TEST_F (TagPreloadTest, UserTagsFormAGroupButTopLevelAndUnknownTagsDoNot)
{
    auto user = compile ("tag:Mine AND tag:Bass");
    // With one item against two, the user tag's group is the narrower one and so comes first.
    user->prepareTagPreload ({{Tags::mine, 1}, {Tags::bass, 2}}, library.db);
    ASSERT_EQ (user->getTagGroups().size(), 2u);
    EXPECT_EQ (user->getTagGroups()[0].name, "User Tags");

    // A tag can also be given by its uuid in the text, which is how these two are named here.
    auto topLevel = compile ("tag:" + SpecialUuids::tagTreeSystemLocation.toDashedString() +
                             " AND tag:" + Tags::stray.toDashedString());
    topLevel->prepareTagPreload ({}, library.db);

    EXPECT_EQ (topLevel->getVitalTags().size(), 2u); // both tags are required...
    EXPECT_EQ (topLevel->getTagGroups().size(), 0u); // ...but neither tag has a category above it

    // Without groups every node is loaded.
    for (auto* node : tagNodesOf (*topLevel))
        EXPECT_TRUE (node->isPreloaded());
}

TEST_F (TagPreloadTest, NodesCoveringMoreThanEightyTimesTheNarrowestCategoryAreNotLoaded)
{
    struct Case
    {
        juce::int64 houseCount, kickCount;
        // The limit is 80 times the count of the narrowest group, here GENRE. With 2 house items
        // it is 160: a kick count of 159 plus 1 for Kick Ravu just meets it and is loaded, 160
        // plus 1 exceeds it. With no house items the limit is 0, and the single Kick Ravu item is
        // already too many.
        bool kickLoaded;
    };

    // The kick subtree is Kick and Kick Ravu (Ravu counts 1).
    const Case cases[] = {{2, 159, true}, {2, 160, false}, {1, 10, true}, {0, 0, false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.houseCount) + " / " + juce::String (c.kickCount));

        auto expression = compile ("tag:Kick AND tag:House");
        expression->prepareTagPreload (
            {{Tags::house, c.houseCount}, {Tags::kick, c.kickCount}, {Tags::kickRavu, 1}}, library.db);

        // The narrowest category's own node always passes, even at zero, because 0 does not exceed
        // 80 times 0.
        EXPECT_TRUE (nodeOf (*expression, Tags::house)->isPreloaded());
        EXPECT_EQ (nodeOf (*expression, Tags::kick)->isPreloaded(), c.kickLoaded);
    }
}

TEST_F (TagPreloadTest, OrTermsAreAllLoadedWithoutGroups)
{
    auto expression = compile ("tag:Kick OR NOT tag:Bass");
    // The 1000 kicks would be far over a limit, but an OR has no vital tags and so no group to
    // measure against. Every node is loaded, the one below the NOT included.
    expression->prepareTagPreload ({{Tags::kick, 1000}}, library.db);

    EXPECT_TRUE (expression->getTagGroups().empty());

    for (auto* node : tagNodesOf (*expression))
        EXPECT_TRUE (node->isPreloaded());
}

TEST_F (TagPreloadTest, LoadedNodesAnswerLikeNodesReadingTags)
{
    // The texts cover a tag on its own, OR, NOT and AND, so that loaded nodes are also tried
    // inside combined expressions.
    for (auto* text : {"tag:Kick", "tag:Drums", "tag:Bass OR tag:Mine", "NOT tag:Snare", "tag:Nothing",
                       "tag:Mine AND tag:Bass"})
    {
        SCOPED_TRACE (text);

        // Never loaded, so its nodes read the tags of each item. It is the yardstick for the
        // loaded twin.
        auto reading = compile (text);
        auto loaded = compile (text);
        loaded->preloadAllTagNodes (library.db);

        // Without this check a preload that did nothing would pass, because both expressions would
        // then read tags in the same way.
        for (auto* node : tagNodesOf (*loaded))
            EXPECT_TRUE (node->isPreloaded());

        for (auto& item : library.files)
            EXPECT_EQ (loaded->getRoot()->matches (item), reading->getRoot()->matches (item))
                << item.getName();
    }
}

TEST_F (TagPreloadTest, StatementHasOneParameterPerTag)
{
    // The tag ids are bound to the placeholders, so the text depends only on how many there are.
    // The distinct matters because one item may carry several tags of a subtree, such as Kick and
    // Kick Ravu, and would otherwise be listed once for each.
    EXPECT_EQ (makeTagRowsStatement (1), "select distinct itemrowid from AssignedTags where tagid IN (?)");
    EXPECT_EQ (makeTagRowsStatement (3),
               "select distinct itemrowid from AssignedTags where tagid IN (?,?,?)");
}

TEST_F (TagPreloadTest, StoppedPreloadLeavesTheNodeReadingTags)
{
    auto expression = compile ("tag:Kick");
    // No counts are passed and no limit applies here: this call tries to load every tag node.
    runOnStoppedThread ([&] { expression->preloadAllTagNodes (library.db); });

    auto* node = nodeOf (*expression, Tags::kick);
    // A preload cut short must not count as loaded, since a partial set of rows would make the
    // node reject items that do carry the tag.
    EXPECT_FALSE (node->isPreloaded());
    EXPECT_TRUE (node->matches (library.file ("Kick 01.wav")));
    // The name contains the word, but the node answers by tags, and this file does not carry this
    // one.
    EXPECT_FALSE (node->matches (library.file ("Big Kick.wav")));
}

TEST_F (TagPreloadTest, FailedReadLeavesTheNodeReadingTags)
{
    auto expression = compile ("tag:Kick");

    // The rows cannot be read while the table has another name.
    ASSERT_TRUE (library.db.getDb()
                     .execOnMgmntConnection ("ALTER TABLE AssignedTags RENAME TO AssignedTagsAway")
                     .wasOk());
    // The read fails, but the call returns normally: preloading only saves time, and a search
    // works without it.
    expression->preloadAllTagNodes (library.db);
    ASSERT_TRUE (library.db.getDb()
                     .execOnMgmntConnection ("ALTER TABLE AssignedTagsAway RENAME TO AssignedTags")
                     .wasOk());

    // The table has its name back before the node is asked, so reading the tags per item works
    // again.
    auto* node = nodeOf (*expression, Tags::kick);
    EXPECT_FALSE (node->isPreloaded());
    EXPECT_TRUE (node->matches (library.file ("Kick 01.wav")));
}

TEST_F (TagPreloadTest, TaggedItemsAreCountedPerTag)
{
    // The stray tag is asked for but has no entry in the result: a tag without items is left out
    // and not reported as 0.
    const auto counts =
        countTaggedItems (library.db, {Tags::kick, Tags::snare, Tags::bass, Tags::house, Tags::stray});

    EXPECT_EQ (counts, (ZSearchString::TagCountMap{
                           {Tags::kick, 2}, {Tags::snare, 2}, {Tags::bass, 2}, {Tags::house, 1}}));

    auto expression = compile ("tag:Kick OR tag:Bass");
    // Gathers the tags of all tag nodes with their subtrees, so Kick Ravu appears although only
    // Kick and Bass are written. These are the tags whose counts the preparation needs.
    const auto tags = collectTagNodeTags (expression->getRoot());
    // Compared as sets, so neither the order nor a repeated tag matters.
    EXPECT_EQ (std::set<juce::Uuid> (tags.begin(), tags.end()),
               std::set<juce::Uuid> ({Tags::kick, Tags::kickRavu, Tags::bass}));
}

//==============================================================================
TEST_F (TagPreloadTest, TwoSearchesOfATagOnTheMainLibraryReadItsRowsOnce)
{
    MainLibrary main;

    auto first = compile ("tag:Kick");
    first->preloadAllTagNodes (main.db);
    ASSERT_TRUE (nodeOf (*first, Tags::kick)->isPreloaded());
    // Ravu carries only Kick Ravu and is found because the node loads the rows of the whole
    // subtree.
    EXPECT_EQ (main.find (*first->getRoot()), "Kick 01.wav|Ravu.wav");

    // The second search cannot read the rows: it is loaded all the same, from the first one's.
    auto second = compile ("tag:Kick");
    // With the table renamed any read would fail, so a loaded node can only have got its rows from
    // the shared cache.
    withoutTagRows (main.db, [&] { second->preloadAllTagNodes (main.db); });

    EXPECT_TRUE (nodeOf (*second, Tags::kick)->isPreloaded());
    EXPECT_EQ (main.find (*second->getRoot()), "Kick 01.wav|Ravu.wav");

    // Another tag is not answered from the Kick rows.
    auto snare = compile ("tag:Snare");
    // Snare has not been searched yet, so its rows are not in the cache and the preload has to
    // read them, which fails here.
    withoutTagRows (main.db, [&] { snare->preloadAllTagNodes (main.db); });
    EXPECT_FALSE (nodeOf (*snare, Tags::snare)->isPreloaded());
}

TEST_F (TagPreloadTest, ACollectionNeitherReadsNorFillsTheSharedCache)
{
    FreshSearchTagCache freshCache;
    // This test has no main library, whose making would register the cache, so it asks for the
    // instance itself and first makes sure that there is one.
    auto* cache = UserLibrarySearchTagCache::getInstance();
    ASSERT_NE (cache, nullptr);

    auto expression = compile ("tag:Kick OR tag:Snare");
    // Keys are built from the node's full subtree, the same list the preload uses, so they name
    // exactly the entries a search would look for.
    const auto kickKey = makeTagSetKey (nodeOf (*expression, Tags::kick)->getTags());
    const auto snareKey = makeTagSetKey (nodeOf (*expression, Tags::snare)->getTags());

    // Rows of the main library that a collection must not take for its own.
    ASSERT_TRUE (cache->store (kickKey, {-5}, cache->getGeneration()));

    expression->preloadAllTagNodes (library.db);

    auto* kick = nodeOf (*expression, Tags::kick);
    ASSERT_TRUE (kick->isPreloaded());
    // Had the planted row been taken, no file would match, as the only id in it is -5.
    EXPECT_TRUE (kick->matches (library.file ("Kick 01.wav")));

    // The planted entry is unchanged and Snare has none, so the collection's rows were not written
    // to the cache either. Row ids mean something only within one database; sharing them would mix
    // up the items of two libraries.
    EXPECT_EQ (cache->lookup (kickKey), UserLibrarySearchTagCache::RowIds ({-5}));
    EXPECT_FALSE (cache->lookup (snareKey).has_value());

    // And a second search of the collection reads the rows again.
    auto second = compile ("tag:Snare");
    // The first search read the Snare rows successfully. That this one fails shows that they were
    // not kept for anyone else.
    withoutTagRows (library.db, [&] { second->preloadAllTagNodes (library.db); });
    EXPECT_FALSE (nodeOf (*second, Tags::snare)->isPreloaded());
}

TEST_F (TagPreloadTest, RowsOfATagAreReadAgainOnceItsSubtreeChanges)
{
    MainLibrary main;

    auto before = compile ("tag:Kick");
    before->preloadAllTagNodes (main.db);
    ASSERT_TRUE (nodeOf (*before, Tags::kick)->isPreloaded());

    // Snare moves below Kick: the rows read for the old subtree miss the snares.
    svsdk::SvTag moved;
    moved.uuid = Tags::snare;
    moved.parentId = Tags::kick;
    moved.name = "Snare";
    catalogue.get()->addTag (moved, false);

    // Compiled after the move on purpose. A node takes its subtree when it is compiled, so the
    // older expression keeps the old list, and the two keys differ.
    auto after = compile ("tag:Kick");
    ASSERT_NE (makeTagSetKey (nodeOf (*after, Tags::kick)->getTags()),
               makeTagSetKey (nodeOf (*before, Tags::kick)->getTags()));

    // The new key is not in the cache, so the rows are read afresh. Nothing has to clear the old
    // entry; it is simply no longer asked for.
    after->preloadAllTagNodes (main.db);
    EXPECT_EQ (main.find (*after->getRoot()), "Kick 01.wav|Ravu.wav|Snare 01.wav");
}

TEST_F (TagPreloadTest, StoppedOrFailedReadsOfTheMainLibraryAreNotShared)
{
    MainLibrary main;

    auto stopped = compile ("tag:Kick");
    runOnStoppedThread ([&] { stopped->preloadAllTagNodes (main.db); });
    // An ASSERT, because the cache check at the end says something only if both reads really were
    // given up.
    ASSERT_FALSE (nodeOf (*stopped, Tags::kick)->isPreloaded());

    auto failed = compile ("tag:Kick");
    withoutTagRows (main.db, [&] { failed->preloadAllTagNodes (main.db); });
    ASSERT_FALSE (nodeOf (*failed, Tags::kick)->isPreloaded());

    // Both expressions have the same subtree and thus the same key, so one lookup covers the
    // stopped and the failed read. An entry left by either would be served to every later search
    // for Kick.
    EXPECT_FALSE (UserLibrarySearchTagCache::getInstance()->lookup (
        makeTagSetKey (nodeOf (*failed, Tags::kick)->getTags())));
}

// A key stands for an exact list. Leaving out a tag or adding one has to change it, or a search
// would be given the rows of another subtree. The same tags in another order count as different
// too, which costs at most a second read and never gives wrong rows.
TEST (TagSetKeyTest, KeysDependOnEveryTagAndTheirOrder)
{
    const std::vector<juce::Uuid> kick{Tags::kickRavu, Tags::kick};

    EXPECT_EQ (makeTagSetKey (kick), makeTagSetKey ({Tags::kickRavu, Tags::kick}));
    EXPECT_NE (makeTagSetKey (kick), makeTagSetKey ({Tags::kick}));
    EXPECT_NE (makeTagSetKey (kick), makeTagSetKey ({Tags::kick, Tags::kickRavu}));
    EXPECT_NE (makeTagSetKey (kick), makeTagSetKey ({Tags::kickRavu, Tags::kick, Tags::snare}));
}
