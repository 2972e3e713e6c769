#pragma once

#include <zel/gui/zel_file_clipboard.h>

namespace zel
{

/**
    Offers a file list on the X11 CLIPBOARD selection ("TARGETS", "text/uri-list" and
    "UTF8_STRING"), replacing what this process offered before.

    A thread of its own with its own display connection answers the requests until another
    program takes the selection or the process shuts down, when it gives the selection up.
    Waits at most a few seconds for the thread to take the selection. Returns an empty string
    on success, otherwise what went wrong.
*/
juce::String offerOnX11Clipboard (const FileClipboardPayload& payload);

} // namespace zel
