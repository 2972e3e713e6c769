#pragma once

#include "z_search.h"

#include <vector>

// Helpers of the tag preparation of a search (the "tag:" and "exacttag:" nodes and
// ZSearchString::prepareTagPreload() are defined in tag_preload.cpp).

/** The statement that reads the rows carrying any of numTags tags: one "?" per tag. */
juce::String makeTagRowsStatement (int numTags);

/** The key under which the main library's search tag cache keeps the rows of a tag node: a digest
    of the node's tags in their order. A tag whose subtree changes in the catalogue gets another
    key, so rows read for its former subtree are not used for the new one.
*/
juce::Uuid makeTagSetKey (const std::vector<juce::Uuid>& tags);

/** The "tag:" nodes joined to the whole expression by AND alone (so every result carries one of
    their tags), right operands first. Anything below an OR, a NOT or another term is left out.
*/
std::vector<ZSearchString::SearchTagPreloadStrategy*> findVitalTagNodes (ZSearchString::Expression* root);

/** Every tag of the subtrees of the tree's "tag:" nodes, each once, in uuid order. */
std::vector<juce::Uuid> collectTagNodeTags (ZSearchString::Expression* root);

/**
    The number of items carrying each of the tags (tags no item carries are left out), read from
    AssignedTags on the calling thread's connection. Stops early, with what it has, when the
    calling thread is asked to exit.

    The database search calls it for the tags of its expression: the counts only decide which
    tag category narrows the statement and which tag nodes are preloaded, never which items match.
*/
ZSearchString::TagCountMap countTaggedItems (LocalSampleDatabase& database,
                                             const std::vector<juce::Uuid>& tags);
