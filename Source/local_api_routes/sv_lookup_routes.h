#pragma once

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

#include <nlohmann/json.hpp>

class CloudItem;

//==============================================================================
/** What the lookup and search answers say of an item beside the item body. */
namespace LookupResults
{
/** The ownership value, first rule that holds: cloud storage (flag bit 15) "CloudStorage", user
    content (bit 8) "UserContent", an item of a store results database "StoreContent", synced
    (bit 0) "BoughtContent", else "Unclear".

    @param fromStoreResults   the item belongs to a store results database, not to the library
*/
juce::String ownershipOf (const CloudItem& item, bool fromStoreResults);
} // namespace LookupResults

//==============================================================================
/**
    "/api/v1/finduuid": the library item that stands for a file path on this computer, as its
    uuid in 32 hexadecimal digits, with "awaitingAnalysis" (only when true) and, unless it is a
    folder, its content hash as "sha".

    The library's lookup treats a backslash as a separator; where "/" alone separates folders, a
    backslash is part of a file's name, so such a path is not looked up (it would name another
    file) and is answered as a file the library does not hold.
*/
class FindUuidHandler : public LocalApiUrlHandler
{
public:
    explicit FindUuidHandler (const LocalApiRouteServices& context);
    ~FindUuidHandler() override;

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FindUuidHandler)
};

//==============================================================================
/**
    "/api/v1/searchbysha": every library item whose "fingerprint" equals a 64-digit content hash,
    one object per row in the database's order, streamed. The digest is matched as received, so
    an upper-case digest finds only fingerprints stored in upper case.
*/
class SearchByShaUrlHandler : public LocalApiUrlHandler
{
public:
    explicit SearchByShaUrlHandler (const LocalApiRouteServices& context);
    ~SearchByShaUrlHandler() override;

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices context;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchByShaUrlHandler)
};
