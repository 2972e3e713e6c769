#pragma once

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

#include <memory>
#include <vector>

/** Answers every request with 410 and "Method Removed - " and the reason: a route that clients of
    older versions may still call.
*/
class RemovedHandler : public LocalApiUrlHandler
{
public:
    explicit RemovedHandler (const juce::String& reasonToGive) : reason (reasonToGive) {}

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const juce::String reason;
};

//==============================================================================
/**
    The local API's functional routes, registered while the sample browser exists: building it
    registers all 40 in order, then sets the API's routes-registered flag (which releases the
    authentications that wait with "block=true"); destroying it clears the flag first and removes
    the routes in reverse order, each removal waiting for its requests in progress. Every handler
    gets its own copy of the services. Message thread.
*/
class LocalApiRouteTable
{
public:
    explicit LocalApiRouteTable (const LocalApiRouteServices& services);
    ~LocalApiRouteTable();

    /** The patterns in registration order, the one place that lists them. */
    static juce::StringArray getPatterns();

private:
    /** One registered route: removes it when destroyed. */
    struct RouteRegistration
    {
        RouteRegistration (LocalApi* api, const juce::String& pattern);
        ~RouteRegistration();

        LocalApi* const api;
        const juce::String pattern;

        JUCE_DECLARE_NON_COPYABLE (RouteRegistration)
    };

    void add (const juce::String& pattern, std::unique_ptr<LocalApiUrlHandler> handler);

    const LocalApiRouteServices context;
    std::vector<std::unique_ptr<RouteRegistration>> registrations;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LocalApiRouteTable)
};
