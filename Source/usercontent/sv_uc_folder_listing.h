#pragma once

#include <juce_core/juce_core.h>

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

    struct File
    {
        juce::File file;
        Kind kind = Kind::regular;
    };

    juce::Array<juce::File> subfolders;
    std::vector<File> files;
};

/** Reads a folder's entries; empty lists when it cannot be read.
    @param useReportedTypes  false looks at every entry as on a file system that reports no
                             types (the result is the same)
*/
UcFolderListing listFolderForScan (const juce::File& folder, bool useReportedTypes = true);
