#pragma once

#include <browser/sv_system_context.h>
#include <local_api/sv_local_api.h>

//==============================================================================
/**
    The item routes: one item's body, a folder's children and the image that stands for an item.
    Each handler holds its own copy of the services and keeps nothing between requests; every
    method is served alike.
*/

/** "/api/v1/item/<uuid>/info": the item body. */
class GetItemInfoUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetItemInfoUrlHandler (const SystemContext& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const SystemContext context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetItemInfoUrlHandler)
};

/** "/api/v1/item/<uuid>/children": the child entries of a folder, written one by one as they are
    built, in the library's order; an empty array for a file or an empty folder.
*/
class GetChildListUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetChildListUrlHandler (const SystemContext& services) : context (services) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const SystemContext context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GetChildListUrlHandler)
};
