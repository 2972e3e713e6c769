#include "sv_item_routes.h"

#include "sv_item_body.h"

#include <database/local_sample_database.h>

//==============================================================================
void GetItemInfoUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                    ApiLogger& logger)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    const auto quality = ItemBody::getQuality (item);
    logger.log ("Getting item info for " + item.getName() + " which is available as " +
                ItemBody::qualityName (quality));
    response.sendJson (ItemBody::itemBody (context, item, quality));
}

//==============================================================================
void GetChildListUrlHandler::handle (LocalApiRequest& request, LocalApiResponse& response, LocalApiSession*,
                                     ApiLogger&)
{
    if (context.localDatabase == nullptr)
        return response.sendError (500, {}, "No library");

    const auto item = ItemBody::findRequestItem (*context.localDatabase, request, response);

    if (item.isNull())
        return;

    // Row by row, so that a large folder is never held whole: neither its items nor its answer.
    for (auto rowId : item.getChildRowIds (CloudItem::allChildren))
    {
        const auto child = CloudItem::forRow (*context.localDatabase, rowId);

        if (child.isValid())
            response.addJsonArrayElement (ItemBody::childEntry (child));
    }

    response.endJsonArray();
}
