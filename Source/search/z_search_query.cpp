/*
 * Builds a ZSearchString from a structured query by copying over its query text, attribute filters
 * and folders, with the tag manager and product database handed to the constructor.
 */
#include "z_search.h"

#include <svsdk/sv_search_query.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

std::unique_ptr<ZSearchString> ZSearchString::fromSearchQuery (const svsdk::SearchQuery& query,
                                                               svsdk::TagManager* tagManager,
                                                               ProductInformationInterface* productDatabase)
{
    auto expression = std::make_unique<ZSearchString> (tagManager, productDatabase);

    // Stays false when there are no application options, so toQueryString() still gets a defined
    // value.
    bool narrowTags = false;

    if (auto* options = zel::getAppOptions())
        narrowTags = (bool)options->getValue (SettingsKeys::narrow_search2);

    expression->text = query.toQueryString (narrowTags);
    expression->audioAttributeFilters = query.getAttributeFilters();

    for (const auto& folder : query.getFolders())
        expression->folders.add (folder);

    return expression;
}
