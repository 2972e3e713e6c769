/*
 * Lists the folders of a root on its own low-priority thread, ahead of the scanner that collects
 * the listings with take(). publish() and take() share one bounded queue under a mutex and a
 * condition variable. Both sides must go through the folders in the same depth-first order: the
 * first mismatch abandons the walk for good.
 */
#include "sv_uc_scan_ahead.h"

#include <algorithm>

UcScanAhead::UcScanAhead (const juce::File& rootToWalk, std::vector<FolderIdentity> identitiesAbove,
                          bool reportedTypes)
    : juce::Thread ("sv scan ahead"), root (rootToWalk), rootAbove (std::move (identitiesAbove)),
      useReportedTypes (reportedTypes)
{
    // Without its thread there is no walk: the scanner lists every folder itself.
    if (!startThread (juce::Thread::Priority::low))
        walkEnded = true;
}

UcScanAhead::~UcScanAhead()
{
    {
        // Set under the lock so that a thread about to wait cannot miss it. stopThread (-1) then
        // waits without limit, because run() still uses the members.
        const std::lock_guard<std::mutex> guard (lock);
        abandoned = true;
    }

    signalThreadShouldExit();
    changed.notify_all();
    stopThread (-1);
}

std::optional<UcFolderListing> UcScanAhead::take (const juce::File& folder)
{
    std::unique_lock<std::mutex> guard (lock);
    // A walk that has ended still hands out the listings left in the queue.
    changed.wait (guard, [this] { return abandoned || walkEnded || !ready.empty(); });

    if (abandoned || ready.empty() || ready.front().path != folder.getFullPathName())
    {
        // Out of step: what the walk holds or makes next is of no use any more.
        abandoned = true;
        ready.clear();
        guard.unlock();
        changed.notify_all();
        return std::nullopt;
    }

    auto listing = std::move (ready.front().listing);
    ready.pop_front();
    guard.unlock();
    changed.notify_all();
    return listing;
}

void UcScanAhead::run()
{
    auto above = rootAbove;
    walk (root, above);

    {
        const std::lock_guard<std::mutex> guard (lock);
        walkEnded = true;
    }

    changed.notify_all();
}

void UcScanAhead::walk (const juce::File& folder, std::vector<FolderIdentity>& above)
{
    if (threadShouldExit())
        return;

    // The scanner does not enter a folder that leads back to one above it, nor does the walk.
    FolderIdentity identity;
    const bool hasIdentity = readFolderIdentity (folder.getFullPathName(), identity);

    if (hasIdentity && std::find (above.begin(), above.end(), identity) != above.end())
        return;

    auto listing = listFolderForScan (folder, useReportedTypes);
    lookAtFiles (listing);
    // Copied because publish() takes the listing over.
    const auto subfolders = listing.subfolders;

    if (!publish (folder, std::move (listing)))
        return;

    if (hasIdentity)
        above.push_back (identity);

    for (const auto& subfolder : subfolders)
    {
        walk (subfolder, above);

        if (threadShouldExit())
            break;
    }

    // Only folders on the current branch count as above, so a sibling leading to the same folder
    // is still walked.
    if (hasIdentity)
        above.pop_back();
}

bool UcScanAhead::publish (const juce::File& folder, UcFolderListing listing)
{
    std::unique_lock<std::mutex> guard (lock);
    // Holds the walk back once foldersAhead listings wait, until take() makes room.
    changed.wait (guard, [this] { return abandoned || ready.size() < foldersAhead; });

    if (abandoned)
    {
        signalThreadShouldExit();
        return false;
    }

    ready.push_back ({folder.getFullPathName(), std::move (listing)});
    guard.unlock();
    changed.notify_all();
    return true;
}
