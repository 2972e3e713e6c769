/*
 * Holds the application's commands for JUCE's command manager and the fixed tables that describe
 * them. addOwnerCommands() takes an owner's table, joins each row with a callback and an optional
 * icon, and hands it to addCommand(), which files it under its identifier in three maps (info,
 * callback, icon) and registers it with the manager. From then on the manager drives: it asks the
 * registry which commands it has and in what state, and calls perform() when a key or menu
 * triggers one. The maps change at run time, while the tables are built once and stay constant.
 */
#include "application_commands.h"

#include <algorithm>

// The manager is used again by later additions, removals and status changes, so it must still
// exist whenever those are called. The category given here is used for commands added with an
// empty one.
ApplicationCommands::ApplicationCommands (juce::ApplicationCommandManager& commandManager,
                                          const juce::String& category)
    : manager (commandManager), defaultCategory (category)
{
    // Registers nothing yet, as the maps are empty: commands reach the manager one by one
    // through addCommand().
    manager.registerAllCommandsForTarget (this);
}

// The icons handed to addCommand() are freed here. A registry that took one through copyCommand()
// holds only a pointer to it and must not use it after this one has gone.
ApplicationCommands::~ApplicationCommands() = default;

//==============================================================================
void ApplicationCommands::addCommand (juce::CommandID commandID, const juce::String& shortName,
                                      std::unique_ptr<juce::Drawable> icon, std::function<void()> callback,
                                      int keyCode, int modifiers, const juce::String& category,
                                      const juce::String& description)
{
    // No lock is taken around the maps; keeping all changes on the message thread is what protects
    // them.
    JUCE_ASSERT_MESSAGE_THREAD

    auto info = std::make_unique<juce::ApplicationCommandInfo> (commandID);
    // An empty description falls back to the name and an empty category to the default one. Row
    // 90111, for instance, gives its own description but an empty category, so it keeps the first
    // and takes the default for the second. A command without a callback starts disabled; this has
    // to be tested before the callback is moved away below.
    info->setInfo (shortName, description.isNotEmpty() ? description : shortName,
                   category.isNotEmpty() ? category : defaultCategory,
                   callback ? 0 : juce::ApplicationCommandInfo::isDisabled);

    // -1 means no key at all. A modifiers value of 0 is still a valid key press, one without
    // modifiers.
    if (keyCode != -1)
        info->addDefaultKeypress (keyCode, juce::ModifierKeys (modifiers));

    // Adding an identifier again replaces its earlier callback. A null one is stored too, and
    // perform() skips it.
    callbacks[commandID] = std::move (callback);
    // The plain pointer is taken before the icon moves into ownedIcons; the move does not change
    // the drawable's address, so it stays valid. Without an icon the entry is null.
    icons[commandID] = icon.get();

    // A replaced icon stays alive until this registry goes: another registry may share it
    // through copyCommand().
    if (icon != nullptr)
        ownedIcons.push_back (std::move (icon));

    // The reference must come from the map, as info is empty after the move. When the identifier
    // is added again the map gets the new info although the manager keeps its first copy, so
    // getCommandInfo() answers with the latest texts and flags.
    auto& stored = *(infos[commandID] = std::move (info));

    // Re-registering an identifier would overwrite the info menus and key mappings use, and JUCE
    // asserts when the texts differ; the first registration stands.
    if (manager.getCommandForID (commandID) == nullptr)
        manager.registerCommand (stored);
}

// Gives this registry a command that another one already holds, with its own callback. Only name,
// description and category are carried over: default keys, tick and disabled state are not, and
// nothing is registered with the manager, which should know the command from the source's
// addCommand().
void ApplicationCommands::copyCommand (juce::CommandID commandID, const ApplicationCommands& other,
                                       std::function<void()> callback)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto source = other.infos.find (commandID);

    // An identifier unknown to the source changes nothing here, not even an entry this registry
    // already has under it.
    if (source == other.infos.end())
        return;

    auto info = std::make_unique<juce::ApplicationCommandInfo> (commandID);
    // The enabled state follows the new callback, not the source's: copying a disabled command
    // with a callback gives an enabled one.
    info->setInfo (source->second->shortName, source->second->description, source->second->categoryName,
                   callback ? 0 : juce::ApplicationCommandInfo::isDisabled);

    // Only the pointer is shared, so the registry that owns the drawable must outlive this one's
    // use of it.
    auto* sharedIcon = other.getCommandIcon (commandID);

    callbacks[commandID] = std::move (callback);
    icons[commandID] = sharedIcon;
    infos[commandID] = std::move (info);
}

// Takes the command out of the maps and the manager. The check on infos comes first so that an
// identifier not held here leaves the manager untouched. The manager keeps one registration per
// identifier, so removing it also ends it, with its key mappings, for other registries that copied
// the command. The drawable stays in ownedIcons.
void ApplicationCommands::removeCommand (juce::CommandID commandID)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (infos.erase (commandID) == 0)
        return;

    callbacks.erase (commandID);
    icons.erase (commandID);
    manager.removeCommand (commandID);
}

// Enables or disables a command; an unknown identifier is ignored. The callback is not consulted,
// so a command without one can be enabled, and perform() then does nothing for it.
void ApplicationCommands::setActive (juce::CommandID commandID, bool active)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto found = infos.find (commandID);

    if (found == infos.end())
        return;

    auto& info = *found->second;
    // JUCE stores the opposite of what is asked here, a disabled bit, hence the comparison with 0.
    const auto isActive = (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;

    // Without a change there is no reason to make menus and buttons ask for the state again.
    if (isActive == active)
        return;

    info.setActive (active);
    // The manager does not see the flag change by itself. This call makes its listeners update,
    // and they then read the new state through getCommandInfo().
    manager.commandStatusChanged();
}

// The tick lives in this registry's info, not in the manager's registered copy. Unlike
// setActive(), this notifies the manager even when the tick stays the same.
void ApplicationCommands::setTicked (juce::CommandID commandID, bool ticked)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto found = infos.find (commandID);

    if (found == infos.end())
        return;

    found->second->setTicked (ticked);
    manager.commandStatusChanged();
}

// Null means either an unknown command or one without an icon. The caller does not own the result.
juce::Drawable* ApplicationCommands::getCommandIcon (juce::CommandID commandID) const
{
    auto found = icons.find (commandID);
    return found != icons.end() ? found->second : nullptr;
}

//==============================================================================
juce::ApplicationCommandTarget* ApplicationCommands::getNextCommandTarget()
{
    // JUCE goes on to this target for commands that are not listed here; a null one ends the
    // chain, after which JUCE tries the application object.
    return nextTarget;
}

// JUCE picks a target by looking for the identifier in this list. Disabled commands are listed
// too, so they are claimed here and do not fall through to the next target.
void ApplicationCommands::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (auto& entry : infos)
        commands.add (entry.first);
}

// Copies the current info, including the flags set by setActive() and setTicked(), which is how
// menus and buttons learn of them. For an unknown identifier the result keeps what the caller put
// in it.
void ApplicationCommands::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    auto found = infos.find (commandID);

    if (found != infos.end())
        result = *found->second;
}

bool ApplicationCommands::perform (const InvocationInfo& info)
{
    auto found = callbacks.find (info.commandID);

    if (found != callbacks.end() && found->second != nullptr)
    {
        // Run a copy: the callback may replace its own command or delete this registry (closing
        // the owner), which would destroy the function while it runs.
        auto callback = found->second;
        callback();
    }

    // No member may be read after the callback, as the registry may be gone by now. The answer is
    // true even when nothing ran, so JUCE treats the command as handled and does not offer it to
    // the next target.
    return true;
}

//==============================================================================
namespace
{
// Must stay equal to the -1 that addCommand() tests for.
constexpr int noKey = -1;
constexpr int shift = juce::ModifierKeys::shiftModifier;
// This is the Control key itself on all systems, not JUCE's commandModifier, which is the Command
// key on macOS.
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

const char* const sonivaultCategory = "SONIVAULT";
// Used both as the default category of searchResultsView and by single rows of the sample
// browser's table, so that these commands appear in one group.
const char* const searchResultsCategory = "SEARCH RESULTS";

// The file manager's name in "Show in ...", kept apart as the name differs between systems.
const char* const fileBrowserName = "Explorer";

std::vector<CommandDescription> makeMainContentCommands()
{
    // Fields go by position: identifier, name, key, modifiers, icon code point, category,
    // description. Those at the end may be left out.
    return {
        {101, "Logout"},
        {112, "Edit colour scheme"},
        {132, "Check for updates"},
        {133, "Window size: 1366x768"},
        {134, "Window size: 1920x1200"},
    };
}

// As fields go by position, a row with an icon but no key has to spell out noKey and 0 first, as
// 5203 does. The rows at the end add a 0 for the icon where they have none, just to reach the
// category, which keeps them out of the owner's default one.
std::vector<CommandDescription> makeSampleBrowserCommands()
{
    // In the order the browser registers them, which menus and the key-mapping editor follow:
    // the four toggles bound to application options first (their owners keep the ticks in step
    // with the options), then the rest.
    return {
        {5120, "Prefer WAV files"},
        {5121, "Always on top"},
        {5122, "Snap to screen edges"},
        {5123, "Show hidden items"},
        {143, "About Sonivault"},
        {5203, "Add samples...", noKey, 0, 0xf067},
        {135, "Copy authentication token"},
        {7023, "Export to chosen location", 'e', ctrl},
        {136, "Force product database refresh"},
        {5112, "New search tab", 't', ctrl | shift},
        {5113, "Close tab", 'w', ctrl},
        {5115, "Quit SV"},
        {5110, "Next tab", '}', ctrl | shift},
        {5111, "Previous tab", '{', ctrl | shift},
        {5301, "Undo", 'z', ctrl, 0xf0e2},
        {5302, "Redo", 'z', ctrl | shift, 0xf01e},
        {7011, "Show user library folder"},
        {113, "Help"},
        {139, "Tutorials"},
        {129, "Visit forum"},
        {131, "Get support"},
        {5406, "Previous Track", '[', ctrl},
        {5407, "Next Track", ']', ctrl},
        {5404, "Enable audition", 'p', ctrl},
        {111, "Clear caches"},
        {5116, "Search for harmonic matches"},
        {5118, "Search for rhythmic matches"},
        {5117, "Search for similar sounds"},
        {126, "Show complete product list", 'r', ctrl | shift},
        {142, "Show complete collection list", 'c', ctrl | shift},
        {7013, "User library", 'l', ctrl | shift},
        {115, "Buy more points"},
        {5102, "Account"},
        {5101, "Preferences", ',', ctrl, 0xf013},
        {5003, "Cancel pending downloads"},
        {108, "Deep clean local database (Vacuum and truncate WAL)"},
        {109, "Checkpoint local database WAL"},
        {127, "Coming soon"},
        {5312, "Edit tags...", 't', ctrl},
        {103, "Resync"},
        {7026, "Resync Collections"},
        {7016, "Return to home page", 'h', ctrl | shift},
        {7017, "Go back one page", juce::KeyPress::leftKey, ctrl | shift},
        {107, "Find duplicates"},
        {106, "Run diagnostics"},
        {116, "Debug ui", noKey, 0, 0xf013},
        {5207, "Pin to top", noKey, 0, 0xf276},
        {137, "Hide Item"},
        {138, "Show Item"},
        {7001, "Show in my library"},
        {5005, "Open"},
        {5305, juce::String ("Show in ") + fileBrowserName},
        {7002, "Show pack"},
        {5206, "Delete downloaded file(s)"},
        {5109, "Show favourites"},
        {5002, "Download in background", 'd', ctrl | shift, 0xf019},
        {7024, "Add items to last collection", 'c', alt},
        {7025, "Add items to new collection"},
        {7027, "Send us some feedback"},
        {117, "Remove from library"},
        {124, "Remove from storage"},
        {5205, "Re-index"},
        {118, "Add to Cloud Storage..."},
        {119, "Quick add to cloud storage"},
        {121, "Move to..."},
        {122, "Move (last folder)"},
        {120, "Add folder..."},
        {123, "Rename..."},
        {102, "Refresh download status"},
        {5508, "Detect key", noKey, 0, 0xf042},
        {5509, "Detect key (ignoring filename)", noKey, 0, 0xf042},
        {5510, "Clear key tags", noKey, 0, 0xf042},
        {5506, "Set to one-shot", noKey, 0, 0xf042},
        {5507, "Clear bpm, loop and one-shot tags", noKey, 0, 0xf042},
        {5511, "Auto detect bpm", noKey, 0, 0xf042},
        {5512, "Auto detect bpm: 60 to 100", noKey, 0, 0xf042},
        {5513, "Auto detect bpm: 80 to 140", noKey, 0, 0xf042},
        {5514, "Auto detect bpm: 130 to 200", noKey, 0, 0xf042},
        {5515, "Re-analyse features", noKey, 0, 0xf042},
        {5516, "Get suggested tags using AI", noKey, 0, 0xf042},
        {5517, "Detect instrument", noKey, 0, 0xf042},
        {5518, "Re-analyse failed", noKey, 0, 0xf042},
        {5503, "Clear instrument tags", noKey, 0, 0xf042},
        {5502, "Set instrument tags using filename"},
        {5501, "Bulk tagger..."},
        {5204, "Rename in library"},
        {7003, "Copy UUID to clipboard"},
        {7004, "Copy name to clipboard"},
        {7009, "Trigger CloudItemNotifier Change for Record"},
        {7010, "Trigger CloudItemNotifier Change for Child Structure"},
        {7005, "Copy Fingerprint / SHA to clipboard"},
        {5006, "Buy..."},
        {7006, "Export file list"},
        {7007, "Export list with instrument tags"},
        {7008, "Export lists by instrument"},
        {5004, "Download and Install", 'i', ctrl, 0xf16b},
        {5403, "Show detailed results", noKey, 0, 0, searchResultsCategory},
        {5402, "Randomize search results", 'r', ctrl, 0, searchResultsCategory},
        {5405, "Show product results", noKey, 0, 0, searchResultsCategory},
    };
}

// Two owners, libraryTree and searchResultsView, share this table. If both register with one
// manager, the first registration stands there, its default category included, while each registry
// keeps its own callbacks.
std::vector<CommandDescription> makeItemSelectionCommands()
{
    return {
        {7014, "Select next item", juce::KeyPress::downKey, 0},
        {7015, "Select previous item", juce::KeyPress::upKey, 0},
    };
}

std::vector<CommandDescription> makeLibraryBrowserCommands()
{
    return {
        {5303, "Copy tags", 'c', ctrl | shift, 0xf0c5},
        {5304, "Paste tags", 'v', ctrl | shift, 0xf0ea},
    };
}

std::vector<CommandDescription> makeUserLibraryBrowserCommands()
{
    return {
        {125, "Convert mxgrp to svdk", noKey, 0, 0xf0ad},
    };
}

// Play and Play/stop toggle share the space key and differ only in Shift, so the 0 in the second
// row matters: it binds the bare key.
std::vector<CommandDescription> makeAuditionPlayerCommands()
{
    return {
        {140, "Debug - Reload Audio", 'r', shift | alt, 0xf04d},
        {5702, "Play", juce::KeyPress::spaceKey, shift, 0xf04b},
        {5703, "Play/stop toggle", juce::KeyPress::spaceKey, 0, 0xf04b},
        {5705, "Stop", '.', 0, 0xf04d},
        {5706, "Loop", 'l', alt, 0xf363},
        {5707, "Solo", 's', alt, 0xf42a},
    };
}

// Erase lists only Backspace here; its second key, Delete, comes from getLaterKeys() and is not a
// default key.
std::vector<CommandDescription> makeLoopEditorCommands()
{
    return {
        {90125, "New Session", 'n', ctrl},
        {90126, "Save", 's', ctrl},
        {90127, "Save session...", 's', ctrl | shift},
        {90128, "Open session...", 'o', ctrl | shift},
        {90110, "Save pattern...", 's', ctrl},
        {90102, "Drag tool", '1', alt},
        {90101, "Split tool", '2', alt},
        {90103, "Slip tool", '3', alt},
        {90104, "Mute tool", '4', alt},
        {90106, "Reverse tool", '5', alt},
        {90107, "Pitch tool", '6', alt},
        {90108, "Pencil tool", '7', alt},
        {90130, "Reveal", 'l', ctrl},
        {90109, "Duplicate region", 'd', ctrl},
        {5307, "Cut", 'x', ctrl},
        {5308, "Copy", 'c', ctrl},
        {5309, "Paste", 'v', ctrl},
        {90116, "Erase", juce::KeyPress::backspaceKey, 0},
        {90117, "Split", 's', 0},
        {90111, "Reset to auto", 'r', alt, 0, {}, "Reset the pattern so it plays the full loop"},

        {5313, "Reset automation"},
        {5314, "Reset sequence"},
        {90112, "Clear track"},
        {90113, "Next pattern"},
        {90114, "Previous pattern"},
        {90115, "Random pattern"},
        {90120, "Zoom in"},
        {90121, "Zoom out"},
        {90122, "Zoom all"},
        {90123, "Zoom waveform"},
        {90124, "Show debugger"},
    };
}

/** A key an owner adds to the manager's key mappings after registering its commands: it
    answers like a default key but is not one, so the key-mapping editor's "reset" drops it.
*/
struct LaterKey
{
    // Decides whose addOwnerCommands() call adds the key; it should be the owner whose table holds
    // the command.
    CommandOwner owner;
    juce::CommandID commandID;
    int keyCode;
    int modifiers;
};

// The one list behind addLaterKeys(), isLaterKey() and addOwnerCommands(), so a key added here is
// known to all three. It is built on first use because it reads JUCE's special key codes.
const std::vector<LaterKey>& getLaterKeys()
{
    static const std::vector<LaterKey> keys{
        {CommandOwner::loopEditor, 90116, juce::KeyPress::deleteKey, 0},
    };

    return keys;
}
} // namespace

//==============================================================================
juce::String getDefaultCategory (CommandOwner owner)
{
    // There is no default label, so that a compiler that warns about unhandled enumerators can
    // point out a new owner.
    switch (owner)
    {
        case CommandOwner::auditionPlayer:
            return "PLAYER";
        case CommandOwner::loopEditor:
            return "EDITOR";
        case CommandOwner::searchResultsView:
            return searchResultsCategory;
        case CommandOwner::productSearchGrid:
            return "PRODUCT SEARCH";
        case CommandOwner::collectionSearchGrid:
            return "COLLECTION SEARCH";
        case CommandOwner::mainContent:
        case CommandOwner::sampleBrowser:
        case CommandOwner::libraryTree:
        case CommandOwner::libraryBrowser:
        case CommandOwner::userLibraryBrowser:
        case CommandOwner::launchPage:
        case CommandOwner::homePage:
            break;
    }

    return sonivaultCategory;
}

const std::vector<CommandDescription>& getOwnerCommands (CommandOwner owner)
{
    // Built on first use rather than at start-up: the key codes of special keys are constants
    // defined in JUCE's own source files.
    static const std::vector<CommandDescription> none;
    // The first call builds all the tables, whichever owner it asks for. They live until the
    // program ends, so callers may keep the returned reference.
    static const auto mainContent = makeMainContentCommands();
    static const auto sampleBrowser = makeSampleBrowserCommands();
    static const auto itemSelection = makeItemSelectionCommands();
    static const auto libraryBrowser = makeLibraryBrowserCommands();
    static const auto userLibraryBrowser = makeUserLibraryBrowserCommands();
    static const auto auditionPlayer = makeAuditionPlayerCommands();
    static const auto loopEditor = makeLoopEditorCommands();

    switch (owner)
    {
        case CommandOwner::mainContent:
            return mainContent;
        case CommandOwner::sampleBrowser:
            return sampleBrowser;
        case CommandOwner::libraryTree:
            return itemSelection;
        case CommandOwner::searchResultsView:
            return itemSelection;
        case CommandOwner::libraryBrowser:
            return libraryBrowser;
        case CommandOwner::userLibraryBrowser:
            return userLibraryBrowser;
        case CommandOwner::auditionPlayer:
            return auditionPlayer;
        case CommandOwner::loopEditor:
            return loopEditor;
        // These owners have no commands of their own and get the empty list, which callers can
        // loop over like any other.
        case CommandOwner::launchPage:
        case CommandOwner::homePage:
        case CommandOwner::productSearchGrid:
        case CommandOwner::collectionSearchGrid:
            break;
    }

    return none;
}

void addLaterKeys (juce::KeyPressMappingSet& mappings)
{
    // A command that is not registered gets no mapping: its owner adds the key when it registers.
    for (auto& later : getLaterKeys())
        mappings.addKeyPress (later.commandID,
                              juce::KeyPress (later.keyCode, juce::ModifierKeys (later.modifiers), 0));
}

// Tells a later key from a default or user-chosen one. For 90116, Delete without modifiers gives
// true, while Backspace gives false as it is that command's default key. The text character 0 lets
// JUCE's comparison match a key press whatever character it carries.
bool isLaterKey (juce::CommandID commandID, const juce::KeyPress& key)
{
    for (auto& later : getLaterKeys())
        if (later.commandID == commandID && key == juce::KeyPress (later.keyCode, juce::ModifierKeys (later.modifiers), 0))
            return true;

    return false;
}

// Registers an owner's whole table, in table order, then its later keys. The callbacks are looked
// up by identifier, so their own order does not matter.
void addOwnerCommands (ApplicationCommands& registry, CommandOwner owner, const CommandCallbacks& callbacks,
                       const CommandIconMaker& makeIcon)
{
    const auto& commands = getOwnerCommands (owner);

    for (auto& command : commands)
    {
        std::unique_ptr<juce::Drawable> icon;

        // A code point of 0 means the command has no icon. An empty maker is allowed and leaves
        // all commands without one.
        if (command.iconCodePoint != 0 && makeIcon != nullptr)
            icon = makeIcon (command.iconCodePoint);

        auto callback = callbacks.find (command.commandID);

        // A row without a callback is still registered, with an empty function, and addCommand()
        // therefore marks it disabled.
        registry.addCommand (command.commandID, command.shortName, std::move (icon),
                             callback != callbacks.end() ? callback->second : std::function<void()>(),
                             command.keyCode, command.modifiers, command.category, command.description);
    }

    auto& keyMappings = *registry.getCommandManager().getKeyMappings();

    // This must follow the loop above: JUCE ignores a key press for a command that the manager
    // does not know yet.
    for (auto& key : getLaterKeys())
        if (key.owner == owner)
            keyMappings.addKeyPress (key.commandID,
                                     juce::KeyPress (key.keyCode, juce::ModifierKeys (key.modifiers), 0));

#if JUCE_DEBUG
    for (auto& callback : callbacks)
    {
        // A callback for a command this owner does not add: most likely a mistyped identifier.
        jassert (std::any_of (commands.begin(), commands.end(),
                              [&] (auto& command) { return command.commandID == callback.first; }));
    }
#endif
}

//==============================================================================
const juce::String& getSidebarsCategory()
{
    static const juce::String category ("SIDEBARS");
    return category;
}

const std::array<juce::CommandID, 8>& getSidebarCommandIDs()
{
    // None of these identifiers is in the tables above, so addOwnerCommands() does not register
    // them; they need their own addCommand() calls. The array size has to change with the list, as
    // a missing entry would become 0, which is not a valid command identifier in JUCE.
    static const std::array<juce::CommandID, 8> ids{5104, 5106, 5108, 5114, 7019, 7020, 7021, 7022};
    return ids;
}

juce::String getSidebarCommandName (const juce::String& sidebarName)
{
    // The name is inserted as it is: "Files" gives "Show Files sidebar".
    return "Show " + sidebarName + " sidebar";
}
