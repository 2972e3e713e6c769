#pragma once

#include <foundation/sv_app_services.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>

//==============================================================================
/**
    Fills a sidebar header: "sidebarHeadingBg" behind the title, drawn in "sidebarHeadingTitle"
    with the bold heading face at height 19 in the bounds less 10 px on every side (an empty
    rectangle when the header is smaller than that), left-justified and cut with an ellipsis.
*/
void paintSidebarHeading (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title);

//==============================================================================
/**
    A sidebar under a fixed-height title strip. The sidebar is built first, from the services
    and whatever further arguments its constructor takes; the header then from the services, the
    title and the sidebar, so the header may keep a reference to the sidebar it heads.

    The component ID is the title, which the browser looks its sidebars up by.

    @tparam Sidebar  a component constructible from (const AppServices&, further arguments...)
    @tparam Header   a component constructible from (const AppServices&, title, Sidebar&)
*/
template <typename Sidebar, typename Header>
class SidebarWithHeader : public juce::Component, public juce::TooltipClient
{
public:
    /** The height of the title strip; a wrapper lower than this is all header. */
    static constexpr int headerHeight = 37;

    /** Builds the sidebar with the services and the further arguments, then its header. */
    template <typename... SidebarArgs>
    SidebarWithHeader (const juce::String& title, const AppServices& services, SidebarArgs&&... sidebarArgs)
        : sidebar (services, std::forward<SidebarArgs> (sidebarArgs)...), header (services, title, sidebar)
    {
        setComponentID (title);
        addAndMakeVisible (sidebar);
        addAndMakeVisible (header);
    }

    Sidebar& getSidebar() noexcept { return sidebar; }
    const Sidebar& getSidebar() const noexcept { return sidebar; }
    Header& getHeader() noexcept { return header; }
    const Header& getHeader() const noexcept { return header; }

    //==============================================================================
    /** The sidebar's own tooltip when it has one, so that hovering the frame explains it. */
    juce::String getTooltip() override
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (&sidebar))
            return client->getTooltip();

        return {};
    }

    /** @internal */
    void resized() override
    {
        const auto headingHeight = juce::jmin (getHeight(), headerHeight);
        header.setBounds (0, 0, getWidth(), headingHeight);
        sidebar.setBounds (0, headingHeight, getWidth(), getHeight() - headingHeight);
    }

private:
    // Declared first: the header is built with a reference to it.
    Sidebar sidebar;
    Header header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarWithHeader)
};

//==============================================================================
/** The plain title strip of a sidebar: the title on the heading colour, nothing to click. */
template <typename Sidebar> class BaseSidebarHeader : public juce::Component
{
public:
    /** The sidebar is not owned; the wrapper that holds both keeps it alive as long. */
    BaseSidebarHeader (const AppServices& servicesToUse, const juce::String& titleToShow,
                       Sidebar& sidebarToHead)
        : services (servicesToUse), title (titleToShow), sidebar (sidebarToHead)
    {
    }

    const juce::String& getTitle() const noexcept { return title; }
    Sidebar& getSidebar() const noexcept { return sidebar; }

    /** @internal */
    void paint (juce::Graphics& g) override { paintSidebarHeading (g, getLocalBounds(), title); }

private:
    const AppServices services;
    const juce::String title;
    Sidebar& sidebar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseSidebarHeader)
};

//==============================================================================
/**
    The title strip of the tag filter sidebar, with a button on its right half that shows or
    hides the tags no item uses (the option "show_unused_tags").

    A tag the user has just made is unused, so it would stay invisible while unused tags are
    hidden: when the tag catalogue announces a new tag (message 61) and the option is off, the
    header clicks its own button, which turns the option on.

    The options are the services' (the process-wide store when the services name none). Message
    thread only.
*/
class TagFilterSidebarHeader : public juce::Component
{
public:
    /** Posted by the tag catalogue after the user made a tag (no content). */
    using TagOptionsChanged = SimpleMessageManager::MessageNoContent<61>;

    /**
        What a sidebar under this header implements to learn at once that unused tags are now
        shown or hidden, so that its tree is rebuilt without waiting for the options' listeners.
        A sidebar that does not implement it is simply not told.
    */
    class ShowUnusedTagsTarget
    {
    public:
        virtual ~ShowUnusedTagsTarget() = default;

        /** Unused tags are shown from now on (true) or hidden (false). */
        virtual void setShowUnusedTags (bool shouldShow) = 0;
    };

    //==============================================================================
    /** The button "toggle show unused tags" (a juce::Button, so it takes a tooltip). Hover and
        press draw it as at rest.
    */
    class ToggleShowUnusedTagsButton : public juce::Button
    {
    public:
        explicit ToggleShowUnusedTagsButton (TagFilterSidebarHeader& owner);

        /** "Hide unused" while unused tags are shown, else "Show unused". */
        juce::String getLabel() const;

        /** Flips "show_unused_tags" and tells the sidebar the new value. Public because the
            header runs it for message 61 without a mouse click.
        */
        void clicked() override;

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

    private:
        TagFilterSidebarHeader& header;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleShowUnusedTagsButton)
    };

    //==============================================================================
    /** The sidebar is not owned and must outlive the header. Listens for message 61 when the
        services name a message bus.
    */
    TagFilterSidebarHeader (const AppServices& services, const juce::String& title, juce::Component& sidebar);

    ~TagFilterSidebarHeader() override;

    const juce::String& getTitle() const noexcept { return title; }
    juce::Component& getSidebar() const noexcept { return sidebar; }
    ToggleShowUnusedTagsButton& getToggleButton() noexcept { return toggleButton; }

    /** "show_unused_tags" as it is stored now; false when never set. */
    bool isShowingUnusedTags() const;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    zel::AppOptions& getOptions() const;
    void tagOptionsChanged();

    const AppServices services;
    std::unique_ptr<SimpleHandlerNoContent<TagOptionsChanged>> tagOptionsHandler;
    const juce::String title;
    juce::Component& sidebar;
    ToggleShowUnusedTagsButton toggleButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagFilterSidebarHeader)
};

//==============================================================================
/** The plain filler the browser puts between its parts, painted in "dragableBars". It ignores
    the mouse, so clicks reach whatever lies beneath.
*/
class ComponentSpacer : public juce::Component
{
public:
    ComponentSpacer();

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentSpacer)
};
