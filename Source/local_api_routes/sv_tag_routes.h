#pragma once

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>
#include <svsdk/sv_tag.h>

#include <nlohmann/json.hpp>

//==============================================================================
/**
    The tag routes of the local API: every tag of the catalogue, the tags the library uses with
    their counts, the tags a typed text suggests, and a tag with its ancestors.

    Each handler keeps only its copy of the services and answers one JSON array of tag bodies,
    empty when there is nothing to list. Every read of the catalogue is one locked call of its
    own, which hands out copies: a tag that vanishes between the list and its record is written
    with the catalogue's placeholder record. They run on the server's worker threads, several at
    once, and never wait for the message thread.
*/
namespace TagRoutes
{
/** The tag body: "uuid" and "parentUuid" hyphenated in lower case, "name", "svUiColour" as 8
    upper-case hexadecimal digits alpha first (AARRGGBB) and "isReadOnly".
*/
nlohmann::json tagBody (const svsdk::SvTag& tag);
} // namespace TagRoutes

//==============================================================================
/** "/api/v1/tags": the body of every tag, in the catalogue's order. */
class GetAllTagsUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetAllTagsUrlHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/tags/used": the tags counted for the library root, each with "uses", ordered by
    uuid; with "populateTree" true (decoded once more, any case) their missing ancestors join
    them with "uses" 0.
*/
class GetUsedTagsUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetUsedTagsUrlHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/tagsuggest": the tags whose name begins with "query" (decoded once more, "+" a
    blank) or occurs in it as a whole word, both ignoring case, in the catalogue's order; 400
    "No query string detected." when the decoded query is empty.
*/
class SuggestTagsUrlHandler : public LocalApiUrlHandler
{
public:
    explicit SuggestTagsUrlHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/tag/ * /parents" (without the blanks): the tag of the path piece, then its parent
    and so on up to the highest ancestor below the catalogue's root. 400 "Could not identify Tag
    uuid from request URL" for a piece that is no uuid or the all-zero one, 400 "Tag uuid did not
    identify a known tag" for a tag the catalogue lacks.
*/
class GetParentTagsUrlHandler : public LocalApiUrlHandler
{
public:
    explicit GetParentTagsUrlHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};
