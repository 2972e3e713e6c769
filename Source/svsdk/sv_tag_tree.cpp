// Parent links come from the web service. A cycle there would be a server fault, but it must
// not hang the application, so every walk here is bounded: parent chains stop after 255 steps,
// name walks after 100, descendant walks visit each tag once and go at most 255 levels deep, and
// the sorts use std::stable_sort, which stays within its range even when the comparisons of
// cyclic or incomplete data are not a consistent order.

#include "sv_tag_tree.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

namespace svsdk
{

namespace
{
// getParentChain() uses this as the largest list size, while isTagOrDescendantOf() counts steps up
// to and including it, so that one compares the tag itself and up to 255 ancestors.
constexpr size_t maxChainLength = 255;
constexpr int maxNameWalk = 100;
constexpr int maxDescendantDepth = 255;

/** The tag-type roots in the order by which sortOrder groups tags; other roots come after. */
int typeRootIndex (const juce::Uuid& root)
{
    // The position in this array is the sort rank, so a tag under the genre root ranks 2. The loop
    // bound and the final return value must both stay equal to the number of entries.
    const juce::Uuid order[] = {SpecialUuids::contentTypeCategory, SpecialUuids::instrumentCategory,
                                SpecialUuids::genreCategory, SpecialUuids::formatCategory,
                                SpecialUuids::labelCategory};

    for (int i = 0; i < 5; ++i)
        if (order[i] == root)
            return i;

    return 5;
}

/** A record handed out for a uuid the tree cannot answer for. */
SvTag makePlaceholder (const juce::Uuid& uuid, const juce::String& name)
{
    SvTag tag;
    tag.uuid = uuid;
    // Hanging the placeholder below the top root ends a walk over parentId: isTagOrAncestorNamed()
    // meets the root on its next step and stops.
    tag.parentId = SpecialUuids::tagTreeRoot;
    tag.name = name;
    tag.readOnly = true;
    tag.colour = juce::Colours::white;
    return tag;
}
} // namespace

//==============================================================================
TagTree::TagTree (UnknownTagCallback onUnknownTag) : unknownTagCallback (std::move (onUnknownTag)) {}

TagTree::~TagTree() = default;

//==============================================================================
bool TagTree::isEmpty() const
{
    const juce::ScopedLock sl (lock);
    return tags.empty();
}

SvTag TagTree::getTag (const juce::Uuid& tag) const
{
    // Tested before the lookup, so the null uuid is never reported through the callback.
    if (tag.isNull())
        return makePlaceholder (tag, "NULL");

    {
        // The copy is made while the lock is held, because another thread may replace or erase the
        // record as soon as it is released.
        const juce::ScopedLock sl (lock);
        const auto found = tags.find (tag);

        if (found != tags.end())
            return found->second;
    }

    // Reported outside the lock, so the callback may query the tree from any thread.
    if (unknownTagCallback)
        unknownTagCallback (tag);

    // The first 8 characters are the first group of the dashed text, so an absent
    // 5dcb4009-f101-46d9-8da8-f0f96e2c386d is named "INVALID 5dcb4009".
    return makePlaceholder (tag, "INVALID " + tag.toDashedString().substring (0, 8));
}

void TagTree::storeTag (const SvTag& tag)
{
    // Both tables change under one lock, so no reader finds a tag in one and not in the other.
    // replaceTags() calls this while already holding the lock, which relies on the lock being
    // re-entrant.
    const juce::ScopedLock sl (lock);
    tags[tag.uuid] = tag;
    parents[tag.uuid] = tag.parentId;
}

void TagTree::removeTag (const juce::Uuid& tag)
{
    const juce::ScopedLock sl (lock);
    tags.erase (tag);
    // Only the tag's own link goes. A child still names it as its parent, so the child's chain
    // becomes the child followed by this uuid, and ends there.
    parents.erase (tag);
}

void TagTree::replaceTags (const std::vector<SvTag>& records)
{
    // Held across the clearing and all the storing, so other threads see the old set or the new
    // one, never an empty or half-filled tree.
    const juce::ScopedLock sl (lock);
    tags.clear();
    parents.clear();

    for (auto& record : records)
        storeTag (record);
}

std::vector<SvTag> TagTree::getAllRecords() const
{
    const juce::ScopedLock sl (lock);
    std::vector<SvTag> records;
    records.reserve (tags.size());

    for (auto& entry : tags)
        records.push_back (entry.second);

    return records;
}

//==============================================================================
std::vector<juce::Uuid> TagTree::getParentChain (const juce::Uuid& tag) const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::Uuid> chain;
    auto current = tag;

    // The chain runs from the tag upwards: for A below B below the top root it is {A, B}. In a
    // cycle of A and B the two alternate until the list holds 255 entries.
    while (chain.size() < maxChainLength)
    {
        if (current == SpecialUuids::tagTreeRoot || current == SpecialUuids::noSuchTag)
            break;

        // Added before the parent is looked up, which is why a tag without an entry still appears
        // as the last element.
        chain.push_back (current);
        const auto parent = parents.find (current);

        if (parent == parents.end())
            break;

        current = parent->second;
    }

    return chain;
}

juce::Uuid TagTree::getRootTag (const juce::Uuid& tag) const
{
    const auto chain = getParentChain (tag);

    if (chain.empty())
        return juce::Uuid::null();

    // This has to come before the size test and the indexing below. The user tags root alone gives
    // a chain of one entry, and a user tag directly below it gives {tag, root}, where the second
    // to last entry would be the tag itself.
    if (chain.back() == SpecialUuids::userTagsParent)
        return SpecialUuids::userTagsParent;

    if (chain.size() < 2)
        return juce::Uuid::null();

    // The last entry is the top-level tag, so the type root is the one before it: {a, b, c, top}
    // gives c, and {c, top} gives c as well.
    return chain[chain.size() - 2];
}

juce::String TagTree::getRootName (const juce::Uuid& tag) const
{
    // Follows the same steps as getRootTag(), but keeps the lock from the chain walk to the name
    // lookup, so the name belongs to the tree state that the chain was read from.
    const juce::ScopedLock sl (lock);
    const auto chain = getParentChain (tag);

    if (chain.empty())
        return {};

    if (chain.back() == SpecialUuids::userTagsParent)
        return "User Tags";

    if (chain.size() < 2)
        return {};

    // Every chain entry except the last had a parent entry, so this is a tag the tree holds and
    // getTag() does not reach the callback.
    return getTag (chain[chain.size() - 2]).name;
}

bool TagTree::isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const
{
    // Walks the parent table directly instead of using getParentChain(), whose result leaves out
    // the top root. Here the top root can be asked for as the ancestor.
    const juce::ScopedLock sl (lock);
    auto current = tag;

    for (size_t step = 0; step <= maxChainLength; ++step)
    {
        // Compared before the lookup, so a tag counts as lying under itself even when the tree
        // lacks it, and an ancestor without a record still matches its children.
        if (current == ancestor)
            return true;

        const auto parent = parents.find (current);

        if (parent == parents.end())
            return false;

        current = parent->second;
    }

    return false;
}

bool TagTree::isTagOrAncestorNamed (const juce::Uuid& tag, const juce::String& name) const
{
    const juce::ScopedLock sl (lock);
    auto current = tag;

    for (int step = 0; step < maxNameWalk; ++step)
    {
        if (current == SpecialUuids::tagTreeRoot || current == SpecialUuids::noSuchTag)
            return false;

        // The lock is held here, so for a tag the tree lacks the unknown-tag callback runs under
        // it. The re-entrant lock lets the callback query the tree from this same thread.
        const auto record = getTag (current);

        if (record.name == name)
            return true;

        current = record.parentId;
    }

    return false;
}

std::vector<juce::Uuid> TagTree::getChildTags (const juce::Uuid& parent) const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::Uuid> children;

    // Scans the whole table on each call. getDescendantTags() builds an index instead of calling
    // this for each tag it visits.
    for (auto& entry : tags)
        if (entry.second.parentId == parent)
            children.push_back (entry.first);

    return children;
}

std::vector<juce::Uuid> TagTree::getDescendantTags (const juce::Uuid& tag, int depth) const
{
    std::vector<juce::Uuid> result;

    if (depth <= 0)
        return result;

    const juce::ScopedLock sl (lock);

    // One pass over the table instead of one per visited tag.
    std::unordered_map<juce::Uuid, std::vector<juce::Uuid>> childrenOf;

    for (auto& entry : tags)
        childrenOf[entry.second.parentId].push_back (entry.first);

    // Starting with the tag itself keeps it out of its own result when a cycle leads back to it.
    std::unordered_set<juce::Uuid> visited{tag};

    // A std::function, because the lambda calls itself by name. It captures locals by reference
    // and must not outlive this call.
    std::function<void (const juce::Uuid&, int)> addBelow = [&] (const juce::Uuid& parent, int levels)
    {
        const auto found = childrenOf.find (parent);

        if (found == childrenOf.end())
            return;

        std::vector<juce::Uuid> children;

        // All siblings are marked and appended before any of them is descended into. With children
        // A and B, A1 below A, A1a below A1 and B1 below B, depth 3 gives A, B, A1, A1a, B1.
        for (auto& child : found->second)
            if (visited.insert (child).second)
                children.push_back (child);

        result.insert (result.end(), children.begin(), children.end());

        if (levels > 1)
            for (auto& child : children)
                addBelow (child, levels - 1);
    };

    // The cap also limits how deep the recursion can go, whatever depth the caller passes.
    addBelow (tag, std::min (depth, maxDescendantDepth));
    return result;
}

bool TagTree::hasChildTags (const juce::Uuid& tag) const
{
    const juce::ScopedLock sl (lock);

    // The parent table is enough here, since storeTag() and removeTag() keep it in step with the
    // records; the search stops at the first child.
    for (auto& entry : parents)
        if (entry.second == tag)
            return true;

    return false;
}

std::vector<juce::Uuid> TagTree::getTagsWithAncestors (const std::vector<juce::Uuid>& list) const
{
    const juce::ScopedLock sl (lock);
    std::set<juce::Uuid> all; // juce::Uuid orders by its bytes, unsigned, from the first

    for (auto& tag : list)
        for (auto& member : getParentChain (tag))
            if (member != SpecialUuids::tagTreeSystemLocation)
                all.insert (member);

    return {all.begin(), all.end()};
}

bool TagTree::containsTag (const juce::Uuid& tag) const
{
    const juce::ScopedLock sl (lock);
    // A plain lookup rather than getTag(), which would report an absent tag.
    return tags.find (tag) != tags.end();
}

std::vector<juce::Uuid> TagTree::getAllTags() const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::Uuid> all;
    all.reserve (tags.size());

    for (auto& entry : tags)
        all.push_back (entry.first);

    return all;
}

//==============================================================================
juce::Uuid TagTree::findTagByName (const juce::String& name) const
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : tags)
        if (entry.second.name == name)
            return entry.first;

    return SpecialUuids::noSuchTag;
}

juce::Uuid TagTree::findTagByNameUnder (const juce::Uuid& parent, const juce::String& name) const
{
    // The direct children come first in this list, so a match among them wins over one further
    // down.
    const auto below = getDescendantTags (parent.isNull() ? SpecialUuids::tagTreeRoot : parent, 10);

    for (auto& tag : below)
    {
        const juce::ScopedLock sl (lock);
        const auto found = tags.find (tag);

        // The lock was released after the descendants were listed, so a tag may have been removed
        // since; such a tag is passed over.
        if (found != tags.end() && found->second.name == name)
            return tag;
    }

    return juce::Uuid::null();
}

juce::Uuid TagTree::findDescendantByName (const juce::String& name, const juce::Uuid& root) const
{
    const auto below = getDescendantTags (root, 10);
    // Taken only after the list was built, hence the check for tags that have gone. Unlike
    // findTagByNameUnder(), a null root is not replaced by the top root.
    const juce::ScopedLock sl (lock);

    for (auto& tag : below)
    {
        const auto found = tags.find (tag);

        if (found != tags.end() && found->second.name.equalsIgnoreCase (name))
            return tag;
    }

    return juce::Uuid::null();
}

std::vector<juce::Uuid> TagTree::findTags (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::Uuid> found;

    for (auto& entry : tags)
    {
        const auto& name = entry.second.name;

        // The two tests look in opposite directions: the name may begin with the text, or the text
        // may contain the name. "kick" finds "Kick Ravu" by its beginning; "kick drum" finds
        // "Kick" as a word, while "Kick Ravu" meets neither test.
        if (text.isEmpty() || name.startsWithIgnoreCase (text) || text.containsWholeWordIgnoreCase (name))
            found.push_back (entry.first);
    }

    return found;
}

bool TagTree::isTagNameUnusedIgnoringCase (const juce::String& name, const juce::Uuid& ignoredTag) const
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : tags)
        if (entry.first != ignoredTag && entry.second.name.equalsIgnoreCase (name))
            return false;

    return true;
}

bool TagTree::isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : tags)
        if (entry.first != ignoredTag && entry.second.name == name)
            return false;

    return true;
}

//==============================================================================
bool TagTree::compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const
{
    const juce::ScopedLock sl (lock);
    const auto foundA = tags.find (a);
    const auto foundB = tags.find (b);

    // With an unknown tag on either side the answer is false in both directions, so a sort would
    // treat the pair as equal.
    return foundA != tags.end() && foundB != tags.end() &&
           foundA->second.sortOrder < foundB->second.sortOrder;
}

void TagTree::sortBySortOrder (std::vector<juce::Uuid>& list) const
{
    const juce::ScopedLock sl (lock);

    // compareSortOrder() finds an unknown tag equal to every other, which is no strict weak order
    // (both sorts require one). Here known tags come first by sortOrder and unknown ones after
    // them; each run of equals keeps its order.
    const auto rank = [this] (const juce::Uuid& tag)
    {
        const auto found = tags.find (tag);
        // Pairs compare by their first member, then the second. Known tags with positions 7 and 3
        // and an unknown one between them come out as 3, 7, unknown.
        return found != tags.end() ? std::make_pair (0, found->second.sortOrder) : std::make_pair (1, 0);
    };

    std::stable_sort (list.begin(), list.end(),
                      [&rank] (const juce::Uuid& a, const juce::Uuid& b) { return rank (a) < rank (b); });
}

// Works in two passes over one list: the first sort sets sortOrder, the second rearranges that
// result and sets gridSortOrder. Both sorts are stable, so tags that tie in the second pass stay
// in sortOrder. The lock is held throughout, so the facts gathered at the start remain true to the
// tables.
void TagTree::computeSortOrders()
{
    const juce::ScopedLock sl (lock);

    // What the comparisons ask of each tag, read once rather than in every comparison.
    struct Facts
    {
        std::vector<juce::Uuid> chain;
        juce::Uuid root;
        juce::String upperName;
    };

    // Needs an entry for every tag before sorting starts, because the comparisons use operator[],
    // which would otherwise insert empty facts.
    std::unordered_map<juce::Uuid, Facts> facts;
    std::vector<juce::Uuid> order;
    order.reserve (tags.size());

    std::unordered_set<juce::Uuid> parentsWithChildren;

    // Collects each uuid that is named as a parent, so the grid comparison can tell a branch from
    // a leaf without the table scan of hasChildTags().
    for (auto& entry : parents)
        parentsWithChildren.insert (entry.second);

    for (auto& entry : tags)
    {
        order.push_back (entry.first);
        auto& f = facts[entry.first];
        f.chain = getParentChain (entry.first);
        f.root = getRootTag (entry.first);
        f.upperName = entry.second.name.toUpperCase();
    }

    // Names null as getTag() does but never calls the callback. It matters for top-level tags,
    // whose root is null and which therefore sort as "NULL" among the other roots.
    const auto nameOf = [this] (const juce::Uuid& tag) -> juce::String
    {
        if (tag.isNull())
            return "NULL";

        const auto found = tags.find (tag);
        return found != tags.end() ? found->second.name : juce::String();
    };

    const auto upperNameOf = [this, &facts] (const juce::Uuid& tag) -> juce::String
    {
        const auto found = facts.find (tag);
        // The last entry of a chain can be a uuid without a record; it gets an empty name and so
        // sorts before named siblings.
        return found != facts.end() ? found->second.upperName : juce::String();
    };

    std::stable_sort (order.begin(), order.end(),
                      [&] (const juce::Uuid& a, const juce::Uuid& b)
                      {
                          const auto& fa = facts[a];
                          const auto& fb = facts[b];

                          // Within one type only the name counts, not the depth in the tree: a
                          // deep tag can come before its own parent.
                          if (fa.root == fb.root)
                              return fa.upperName < fb.upperName;

                          const auto ia = typeRootIndex (fa.root);
                          const auto ib = typeRootIndex (fb.root);

                          if (ia != ib)
                              return ia < ib;

                          // Reached only when both roots are outside the five fixed types, as two
                          // different roots of those types have different indices.
                          return nameOf (fa.root) < nameOf (fb.root);
                      });

    // Positions are consecutive from 0. With "Kick" and "Bass" below the instrument root and
    // "Ambient" below the genre root, Bass gets 0, Kick 1 and Ambient 2.
    for (size_t i = 0; i < order.size(); ++i)
        tags[order[i]].sortOrder = (int)i;

    // Remembers each answer, since the sort asks about the same tags repeatedly and every answer
    // costs a walk up the parents. It is valid only while the lock keeps the links unchanged.
    std::unordered_map<juce::Uuid, bool> underInstrument;

    const auto isUnderInstrument = [&] (const juce::Uuid& tag)
    {
        const auto found = underInstrument.find (tag);

        if (found != underInstrument.end())
            return found->second;

        return underInstrument[tag] = isTagOrDescendantOf (tag, SpecialUuids::instrumentCategory);
    };

    std::stable_sort (order.begin(), order.end(),
                      [&] (const juce::Uuid& a, const juce::Uuid& b)
                      {
                          const auto& ca = facts[a].chain;
                          const auto& cb = facts[b].chain;
                          // Chains run from the tag to the top, so shared ancestors are at the
                          // back. For {kick, drums, top} and {snare, drums, top} both counts drop
                          // from 3 to 1, leaving kick and snare to be compared.
                          auto restA = ca.size(), restB = cb.size();

                          // Drop the shared ancestors.
                          while (restA > 0 && restB > 0 && ca[restA - 1] == cb[restB - 1])
                          {
                              --restA;
                              --restB;
                          }

                          // An ancestor precedes its descendants.
                          if (restA == 0 || restB == 0)
                              return restB > 0;

                          // These are the highest entries at which the two chains part. Deciding
                          // by them rather than by a and b moves whole branches together, which
                          // gives the depth-first order.
                          const auto& x = ca[restA - 1];
                          const auto& y = cb[restB - 1];

                          // x and y differ at this point, so at most one of them is the user tags
                          // root, and the order of these two tests does not matter.
                          if (y == SpecialUuids::userTagsParent)
                              return true;

                          if (x == SpecialUuids::userTagsParent)
                              return false;

                          if (isUnderInstrument (x))
                          {
                              const auto xHasChildren = parentsWithChildren.count (x) > 0;
                              const auto yHasChildren = parentsWithChildren.count (y) > 0;

                              if (xHasChildren != yHasChildren)
                                  return !xHasChildren;
                          }

                          return upperNameOf (x) < upperNameOf (y);
                      });

    for (size_t i = 0; i < order.size(); ++i)
        tags[order[i]].gridSortOrder = (int)i;
}

void TagTree::markHiddenTags()
{
    const juce::ScopedLock sl (lock);

    for (auto& entry : tags)
    {
        const auto& uuid = entry.first;

        // The two branch roots are flagged along with everything below them, whereas the single
        // hidden tag is matched by equality, which leaves its children alone. Records stored later
        // bring their own flag, so this must run again after them.
        if (isTagOrDescendantOf (uuid, SpecialUuids::catalogueFlaggedSearchBranch) ||
            isTagOrDescendantOf (uuid, SpecialUuids::catalogueFlaggedBranch) || uuid == TagUuids::hiddenTag)
        {
            entry.second.hidden = true;
        }
    }
}

//==============================================================================
juce::StringPairArray TagTree::describeTagsForAnalytics (const std::vector<juce::Uuid>& list) const
{
    const juce::ScopedLock sl (lock);
    std::map<juce::String, juce::StringArray> groups; // juce::String orders by code point

    // A tag without a root name falls into the group with the empty name, whose key is just
    // "selected_tags_". A tag listed twice has its name added twice.
    for (auto& tag : list)
        groups[getRootName (tag)].add (getTag (tag).name);

    juce::StringPairArray pairs;

    for (auto& group : groups)
        pairs.set ("selected_tags_" + group.first.toLowerCase(),
                   group.second.joinIntoString (",").toUpperCase());

    return pairs;
}

std::vector<juce::Uuid> TagTree::getTopGenreTagsByCount (const std::map<juce::Uuid, int>& counts,
                                                         int limit) const
{
    std::vector<std::pair<int, juce::Uuid>> byCount;

    for (auto& entry : counts)
        byCount.emplace_back (entry.second, entry.first);

    // The map delivers its entries in uuid order and the sort is stable, so tags with equal counts
    // stay in that order.
    std::stable_sort (byCount.begin(), byCount.end(),
                      [] (const auto& a, const auto& b) { return a.first > b.first; });

    std::vector<juce::Uuid> result;

    for (auto& entry : byCount)
    {
        // Checked before adding, so a limit of 0 or less gives an empty list. Filtering after the
        // sort means the parent walks stop as soon as enough tags are found.
        if ((int)result.size() >= limit)
            break;

        if (isTagOrDescendantOf (entry.second, SpecialUuids::genreCategory))
            result.push_back (entry.second);
    }

    return result;
}

std::map<juce::Uuid, int> TagTree::getSelectionTagStates (const std::map<juce::Uuid, int>& counts,
                                                          int itemCount) const
{
    std::map<juce::Uuid, int> states;

    for (auto& entry : counts)
    {
        // Equality is tested first, so a count of 0 among 0 items gives 1, not 0. With 3 items,
        // counts of 3, 0 and 2 give 1, 0 and 2. The tree itself is not consulted, so no lock is
        // taken.
        if (entry.second == itemCount)
            states[entry.first] = 1;
        else if (entry.second <= 0)
            states[entry.first] = 0;
        else
            states[entry.first] = 2;
    }

    return states;
}

//==============================================================================
juce::StringArray
TagTree::checkConsistency (const std::function<juce::String (const SvTag&)>& describeTag) const
{
    // describeTag is called with this lock held, so it may query the tree on this thread but must
    // not wait for another thread that needs it.
    const juce::ScopedLock sl (lock);
    juce::StringArray lines;
    std::set<juce::String> seenNames;

    for (auto& entry : tags)
    {
        const auto& tag = entry.second;

        // The three checks are independent, so one tag can produce several lines. The top root is
        // exempt from the parent check.
        if (parents.find (tag.uuid) == parents.end() && tag.uuid != SpecialUuids::tagTreeRoot)
            lines.add ("tag orphan found: " + describeTag (tag));

        if (!tag.name.containsNonWhitespaceChars())
            lines.add ("tag missing name: " + describeTag (tag));

        const auto upper = tag.name.toUpperCase();

        // insert() reports false when the name was already there, so the first holder of a name
        // passes and each later one adds a line: "Kick", "KICK" and "kick" give two warnings.
        if (!seenNames.insert (upper).second)
            lines.add ("warning: duplicate name " + upper);
    }

    return lines;
}

} // namespace svsdk
