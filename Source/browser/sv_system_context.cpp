/*
 * Hands eight of the context's services over to an AppServices just as they stand, with no check
 * for null ones.
 */
#include "sv_system_context.h"

#include <api/sv_api.h>

AppServices SystemContext::getTileServices() const
{
    AppServices result;
    result.api = apiClient;
    result.database = localDatabase;
    result.threadPool = threadPool;
    result.options = appOptions;
    result.history = history;
    result.tagManager = tagManager;
    result.messageBus = messageManager;
    result.products = productDatabase;
    return result;
}
