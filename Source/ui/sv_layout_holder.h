#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct PageSearchContext;

//==============================================================================
/**
    The sample browser's overlay slot: one component at a time shown over the whole browser,
    such as a busy notice or an in-window dialog.

    The holder never owns the overlay. Whoever shows a component keeps it and deletes it; the
    holder only keeps a safe pointer, so an overlay deleted while shown is simply gone from the
    slot. The browser places the overlay over itself when it lays itself out (see getOverlay()).
    Message thread only.
*/
class LayoutHolder
{
public:
    /**
        @param host           the browser the overlays are shown in; it must outlive the holder
                              (the browser owns it)
        @param layOutHost     the browser's own layout, called after an overlay was added so that
                              the overlay gets its bounds at once
    */
    LayoutHolder (juce::Component& host, std::function<void()> layOutHost);
    ~LayoutHolder();

    //==============================================================================
    /**
        Shows a component as the overlay: keeps a safe pointer to it, takes its component name as
        the overlay's name, adds it to the browser as a visible child on top and lays the browser
        out again. A component already shown is hidden first; a null component does nothing.
        The caller keeps ownership.
    */
    void showOverlay (juce::Component* overlay);

    /** Hides the overlay component if it still exists and forgets it. Does nothing when there is
        no overlay. The component stays where it is in the browser until its owner deletes it.
    */
    void removeOverlay();

    //==============================================================================
    /** The component shown as the overlay, or nullptr when there is none or it has been deleted. */
    juce::Component* getOverlay() const noexcept { return overlay.getComponent(); }

    /** True while a component is shown as the overlay. */
    bool hasOverlay() const noexcept { return getOverlay() != nullptr; }

    /** The component name the overlay had when it was shown; empty when none was shown. */
    const juce::String& getOverlayName() const noexcept { return overlayName; }

    //==============================================================================
    /** Told by the page stack each time a page becomes current, with the page's layout hint.
        The browser has no use for it.
    */
    void applyLayoutHint (bool hint);

    /**
        Makes the browser's filter sidebars follow a page's search: the audio-attribute filters
        when updateAttributeFilters, the tag filter and the recent-search recorder when
        updateTagFilterAndRecorder. A null source stands for the browser's own default search.
        Passes everything on to onActiveSourcesChanged, when set.
    */
    void setActiveSources (PageSearchContext* source, bool updateAttributeFilters,
                           bool updateTagFilterAndRecorder);

    /** Called by setActiveSources() with its arguments; set by whoever owns the sidebars. */
    std::function<void (PageSearchContext* source, bool updateAttributeFilters, bool updateTagFilterAndRecorder)>
        onActiveSourcesChanged;

private:
    //==============================================================================
    juce::Component& host;
    std::function<void()> layOutHost;
    juce::Component::SafePointer<juce::Component> overlay;
    juce::String overlayName;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutHolder)
};
