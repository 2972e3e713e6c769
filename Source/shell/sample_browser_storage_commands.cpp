#include "sample_browser.h"


#include <browser/sv_items_background_operation.h>
#include <collections/sv_collections.h>
#include <collections_views/sv_collections_utils.h>
#include <database/cloud_item.h>
#include <database/sv_user_content_interface.h>
#include <foundation/sv_log_event.h>
#include <librarytree/sv_select_folder_dialog.h>
#include <librarytree/sv_user_library_browser.h>
#include <results/results_cell_renderer.h>
#include <results/results_context_menu.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>
#include <sync/sv_undoable_db_actions.h>
#include <usercontent/sv_user_content.h>

namespace
{
/** Moves take the first selected item alone, as it is: folders are not descended into. */
constexpr int storageMoveFlags = SvItemsBackgroundOperation::includeFolders | SvItemsBackgroundOperation::noDescent;
constexpr int storageMoveLimit = 1;

const char* const storageNoRootError = "Cannot find cloud storage root.  Resync your library before trying again.  "
                                       "(See preferences 'show internal features')";

std::vector<CloudItemDropEntry> storageEntriesFor (const std::vector<CloudItem>& items)
{
    std::vector<CloudItemDropEntry> entries;

    for (const auto& item : items)
        entries.push_back ({item.getUuid(), {}, item.isDirectory()});

    return entries;
}
} // namespace

//==============================================================================
/**
    Gives every results view the browser shows what its item menu, Backspace and a double-click
    on a session file need from the browser. Pages are only ever added through the view stack,
    and every addition (shown at once or in the background) ends in a current-page notice, so
    walking the pages on each notice reaches every results view before the user can click into it.
*/
class SampleBrowser::ResultsViewHooks : public ViewStack::Listener
{
public:
    explicit ResultsViewHooks (SampleBrowser& owner) : browser (owner) { browser.viewStack.addListener (this); }
    ~ResultsViewHooks() override { browser.viewStack.removeListener (this); }

    void currentLayerChanged (int, ViewStackLayer*) override
    {
        auto& stack = browser.viewStack;

        for (int i = 0; i < stack.getNumLayers(); ++i)
        {
            auto* page = stack.getLayer (i);

            if (auto* results = dynamic_cast<SvFilterResultsViewContainer*> (page))
            {
                hook (results->getStoreView());
                hook (results->getLibraryView());
            }
            else if (auto* library = dynamic_cast<UserLibraryBrowser*> (page))
            {
                // The library's results pane comes and goes with its double-pane layout: the
                // one there now is hooked, and each new one as it is made. (The hooks go before
                // the pages they serve.)
                library->getTree().setResultsViewPreparer ([this] (SvFilterResultsView& view) { hook (view); });
            }
        }
    }

private:
    void hook (SvFilterResultsView& view)
    {
        auto* owner = &browser;

        view.currentPageContentUuid = [owner]
        {
            auto* current = owner->viewStack.getCurrentLayer();
            return current != nullptr ? current->getContentUuid() : juce::Uuid::null();
        };

        view.removeFromCollection = [owner] (const SvCollectionRow& collection, const std::vector<CloudItem>& items)
        {
            owner->getCollectionsHelper().addOrRemoveItems (items, collection, false);
        };

        view.completeMenuContext = [owner] (ResultsMenuContext& context)
        {
            context.lastCloudStorageFolder = [userContent = owner->services.userContent]
            { return userContent != nullptr ? userContent->getLastCloudStorageFolder() : CloudItem(); };

            owner->addInstallerToMenuContext (context);
        };

        view.openSessionFile = [owner] (const juce::File& file)
        { owner->openSessionFile (file.getFullPathName()); };

        // What the rows ask about installed content: set once per view.
        auto& cellActions = view.getRenderer().cellActions;

        if (!cellActions.isInstalled)
            cellActions.isInstalled = owner->makeInstalledCheck();

        // A row's download button fetches the file, then installs it when a rule covers it.
        if (!cellActions.downloadFile)
            cellActions.downloadFile = owner->makeItemFileDownloader();

        if (!cellActions.installDownloadedFile)
            cellActions.installDownloadedFile = owner->makeDownloadedFileInstaller();
    }

    SampleBrowser& browser;
};

std::shared_ptr<SampleBrowser::ResultsViewHooks> SampleBrowser::makeResultsViewHooks()
{
    return std::make_shared<ResultsViewHooks> (*this);
}

void SampleBrowser::addInstallerToMenuContext (ResultsMenuContext& context)
{
    context.isInstallable = [this] (const CloudItem& item) { return isItemInstallable (item); };
}

CollectionsUtils& SampleBrowser::getCollectionsHelper()
{
    if (collectionsHelper == nullptr)
    {
        collectionsHelper =
            std::make_shared<SvCollectionsUtils> (services, [this] { return getSelectionProvider(); });
    }

    return *collectionsHelper;
}

//==============================================================================
bool SampleBrowser::showFolderChooser (std::function<bool (const CloudItem&)> onFolderChosen)
{
    const auto root = services.userContent != nullptr ? services.userContent->getCloudStorageFolder() : CloudItem();

    if (root.isNull() || root.getUuid().isNull())
    {
        SV_LOG_EVENT ({}, Criticality::error, storageNoRootError).post();
        return false;
    }

    // The one before goes first: it may still be the overlay.
    folderChooser.reset();
    folderChooser = std::make_shared<SelectFolderAndApplyFullScreenDialog> (root, std::move (onFolderChosen),
                                                                             layoutHolder);
    folderChooser->show();
    return true;
}

void SampleBrowser::moveSelectionTo (const CloudItem& folder)
{
    auto* provider = getSelectionProvider();

    if (provider == nullptr)
        return;

    provider->startItemsBackgroundOperation (
        [this, folder] (CloudItem* item)
        {
            // Only what lies in cloud storage can move there, and an item already in the folder
            // stays as it is.
            if (!item->isCloudStorage() || item->getParentUuid() == folder.getUuid())
                return;

            performItemEdit (std::make_unique<UndoableMoveCloudItem> (*item, folder, services.serverQueue));
        },
        {}, storageMoveFlags, storageMoveLimit);
}

void SampleBrowser::moveToChosenFolder()
{
    showFolderChooser (
        [this] (const CloudItem& folder)
        {
            if (getSelectionProvider() != nullptr)
            {
                if (services.userContent != nullptr)
                    services.userContent->setLastCloudStorageFolder (folder);

                moveSelectionTo (folder);
            }

            layoutHolder.removeOverlay();
            return true;
        });
}

void SampleBrowser::moveToLastFolder()
{
    const auto folder =
        services.userContent != nullptr ? services.userContent->getLastCloudStorageFolder() : CloudItem();

    if (!folder.isValid())
        return;

    moveSelectionTo (folder);
}

void SampleBrowser::quickAddToCloudStorage()
{
    if (services.userContent == nullptr)
        return;

    const auto folder = services.userContent->getLastCloudStorageFolder();

    // Reloaded first: the folder may have been renamed or removed since it was chosen.
    if (folder.isValid())
        folder.refresh();

    auto* provider = getSelectionProvider();

    if (!folder.isValid() || provider == nullptr)
        return;

    services.userContent->addToCloudStorage (folder.getUuid(), storageEntriesFor (provider->getSelectedItems (0)));
}

//==============================================================================
void SampleBrowser::addStorageCommands (CommandCallbacks& table)
{
    const auto withSelection = [this] (void (UserContent::*operation) (const std::vector<CloudItem>&))
    {
        return [this, operation]
        {
            if (auto* provider = getSelectionProvider(); provider != nullptr && services.userContent != nullptr)
                (services.userContent->*operation) (provider->getSelectedItems (0));
        };
    };

    table[117] = withSelection (&UserContent::removeRootsWithConfirmation);
    table[124] = withSelection (&UserContent::deleteFromCloudStorageWithConfirmation);
    table[5205] = withSelection (&UserContent::rescanRoot);
    table[119] = [this] { quickAddToCloudStorage(); };
    table[121] = [this] { moveToChosenFolder(); };
    table[122] = [this] { moveToLastFolder(); };
    table[7024] = [this] { getCollectionsHelper().addToLastCollection ({}); };
    table[7025] = [this] { getCollectionsHelper().addToNewCollection ({}); };
    table[5203] = [this]
    {
        if (services.userContent != nullptr)
            services.userContent->selectSampleFolderToAdd();
    };
}
