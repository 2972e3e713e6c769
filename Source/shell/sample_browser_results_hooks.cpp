#include "sample_browser.h"

#include <collections/sv_collections.h>
#include <collections_views/sv_collections_utils.h>
#include <database/cloud_item.h>
#include <librarytree/sv_user_library_browser.h>
#include <purchases/sv_item_file_commands.h>
#include <results/results_cell_renderer.h>
#include <results/results_context_menu.h>
#include <results/sv_filter_results_view.h>
#include <results/sv_filter_results_view_container.h>
#include <usercontent/sv_user_content.h>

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
        { owner->getNavigator().openSessionFile (file.getFullPathName()); };

        // What the rows ask about installed content: set once per view.
        auto& cellActions = view.getRenderer().cellActions;

        if (!cellActions.isInstalled)
            cellActions.isInstalled = owner->fileCommands->makeInstalledCheck();

        // A row's download button fetches the file, then installs it when a rule covers it.
        if (!cellActions.downloadFile)
            cellActions.downloadFile = owner->fileCommands->makeItemFileDownloader();

        if (!cellActions.installDownloadedFile)
            cellActions.installDownloadedFile = owner->fileCommands->makeDownloadedFileInstaller();
    }

    SampleBrowser& browser;
};

std::shared_ptr<SampleBrowser::ResultsViewHooks> SampleBrowser::makeResultsViewHooks()
{
    return std::make_shared<ResultsViewHooks> (*this);
}

void SampleBrowser::addInstallerToMenuContext (ResultsMenuContext& context)
{
    context.isInstallable = [commands = fileCommands.get()] (const CloudItem& item)
    { return commands->isItemInstallable (item); };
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
