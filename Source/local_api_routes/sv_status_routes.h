#pragma once

#include <local_api/sv_local_api.h>
#include <local_api_routes/sv_local_api_route_services.h>

//==============================================================================
/*
    The status, account, user-content and trigger routes of the local API: what a client may
    learn of the application's state and the user's account, how it adds a folder of the user's
    own samples, and how it has the application show its library or run a search.

    Each handler keeps only its copy of the services and runs on the server's worker threads. It
    never waits for the message thread: the notification and a root's rescan are posted to it
    with callAsync, a new root goes through the user content system's pending list, and the
    navigation is a message on the bus. Values other threads change (the online state, the
    library's change counter, the sync figures) are single atomic reads; the account is read
    under its own lock.
*/

//==============================================================================
/** "/api/v1/status": {"isProbablyOnline": the cloud client's online state}. */
class StatusHandler : public LocalApiUrlHandler
{
public:
    explicit StatusHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/dbinfo": the library's change counter ("dbVersion") and the inbound sync's figures:
    "completedFirstSync" (the latest library timestamp is not 0), "percentageSyncCompleted" (0 to
    100) and "latestInboundSyncTimestamp" (0 before the first sync).
*/
class DbInfoHandler : public LocalApiUrlHandler
{
public:
    explicit DbInfoHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/userinfo": the points left on the account ("pointsLeft") and the name the user signs
    in with ("userEmail", the option "username").
*/
class UserAccountInfoHandler : public LocalApiUrlHandler
{
public:
    explicit UserAccountInfoHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/**
    "/api/v1/places/addusercontent": adds the folder "path" as a user content root, or with
    "rescan" "true" (any case) rescans a root given again.

    The path goes through the user content system's own check before anything acts on it: it
    must begin with "/", resolve (links, "." and "..") to an existing folder, and not be "/" nor
    lie in /proc, /sys or /dev. The resolved folder is what is compared with the roots (exactly:
    other letter case is another folder) and what is queued. Answers:
    - 400 "Path is not a valid absolute path", "Path does not exist", "Path is not a directory",
      "Path is not allowed as user content";
    - 200 "Folder already added" (", rescanning" when a rescan was asked and the library holds
      the root's item), 200 "Folder already added as a subfolder of another root";
    - 409 "Folder is a parent of another user root";
    - for a new folder, a notification naming the client is posted and the folder is queued:
      202 "Folder being added as user content.".
*/
class AddUserContentFolderHandler : public LocalApiUrlHandler
{
public:
    explicit AddUserContentFolderHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/ui/show": has the navigation show the library ("sonivault://library") and, with a
    "uuid", the item ("/" and the uuid text, encoded so that it stays one path piece). 202 with
    an empty message, or 202 "Missing uuid parameter so just showing library".
*/
class TriggerOpenInLibraryHandler : public LocalApiUrlHandler
{
public:
    explicit TriggerOpenInLibraryHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};

//==============================================================================
/** "/api/v1/ui/search": has the navigation open a results page for "text" and every "tag" in
    order ("sonivault://search?" with each value encoded); 202 with an empty message, or 400
    "Missing Text and Tags parameter" when both are missing.
*/
class TriggerSearchHandler : public LocalApiUrlHandler
{
public:
    explicit TriggerSearchHandler (const LocalApiRouteServices& services);

    void handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession* session,
                 ApiLogger& logger) override;

private:
    const LocalApiRouteServices services;
};
