#include "sample_browser.h"

#include "sv_main_content_component.h"

#include <account/sv_account_commands.h>
#include <auditionplayer/sv_audition_panel_commands.h>
#include <foundation/sv_log_event.h>
#include <purchases/sv_item_file_commands.h>
#include <results/sv_tagging_commands.h>
#include <sync/server_queue.h>
#include <ui/sv_icon_glyphs.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>

namespace
{
constexpr juce::CommandID playerCommand = 5404;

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
    CommandCallbacks table{
        {5112, [this] { openNewSearchTab(); }},
        {5115,
         [this]
         {
             LogEvent ({}, Criticality::info, "quit command", __FILE__, __LINE__).post();
             owner.showQuitProgressDialog();
         }},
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
        {playerCommand, [this] { toggleAuditionPlayer(); }},
        {126, [this] { navigator->showProductSearch ({}, juce::Uuid::null(), 0, 0); }},
        {142, [this] { navigator->showCollectionSearch ({}, juce::Uuid::null(), 0, 0); }},
        {5204, [this] { renameInLibrary(); }},
    };

    pageCommands->addTo (table);
    exportCommands->addTo (table);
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
        addOptionCommand (*key, id, entry->shortName);
    }
}

//==============================================================================
CloudItemSelectionProvider* SampleBrowser::getSelectionProvider() const
{
    return const_cast<ViewStack&> (viewStack).getSelectionManager().getSelectionProvider();
}

void SampleBrowser::toggleAuditionPlayer()
{
    setPlayerVisible (!auditionPlayer->isVisible(), false);

    // A page that has no room for the player keeps it hidden: the tick says what is shown.
    setTicked (playerCommand, auditionPlayer->isVisible());
    repaint();
}
