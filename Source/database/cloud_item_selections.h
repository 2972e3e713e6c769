#pragma once

#include "cloud_item.h"
#include "library_flag_queries.h"

#include <functional>
#include <vector>

class SqlChildInfoCache;

//==============================================================================
/*
    Helpers that work on a selection: a list of items picked by the user in the library tree or
    the results, in the order they were picked. Each runs on the calling thread with its own
    connection.
*/

/**
    The tags of a selection with, for each, the number of selected files that carry it, and in
    fileCount the number of files the selection stands for; comparing a tag's count with
    fileCount tells whether all, some or none of the files carry it.

    A folder stands for every file below it: its figures come from the count cache, not from a
    walk. Items below a selected folder are left out so that nothing is counted twice. A null
    handle counts as a file without tags.
*/
TagCountMap getTagCountsForSelection (const std::vector<CloudItem>& selection, SqlChildInfoCache& counts,
                                      int& fileCount);

/** Adds each count of source to the entry of the same tag in target, a missing entry starting
    at 0. Both maps order tags the same way (by their 16 bytes), so any map of tag counts will do.
*/
template <typename TargetMap, typename SourceMap>
void addTagCounts (TargetMap& target, const SourceMap& source)
{
    for (const auto& [tag, count] : source)
        target[tag] += count;
}

/**
    Replaces each folder of the list by every file below it, depth first in the order the
    database lists children; the files that were listed keep their places and the expanded files
    follow them. Every folder is walked once, also when the list names it and a folder above it,
    or when the rows' parents form a loop.

    Made for background work: shouldCancel is asked before the walk, at every folder and before
    each change of the list. Cancelled before the files were appended, the list is unchanged;
    after that, it holds its earlier entries followed by the files (its folders not yet removed).
*/
void expandFoldersToFiles (std::vector<CloudItem>& items, std::function<bool()> shouldCancel);

/** Removes, keeping the order of the rest, every folder of which a direct child is also in the
    list, so that an operation on the list acts on the child rather than on all of the folder.
*/
void removeFoldersWithListedChildren (std::vector<CloudItem>& items);
