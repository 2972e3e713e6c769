#pragma once

#include "sv_page_description.h"

#include <zel/zel_app_options.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The scrolling content of a dynamic sidebar: its widgets stacked from the top, each as wide as
    the content less the margins on both sides, at its own height. The content's height follows
    the stack, and a widget that changes its size has the stack laid out again.
*/
class ScrollingSidebar : public juce::Component, private juce::ComponentListener
{
public:
    ScrollingSidebar (int horizontalInset, int verticalInset);
    ~ScrollingSidebar() override;

    /** Takes a widget over, appends it at the content's width and makes it visible. */
    void addWidget (std::unique_ptr<juce::Component> widget);

    /** Deletes every widget. */
    void clearWidgets();

    int getNumWidgets() const noexcept { return widgets.size(); }
    juce::Component* getWidget (int index) const noexcept { return widgets[index]; }

    /** Places the widgets and sets the content's height from them. */
    void layoutWidgets();

    /** @internal */
    void resized() override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    const int horizontalInset, verticalInset;
    bool layingOut = false;
    juce::OwnedArray<juce::Component> widgets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingSidebar)
};

//==============================================================================
/**
    A narrow scrolling panel that shows the "sidebar" column of a page description, one widget
    per row with a 10-pixel spacer after each (also after a row whose widget could not be made).

    While it shows no widget it paints "Loading...". A description without a "sidebar" column
    hides the panel; one with such a column shows it again. The scroll bars follow the option
    "scrollbar_style". Message thread only.
*/
class SvPageDynamicSidebar : public juce::Viewport, private juce::Timer, private zel::AppOptions::Listener
{
public:
    /** The empty 10-pixel component that follows every row. */
    class Spacing : public juce::Component
    {
    public:
        Spacing() { setSize (0, 10); }
    };

    explicit SvPageDynamicSidebar (const AppServices& services);
    ~SvPageDynamicSidebar() override;

    /** Shows a description: nothing happens for a null one; without a "sidebar" column the
        panel hides; otherwise its widgets replace the ones shown.
    */
    virtual void setContent (std::shared_ptr<const SvPageDescription> description);

    /** Deletes the widgets shown; the panel shows "Loading..." until the next description. */
    void clearContent();

    /** The description last given (also one that hid the panel); null before the first. */
    std::shared_ptr<const SvPageDescription> getContent() const { return content; }

    ScrollingSidebar& getScrollingSidebar() noexcept { return *scrollingSidebar; }

    /** Applies the option "scrollbar_style" to the scroll bars. */
    void applyScrollbarStyle();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** Stops following "scrollbar_style", for a sidebar that may outlive the options store
        once it is closed. Also done by the destructor.
    */
    void stopFollowingOptions();

    const AppServices services;

private:
    void timerCallback() override;
    void optionsChanged (const juce::Identifier& key) override;

    std::unique_ptr<ScrollingSidebar> scrollingSidebar;
    std::shared_ptr<const SvPageDescription> content;
    bool followingOptions = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPageDynamicSidebar)
};
