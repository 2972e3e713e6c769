#include "sv_standin_navigation_pages.h"

#include <browser/sv_workspace_data.h>
#include <ui/sv_colour_scheme.h>

//==============================================================================
SvGenericPage::SvGenericPage (const AppServices& servicesToUse, const juce::String& path)
    : StandinTitledPage ("SvGenericPage", "Store", "The store page laid out for \"" + path + "\"."),
      pagePath (path), services (servicesToUse)
{
}

void SvGenericPage::addToWorkspace (WorkspaceData& workspace)
{
    workspace.addUrl ("sonivault://page/" + pagePath);
}
