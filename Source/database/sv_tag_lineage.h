#pragma once

#include <juce_core/juce_core.h>

#include <vector>

//==============================================================================
/**
    What the library needs to know of the tag catalogue to count tags, summarise an item and sort
    items by the tags of one category: the catalogue lives in a layer above the database, so the
    database sees it only through this interface.

    Implementations are read from any thread and take their own lock per call; no call is made
    while holding a lock of the database.
*/
class TagLineage
{
public:
    virtual ~TagLineage() = default;

    /** The tag, its parent, grandparent and so on up to its top-level tag (never the top root of
        the tree). The walk ends after the first tag the catalogue lacks, so such a tag gives
        just itself, and a tag whose parent is missing gives itself and that parent.
    */
    virtual std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const = 0;

    /** The first tag named exactly so, else a uuid that no tag carries. */
    virtual juce::Uuid findTagByName (const juce::String& name) const = 0;

    /** True when the catalogue holds the tag. Reports nothing for one it lacks. */
    virtual bool containsTag (const juce::Uuid& tag) const = 0;

    /** True when the ancestor is the tag itself or on its parent chain, as getParentChain() walks
        it (a missing parent is still reached through its child's link).
    */
    virtual bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const = 0;

    /** The tag's position in the catalogue's order by tag type, then name (0 until the catalogue
        has computed its positions, and for a tag it lacks).
    */
    virtual int getTagSortOrder (const juce::Uuid& tag) const = 0;

    /** The number the catalogue's numbered-tag table (the musical keys, 0 to 11) gives the first
        of the tags, in the given order, that has one; -1 when none has.
    */
    virtual int getKeyOfTags (const std::vector<juce::Uuid>& tags) const = 0;
};
