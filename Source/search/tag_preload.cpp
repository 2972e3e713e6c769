#include "tag_preload.h"

#include "z_search.h"
#include "z_search_nodes.h"

#include <database/local_sample_database.h>
#include <database/sv_user_library_search_tag_cache.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_scoped_log_timer.h>
#include <svsdk/sv_tag_manager.h>

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <functional>

namespace
{

/** A node is preloaded when its subtree covers at most this many times the items of the rarest
    required category; larger subtrees are tested per candidate row, whose number that category
    already limits.
*/
constexpr juce::int64 preloadFactor = 80;

/** Visits the nodes of a tree: through AND and OR (right operand first) and NOT. An explicit
    stack keeps a deep tree off the thread's stack.
*/
template <typename Visitor> void forEachNode (ZSearchString::Expression* root, Visitor&& visit)
{
    std::vector<ZSearchString::Expression*> stack;

    if (root != nullptr)
        stack.push_back (root);

    while (!stack.empty())
    {
        auto* node = stack.back();
        stack.pop_back();

        if (!visit (*node))
            return;

        // Pushed left first, so that the right operand is visited first.
        if (auto* andNode = dynamic_cast<ZSearchString::SearchAND*> (node))
        {
            stack.push_back (&andNode->getLeft());
            stack.push_back (&andNode->getRight());
        }
        else if (auto* orNode = dynamic_cast<ZSearchString::SearchOR*> (node))
        {
            stack.push_back (&orNode->getLeft());
            stack.push_back (&orNode->getRight());
        }
        else if (auto* notNode = dynamic_cast<ZSearchString::SearchNOT*> (node))
        {
            stack.push_back (&notNode->getOperand());
        }
    }
}

/** Preloads every "tag:" node of the tree; stops when the calling thread is asked to exit. */
void preloadTagNodes (
    ZSearchString::Expression* root, LocalSampleDatabase& database,
    const std::function<bool (const ZSearchString::SearchTagPreloadStrategy&)>& shouldPreload)
{
    forEachNode (root,
                 [&] (ZSearchString::Expression& node)
                 {
                     if (juce::Thread::currentThreadShouldExit())
                         return false;

                     if (auto* tagNode = dynamic_cast<ZSearchString::SearchTagPreloadStrategy*> (&node))
                         if (shouldPreload == nullptr || shouldPreload (*tagNode))
                             tagNode->preload (database);

                     return true;
                 });
}

juce::int64 sumCounts (const ZSearchString::TagCountMap& counts, const std::vector<juce::Uuid>& tags)
{
    juce::int64 sum = 0;

    for (auto& tag : tags)
    {
        const auto found = counts.find (tag);

        if (found != counts.end())
            sum += found->second;
    }

    return sum;
}

/** Reports a statement that failed for another reason than the search being stopped. */
void reportReadFailure (const SqliteStatement& statement, const juce::String& what)
{
    if (juce::Thread::currentThreadShouldExit())
        return;

    LogEvent ({}, Criticality::warning, what + " could not be read", __FILE__, __LINE__)
        .withAdditionalData (statement.errorText)
        .post();
}

} // namespace

//==============================================================================
juce::String makeTagRowsStatement (int numTags)
{
    juce::String sql ("select distinct itemrowid from AssignedTags where tagid IN (?");

    for (int i = 1; i < numTags; ++i)
        sql << ",?";

    return sql + ")";
}

juce::Uuid makeTagSetKey (const std::vector<juce::Uuid>& tags)
{
    juce::MemoryBlock bytes;

    for (auto& tag : tags)
        bytes.append (tag.getRawData(), 16);

    const auto digest = juce::MD5 (bytes).getRawChecksumData();
    return juce::Uuid (static_cast<const juce::uint8*> (digest.getData()));
}

std::vector<ZSearchString::SearchTagPreloadStrategy*> findVitalTagNodes (ZSearchString::Expression* root)
{
    std::vector<ZSearchString::SearchTagPreloadStrategy*> vital;
    std::vector<ZSearchString::Expression*> stack;

    if (root != nullptr)
        stack.push_back (root);

    // Only AND leads on: anything under OR or NOT is not required of every result.
    while (!stack.empty())
    {
        auto* node = stack.back();
        stack.pop_back();

        if (auto* andNode = dynamic_cast<ZSearchString::SearchAND*> (node))
        {
            stack.push_back (&andNode->getLeft());
            stack.push_back (&andNode->getRight());
        }
        else if (auto* tagNode = dynamic_cast<ZSearchString::SearchTagPreloadStrategy*> (node))
        {
            vital.push_back (tagNode);
        }
    }

    return vital;
}

std::vector<juce::Uuid> collectTagNodeTags (ZSearchString::Expression* root)
{
    std::set<juce::Uuid> all;

    forEachNode (root,
                 [&] (ZSearchString::Expression& node)
                 {
                     if (auto* tagNode = dynamic_cast<ZSearchString::SearchTagPreloadStrategy*> (&node))
                         all.insert (tagNode->getTags().begin(), tagNode->getTags().end());

                     return true;
                 });

    return {all.begin(), all.end()};
}

//==============================================================================
void ZSearchString::SearchTagPreloadStrategy::preload (LocalSampleDatabase& database)
{
    if (preloaded)
        return;

    // The main library's rows are shared between searches until the library changes; the rows of
    // other databases (collections) are read each time.
    auto* cache = database.isMainLibrary() ? UserLibrarySearchTagCache::getInstance() : nullptr;
    const auto key = cache != nullptr ? makeTagSetKey (tags) : juce::Uuid::null();

    if (cache != nullptr)
    {
        if (auto cached = cache->lookup (key))
        {
            rowIds = std::move (*cached);
            preloaded = true;
            return;
        }
    }

    // Taken before the rows are read: should the library change while they are read, the cache
    // is emptied for that change and then refuses these rows.
    const auto generation = cache != nullptr ? cache->getGeneration() : 0;

    ScopedLogTimer timer ("SearchTagPreloadStrategy:" + text, 1000);

    auto* statement = database.getDb().prepare (makeTagRowsStatement ((int)tags.size()));
    StatementResetter resetter (statement);

    for (size_t i = 0; i < tags.size(); ++i)
        statement->bindInt64 ((int)i + 1, database.getTagIds().getTagId (tags[i], false));

    std::unordered_set<juce::int64> found;

    while (statement->step() && !statement->done)
    {
        found.insert (statement->getInt64 (0));

        if (juce::Thread::currentThreadShouldExit())
            return;
    }

    // A set cut short by a failed read would make the node miss items for as long as it is used
    // (and, once cached, for other searches too): the node keeps testing each item's tags instead.
    if (statement->failed)
    {
        reportReadFailure (*statement, "tag rows of " + text);
        return;
    }

    rowIds = std::move (found);
    preloaded = true;

    if (cache != nullptr)
        cache->store (key, rowIds, generation);
}

//==============================================================================
void ZSearchString::prepareTagPreload (const TagCountMap& tagCounts, LocalSampleDatabase& database)
{
    vitalTags.clear();
    tagGroups.clear();

    const auto vitalNodes = findVitalTagNodes (root.get());

    for (auto* node : vitalNodes)
        vitalTags.insert (node->getTag());

    for (auto& vitalTag : vitalTags)
    {
        const auto category = tagManager != nullptr ? tagManager->getRootTag (vitalTag) : juce::Uuid::null();

        if (category.isNull())
            continue;

        auto group = std::find_if (tagGroups.begin(), tagGroups.end(),
                                   [&] (const TagGroup& g) { return g.root == category; });

        if (group == tagGroups.end())
        {
            tagGroups.push_back ({{}, category, {}, 0});
            group = std::prev (tagGroups.end());
        }

        // The node's own subtree rather than a second catalogue walk: the join on this group must
        // let through every item that the node accepts, even should the catalogue change between.
        for (auto* node : vitalNodes)
            if (node->getTag() == vitalTag)
                group->tags.insert (node->getTags().begin(), node->getTags().end());

        group->tags.insert (vitalTag);
    }

    for (auto& group : tagGroups)
    {
        group.count = sumCounts (tagCounts, {group.tags.begin(), group.tags.end()});
        group.name = tagManager != nullptr ? tagManager->getRootName (group.root) : juce::String();
    }

    std::stable_sort (tagGroups.begin(), tagGroups.end(),
                      [] (const TagGroup& a, const TagGroup& b) { return a.count < b.count; });

    if (tagGroups.empty())
    {
        ScopedLogTimer timer ("SearchTagPreloadStrategy: ALL NODES", 10000);
        preloadTagNodes (root.get(), database, nullptr);
        return;
    }

    const auto limit = preloadFactor * tagGroups.front().count;

    preloadTagNodes (root.get(), database,
                     [&] (const SearchTagPreloadStrategy& node)
                     { return limit >= sumCounts (tagCounts, node.getTags()); });
}

void ZSearchString::preloadAllTagNodes (LocalSampleDatabase& database)
{
    preloadTagNodes (root.get(), database, nullptr);
}

ZSearchString::TagCountMap countTaggedItems (LocalSampleDatabase& database,
                                             const std::vector<juce::Uuid>& tags)
{
    ZSearchString::TagCountMap counts;

    for (auto& tag : tags)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        const auto tagId = database.getTagIds().getTagId (tag, false);

        if (tagId < 0)
            continue;

        auto* statement = database.getDb().prepare ("select count(*) from AssignedTags where tagid = ?");
        StatementResetter resetter (statement);
        statement->bindInt64 (1, tagId);

        if (statement->step() && !statement->done && statement->getInt64 (0) > 0)
            counts[tag] = statement->getInt64 (0);
    }

    return counts;
}
