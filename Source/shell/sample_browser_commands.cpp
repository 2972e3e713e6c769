#include "sample_browser.h"

#include "sv_main_content_component.h"

#include <account/sv_account_commands.h>
#include <auditionplayer/sv_audition_panel_commands.h>
#include <browser/sv_custom_url_handler.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <maintenance/sv_deep_clean_db_job.h>
#include <purchases/sv_item_file_commands.h>
#include <results/sv_tagging_commands.h>
#include <sync/server_queue.h>
#include <ui/sv_icon_glyphs.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
const char* const commandsLogSource = "sample_browser";

/** Bus message 38: the product catalogue forgets its update time and refreshes. */
using RefreshProductDatabaseMessage = SimpleMessageManager::MessageNoContent<38>;

constexpr juce::CommandID playerCommand = 5404;
constexpr juce::CommandID editTagsSidebarCommand = 5106;

/** The commands that flip an application option, and the option each flips. */
const std::pair<juce::CommandID, const juce::Identifier*> commandsOptionToggles[] = {
    {5120, &SettingsKeys::show_only_audio_files},
    {5121, &SettingsKeys::sonivault_always_on_top},
    {5122, &SettingsKeys::sonivault_snaps_to_screen_edges},
    {5123, &SettingsKeys::show_hidden_items_in_library},
};

bool isOptionCommand (juce::CommandID id)
{
    return std::any_of (std::begin (commandsOptionToggles), std::end (commandsOptionToggles),
                        [id] (auto& toggle) { return toggle.first == id; });
}

void logCommandValue (int line, const juce::String& value)
{
    logAnalyticsValue (commandsLogSource, line, "commandManager", value);
}
} // namespace

//==============================================================================
std::vector<juce::CommandID> SampleBrowser::getCommandsWithoutHandlers()
{
    // Registered, shown greyed, until the handler each needs exists. The four option toggles
    // are replaced by working commands after registration.
    const auto handled = makeCommandCallbacks();
    std::vector<juce::CommandID> ids;

    for (auto& command : getOwnerCommands (CommandOwner::sampleBrowser))
        if (handled.count (command.commandID) == 0 && !isOptionCommand (command.commandID))
            ids.push_back (command.commandID);

    return ids;
}

CommandCallbacks SampleBrowser::makeCommandCallbacks()
{
    auto& bus = owner.getMessageBus();

    CommandCallbacks table{
        {136, [&bus] { bus.post<RefreshProductDatabaseMessage>(); }},
        {5112, [this] { openNewSearchTab(); }},
        {5113, [this] { closeCurrentTab(); }},
        {5115, [this] { owner.showQuitProgressDialog(); }},
        {5110, [this] { showNeighbourTab (1); }},
        {5111, [this] { showNeighbourTab (-1); }},
        {5301,
         [this]
         {
             // An undone paste stores the server actions of all its items in one write, before
             // the undo is seen done.
             const ServerQueue::ScopedStoreBatch serverStores;
             owner.getUndoManager().undo();
         }},
        {5302,
         [this]
         {
             // A redone paste stores the server actions of all its items in one write.
             const ServerQueue::ScopedStoreBatch serverStores;
             owner.getUndoManager().redo();
         }},
        {7011, [this] { showUserLibraryFolder(); }},
        {playerCommand, [this] { toggleAuditionPlayer(); }},
        {126, [this] { navigator->showProductSearch ({}, juce::Uuid::null(), 0, 0); }},
        {142, [this] { navigator->showCollectionSearch ({}, juce::Uuid::null(), 0, 0); }},
        {7013, [&bus] { launchCustomUrl (bus, "sonivault://library", "General kGoToLibrary"); }},
        {127,
         []
         {
             logCommandValue (__LINE__, "coming soon");

             if (auto* notify = SvNotify::getInstance())
                 notify->notify (0, SvNotify::kindInformation, "Coming Soon", "This feature will be available soon",
                                 0);
         }},
        {5312, [this] { owner.getCommandManager().invokeDirectly (editTagsSidebarCommand, false); }},
        // Nothing more: the home page and the back history stay with the toolbar's buttons.
        {7016, [] { logCommandValue (__LINE__, "go_to_home"); }},
        {7017, [] { logCommandValue (__LINE__, "go_back"); }},
        {107, [this] { findDuplicates(); }},
        {106, [this] { runDiagnostics(); }},
        {7001,
         [this, &bus]
         {
             if (auto* provider = getSelectionProvider())
                 if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                     bus.post<ShowItemInLibrary> (items.front().getUuid());
         }},
        {102,
         [this]
         {
             logCommandValue (__LINE__, "kToolsRefreshDownloadStatus");

             if (auto* provider = getSelectionProvider())
                 provider->startItemsBackgroundOperation (
                     [] (CloudItem* item)
                     {
                         if (item != nullptr)
                             item->updateLocalFileFlag();
                     },
                     {}, 1, -1);
         }},
        {5204, [this] { renameInLibrary(); }},
        {7003,
         [this]
         {
             if (auto* provider = getSelectionProvider())
                 if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                     juce::SystemClipboard::copyTextToClipboard (items.front().getUuid().toDashedString());
         }},
        {7004,
         [this]
         {
             if (auto* provider = getSelectionProvider())
                 if (const auto items = provider->getSelectedItems (0); items.size() == 1)
                     juce::SystemClipboard::copyTextToClipboard (items.front().getName());
         }},
        {7009, [this] { notifySelectedItemsChanged (1); }},
        {7010, [this] { notifySelectedItemsChanged (2); }},
    };

    fileCommands->addTo (table);
    accountCommands->addTo (table);
    panelCommands->addTo (table);
    helpPageCommands->addTo (table);
    storageCommands->addTo (table);
    itemCommands->addTo (table);
    taggingCommands->addTo (table);
    addWindowCommands (table);
    maintenanceCommands->addTo (table);
    return table;
}

void SampleBrowser::registerBrowserCommands()
{
    addOwnerCommands (*this, CommandOwner::sampleBrowser, makeCommandCallbacks(),
                      [] (juce::juce_wchar codePoint)
                      { return createIconGlyphDrawable (codePoint, juce::Colour (commandIconLightGrey)); });

    // The token is for testers only: other accounts never have the command.
    if (!accountCommands->isAuthenticationTokenOffered())
        removeCommand (AccountCommands::authenticationTokenCommand);

    changeListenerCallback (nullptr); // Undo and Redo start disabled until there is something to undo
    setTicked (playerCommand, true);

    // The four toggles replace the disabled entries of the table with working ones.
    for (auto [id, key] : commandsOptionToggles)
    {
        const auto& table = getOwnerCommands (CommandOwner::sampleBrowser);
        const auto entry = std::find_if (table.begin(), table.end(),
                                         [id = id] (const CommandDescription& c) { return c.commandID == id; });
        jassert (entry != table.end());
        optionCommands.add (new AppOptionsCommand (*this, *key, id, entry->shortName));
    }
}

//==============================================================================
CloudItemSelectionProvider* SampleBrowser::getSelectionProvider() const
{
    return const_cast<ViewStack&> (viewStack).getSelectionManager().getSelectionProvider();
}

void SampleBrowser::closeCurrentTab()
{
    // The launch page, for one, stays.
    if (auto* page = viewStack.getCurrentLayer(); page != nullptr && page->canBeClosed())
        viewStack.removeLayer (page);
}

void SampleBrowser::showNeighbourTab (int step)
{
    const auto count = viewStack.getNumLayers();

    if (count == 0)
        return;

    // One past the last page is no page, which the stack answers with the first: "Next" wraps
    // around, "Previous" stops at the first.
    const auto index = juce::jlimit (0, count, viewStack.getCurrentIndex() + step);
    viewStack.showLayer (index < count ? viewStack.getLayer (index) : nullptr);
}

void SampleBrowser::toggleAuditionPlayer()
{
    setPlayerVisible (!auditionPlayer->isVisible(), false);

    // A page that has no room for the player keeps it hidden: the tick says what is shown.
    setTicked (playerCommand, auditionPlayer->isVisible());
    repaint();
}

void SampleBrowser::notifySelectedItemsChanged (int changeFlags)
{
    auto* provider = getSelectionProvider();
    auto* database = services.localDatabase;

    if (provider == nullptr || database == nullptr || database->getNotifier() == nullptr)
        return;

    for (auto& item : provider->getSelectedItems (0))
        database->getNotifier()->itemChanged (item.getUuid(), changeFlags);
}

//==============================================================================
void SampleBrowser::showUserLibraryFolder()
{
    ItemFileCommands::revealInFileBrowser (zel::getUserAppDataFolder());
}
