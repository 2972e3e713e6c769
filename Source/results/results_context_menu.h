#pragma once

#include <api/sv_collection_row.h>
#include <browser/sv_system_context.h>
#include <database/cloud_item.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    What the item menu needs besides the services record: the command manager whose commands it
    offers, the library database, and the few services that live above this library (the content
    installer, the user content service's last cloud storage folder, the page stack and the
    browser's collection edits), handed in as functions.

    Every function may be empty: the menu then leaves out what depends on it (no installable
    items, no last folder, no "Remove from collection").
*/
struct ResultsMenuContext
{
    /** Where the menu's command entries come from; without one no command entry is added. */
    juce::ApplicationCommandManager* commandManager = nullptr;

    /** The content installer: true when an install rule covers the item. */
    std::function<bool (const CloudItem&)> isInstallable;

    /** The local library database ("local.db"); asked whether it holds the selected item. */
    LocalSampleDatabase* localDatabase = nullptr;

    /** A copy of the caller's services record. */
    SystemContext services;

    /** The user content service's last-used cloud storage folder (a null item when none). */
    std::function<CloudItem()> lastCloudStorageFolder;

    /** The content uuid of the page stack's current page (null when it shows no collection). */
    std::function<juce::Uuid()> currentPageContentUuid;

    /** Takes the items out of the user's collection; the browser owns collection edits. */
    std::function<void (const SvCollectionRow&, const std::vector<CloudItem>&)> removeFromCollection;

    /** A context whose three leading fields come from the services record. */
    static ResultsMenuContext fromServices (const SystemContext& services);
};

//==============================================================================
/** Facts about the chosen entries themselves (never their children); all false at start. */
struct MenuSelectionSummary
{
    bool purchasable = false;
    bool userRootSelected = false;
    bool userFolderSelected = false;
    bool storageItemSelected = false;
    bool storageRootSelected = false;
    bool libraryItemSelected = false;
    bool libraryNonStorageSelected = false;
    bool singleWithProduct = false;
    bool folderSelected = false;
    bool singleRevealable = false;
    bool installableSelected = false;
    bool singleFolder = false;

    /** Looks at each entry once; reads the disk only for a single library file. */
    static MenuSelectionSummary of (const std::vector<CloudItem>& items,
                                    const std::function<bool (const CloudItem&)>& isInstallable);
};

/**
    Facts gathered by visiting the entries and, depth first, the children of the folders among
    them, up to menuVisitLimit visits, so that a selection holding a whole library stays quick.
    A user content folder is not entered: it counts as holding hidden and shown items.
*/
struct MenuSelectionCount
{
    int count = 0;
    bool someHidden = false;
    bool someNotHidden = false;
    bool downloadable = false;
    bool hasLocalCopy = false;
    bool analysable = false;

    /** Visits the entries.
        @param canReanalyseStoreContent  the option "can_reanalyse_store_content", read once
    */
    static MenuSelectionCount of (const std::vector<CloudItem>& items, bool canReanalyseStoreContent);
};

/** The most entries the counting visit looks at. */
constexpr int menuVisitLimit = 5000;

/** Result ids of the item menu that are not commands. "Expand all" and "Collapse all" are handed
    back to the caller (the library tree acts on them); the other two are disabled lines.
*/
namespace ResultsMenuIds
{
constexpr int expandAll = 1291;
constexpr int collapseAll = 1292;
constexpr int storageUsed = 99999957;
constexpr int findMatches = 19921;
} // namespace ResultsMenuIds

/** Where a menu was asked for: origin 0 offers "Expand all" and "Collapse all" for folders. */
namespace ResultsMenuOrigin
{
constexpr int libraryTree = 0;
constexpr int resultsList = 1;
} // namespace ResultsMenuOrigin

//==============================================================================
/**
    Fills the menu that the user gets for a set of library or store items: the browser's
    commands that apply to them (as command items of the context's command manager, so each shows
    its name, key and state and runs through the manager), the "Add to collection" submenu, and
    the submenus "AI search", "View" and "File", each added only when it holds an entry that can
    be chosen.

    The menu is cleared first. The caller shows it and handles the result ids of ResultsMenuIds
    that it wants; every other entry acts by itself.

    Reads the library synchronously (child lists, records) and tests files on disk. Message
    thread.

    @param context    the command manager, the installer, the library and the helpers above
    @param menu       cleared, then filled
    @param items      the entries the menu is for; an entry may hold no item
    @param modifiers  the modifier flags of the click that opened the menu (juce::ModifierKeys);
                      only Alt is read; null counts as none
    @param origin     ResultsMenuOrigin::libraryTree or ResultsMenuOrigin::resultsList
    @param services   the caller's services record (collections store, account, options)
    @returns the menu
*/
juce::PopupMenu& buildResultsContextMenu (const ResultsMenuContext& context, juce::PopupMenu& menu,
                                          const std::vector<CloudItem>& items, const int* modifiers,
                                          int origin, const SystemContext& services);

/**
    The "AI search" submenu for one entry: empty for no item, a folder or a file that is not
    audio; a disabled "Find matches" line for user content, cloud storage and items without a
    tempo, otherwise the harmonic and rhythmic match commands; then "Find similar sounds".
*/
juce::PopupMenu buildFindMatchesMenu (juce::ApplicationCommandManager* commandManager, const CloudItem& item);

/** True when the menu, or a submenu of it, has an entry that can be chosen. */
bool hasActiveMenuEntry (const juce::PopupMenu& menu);

/**
    Builds the item menu and shows it asynchronously (standard item height 21) at the mouse, or
    below the target when one is given.

    @param onResult  called on the message thread with the chosen result id (0 when dismissed);
                     commands and "Remove from collection" have acted already
*/
void showResultsContextMenu (const ResultsMenuContext& context, const std::vector<CloudItem>& items,
                             int modifiers, int origin, juce::Component* target,
                             std::function<void (int)> onResult = nullptr);
