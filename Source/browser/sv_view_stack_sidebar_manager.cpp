/*
 * Keeps the browser's sidebars as records by name, ties each to a command and tells listeners
 * which one to show. A user's command runs choose(), which goes through showSidebar() and then
 * saves the name; page changes call showSidebar() directly and leave the saved name alone. The
 * manager never shows a component itself: it updates the ticks and the current and previous names,
 * then hands the component to its listeners. It listens to each registered component, so a record
 * never points to a deleted one.
 */
#include "sv_view_stack_sidebar_manager.h"

#include <ui/application_commands.h>

#include <zel/zel_app_options.h>
#include <zel/zel_listener_calls.h>
#include <zel/zel_settings_keys.h>

namespace
{
zel::AppOptions* sidebarManagerOptions (const SystemContext& services)
{
    // May still be null when neither source has options, so callers check the result.
    return services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
}

/** Stops listening to a component no record uses any longer. */
void releaseSidebarComponent (const ViewStackSidebarManager::SidebarMap& sidebars, juce::Component* component,
                              juce::ComponentListener& listener)
{
    // Call this after the record was replaced or erased: the search below would otherwise find the
    // old record and keep the listener. One component may serve several names, so it is released
    // with the last of them.
    if (component == nullptr)
        return;

    for (auto& entry : sidebars)
        if (entry.second.component == component)
            return;

    component->removeComponentListener (&listener);
}
} // namespace

const juce::Identifier& ViewStackSidebarManager::getNoSidebarName()
{
    // This text is also what choose() saves when the user wants no sidebar, so changing it would
    // leave saved settings naming an unknown sidebar.
    static const juce::Identifier name ("no");
    return name;
}

ViewStackSidebarManager::ViewStackSidebarManager (const SystemContext& servicesToUse,
                                                  ApplicationCommands& commandsToUse)
    : commands (commandsToUse), services (servicesToUse)
{
    if (services.messageManager != nullptr)
        pageAddedHandler = std::make_unique<SimpleHandlerNoContent<PageAddedMessage>> (
            *services.messageManager,
            [this]
            {
                // Shown without being chosen: a narrow window must not overwrite the sidebar the
                // user saved.
                if (isMainWindowNarrow (services))
                    showSidebar (getNoSidebarName());
            });

    // A record like the others, with a null component, so that hiding the sidebar takes the same
    // path as showing one.
    registerSidebar (getNoSidebarName(), nullptr, noSidebarCommandID, 0);
}

ViewStackSidebarManager::~ViewStackSidebarManager()
{
    // First, because the handler's action uses this object and its records.
    pageAddedHandler.reset();

    // A component that outlives the manager must not tell it of its deletion, and a command
    // chosen afterwards must not run an action that calls it.
    for (auto& entry : sidebars)
    {
        commands.removeCommand (entry.second.commandID);

        if (auto* component = entry.second.component)
            component->removeComponentListener (this);
    }

    sidebars.clear();

    const juce::ScopedLock sl (listenerLock);
    listeners.clear();
}

//==============================================================================
void ViewStackSidebarManager::registerSidebar (const juce::Identifier& name, juce::Component* component,
                                               juce::CommandID commandID, int flag)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (component != nullptr)
        component->addComponentListener (this); // JUCE keeps a listener once

    const auto shortName = getSidebarCommandName (name.toString());
    auto description = shortName;

    // The cast of a null component gives null, so such a sidebar keeps its short name as
    // description.
    if (auto* tooltipClient = dynamic_cast<juce::TooltipClient*> (component))
        if (auto tooltip = tooltipClient->getTooltip(); tooltip.isNotEmpty())
            description = tooltip;

    commands.addCommand (
        commandID, shortName, nullptr, [this, name] { choose (name); }, -1, 0, getSidebarsCategory(),
        description);

    // Creates the record when the name is new; an existing one is overwritten, and its old
    // component is released only if it differs.
    auto& record = sidebars[name];
    auto* replaced = record.component;
    record = Sidebar{component, commandID, name.toString(), flag};

    if (replaced != component)
        releaseSidebarComponent (sidebars, replaced, *this);

    callEachListener ([] (Listener& l) { l.sidebarsChanged(); });
}

void ViewStackSidebarManager::choose (const juce::Identifier& name)
{
    showSidebar (name);

    if (auto* options = sidebarManagerOptions (services))
        options->setValue (SettingsKeys::selected_sidebar, name.toString());
}

void ViewStackSidebarManager::showSidebar (const juce::Identifier& requested)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // A copy: the name may be one of the manager's own members, which change below.
    const auto name = requested;

    // A listener that asks for another sidebar while being told of this one is ignored.
    if (busy)
        return;

    const juce::ScopedValueSetter<bool> showing (busy, true);
    const auto found = sidebars.find (name);

    if (found == sidebars.end())
        return;

    for (auto& entry : sidebars)
        commands.setTicked (entry.second.commandID, entry.first == name);

    // Showing the same sidebar again must not make it its own predecessor. From "a", showing "b"
    // gives previous "a" and current "b"; a second "b" changes neither, though listeners are told
    // again.
    if (name != currentSidebar)
    {
        previousSidebar = currentSidebar;
        currentSidebar = name;
    }

    // Read again for every listener: one of them may have changed the list.
    callEachListener (
        [this, name] (Listener& l)
        {
            const auto record = sidebars.find (name);
            l.sidebarShown (record != sidebars.end() ? record->second.component : nullptr, name);
        });
}

// The previous sidebar is shown while the record still exists, so listeners can leave the
// component before it is released.
void ViewStackSidebarManager::removeSidebar (const juce::Identifier& name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (name == currentSidebar)
        showSidebar (previousSidebar);

    if (const auto found = sidebars.find (name); found != sidebars.end())
    {
        // Read before the erase, which invalidates the iterator.
        auto* component = found->second.component;
        commands.removeCommand (found->second.commandID);
        sidebars.erase (found);
        releaseSidebarComponent (sidebars, component, *this);
    }

    callEachListener ([] (Listener& l) { l.sidebarsChanged(); });
}

void ViewStackSidebarManager::removeAllSidebars()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // As if the user chose no sidebar, so that the next start shows none either.
    commands.invokeDirectly (noSidebarCommandID, false);

    for (auto& entry : sidebars)
    {
        commands.removeCommand (entry.second.commandID);

        if (auto* component = entry.second.component)
            component->removeComponentListener (this);
    }

    sidebars.clear();
}

bool ViewStackSidebarManager::hasSidebar (const juce::Identifier& name) const
{
    return sidebars.find (name) != sidebars.end();
}

//==============================================================================
void ViewStackSidebarManager::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);

    // Adding a listener twice has no effect, so one removal is enough.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ViewStackSidebarManager::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

template <typename Call> void ViewStackSidebarManager::callEachListener (Call&& call)
{
    zel::callListenersUnlocked (listenerLock, listeners, std::forward<Call> (call));
}

void ViewStackSidebarManager::componentBeingDeleted (juce::Component& component)
{
    // The name and command stay registered; showing that sidebar then passes null to the
    // listeners. No early exit, as several records may share the component.
    for (auto& entry : sidebars)
        if (entry.second.component == &component)
            entry.second.component = nullptr;
}

bool ViewStackSidebarManager::isMainWindowNarrow (const SystemContext& services)
{
    // Without a main component the window counts as wide, so sidebars stay available. A width
    // equal to the limit is not narrow.
    if (auto* main = services.mainContentComponent.getComponent())
        if (auto* window = main->getTopLevelComponent())
            return window->getWidth() < narrowWindowWidth;

    return false;
}
