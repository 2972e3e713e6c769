/*
 * Turns the browser's selection into what a device load needs: the item, its file on disk, its
 * kind and its tempos. Callers select and resolve on the message thread, then find or download the
 * file on the device's worker. Nothing is kept between calls.
 */
#include "sv_elektron_library_drop.h"

#include <api/sv_api.h>
#include <auditionplayer/sv_audition_player.h>
#include <browser/sv_selection_manager.h>
#include <database/local_sample_database_schema.h>
#include <sync/z_threaded_downloader.h>

#include <algorithm>

namespace ElektronLibraryDrop
{
namespace
{
bool contains (const std::vector<juce::Uuid>& tags, const juce::Uuid& tag)
{
    return std::find (tags.begin(), tags.end(), tag) != tags.end();
}
} // namespace

std::vector<CloudItem> getSelectedItems (const SystemContext& context)
{
    auto* selection = context.getSelectionManager();
    auto* provider = selection != nullptr ? selection->getSelectionProvider() : nullptr;
    return provider != nullptr ? provider->getSelectedItems (0) : std::vector<CloudItem>();
}

CloudItem resolveInLibrary (const SystemContext& context, const CloudItem& item)
{
    return item.resolve (context.localDatabase);
}

bool isOwned (const CloudItem& resolvedItem)
{
    return resolvedItem.isInMainDatabase();
}

double getAuditionTempo (const SystemContext& context)
{
    auto* player = context.getAuditionPlayer();
    return player != nullptr ? player->getTempo().getTempo() : 0.0;
}

// The one-shot test comes first and wins: tags holding both uuids give 0 here, while isLoop()
// answers true for the same tags.
int getTrackKind (const std::vector<juce::Uuid>& tags)
{
    if (contains (tags, SpecialUuids::oneShot))
        return 0;

    return contains (tags, SpecialUuids::loop) ? 1 : 2;
}

bool isLoop (const std::vector<juce::Uuid>& tags)
{
    return contains (tags, SpecialUuids::loop);
}

double getSourceTempo (const CloudItem& item)
{
    // Text that is no number also reads as 0.
    return item.getAttribute ("bpm").getDoubleValue();
}

std::optional<juce::File> findLocalFile (const CloudItem& item)
{
    const auto file = item.getFile();

    // existsAsFile() also turns down a folder at that path.
    if (file.getFullPathName().isEmpty() || !file.existsAsFile())
        return std::nullopt;

    return file;
}

std::optional<juce::File> downloadLocalFile (const SystemContext& context, const CloudItem& item)
{
    if (context.apiClient == nullptr || !NonThreadedDownloadTask (*context.apiClient).download (item))
        return std::nullopt;

    // Looked up again instead of relying on the download's result, so a file that did not reach
    // the disk still gives nothing.
    return findLocalFile (item);
}
} // namespace ElektronLibraryDrop
