#pragma once

#include "sv_standin_browser_parts.h"

#include <browser/sv_app_services.h>
#include <browser/sv_system_context.h>
#include <store/sv_page_linkable_item.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

class SampleBrowser;

/*
    Stand-ins for the pages that internal addresses open, until the store pages exist. Each keeps
    what it was opened with, so that what an address asked for can be seen, and shows it as a
    line of text under its title. See README.md in this folder.
*/

//==============================================================================
/**
    Stand-in for the content page of a product (null uuid and its id) or of a collection (its
    uuid and -1): it lists nothing yet, but remembers the item it was asked to select and the
    position it was asked to scroll to.
    Its room: Source/store.
*/
class SvProductContentBrowser : public StandinTitledPage
{
public:
    SvProductContentBrowser (const SystemContext& services, AuditionPlayer& player,
                             const juce::Uuid& contentUuid, int productId, ViewStack& viewStack,
                             int sortSeed);

    const juce::Uuid contentUuid;
    const int productId;
    const int sortSeed;

    /** Remembers the item as the selected one. */
    void selectItem (const juce::Uuid& item);
    const juce::Uuid& getSelectedItem() const noexcept { return selectedItem; }

    /** Remembers the position as the scroll position. */
    void scrollTo (double verticalPosition);
    double getVerticalPosition() const noexcept { return verticalPosition; }

    juce::Uuid getContentUuid() override { return contentUuid; }
    bool canBeClosed() override { return true; }

private:
    const SystemContext services;
    AuditionPlayer& player;
    ViewStack& viewStack;
    juce::Uuid selectedItem = juce::Uuid::null();
    double verticalPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvProductContentBrowser)
};

