#pragma once

#include <svsdk/sv_tag.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace svsdk
{

/** Fixed tags that the catalogue compares against beside those in SpecialUuids. */
namespace TagUuids
{
/** This tag alone is hidden (its children are not). */
inline const juce::Uuid hiddenTag = uuidFromText ("5dcb4009-f101-46d9-8da8-f0f96e2c386d");
} // namespace TagUuids

//==============================================================================
/**
    The tag catalogue's records and the questions asked of them: parent chains, children and
    descendants, tag-type roots and their names, name searches, the two sort positions, the hidden
    flags and a few operations over per-tag counts.

    It reads no file, asks no service and starts no thread: whoever owns it fills it with records
    (the catalogue from its cache file and its download, a test with plain values).

    Any thread may read and write it. Every operation holds the tree's re-entrant lock for its
    whole run (findTagByNameUnder() and the operations over counts take it once per lookup), so it
    sees one state of the tables; records are handed out as copies. An owner that needs several
    operations to be one step holds getLock() around them.
*/
class TagTree
{
public:
    /** Receives a uuid that getTag() was asked for and the tree lacks. */
    using UnknownTagCallback = std::function<void (const juce::Uuid& tag)>;

    /** An empty tree.

        @param onUnknownTag  see getTag(); may be empty
    */
    explicit TagTree (UnknownTagCallback onUnknownTag = {});

    ~TagTree();

    //==============================================================================
    /** The lock that every operation takes; re-entrant, so the operations may be called while
        holding it. Hold it to make several operations one step, and never while waiting for
        another thread that reads the tree.
    */
    const juce::CriticalSection& getLock() const noexcept { return lock; }

    //==============================================================================
    /** True while the tree holds no tag. */
    bool isEmpty() const;

    /** A copy of the tag's record.

        The null uuid gives a placeholder named "NULL". A uuid the tree lacks calls the
        unknown-tag callback (on this thread, outside the lock unless the caller holds it) and
        gives a placeholder named "INVALID " plus the first 8 characters of the uuid. Placeholders
        hang below the top root, are read-only and opaque white, and are not stored. Use
        containsTag() first to ask without a report.
    */
    SvTag getTag (const juce::Uuid& tag) const;

    /** Stores the record, replacing every field of an existing one with the same uuid (the hidden
        flag and sort positions included), and links the tag to its parentId.
    */
    void storeTag (const SvTag& tag);

    /** Removes the tag; an absent one is ignored. Its children are not removed and keep their
        link to it.
    */
    void removeTag (const juce::Uuid& tag);

    /** Empties the tree, then stores the records in the given order (a later record with the same
        uuid replaces an earlier one), as one step.
    */
    void replaceTags (const std::vector<SvTag>& records);

    /** A copy of every record, in catalogue order. */
    std::vector<SvTag> getAllRecords() const;

    /** True when the tree holds the tag. Reports nothing. */
    bool containsTag (const juce::Uuid& tag) const;

    /** Every tag, in catalogue order (unsorted, stable while the tree does not change). */
    std::vector<juce::Uuid> getAllTags() const;

    //==============================================================================
    /** The tag, its parent, grandparent and so on up to its top-level tag; never the top root
        (so the top root gives an empty list). The walk stops before the missing-tag marker and
        after a tag that the tree lacks (so such a tag gives just itself); at most 255 entries,
        which also ends a parent cycle.
    */
    std::vector<juce::Uuid> getParentChain (const juce::Uuid& tag) const;

    /** The tag-type root above a tag (such as "INSTRUMENT"), the tag itself when it is one, or the
        user tags root for the user's own tags; null for top-level tags and unknown tags.
    */
    juce::Uuid getRootTag (const juce::Uuid& tag) const;

    /** The name of getRootTag(), "User Tags" for the user's own tags, empty when there is none. */
    juce::String getRootName (const juce::Uuid& tag) const;

    /** True when the tag is the ancestor or lies below it. Bounded, so a parent cycle ends. */
    bool isTagOrDescendantOf (const juce::Uuid& tag, const juce::Uuid& ancestor) const;

    /** True when the tag or one of its first 99 ancestors is named exactly so; the top root and
        the missing-tag marker end the walk. Names are read through getTag(), so a walk that
        reaches a tag the tree lacks reports it.
    */
    bool isTagOrAncestorNamed (const juce::Uuid& tag, const juce::String& name) const;

    /** Every tag whose parent is the given tag, in catalogue order. */
    std::vector<juce::Uuid> getChildTags (const juce::Uuid& parent) const;

    /** The children (catalogue order), then for each child in turn its descendants one level
        less deep. Depth 1 gives the children alone, 0 or less nothing. Each tag appears once, and
        the depth is capped at 255, so a parent cycle ends.
    */
    std::vector<juce::Uuid> getDescendantTags (const juce::Uuid& tag, int depth) const;

    /** True when some tag names this one as its parent. */
    bool hasChildTags (const juce::Uuid& tag) const;

    /** The given tags and all their ancestors, each once, without the system tag root and the top
        root, ordered by their bytes.
    */
    std::vector<juce::Uuid> getTagsWithAncestors (const std::vector<juce::Uuid>& tags) const;

    //==============================================================================
    /** The first tag in catalogue order named exactly so, else SpecialUuids::noSuchTag (a uuid
        that matches nothing when put into a query). Names are not unique: prefer
        findTagByNameUnder() when the branch is known.
    */
    juce::Uuid findTagByName (const juce::String& name) const;

    /** The first of the parent's descendants (to depth 10) named exactly so; a null parent stands
        for the top root. Null when there is none (unlike findTagByName()).
    */
    juce::Uuid findTagByNameUnder (const juce::Uuid& parent, const juce::String& name) const;

    /** The first of the root's descendants (to depth 10, in getDescendantTags() order) whose name
        equals the name ignoring case; null when there is none. For names a person typed or a
        page wrote, whose case need not match the catalogue's.
    */
    juce::Uuid findDescendantByName (const juce::String& name, const juce::Uuid& root) const;

    /** Every tag, in catalogue order, whose name starts with the text or occurs in the text as a
        whole word, both ignoring case: "kick drum" finds "Kick" and "Kick Ravu". Empty text gives
        every tag.
    */
    std::vector<juce::Uuid> findTags (const juce::String& text) const;

    /** False when a tag other than ignoredTag is named exactly so. */
    bool isTagNameUnused (const juce::String& name, const juce::Uuid& ignoredTag) const;

    /** False when a tag other than ignoredTag has this name in any case. */
    bool isTagNameUnusedIgnoringCase (const juce::String& name, const juce::Uuid& ignoredTag) const;

    //==============================================================================
    /** True only when both tags are known and a's sortOrder is below b's: a comparator for lists
        of tags. Meaningful once computeSortOrders() ran.
    */
    bool compareSortOrder (const juce::Uuid& a, const juce::Uuid& b) const;

    /** Sorts the tags in place by sortOrder, as compareSortOrder() orders them; tags the
        catalogue does not hold go after the known ones, keeping their order.
    */
    void sortBySortOrder (std::vector<juce::Uuid>& tags) const;

    /** Gives every tag its sortOrder (by tag type: content type, instrument, genre, format,
        label, then others; then upper-cased name) and its gridSortOrder (the tree in depth-first
        order, siblings by upper-cased name, instrument leaves before branches, the user tags last).
        Stored records keep these until the next computation; records stored afterwards keep the
        positions they were given.
    */
    void computeSortOrders();

    /** Sets the hidden flag of the tags below the hidden roots and of the hidden tag. Only sets:
        a flag once set stays until the record is replaced.
    */
    void markHiddenTags();

    //==============================================================================
    /** For a usage event: the names of the tags grouped by getRootName(), one pair per group in
        ascending group order, key "selected_tags_" + lower-case group name, value the upper-cased
        names joined with ",". Names are read through getTag(), so unknown tags are reported.
    */
    juce::StringPairArray describeTagsForAnalytics (const std::vector<juce::Uuid>& tags) const;

    /** The counted tags that are the genre root or lie below it, highest count first, at most
        limit of them.
    */
    std::vector<juce::Uuid> getTopGenreTagsByCount (const std::map<juce::Uuid, int>& counts, int limit) const;

    /** For each counted tag among selected items: 1 when every item carries it (count equals
        itemCount), 0 when none does, otherwise 2 (some).
    */
    std::map<juce::Uuid, int> getSelectionTagStates (const std::map<juce::Uuid, int>& counts,
                                                     int itemCount) const;

    //==============================================================================
    /** Report lines for the library validator, in catalogue order: tags without a parent entry,
        tags without a name (white space alone counts as none) and duplicate upper-cased names.
        Repairs nothing.

        @param describeTag  the text that follows "tag orphan found: " and "tag missing name: "
    */
    juce::StringArray checkConsistency (const std::function<juce::String (const SvTag&)>& describeTag) const;

private:
    //==============================================================================
    juce::CriticalSection lock;
    std::unordered_map<juce::Uuid, SvTag> tags;         // guarded by lock
    std::unordered_map<juce::Uuid, juce::Uuid> parents; // guarded by lock; in step with tags
    const UnknownTagCallback unknownTagCallback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagTree)
};

} // namespace svsdk
