#pragma once

#include "sv_system_context.h"

#include <database/cloud_item_lite.h>

#include <vector>

/**
    Builds the "Add to collection" submenu of the item menus: the collection last added to, a new
    collection, then every collection the user owns, by position.

    The last collection is the one named by the application option
    "last_collection_item_was_added_to"; it is offered only when the option holds a well-formed
    uuid of a collection that exists and is not deleted. With items given, each entry adds them;
    with an empty list, each acts on the browser's current selection, and the last collection's
    entry is the command 7024 ("Add items to last collection") of the context's command manager,
    so it shows that command's key.

    Every entry keeps its own copies of the context, the items and its collection, so the menu may
    outlive the code that built it. An entry chosen after the sample browser has gone (a menu left
    open across a log-out) does nothing.

    Reads the collections store on the calling thread. Message thread.

    @param context  reaches the collections store (none: no collections are listed), the browser's
                    CollectionsUtils and the command manager
    @param items    the items to add; empty for the browser's selection
*/
juce::PopupMenu buildAddToCollectionMenu (const SystemContext& context,
                                          const std::vector<CloudItemLite>& items);

/** The command that adds the browser's selection to the collection last added to. */
constexpr juce::CommandID addItemsToLastCollectionCommand = 7024;
