#include "sv_status_routes.h"
#include "sv_tag_readers.h"

#include <api/generic_api.h>
#include <api/sv_api.h>
#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/sv_notify.h>
#include <sync/server_queue.h>
#include <sync/sv_account_information.h>
#include <usercontent/sv_uc_roots.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <nlohmann/json.hpp>

//==============================================================================
StatusHandler::StatusHandler (const LocalApiRouteServices& s) : services (s) {}

void StatusHandler::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*, ApiLogger&)
{
    const auto online = services.apiClient != nullptr && services.apiClient->isOnline();
    response.sendJson ({{"isProbablyOnline", online}});
}

//==============================================================================
DbInfoHandler::DbInfoHandler (const LocalApiRouteServices& s) : services (s) {}

void DbInfoHandler::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*, ApiLogger&)
{
    const juce::int64 version =
        services.localDatabase != nullptr ? services.localDatabase->getContentVersion() : 0;
    const juce::int64 timestamp =
        services.serverQueue != nullptr ? services.serverQueue->getLastLibraryTimestamp() : 0;
    const double fraction =
        services.serverQueue != nullptr ? services.serverQueue->getInboundProgress() : 0.0;

    response.sendJson ({{"dbVersion", version},
                        {"completedFirstSync", timestamp != 0},
                        {"percentageSyncCompleted", fraction * 100.0},
                        {"latestInboundSyncTimestamp", timestamp}});
}

//==============================================================================
UserAccountInfoHandler::UserAccountInfoHandler (const LocalApiRouteServices& s) : services (s) {}

void UserAccountInfoHandler::handle (LocalApiRequest&, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger&)
{
    const int points =
        services.accountInformation != nullptr ? services.accountInformation->getPointsBalance() : 0;
    auto* options = services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
    const auto email = options->getValue (SettingsKeys::username).toString();

    response.sendJson ({{"pointsLeft", points}, {"userEmail", email.toStdString()}});
}

//==============================================================================
AddUserContentFolderHandler::AddUserContentFolderHandler (const LocalApiRouteServices& s) : services (s) {}

void AddUserContentFolderHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                          LocalApiSession* session, ApiLogger& logger)
{
    const auto path = request.getParameter ("path");

    if (!TagReaders::isAbsolutePathText (path))
    {
        response.sendError (400, {}, "Path is not a valid absolute path");
        return;
    }

    // Links and ".." resolved once, here: the folder compared and queued is the one checked.
    const auto folder = UcRootPaths::resolve (path);

    if (folder == juce::File())
    {
        response.sendError (400, {}, "Path does not exist");
        return;
    }

    if (!folder.isDirectory())
    {
        response.sendError (400, {}, "Path is not a directory");
        return;
    }

    auto* userContent = services.userContent;
    const auto folderPath = folder.getFullPathName();

    if (UcRootPaths::isSystemFolder (folder) || userContent == nullptr)
    {
        response.sendError (400, {}, "Path is not allowed as user content");
        return;
    }

    switch (userContent->classifyPath (folderPath))
    {
        case UserContent::pathIsRoot:
        {
            if (!request.getParameter ("rescan").equalsIgnoreCase ("true"))
            {
                response.sendError (200, {}, "Folder already added");
                return;
            }

            const auto item =
                services.localDatabase != nullptr
                    ? CloudItem::forUuid (*services.localDatabase,
                                          services.localDatabase->findItemByPath (folderPath, nullptr))
                    : CloudItem();

            // Without the root's item there is nothing to rescan: the client is not told it is.
            if (!item.isValid())
            {
                logger.log ("No library item for the root " + folderPath + ", not rescanned");
                response.sendError (200, {}, "Folder already added");
                return;
            }

            juce::MessageManager::callAsync (
                [target = juce::WeakReference<UserContent> (userContent), item]
                {
                    if (auto* manager = target.get())
                        manager->rescanRootItem (item);
                });

            response.sendError (200, {}, "Folder already added, rescanning");
            return;
        }

        case UserContent::pathInsideRoot:
            response.sendError (200, {}, "Folder already added as a subfolder of another root");
            return;

        case UserContent::pathContainsRoot:
            response.sendError (409, {}, "Folder is a parent of another user root");
            return;

        case UserContent::pathUnrelated:
            break;

        default: // the folder changed between the checks
            response.sendError (400, {}, "Path is not allowed as user content");
            return;
    }

    if (!userContent->addRootLater (folderPath))
    {
        response.sendError (400, {}, "Path is not allowed as user content");
        return;
    }

    // Posted, never called here: SvNotify on a worker waits for the message thread.
    const auto clientName = session != nullptr ? session->getClientName() : juce::String();
    juce::MessageManager::callAsync (
        [clientName]
        {
            SvNotify::getInstance()->notify (0, SvNotify::kindInformation,
                                             "Adding " + clientName + " Content",
                                             clientName + " has added a folder to your user content.", 0);
        });

    response.sendRaw (202, {}, "Folder being added as user content.");
}

//==============================================================================
TriggerOpenInLibraryHandler::TriggerOpenInLibraryHandler (const LocalApiRouteServices& s) : services (s) {}

void TriggerOpenInLibraryHandler::handle (LocalApiRequest& request, LocalApiResponse& response,
                                          LocalApiSession*, ApiLogger&)
{
    const auto uuid = request.getParameter ("uuid");

    if (services.followInternalLink)
        services.followInternalLink (TagReaders::libraryAddress (uuid),
                                     "localapi TriggerOpenInLibraryHandler");

    response.sendError (202, {}, uuid.isEmpty() ? "Missing uuid parameter so just showing library" : "");
}

//==============================================================================
TriggerSearchHandler::TriggerSearchHandler (const LocalApiRouteServices& s) : services (s) {}

void TriggerSearchHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                   ApiLogger&)
{
    const auto text = request.getParameter ("text");
    const auto tags = request.getParameterValues ("tag");

    if (text.isEmpty() && tags.isEmpty())
    {
        response.sendError (400, {}, "Missing Text and Tags parameter");
        return;
    }

    if (services.followInternalLink)
        services.followInternalLink (TagReaders::searchAddress (text, tags), "localapi TriggerSearchHandler");

    response.sendError (202, {}, {});
}
