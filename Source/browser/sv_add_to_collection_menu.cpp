/*
 * Builds the menu in one pass on the message thread and defers the adding itself to callbacks. The
 * stored id of the last collection is read from the application options and checked against the
 * collections store, which also supplies the owned rows. Each callback holds copies of what it
 * needs and looks up the CollectionsUtils only when its entry is chosen.
 */
#include "sv_add_to_collection_menu.h"

#include "sv_browser_actions.h"

#include <collections/sv_collections.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <optional>

namespace
{
// Without application options the result is the null uuid, which findLastCollection takes as "no
// last collection".
juce::Uuid readLastCollectionId()
{
    if (auto* options = zel::getAppOptions())
        return SvCollections::parseUuid (
            options->getValue (SettingsKeys::last_collection_item_was_added_to).toString());

    return juce::Uuid::null();
}

/** The collection last added to, when it still exists and is not deleted. */
std::optional<SvCollectionRow> findLastCollection (const SvCollections& collections)
{
    const auto id = readLastCollectionId();

    if (id.isNull())
        return std::nullopt;

    auto row = collections.getCollectionRow (id);

    // The option can still name a collection that has since gone or been marked deleted, so a
    // valid id alone is not enough.
    if (!row.has_value() || row->deleted)
        return std::nullopt;

    return row;
}

/** An action that reaches the browser's collections utility when it runs, and does nothing
    once the browser has gone.
*/
template <typename Action>
std::function<void()> withCollectionsUtils (const SystemContext& context, Action action)
{
    // Captured by value because the callback can run after the building function has returned.
    return [context, action]
    {
        if (auto* utils = context.getCollectionsUtils())
            action (*utils);
    };
}
} // namespace

//==============================================================================
juce::PopupMenu buildAddToCollectionMenu (const SystemContext& context,
                                          const std::vector<CloudItemLite>& items)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::PopupMenu menu;

    if (context.collections != nullptr)
    {
        if (const auto last = findLastCollection (*context.collections))
        {
            const auto text = "Add to " + last->name;

            if (items.empty())
            {
                if (context.commandManager != nullptr)
                    menu.addCommandItem (context.commandManager, addItemsToLastCollectionCommand, text);
            }
            else
            {
                // Only the items are passed on, so the receiving collection is settled when the
                // entry is chosen, not by the name shown here.
                menu.addItem (text, withCollectionsUtils (context, [items] (CollectionsUtils& utils)
                                                          { utils.addToLastCollection (items); }));
            }

            menu.addSeparator();
        }
    }

    menu.addItem ("Add to New Collection", withCollectionsUtils (context, [items] (CollectionsUtils& utils)
                                                                 { utils.addToNewCollection (items); }));
    menu.addSeparator();

    if (context.collections == nullptr)
        return menu;

    auto rows = context.collections->getAllCollectionRows();
    // Entries with equal positions may come out in either order, as std::sort is not stable.
    std::sort (rows.begin(), rows.end(),
               [] (const SvCollectionRow& a, const SvCollectionRow& b) { return a.position < b.position; });

    for (const auto& row : rows)
    {
        // Filtering after the sort keeps the order: positions 2, 0, 1 with 0 not owned list 1,
        // then 2.
        if (!row.owned)
            continue;

        if (items.empty())
            menu.addItem (row.name, withCollectionsUtils (context, [row] (CollectionsUtils& utils)
                                                          { utils.addSelectionToCollection (row, true); }));
        else
            menu.addItem (row.name,
                          withCollectionsUtils (context, [row, items] (CollectionsUtils& utils)
                                                { utils.addCloudItemLiteToCollection (row, items); }));
    }

    return menu;
}
