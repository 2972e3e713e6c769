#include "sv_standin_file_services.h"

#include <database/cloud_item.h>
#include <foundation/sv_log_event.h>

//==============================================================================
void StandinPurchaseActionManager::purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid&)
{
    SV_LOG_EVENT ({}, Criticality::info,
                  "purchases not available: " + juce::String ((int)items.size()) + " item(s) not bought")
        .post();
}

void StandinPurchaseActionManager::buyPoints()
{
    SV_LOG_EVENT ({}, Criticality::info, "purchases not available: no points page opened").post();
}

//==============================================================================
juce::StringArray StandinContentFileInstaller::installContentFile (const CloudItem&)
{
    if (!toldOnce.exchange (true))
        SV_LOG_EVENT ({}, Criticality::info, "content installer not available: nothing installed").post();

    return {};
}
