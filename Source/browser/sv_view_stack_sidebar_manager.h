#pragma once

#include "sv_system_context.h"

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class ApplicationCommands;

//==============================================================================
/**
    The sidebars of the browser's one dock area, of which at most one is shown at a time: the
    frame's own (tags, history, properties and the others) and those that pages add while they
    live.

    The manager keeps the list, knows which sidebar is shown and which was shown before it, and
    registers one "Show ... sidebar" command per sidebar in the browser's command registry, so
    that each can be chosen from the menus and by key; choosing one stores its name in the option
    "selected_sidebar". It lays nothing out: showing a sidebar makes it the current one and tells
    the listeners (the sidebar tab bar, the browser's dock).

    The sidebar "no" stands for no sidebar at all: it has no component and the command 5108. In a
    main window narrower than 700 pixels, adding a page hides the sidebar.

    Message thread, apart from the listener registration.
*/
class ViewStackSidebarManager : public juce::ComponentListener
{
public:
    /** Posted on the bus by the page stack after a page was added. */
    using PageAddedMessage = SimpleMessageManager::MessageNoContent<42>;

    /** The name of the sidebar that stands for no sidebar. */
    static const juce::Identifier& getNoSidebarName();

    /** The command of the sidebar "no". */
    static constexpr juce::CommandID noSidebarCommandID = 5108;

    /** Below this width of the main window no sidebar is shown when pages come and go. */
    static constexpr int narrowWindowWidth = 700;

    /** True when the services name a main content component whose window is narrower than
        narrowWindowWidth.
    */
    static bool isMainWindowNarrow (const SystemContext& services);

    /** One registered sidebar. */
    struct Sidebar
    {
        /** The sidebar's component, not owned; null for "no" and for a component deleted since. */
        juce::Component* component = nullptr;
        juce::CommandID commandID = 0;
        juce::String name;
        /** The value given at registration, for the sidebar tab bar. */
        int flag = 0;
    };

    /** Orders the sidebars by the text of their names. */
    struct ByName
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const
        {
            return a.toString() < b.toString();
        }
    };

    using SidebarMap = std::map<juce::Identifier, Sidebar, ByName>;

    /** Told when the list of sidebars or the shown sidebar changes. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A sidebar was registered or removed. */
        virtual void sidebarsChanged() = 0;

        /** The sidebar of that name is shown now (also when it was shown already); its component
            is null for "no" and for a sidebar whose component is gone.
        */
        virtual void sidebarShown (juce::Component* component, const juce::Identifier& name) = 0;
    };

    /** Registers the sidebar "no". The registry must outlive the manager; the services' message
        bus, when there is one, too.
    */
    ViewStackSidebarManager (const SystemContext& services, ApplicationCommands& commands);

    /** Removes the commands of the sidebars still registered: their actions call the manager. */
    ~ViewStackSidebarManager() override;

    //==============================================================================
    /**
        Registers a sidebar and its command "Show <name> sidebar" (category "SIDEBARS", no key;
        the description is the component's tooltip when it has one), or replaces the record and
        command of a sidebar already registered under that name. Choosing the command shows the
        sidebar and stores its name in "selected_sidebar". The component may be null; it is not
        owned, and when it is deleted the sidebar stays registered without one.
    */
    void registerSidebar (const juce::Identifier& name, juce::Component* component,
                          juce::CommandID commandID, int flag);

    /** Shows a registered sidebar: ticks its command alone and tells the listeners. An
        unregistered name changes nothing, and so does a request made while a show is running
        (from a listener, say).
    */
    void showSidebar (const juce::Identifier& name);

    /** Removes a sidebar and its command, showing the previous sidebar first when it is the one
        shown. The listeners hear of it also when nothing was registered under the name.
    */
    void removeSidebar (const juce::Identifier& name);

    /** At shutdown: chooses the sidebar "no" as the user would (so "selected_sidebar" becomes
        "no" and the listeners hear it shown), then removes every sidebar and its command, "no"
        included, without announcing the removals.
    */
    void removeAllSidebars();

    /** True when a sidebar of that name is registered. */
    bool hasSidebar (const juce::Identifier& name) const;

    /** The sidebar shown now; empty before the first show. */
    juce::Identifier getCurrentSidebar() const { return currentSidebar; }

    /** The sidebar shown before the current one; empty when none. */
    juce::Identifier getPreviousSidebar() const { return previousSidebar; }

    /** The registered sidebars, by name. */
    const SidebarMap& getSidebars() const noexcept { return sidebars; }

    //==============================================================================
    /** Adds a listener once. Any thread. */
    void addListener (Listener* listener);

    /** Removes a listener, also from inside one of its calls. Any thread. */
    void removeListener (Listener* listener);

    /** @internal The sidebar keeps its command and name but loses its component. */
    void componentBeingDeleted (juce::Component& component) override;

private:
    template <typename Call> void callEachListener (Call&& call);
    void choose (const juce::Identifier& name);

    ApplicationCommands& commands;
    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners; // guarded by listenerLock
    juce::Identifier previousSidebar, currentSidebar;
    SidebarMap sidebars;
    const SystemContext services;
    std::unique_ptr<SimpleHandlerNoContent<PageAddedMessage>> pageAddedHandler;
    bool busy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewStackSidebarManager)
};
