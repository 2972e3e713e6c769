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
/** Stand-in for a store page laid out by the web service from a page path ("label/7"); its room:
    Source/store.
*/
class SvGenericPage : public StandinTitledPage
{
public:
    SvGenericPage (const AppServices& services, const juce::String& pagePath);

    const juce::String pagePath;

    bool canBeClosed() override { return true; }

    /** Saved as its address, "sonivault://page/" and the page path. */
    void addToWorkspace (WorkspaceData& workspace) override;

private:
    const AppServices services;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvGenericPage)
};

