#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>

#include <optional>
#include <vector>

//==============================================================================
/**
    What the device views need of the library items dragged onto them ("cloudItemSelection"):
    the drag carries nothing itself, the items are the browser's current selection.
*/
namespace ElektronLibraryDrop
{
/** The items of the browser's current selection, in its order; empty without a selection
    manager, a provider or a selection. Message thread.
*/
std::vector<CloudItem> getSelectedItems (const SystemContext& context);

/** The item as the user's library knows it: one held in another database (search results, a
    collection) is replaced by the library's item when the library holds it. Message thread.
*/
CloudItem resolveInLibrary (const SystemContext& context, const CloudItem& item);

/** True when the resolved item belongs to the user's own library, so its file may be sent. */
bool isOwned (const CloudItem& resolvedItem);

/** The audition player's tempo, which uploads are stretched to; 0 while the browser has no
    player. Message thread.
*/
double getAuditionTempo (const SystemContext& context);

/** The kind a track load gets from the item's tags: 0 one-shot (also when it is tagged as a loop
    too), 1 loop, 2 neither.
*/
int getTrackKind (const std::vector<juce::Uuid>& tags);

/** The flag a RAM load gets: the item is tagged as a loop. */
bool isLoop (const std::vector<juce::Uuid>& tags);

/** The item's tempo ("bpm"); 0 when it has none. Reads the database; any thread. */
double getSourceTempo (const CloudItem& item);

/** The item's local file when it is on disk. Reads the database; any thread. */
std::optional<juce::File> findLocalFile (const CloudItem& item);

/** Downloads the item's file with the context's web API and answers where it is now; nothing
    without a web API, without a place for the file or when the download failed. Blocks while it
    downloads: call it on the device's worker.
*/
std::optional<juce::File> downloadLocalFile (const SystemContext& context, const CloudItem& item);
} // namespace ElektronLibraryDrop
