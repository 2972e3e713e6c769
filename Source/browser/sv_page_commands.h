#pragma once

#include "sv_system_context.h"

#include <foundation/sv_message_manager.h>
#include <ui/application_commands.h>

#include <juce_gui_basics/juce_gui_basics.h>

class CloudItemSelectionProvider;
class ViewStack;

//==============================================================================
/**
    The browser's commands over its tabs and the current selection, and those that only post on
    the bus or hand on to another command:

    - the tabs: close the current one (5113), the next (5110, wrapping round) and the previous
      (5111, stopping at the first);
    - the selection: show the one selected item in the library (7001), copy its uuid (7003) or
      name (7004), read the selected items' files again (102), and tell the library's listeners
      that the selected items changed (7009, 7010);
    - the way back: "Return to home page" (7016) brings the store's home page to the front, and
      "Go back one page" (7017) the page that was current before (ViewStack::showPreviousLayer());
    - the bus: refresh the product catalogue (136), go to the library (7013), the "Coming Soon"
      note (127); "Edit tags" (5312) opens the tags sidebar's command; "Show favourites" (5109)
      follows the link to the signed-in user's favourites collection.

    The sample browser makes one over its view stack, its services record, its bus and its
    command manager and adds the commands to its own table; they read the library as the record
    holds it when they run. What it is given must outlive it. Message thread.
*/
class PageCommands
{
public:
    /** Bus message 20: shows an item in the library page. */
    using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;
    /** Bus message 38: the product catalogue forgets its update time and refreshes. */
    using RefreshProductDatabaseMessage = SimpleMessageManager::MessageNoContent<38>;

    PageCommands (ViewStack& pages, const SystemContext& services, SimpleMessageManager& bus,
                  juce::ApplicationCommandManager& commands);

    /** Adds the commands, each calling into this object. */
    void addTo (CommandCallbacks& table);

    /** Brings the store's home page to the front; nothing when it is not open. */
    void showHomePage();

    /** Closes the current tab, unless it cannot be closed (the launch page, for one). */
    void closeCurrentTab();

    /** Shows the tab that many steps from the current one: past the last comes the first, before
        the first stays the first.
    */
    void showNeighbourTab (int step);

    /** Tells the library's listeners that each selected item changed in the flagged ways. */
    void notifySelectedItemsChanged (int changeFlags);

    /** "Show favourites": opens the signed-in user's favourites collection, when there is one. */
    void showFavourites();

private:
    CloudItemSelectionProvider* getSelectionProvider() const;

    ViewStack& pages;
    const SystemContext& services;
    SimpleMessageManager& bus;
    juce::ApplicationCommandManager& commands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageCommands)
};
