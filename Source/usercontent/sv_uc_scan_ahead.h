#pragma once

#include "sv_uc_folder_listing.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

//==============================================================================
/**
    Lists the folders a scan is about to enter, and looks at their plain files, on a thread of
    its own, a few folders ahead of the scanner: the scanner's thread then spends its time on
    the database, which only it can write, rather than waiting for the file system.

    It walks the tree as the scanner does: depth first, each folder's subfolders in the order of
    its listing (the listing the scanner gets from here), never entering a folder that leads
    back to one above it. The scanner asks for each folder as it comes to it; when it asks for
    one that is not the next of the walk (it passed a folder over, or the walk fell behind), the
    walk stops for good and the scanner lists the rest itself. A listing handed over is at most
    a few folders old, no older than one the scanner made before writing the folder's batches.
*/
class UcScanAhead : private juce::Thread
{
public:
    using FolderIdentity = UcFolderIdentity;

    /** Starts the walk at the folder.
        @param identitiesAbove  the (device, inode) of every folder above it, which the walk
                                must not enter again through a link
    */
    UcScanAhead (const juce::File& root, std::vector<FolderIdentity> identitiesAbove, bool useReportedTypes);

    /** Stops the walk and waits for its thread. */
    ~UcScanAhead() override;

    /** The folder's listing with its files looked at, when it is the walk's next folder (waiting
        for the walk to get there); nothing when the scanner must list it itself.
    */
    std::optional<UcFolderListing> take (const juce::File& folder);

    /** How many listings the walk keeps ready at most. */
    static constexpr size_t foldersAhead = 8;

private:
    void run() override;
    void walk (const juce::File& folder, std::vector<FolderIdentity>& above);
    bool publish (const juce::File& folder, UcFolderListing listing);

    struct Ready
    {
        juce::String path;
        UcFolderListing listing;
    };

    const juce::File root;
    std::vector<FolderIdentity> rootAbove;
    const bool useReportedTypes;

    std::mutex lock;
    std::condition_variable changed;
    std::deque<Ready> ready;
    bool walkEnded = false, abandoned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UcScanAhead)
};
