#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    One page of the gallery: a name for the command line and the tab, and a function that makes
    the page's content.

    A page registers itself from its own source file with a static GalleryPage::Registration,
    so adding a page touches no other file.
*/
struct GalleryPage
{
    /** The name given to --page, in lower case without blanks, e.g. "timeline". */
    juce::String name;

    /** Makes the page's content, on the message thread, once the look and feel is set. */
    std::function<std::unique_ptr<juce::Component>()> create;

    /** Every registered page, sorted by name. */
    static std::vector<GalleryPage> getAll();

    /** Adds a page when the program starts. */
    struct Registration
    {
        Registration (const juce::String& name, std::function<std::unique_ptr<juce::Component>()> create);
    };
};
