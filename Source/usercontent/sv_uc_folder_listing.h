#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

//==============================================================================
/**
    One folder's entries as the scanner takes them, read with one pass over the folder and the
    entry types the file system reports, so that most entries cost no call of their own: only a
    link is looked at (to learn whether it leads to a folder), and an entry of no reported type
    once, without following it.

    The lists are what two juce::File::findChildFiles() calls (folders, then files) would give,
    with every socket and block device (which juce takes for folders) moved from the folders to
    the end of the files, the last first: the order in which the scanner has always met them.
    Names made only of dots are left out, as juce leaves them out.
*/
struct UcFolderListing
{
    /** What the listing knows of a file entry without looking at it again. */
    enum class Kind
    {
        regular, // a plain file
        link,    // a symbolic link, to a file, to nothing or to a special file
        special, // a named pipe, a socket or a device
        gone     // it could not be looked at: it vanished since the folder was read
    };

    /** A plain file's state as one look at it gave it. */
    struct Look
    {
        bool isRegular = false;
        juce::int64 size = 0;
        juce::int64 modifiedSeconds = 0;
    };

    struct File
    {
        juce::File file;
        Kind kind = Kind::regular;

        /** Filled for a plain file when the folder was listed ahead of the scan (UcScanAhead);
            empty when nobody looked or the look failed, and the scanner looks itself.
        */
        std::optional<Look> look;
    };

    juce::Array<juce::File> subfolders;
    std::vector<File> files;
};

/** Reads a folder's entries; empty lists when it cannot be read.
    @param useReportedTypes  false looks at every entry as on a file system that reports no
                             types (the result is the same)
*/
UcFolderListing listFolderForScan (const juce::File& folder, bool useReportedTypes = true);

/** A folder's (device, inode): the same for every path, link or not, that leads to it. */
using UcFolderIdentity = std::pair<juce::uint64, juce::uint64>;

/** The identity of the folder a path leads to, links followed; false when it cannot be read
    (the folder vanished or is not reachable).
*/
bool readFolderIdentity (const juce::String& path, UcFolderIdentity& identity);

/** One look at a file, links followed, as the scanner takes a new file's size and time;
    nothing when it cannot be looked at.
*/
std::optional<UcFolderListing::Look> lookAtFile (const juce::String& path);

/** Looks at each plain file of the listing once (following links, as the scanner does), filling
    its `look`.
*/
void lookAtFiles (UcFolderListing& listing);
