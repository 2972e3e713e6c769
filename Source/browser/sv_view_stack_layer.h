#pragma once

#include "sv_page_search_context.h"

#include <juce_gui_basics/juce_gui_basics.h>

class BetterTagSuggester;
class CloudItemSelectionProvider;
class WorkspaceData;

//==============================================================================
/**
    One page of the browser's page stack: a results page, the library page, a report page and
    the others. The stack owns its pages and shows one at a time over its whole area; the tab bar,
    the sidebars and the workspace file read the pages through this interface.
*/
class ViewStackLayer
{
public:
    virtual ~ViewStackLayer() = default;

    /** How the result cells show an item's name and flags while this page is current: 0 by
        default, 1 for results views, 2 or 3 for the product page.
    */
    virtual int getItemDisplayMode() { return 0; }

    /** The product or collection whose content the page shows; null by default. */
    virtual juce::Uuid getContentUuid() { return juce::Uuid::null(); }

    /** The search the tag filter sidebar and the recent-search recorder follow while the page is
        current; null for the browser's own default source.
    */
    virtual PageSearchContext* getFilterSource() { return nullptr; }

    /** The page's tag suggester, or null. */
    virtual BetterTagSuggester* getTagSuggester() { return nullptr; }

    /** The source the audio-attribute filter sidebar follows; the filter source by default. */
    virtual PageSearchContext* getAttributeFilterSource() { return getFilterSource(); }

    /** The text of the page's tab. */
    virtual juce::String getTitle() = 0;

    /** The component that shows the page (usually the page itself). */
    virtual juce::Component* getComponent() = 0;

    /** False when the page's tab has no close button. */
    virtual bool canBeClosed() { return true; }

    /** Handed to the browser each time the page becomes current. */
    virtual bool getLayoutHint() { return false; }

    /** The provider whose selection the browser reports while the page is current; null for a
        page that offers none.
    */
    virtual CloudItemSelectionProvider* getSelectionProvider() { return nullptr; }

    /** Writes the page down so that it can be opened again: either its address
        (WorkspaceData::addUrl) or an element with its state (WorkspaceData::addPageState).
        Pages that are not restored add nothing.
    */
    virtual void addToWorkspace (WorkspaceData& workspace) = 0;

    /** Told true when the page becomes current and false when it stops being current. */
    virtual void setShowing (bool /*isShowing*/) {}

    /** Whether the audition player may be shown while the page is current. */
    virtual bool allowsAuditionPlayer() = 0;

    /** The icon code of the page's tab; 0 for none. */
    virtual int getTabIcon() { return 0; }

    /** True when the page's tab cannot be dragged to another position. */
    virtual bool isTabFixed() { return false; }

    /** The name of the sidebar shown when the page last stopped being current; empty when none. */
    virtual juce::Identifier getLastSidebar() { return lastSidebar; }

    /** Remembers the sidebar shown as the page stops being current. */
    void setLastSidebar (const juce::Identifier& sidebar) { lastSidebar = sidebar; }

private:
    juce::Identifier lastSidebar;
};
