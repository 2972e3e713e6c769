/*
 * Supplies the fallbacks that searches inherit: default teardown, dropped callbacks, no related
 * entries.
 */
#include "background_search.h"

BackgroundSearch::~BackgroundSearch() = default;

void BackgroundSearch::clearCallbacks()
{
    onNewResults = nullptr;
    onFinished = nullptr;
}

std::vector<RelatedItem> BackgroundSearch::getRelatedItems()
{
    return {};
}
