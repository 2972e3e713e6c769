// The library tree's text filter: a background search of the local database whose results, with
// the folders that lead to them, are the only rows the tree keeps while the filter is active.

#include "sv_cloud_item_tree.h"

#include "sv_double_pane.h"
#include "sv_tree_item.h"

#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <search/database_search.h>
#include <search/z_search.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_ids.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_settings_keys.h>

//==============================================================================
CloudItemTree::FilterObjects::FilterObjects (CloudItemTree& ownerTree)
    : owner (ownerTree), query (std::make_unique<svsdk::SearchQuery> (ownerTree.services.tagLookAndFeel,
                                                                      ownerTree.services.tagManager))
{
    // The tree shows the user's library: the store is never asked.
    query->setProperty (svsdk::Ids::searchDatabase, true);
    query->setProperty (svsdk::Ids::searchStore, false);
}

CloudItemTree::FilterObjects::~FilterObjects()
{
    search.reset();
    query.reset();
}

void CloudItemTree::FilterObjects::apply (std::vector<juce::Uuid>& childUuids) const
{
    if (!filterActive)
        return;

    childUuids.erase (std::remove_if (childUuids.begin(), childUuids.end(),
                                      [this] (const juce::Uuid& uuid) {
                                          return folderUuids.count (uuid) == 0 && fileUuids.count (uuid) == 0;
                                      }),
                      childUuids.end());
}

void CloudItemTree::FilterObjects::addMatch (const CloudItem& item, LocalSampleDatabase* database)
{
    const auto uuid = item.getUuid();

    if (folderUuids.count (uuid) != 0 || fileUuids.count (uuid) != 0)
        return;

    (item.isDirectory() ? folderUuids : fileUuids).insert (uuid);

    // A batch of siblings walks to the root once: the walk stops at the first known ancestor.
    auto ancestor = item.getParentUuid();

    for (int steps = 0; steps <= maxRevealDepth; ++steps)
    {
        if (!folderUuids.insert (ancestor).second || ancestor.isNull() || database == nullptr)
            return;

        // The root's parent, and that of a missing row, reads as the null uuid: the last step.
        ancestor = database->getParentUuid (ancestor);
    }
}

//==============================================================================
bool CloudItemTree::shouldAddAudioFileTag() const
{
    if (!readBoolOption (SettingsKeys::show_only_audio_files))
        return false;

    // A query that already asks for a file format keeps the user's choice.
    if (services.tagManager != nullptr)
        for (const auto& tag : filter.query->getIncludedTags())
            if (services.tagManager->isTagOrDescendantOf (tag, SpecialUuids::formatCategory))
                return false;

    return true;
}

void CloudItemTree::searchQueryChanged()
{
    auto& query = *filter.query;
    const auto hasCriteria = query.hasAnyCriteria();

    filter.folderUuids.clear();
    filter.fileUuids.clear();
    filter.filterActive = hasCriteria;

    if (hasCriteria)
    {
        if (!filterWasActive && shouldAddAudioFileTag() &&
            query.getTagState (SpecialUuids::showOnlyAudioFiles) != svsdk::TagStateHolder::includedState)
        {
            // The query announces the new tag, which brings us back here to search with it.
            query.setTagState (SpecialUuids::showOnlyAudioFiles, svsdk::TagStateHolder::includedState);
            filterWasActive = true;
            return;
        }

        // Also when the audio-file tag was included before the filter became active: nothing
        // else would call back, and the tree would stay empty without a search.
        startFilterSearch();
    }
    else
    {
        filter.search.reset();
        filterSearching = false;
        savedOpenness.reset();

        const auto openness = view.getOpennessState();

        if (auto* root = getRootItem())
            root->refreshSubItems (true);

        if (openness != nullptr)
            view.restoreOpennessState (*openness);

        view.markDirtyAndRepaint();
    }

    filterWasActive = hasCriteria;

    if (resultsColumn != nullptr)
        resultsColumn->synchroniseFromTree();
}

void CloudItemTree::startFilterSearch()
{
    // Deleting the running search stops its thread and drops its pending callbacks.
    filter.search.reset();
    filterSearching = false;

    auto* database = getDatabase();

    if (database == nullptr)
        return;

    const auto showHidden = readBoolOption (SettingsKeys::show_hidden_items_in_library);
    auto search = std::make_unique<BackgroundSearchDatabase> (
        *database, ZSearchString::fromSearchQuery (*filter.query, services.tagManager, nullptr), false,
        showHidden ? HiddenItemsMode::includeHidden : HiddenItemsMode::excludeHidden, true);

    savedOpenness = view.getOpennessState();

    search->onNewResults = [this] { addFilterResults(); };
    search->onFinished = [this] { finishFilterSearch(); };
    filter.search = std::move (search);
    filterSearching = true;
    numFilterBatches = 0;
    filter.search->start();
}

void CloudItemTree::addFilterResults()
{
    if (filter.search == nullptr)
        return;

    auto* database = getDatabase();
    ++numFilterBatches;

    for (const auto& item : filter.search->takeNewResults())
        filter.addMatch (item, database);

    if (savedOpenness == nullptr)
        savedOpenness = view.getOpennessState();

    if (auto* root = getRootItem())
        root->refreshSubItems (true);

    if (savedOpenness != nullptr)
        view.restoreOpennessState (*savedOpenness);

    view.markDirtyAndRepaint();
}

void CloudItemTree::finishFilterSearch()
{
    filterSearching = false;

    auto* root = getRootItem();

    if (root != nullptr)
        root->refreshSubItems (true);

    if (savedOpenness != nullptr)
    {
        view.restoreOpennessState (*savedOpenness);
        savedOpenness.reset();
    }

    if (root != nullptr && root->countSelectedItems() == 1)
        view.revealItem (root->getSelectedItemWithIndex (0));

    view.markDirtyAndRepaint();
}

//==============================================================================
void CloudItemTree::setToolbarRows (int numRows)
{
    numRows = juce::jlimit (1, 4, numRows);

    if (numRows == toolbarRows)
        return;

    toolbarRows = numRows;
    resized();
}

void CloudItemTree::setFilterToolbar (juce::Component* toolbar)
{
    filterToolbar = toolbar;

    if (toolbar != nullptr)
    {
        addAndMakeVisible (toolbar);
        resized();
    }
}

//==============================================================================
void CloudItemTree::tagsChanged()
{
    // Rows showing tags repaint once the notifier has delivered the changes it holds. The
    // catalogue may call from another thread while holding its lock: deliver on the message
    // thread, later, in that case.
    auto* notifier = services.itemNotifier;

    if (notifier == nullptr)
        return;

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        notifier->handlePendingChanges();
        return;
    }

    juce::Component::SafePointer<CloudItemTree> safeTree (this);
    juce::MessageManager::callAsync (
        [safeTree]
        {
            if (safeTree != nullptr && safeTree->services.itemNotifier != nullptr)
                safeTree->services.itemNotifier->handlePendingChanges();
        });
}
