/*
 * Fills a command table with small handlers that act on the page stack, on the current selection
 * or on the message bus. The handlers run later, when the table's owner calls them, and look up
 * the selection provider, the library and the collections at that moment, so no result is kept
 * between two commands. A missing provider or library makes a command do nothing, and a missing
 * favourites collection is only logged.
 */
#include "sv_page_commands.h"

#include "sv_cloud_item_selection_provider.h"
#include "sv_custom_url_handler.h"
#include "sv_view_stack.h"

#include <collections/sv_collections.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>

namespace
{
// Its records go with the rest of the browser's.
const char* const pageCommandsLogSource = "sample_browser";
const char* const pageCommandsEventSource = "Source\\sample_browser";

constexpr juce::CommandID editTagsSidebarCommand = 5106;

// The caller passes its own __LINE__, so the record points at the command that ran and not at this
// helper.
void logPageCommandValue (int line, const juce::String& value)
{
    logAnalyticsValue (pageCommandsLogSource, line, "commandManager", value);
}
} // namespace

//==============================================================================
PageCommands::PageCommands (ViewStack& pagesToUse, const SystemContext& servicesToUse, SimpleMessageManager& busToUse,
                            juce::ApplicationCommandManager& commandsToUse)
    : pages (pagesToUse), services (servicesToUse), bus (busToUse), commands (commandsToUse)
{
}

// The handlers that capture this hold a plain pointer, so the table must not call them once this
// object is gone.
void PageCommands::addTo (CommandCallbacks& table)
{
    table[136] = [this] { bus.post<RefreshProductDatabaseMessage>(); };
    table[5113] = [this] { closeCurrentTab(); };
    table[5110] = [this] { showNeighbourTab (1); };
    table[5111] = [this] { showNeighbourTab (-1); };
    table[7013] = [this] { launchCustomUrl (bus, "sonivault://library", "General kGoToLibrary"); };
    table[127] = []
    {
        logPageCommandValue (__LINE__, "coming soon");

        if (auto* notify = SvNotify::getInstance())
            notify->notify (0, SvNotify::kindInformation, "Coming Soon", "This feature will be available soon", 0);
    };
    // The false asks for a synchronous call: the other command has run by the time this handler
    // returns.
    table[5312] = [this] { commands.invokeDirectly (editTagsSidebarCommand, false); };

    table[7016] = [this]
    {
        logPageCommandValue (__LINE__, "go_to_home");
        showHomePage();
    };
    table[7017] = [this]
    {
        logPageCommandValue (__LINE__, "go_back");
        pages.showPreviousLayer();
    };

    // Exactly one selected item is required: with none, front() would have nothing to return, and
    // with several there is no single item to show. In both cases the command does nothing.
    table[7001] = [this]
    {
        if (auto* provider = getSelectionProvider())
            if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                bus.post<ShowItemInLibrary> (items.front().getUuid());
    };
    table[102] = [this]
    {
        logPageCommandValue (__LINE__, "kToolsRefreshDownloadStatus");

        // The function given to the provider captures nothing, so it does not depend on this
        // object while the operation runs. It tests each pointer because it may be handed a null
        // item.
        if (auto* provider = getSelectionProvider())
            provider->startItemsBackgroundOperation (
                [] (CloudItem* item)
                {
                    if (item != nullptr)
                        item->updateLocalFileFlag();
                },
                {}, 1, -1);
    };
    table[7003] = [this]
    {
        if (auto* provider = getSelectionProvider())
            if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                juce::SystemClipboard::copyTextToClipboard (items.front().getUuid().toDashedString());
    };
    table[7004] = [this]
    {
        if (auto* provider = getSelectionProvider())
            if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                juce::SystemClipboard::copyTextToClipboard (items.front().getName());
    };
    // The two commands differ only in the flag value, which goes to the library's notifier
    // unchanged.
    table[7009] = [this] { notifySelectedItemsChanged (1); };
    table[7010] = [this] { notifySelectedItemsChanged (2); };
    table[5109] = [this] { showFavourites(); };
}

//==============================================================================
CloudItemSelectionProvider* PageCommands::getSelectionProvider() const
{
    // Asked for afresh by each command, so a command acts on the provider the selection manager
    // holds at that moment. Callers must expect null.
    return pages.getSelectionManager().getSelectionProvider();
}

void PageCommands::closeCurrentTab()
{
    // The launch page, for one, stays.
    if (auto* page = pages.getCurrentLayer(); page != nullptr && page->canBeClosed())
        pages.removeLayer (page);
}

void PageCommands::showNeighbourTab (int step)
{
    // With three pages and the third current (index 2), a step of 1 gives 3, which equals the
    // count, so null is passed and the first page shows. With the first current, a step of -1
    // gives -1, which is limited to 0. An empty stack returns early because there is no page to
    // step to.
    const auto count = pages.getNumLayers();

    if (count == 0)
        return;

    // One past the last page is no page, which the stack answers with the first: "Next" wraps
    // around, "Previous" stops at the first.
    const auto index = juce::jlimit (0, count, pages.getCurrentIndex() + step);
    pages.showLayer (index < count ? pages.getLayer (index) : nullptr);
}

void PageCommands::showHomePage()
{
    // The store's home page ("Explore"), which the browser opens at its start and which cannot
    // be closed; found by its component's name, as the browser's other fixed pages are.
    pages.showLayerNamed ("Home Page");
}

void PageCommands::notifySelectedItemsChanged (int changeFlags)
{
    // The three null tests run in this order because the notifier can only be asked for once the
    // library is known to exist. An empty selection passes them and sends no notices; five
    // selected items send five, one for each uuid.
    auto* provider = getSelectionProvider();
    auto* library = services.localDatabase;

    if (provider == nullptr || library == nullptr || library->getNotifier() == nullptr)
        return;

    for (auto& item : provider->getSelectedItems (0))
        library->getNotifier()->itemChanged (item.getUuid(), changeFlags);
}

void PageCommands::showFavourites()
{
    // A null id stands for both cases, no collections service and no favourites collection, so one
    // test below handles them together.
    auto* collections = services.collections;
    const auto favourites =
        collections != nullptr ? collections->getUserFavouritesCollectionId() : juce::Uuid::null();

    if (favourites.isNull())
    {
        LogEvent ({}, Criticality::info, "The user has no favourites collection to show", pageCommandsEventSource,
                  __LINE__)
            .post();
        return;
    }

    // The collection is opened by posting a link on the bus, so this class needs no knowledge of
    // how a collection page is made.
    bus.post<InternalLinkMessage> (SvURL (makeCollectionLink (favourites)));
}
