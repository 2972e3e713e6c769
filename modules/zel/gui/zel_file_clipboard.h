#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace zel
{

//==============================================================================
/** A list of files in the two forms that the clipboard offers them in. */
struct FileClipboardPayload
{
    /** "text/uri-list": each path as a file:// address, every byte outside the unreserved set
        and '/' percent-encoded from UTF-8, each line ended by CR LF. Empty for no files. */
    std::string uriList;

    /** Plain UTF-8 text for programs that take no file lists: the paths as given, one per line
        (separated by LF, no line end after the last). */
    std::string plainText;
};

/** Builds what the clipboard offers for these full paths. Pure: no clipboard is touched. */
FileClipboardPayload makeFileClipboardPayload (const juce::StringArray& fullPaths);

/**
    Puts a list of files on the clipboard, so that the user can paste them in a file manager or
    another program.

    On X11 the list is offered on the CLIPBOARD selection as "text/uri-list" and as UTF-8 text by
    a small owner of our own that answers requests on a thread of its own until another program
    takes the clipboard or the process shuts down. An empty list puts an empty file list there.

    Returns an empty string on success, otherwise a text saying what went wrong (a path that is not
    a full path, no display, a list too long for one transfer, ownership refused). Call from the
    message thread or any one thread at a time.
*/
juce::String copyFilesToClipboard (const juce::StringArray& fullPaths);

} // namespace zel
