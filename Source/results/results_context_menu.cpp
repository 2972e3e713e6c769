/*
 * Turns a set of chosen items into a popup menu after two passes over them: one records facts
 * about the entries themselves, the other also walks down into folders, up to a limit. The builder
 * combines those facts with the origin, the Alt key and the services to decide which entries
 * appear. Some go straight into the menu, others are gathered in separate view, file and match
 * menus that are attached last, once their content is known. Showing the menu is a thin
 * asynchronous step on top of the builder. Both expect the message thread.
 */
#include "results_context_menu.h"

#include <browser/sv_add_to_collection_menu.h>
#include <collections/sv_collections.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <import_formats/sv_content_install_registry.h>
#include <sync/sv_account_information.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <ui/sv_icon_glyphs.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** The browser's commands this menu offers, by id. */
namespace ResultsMenuCommand
{
// These values must equal the ids registered with the command manager. JUCE looks a command up by
// id when its entry is added, and adds nothing for an id that was never registered.
constexpr juce::CommandID downloadInBackground = 5002;
constexpr juce::CommandID downloadAndInstall = 5004;
constexpr juce::CommandID buy = 5006;
constexpr juce::CommandID editTags = 5312;
constexpr juce::CommandID setInstrumentTagsFromNames = 5502;
constexpr juce::CommandID clearInstrumentTags = 5503;
constexpr juce::CommandID setToOneShot = 5506;
constexpr juce::CommandID clearBpmLoopOneShot = 5507;
constexpr juce::CommandID detectKey = 5508;
constexpr juce::CommandID detectKeyIgnoringName = 5509;
constexpr juce::CommandID clearKeyTags = 5510;
constexpr juce::CommandID detectBpm = 5511;
constexpr juce::CommandID detectBpmSlow = 5512;
constexpr juce::CommandID detectBpmMedium = 5513;
constexpr juce::CommandID detectBpmFast = 5514;
constexpr juce::CommandID reanalyseFeatures = 5515;
constexpr juce::CommandID suggestTags = 5516;
constexpr juce::CommandID detectInstrument = 5517;
constexpr juce::CommandID reanalyseFailed = 5518;
constexpr juce::CommandID renameInLibrary = 5204;
constexpr juce::CommandID removeFromLibrary = 117;
constexpr juce::CommandID addToCloudStorage = 118;
constexpr juce::CommandID quickAddToCloudStorage = 119;
constexpr juce::CommandID addFolder = 120;
constexpr juce::CommandID moveTo = 121;
constexpr juce::CommandID moveToLastFolder = 122;
constexpr juce::CommandID rename = 123;
constexpr juce::CommandID removeFromStorage = 124;
constexpr juce::CommandID deleteDownloadedFiles = 5206;
constexpr juce::CommandID showPack = 7002;
constexpr juce::CommandID showInMyLibrary = 7001;
constexpr juce::CommandID showInFileBrowser = 5305;
constexpr juce::CommandID pinToTop = 5207;
constexpr juce::CommandID refreshDownloadStatus = 102;
constexpr juce::CommandID reindex = 5205;
constexpr juce::CommandID copyUuid = 7003;
constexpr juce::CommandID copyName = 7004;
constexpr juce::CommandID copyFingerprint = 7005;
constexpr juce::CommandID exportFileList = 7006;
constexpr juce::CommandID exportListWithInstrumentTags = 7007;
constexpr juce::CommandID exportListsByInstrument = 7008;
constexpr juce::CommandID bulkTagger = 5501;
constexpr juce::CommandID hideItem = 137;
constexpr juce::CommandID showItem = 138;
constexpr juce::CommandID findHarmonicMatches = 5116;
constexpr juce::CommandID findSimilarSounds = 5117;
constexpr juce::CommandID findRhythmicMatches = 5118;
} // namespace ResultsMenuCommand

// juce::Colour reads this as ARGB: alpha ff, then d3 for red, green and blue, which gives an
// opaque light grey.
constexpr juce::uint32 menuIconColour = 0xffd3d3d3;
// The glyph code points lie in Unicode's private use area, so they only have a shape in a font
// made for them.
constexpr juce::juce_wchar menuDownloadGlyph = 0xF019;
constexpr juce::juce_wchar menuMapPinGlyph = 0xF276;
constexpr juce::juce_wchar menuSearchGlyph = 0xF002;

std::unique_ptr<juce::Drawable> menuGlyph (juce::juce_wchar codePoint)
{
    return createIconGlyphDrawable (codePoint, juce::Colour (menuIconColour));
}

/** A recoloured copy of one of the application's SVG icons; null when it is not there. */
std::unique_ptr<juce::Drawable> menuNamedIcon (const juce::String& name)
{
    // The icon store may not exist, so its instance is tested before use. A null drawable simply
    // means an entry without a picture.
    auto* icons = SvCustomIcons::getInstance();
    return icons != nullptr ? createIconDrawable (*icons, icons->findIconId (name), juce::Colour (menuIconColour))
                            : nullptr;
}

/** Adds a command entry; a menu without a command manager gets none. */
void addMenuCommand (juce::PopupMenu& menu, juce::ApplicationCommandManager* manager, juce::CommandID command,
                     const juce::String& text = {}, std::unique_ptr<juce::Drawable> icon = nullptr)
{
    // An empty text makes JUCE show the command's registered name. Whether the entry is enabled
    // also comes from the manager, which asks the command's current target while the menu is being
    // built.
    if (manager != nullptr)
        menu.addCommandItem (manager, command, text, std::move (icon));
}

/** The item's file on disk exists: only library files are looked for. */
bool menuLocalFileExists (const CloudItem& item)
{
    // The order matters for speed: the record is tested first, and the disk is touched only for a
    // non-folder item of the main database.
    return !item.isNull() && !item.isDirectory() && item.isInMainDatabase() && item.getFile().existsAsFile();
}

// Does not test for a null item itself; both uses come after null entries have been skipped.
bool menuIsDirectChildOfRoot (const CloudItem& item)
{
    return item.getParentUuid() == SpecialUuids::rootItem;
}

/** Whether the database holds the item: every file below a folder, or the file itself. */
bool menuLibraryHolds (LocalSampleDatabase* library, const CloudItem& item)
{
    // Without a database or an item the answer is no, which leaves out the entry that would lead
    // to the library.
    if (library == nullptr || item.isNull())
        return false;

    // A folder is judged by the files it contains, not by looking up its own uuid.
    if (item.isDirectory())
        return CloudItem::containsFiles (*library, item);

    return library->containsItem (item.getUuid());
}

bool menuCanReanalyseStoreContent (const SystemContext& services)
{
    // The options in the services record win over the application-wide ones. When neither exists
    // the answer is false, so store files do not count as analysable.
    auto* options = services.appOptions != nullptr ? services.appOptions : zel::getAppOptions();
    return options != nullptr && (bool)options->getValue (SettingsKeys::can_reanalyse_store_content);
}

//==============================================================================
/** One visit of the counting pass; answers whether to go on (for a folder: enter it). */
bool visitMenuEntry (MenuSelectionCount& facts, const CloudItem& item, bool canReanalyseStoreContent)
{
    // Tested before counting, so the count never passes the limit. With a limit of 5000, a store
    // folder of 6000 files is visit 1, its first 4999 files are visits 2 to 5000, and the next
    // visit is refused.
    if (facts.count >= menuVisitLimit)
        return false;

    // Folders and entries without an item count as well: a store folder with three files in it
    // adds 4.
    ++facts.count;

    if (!item.isNull() && item.isDirectory())
    {
        // A store folder sets no fact by itself; returning true sends the caller to its children,
        // which do.
        if (!item.isUserContent())
            return true;

        // Its files are the user's own and may be many: both Hide and Reveal stay available
        // without looking inside.
        facts.someHidden = true;
        facts.someNotHidden = true;

        // The analysis entries are offered for a shown user folder without knowing whether it
        // holds any audio.
        if (item.isShown())
            facts.analysable = true;

        // For a folder, false means "do not enter". The caller must not read it as the end of the
        // visit, since later entries may still be counted.
        return false;
    }

    // Computed once because it may touch the disk and three of the tests below depend on it.
    const auto fileExists = menuLocalFileExists (item);
    const auto isUserContent = !item.isNull() && item.isUserContent();

    // An entry without an item counts as not hidden.
    if (!item.isNull() && item.isHidden())
        facts.someHidden = true;
    else
        facts.someNotHidden = true;

    // Download is offered only for a synced item that no longer has to be claimed and has no file
    // on disk. One such item in the selection is enough.
    if (!item.isNull() && !item.isClaimable() && item.isSynced() && !fileExists)
        facts.downloadable = true;

    // The user's own files are left out, so they alone never bring up the entry that deletes
    // downloaded files.
    if (fileExists && !isUserContent)
        facts.hasLocalCopy = true;

    // Analysis needs the file on disk. A downloaded store file qualifies only when the option
    // allows it; a user file that is part of the main database qualifies either way.
    if (fileExists && (canReanalyseStoreContent || isUserContent))
        facts.analysable = true;

    return true;
}

void visitMenuLevel (MenuSelectionCount& facts, const std::vector<CloudItem>& items,
                     bool canReanalyseStoreContent)
{
    for (const auto& item : items)
    {
        // The result means different things for folders and files, so it is read together with the
        // item's kind below.
        const auto goOn = visitMenuEntry (facts, item, canReanalyseStoreContent);

        if (!item.isNull() && item.isDirectory())
        {
            // Recursion shares the same facts object, so the limit holds for the whole visit and
            // not for each folder.
            if (goOn)
                visitMenuLevel (facts, item.getChildren (CloudItem::allChildren), canReanalyseStoreContent);
        }
        else if (!goOn)
        {
            // A file is refused only at the limit. This leaves the current level; the levels above
            // then end quickly too, because each further visit is refused before it looks at its
            // item.
            return;
        }
    }
}

juce::String menuHeaderText (int count)
{
    // The count comes from the visiting pass and so includes the children of entered folders: one
    // store folder with two files gives "3 items selected".
    if (count >= menuVisitLimit)
        return "More than " + juce::String (menuVisitLimit) + " items selected";

    if (count > 1)
        return juce::String (count) + " items selected";

    // An empty text tells the builder to add no header, which is the case for a single file.
    return {};
}

/** "Remove from collection", when the current page is a collection the user owns. */
void addMenuRemoveFromCollection (juce::PopupMenu& menu, const ResultsMenuContext& context,
                                  const std::vector<CloudItem>& items, const SystemContext& services)
{
    // The page function, the edit function and the collections store are all needed. Testing them
    // first also avoids calling an empty std::function, which would throw.
    if (context.currentPageContentUuid == nullptr || context.removeFromCollection == nullptr ||
        services.collections == nullptr || items.empty())
        return;

    const auto pageUuid = context.currentPageContentUuid();

    if (pageUuid.isNull())
        return;

    const auto row = services.collections->getCollectionRow (pageUuid);

    // The page may show something that is not a known collection, or one that belongs to someone
    // else or is marked deleted; none of these can be edited here.
    if (!row.has_value() || !row->owned || row->deleted)
        return;

    // The entry acts on the items it was built for, with its own copies, so it stays valid while
    // the menu is open whatever happens to the list meanwhile.
    menu.addItem ("Remove from collection", [remove = context.removeFromCollection, collection = *row, items]
                  { remove (collection, items); });
}

void addMenuAnalysisSubmenu (juce::PopupMenu& menu, juce::ApplicationCommandManager* manager, bool altDown)
{
    juce::PopupMenu advanced;

    // No text is passed, so these entries carry the names registered with their commands.
    for (const auto command : {ResultsMenuCommand::detectBpmSlow, ResultsMenuCommand::detectBpmMedium,
                               ResultsMenuCommand::detectBpmFast, ResultsMenuCommand::setToOneShot,
                               ResultsMenuCommand::clearBpmLoopOneShot})
        addMenuCommand (advanced, manager, command);

    // JUCE ignores a separator when the menu is empty or already ends in one, so separators can be
    // added freely even if the entries between them are missing.
    advanced.addSeparator();
    addMenuCommand (advanced, manager, ResultsMenuCommand::detectKeyIgnoringName);
    addMenuCommand (advanced, manager, ResultsMenuCommand::clearKeyTags);
    advanced.addSeparator();

    // These two entries appear only when Alt was held as the menu was opened; pressing it later
    // has no effect.
    if (altDown)
    {
        addMenuCommand (advanced, manager, ResultsMenuCommand::reanalyseFeatures);
        addMenuCommand (advanced, manager, ResultsMenuCommand::suggestTags);
    }

    addMenuCommand (advanced, manager, ResultsMenuCommand::setInstrumentTagsFromNames);
    addMenuCommand (advanced, manager, ResultsMenuCommand::clearInstrumentTags);
    advanced.addSeparator();
    addMenuCommand (advanced, manager, ResultsMenuCommand::reanalyseFailed);

    juce::PopupMenu ai;
    addMenuCommand (ai, manager, ResultsMenuCommand::detectBpm, "Detect bpm");
    addMenuCommand (ai, manager, ResultsMenuCommand::detectKey, "Detect key");
    addMenuCommand (ai, manager, ResultsMenuCommand::detectInstrument, "Detect instrument");
    ai.addSeparator();
    // addSubMenu takes its menu by value, so the advanced entries must be complete before this
    // call. The same holds for attaching this menu to its parent below.
    ai.addSubMenu ("Advanced", advanced);

    menu.addSubMenu ("Sonivault AI", ai);
}

void addMenuCloudStorageEntries (juce::PopupMenu& file, const ResultsMenuContext& context,
                                 const MenuSelectionSummary& summary, size_t numEntries,
                                 const SystemContext& services)
{
    auto* manager = context.commandManager;

    if (summary.libraryNonStorageSelected)
    {
        const auto usage = services.accountInformation != nullptr
                               ? services.accountInformation->getStorageText()
                               : juce::String();
        juce::PopupMenu::Item line ("Storage used: " + usage);
        // The line needs a non-zero id like any other item, but as it is disabled it can't be
        // chosen and does not make the File submenu count as active.
        line.itemID = ResultsMenuIds::storageUsed;
        line.isEnabled = false;
        // An alpha of 204 out of 255 is 80 percent, which sets the line off from normal entries.
        line.colour = SvColours::menuFg.withAlpha ((juce::uint8)204);
        file.addItem (std::move (line));

        addMenuCommand (file, manager, ResultsMenuCommand::addToCloudStorage);
    }

    // Without the function a default item stands for "no last folder", and both entries that name
    // the folder stay away.
    auto lastFolder =
        context.lastCloudStorageFolder != nullptr ? context.lastCloudStorageFolder() : CloudItem();
    auto lastFolderValid = false;

    if (lastFolder.isValid())
    {
        // The folder may have been renamed or removed since it was last used.
        lastFolder.refresh();
        lastFolderValid = lastFolder.isValid();
    }

    // Needs a library item outside cloud storage as well as a folder that still exists. The
    // refreshed item also supplies the current name for the text.
    if (lastFolderValid && summary.libraryNonStorageSelected)
        addMenuCommand (file, manager, ResultsMenuCommand::quickAddToCloudStorage,
                        "Add to '" + lastFolder.getName() + "'");

    if (!summary.storageItemSelected)
        return;

    addMenuCommand (file, manager, ResultsMenuCommand::addFolder);

    // Once a top-level storage folder is among the entries, only adding a folder remains; rename,
    // move and remove are withheld for the whole selection.
    if (summary.storageRootSelected)
        return;

    // numEntries is the size of the selection, not the visited count, so a folder with many files
    // can still be renamed.
    if (numEntries == 1)
        addMenuCommand (file, manager, ResultsMenuCommand::rename);

    addMenuCommand (file, manager, ResultsMenuCommand::moveTo);

    if (lastFolderValid)
        addMenuCommand (file, manager, ResultsMenuCommand::moveToLastFolder,
                        "Move to '" + lastFolder.getName() + "'");

    addMenuCommand (file, manager, ResultsMenuCommand::removeFromStorage);
}
} // namespace

//==============================================================================
ResultsMenuContext ResultsMenuContext::fromServices (const SystemContext& services)
{
    ResultsMenuContext context;
    context.commandManager = services.commandManager;
    context.localDatabase = services.localDatabase;
    // The remaining functions stay empty here. The caller has to set them if the menu is to offer
    // the last storage folder or removal from a collection.
    context.services = services;

    // The lambda keeps a plain pointer, so the registry must outlive the context and its copies.
    // Without a registry the function stays empty and nothing counts as installable.
    if (auto* registry = services.contentInstallRegistry)
        context.isInstallable = [registry] (const CloudItem& item) { return registry->isInstallable (item); };

    return context;
}

//==============================================================================
MenuSelectionSummary MenuSelectionSummary::of (const std::vector<CloudItem>& items,
                                               const std::function<bool (const CloudItem&)>& isInstallable)
{
    MenuSelectionSummary facts;
    // Taken from the list's size, entries without an item included: one real item beside an empty
    // entry is not a single selection.
    const auto single = items.size() == 1;

    for (const auto& item : items)
    {
        if (item.isNull())
            continue;

        const auto isFolder = item.isDirectory();
        const auto isLibrary = item.isInMainDatabase();

        // The flags are gathered with "or", so one matching entry sets a fact for the whole
        // selection and later entries can't clear it.
        facts.purchasable |= item.isPurchasable();

        if (isFolder && item.isUserContent())
        {
            facts.userFolderSelected = true;
            // Separates the user's top-level folders from the folders below them; only the former
            // can be renamed in or removed from the library.
            facts.userRootSelected |= menuIsDirectChildOfRoot (item);
        }

        if (item.isCloudStorage())
        {
            facts.storageItemSelected = true;
            facts.storageRootSelected |= menuIsDirectChildOfRoot (item);
        }

        facts.libraryItemSelected |= isLibrary;
        // A selection can mix storage and other library items, in which case both this flag and
        // storageItemSelected are set and both groups of storage entries appear.
        facts.libraryNonStorageSelected |= isLibrary && !item.isCloudStorage();
        facts.folderSelected |= isFolder;
        // The installer is asked last, and only about library items, after checking that there is
        // a function to call.
        facts.installableSelected |= isLibrary && isInstallable != nullptr && isInstallable (item);

        if (single)
        {
            // A product id of -1 means that the item belongs to no product, so there is no pack to
            // show.
            facts.singleWithProduct = item.getProductId() != -1;
            facts.singleFolder = isFolder;
            // User content and folders other than the root are accepted without a disk test; only
            // a remaining file has to exist on disk.
            facts.singleRevealable = item.isUserContent() || (isFolder && !item.isRoot()) ||
                                     (!isFolder && menuLocalFileExists (item));
        }
    }

    return facts;
}

MenuSelectionCount MenuSelectionCount::of (const std::vector<CloudItem>& items, bool canReanalyseStoreContent)
{
    MenuSelectionCount facts;
    visitMenuLevel (facts, items, canReanalyseStoreContent);
    return facts;
}

//==============================================================================
bool hasActiveMenuEntry (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // A disabled submenu is skipped whole, whatever it contains.
        if (item.isSeparator || item.isSectionHeader || !item.isEnabled)
            continue;

        // An entry with a submenu is judged by that submenu's content, not by its own id. A
        // submenu holding only a disabled line therefore counts as inactive.
        if (item.subMenu != nullptr ? hasActiveMenuEntry (*item.subMenu) : item.itemID != 0)
            return true;
    }

    return false;
}

juce::PopupMenu buildFindMatchesMenu (juce::ApplicationCommandManager* commandManager, const CloudItem& item)
{
    juce::PopupMenu menu;

    // The empty menu returned here has no active entry, so the caller adds no search submenu.
    if (item.isNull() || item.isDirectory() || !item.isAudioFile (true))
        return menu;

    if (item.isUserContent() || item.isCloudStorage() || !item.isLoop())
    {
        // Being disabled, this line does not keep the submenu alive; that then depends on the
        // similar sounds command being available.
        menu.addItem (ResultsMenuIds::findMatches, "Find matches", false);
    }
    else
    {
        addMenuCommand (menu, commandManager, ResultsMenuCommand::findHarmonicMatches,
                        "Find harmonic matches", menuNamedIcon ("jh_spiral"));
        addMenuCommand (menu, commandManager, ResultsMenuCommand::findRhythmicMatches,
                        "Find rhythmic matches", menuNamedIcon ("jh_spiral"));
    }

    addMenuCommand (menu, commandManager, ResultsMenuCommand::findSimilarSounds, "Find similar sounds",
                    menuNamedIcon ("jh_ying"));
    return menu;
}

juce::PopupMenu& buildResultsContextMenu (const ResultsMenuContext& context, juce::PopupMenu& menu,
                                          const std::vector<CloudItem>& items, const int* modifiers,
                                          int origin, const SystemContext& services)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto summary = MenuSelectionSummary::of (items, context.isInstallable);
    // This pass may read many child lists and test many files, so it runs once and its result is
    // reused for all decisions below.
    const auto count = MenuSelectionCount::of (items, menuCanReanalyseStoreContent (services));
    // A bit test, so Alt is recognised together with other modifiers held at the same time.
    const auto altDown = modifiers != nullptr && (*modifiers & juce::ModifierKeys::altModifier) != 0;
    const auto single = items.size() == 1;
    auto* manager = context.commandManager;

    // Assigning a fresh menu drops whatever the caller's menu held, so the same object can be
    // filled again.
    menu = juce::PopupMenu();
    juce::PopupMenu view, file;

    if (const auto header = menuHeaderText (count.count); header.isNotEmpty())
        menu.addSectionHeader (header);

    menu.addSubMenu ("Add to collection", buildAddToCollectionMenu (services, {}), true,
                     menuNamedIcon ("playlist_v3"));
    addMenuRemoveFromCollection (menu, context, items, services);
    menu.addSeparator();

    // One installable entry switches the whole selection from the background download to download
    // and install; the two never appear together.
    if (count.downloadable && !summary.installableSelected)
        addMenuCommand (menu, manager, ResultsMenuCommand::downloadInBackground, {},
                        menuGlyph (menuDownloadGlyph));

    if (count.downloadable && summary.installableSelected)
        addMenuCommand (menu, manager, ResultsMenuCommand::downloadAndInstall);

    if (summary.purchasable)
        addMenuCommand (menu, manager, ResultsMenuCommand::buy, {}, menuNamedIcon ("point"));

    if (summary.libraryItemSelected)
    {
        menu.addSeparator();
        addMenuCommand (menu, manager, ResultsMenuCommand::editTags);
        menu.addSeparator();
    }

    if (count.analysable)
        addMenuAnalysisSubmenu (menu, manager, altDown);

    // items.front() is valid only because single guarantees exactly one entry. Otherwise an empty
    // menu stands in and is dropped at the end.
    const auto findMatches = single ? buildFindMatchesMenu (manager, items.front()) : juce::PopupMenu();

    // Until the separator after the storage entries, everything goes into the File menu, so these
    // separators follow each other directly and JUCE keeps just one.
    menu.addSeparator();

    // Needs one folder that is also a top-level user folder. Removal below accepts several
    // entries, as long as one of them is such a folder.
    if (summary.singleFolder && summary.userRootSelected)
        addMenuCommand (file, manager, ResultsMenuCommand::renameInLibrary);

    if (summary.userRootSelected)
        addMenuCommand (file, manager, ResultsMenuCommand::removeFromLibrary);

    menu.addSeparator();
    addMenuCloudStorageEntries (file, context, summary, items.size(), services);

    menu.addSeparator();

    if (count.hasLocalCopy)
        addMenuCommand (file, manager, ResultsMenuCommand::deleteDownloadedFiles);

    if (summary.singleWithProduct)
        addMenuCommand (menu, manager, ResultsMenuCommand::showPack);

    // Left out when the menu was opened from the library tree. The origin and count are tested
    // first, so the database is asked only when the answer matters.
    if (origin != ResultsMenuOrigin::libraryTree && single &&
        menuLibraryHolds (context.localDatabase, items.front()))
        addMenuCommand (menu, manager, ResultsMenuCommand::showInMyLibrary);

    if (summary.singleRevealable)
        addMenuCommand (menu, manager, ResultsMenuCommand::showInFileBrowser);

    if (summary.singleFolder)
        addMenuCommand (view, manager, ResultsMenuCommand::pinToTop, {}, menuGlyph (menuMapPinGlyph));

    // One folder in a mixed selection is enough. These are plain ids without a command, so nothing
    // happens unless the caller handles the result.
    if (summary.folderSelected && origin != ResultsMenuOrigin::resultsList)
    {
        menu.addSeparator();
        menu.addItem (ResultsMenuIds::expandAll, "Expand all");
        menu.addItem (ResultsMenuIds::collapseAll, "Collapse all");
    }

    file.addSeparator();
    addMenuCommand (file, manager, ResultsMenuCommand::refreshDownloadStatus);

    // Unlike renaming, this also applies to a user folder below the top level.
    if (summary.userFolderSelected && summary.singleFolder)
        addMenuCommand (file, manager, ResultsMenuCommand::reindex);

    if (altDown)
    {
        menu.addSeparator();
        addMenuCommand (menu, manager, ResultsMenuCommand::copyUuid);
        addMenuCommand (menu, manager, ResultsMenuCommand::copyName);

        // These four entries are for selections without folders, while the tagger below needs a
        // single folder, so they never appear together.
        if (!summary.folderSelected)
            for (const auto command :
                 {ResultsMenuCommand::copyFingerprint, ResultsMenuCommand::exportFileList,
                  ResultsMenuCommand::exportListWithInstrumentTags,
                  ResultsMenuCommand::exportListsByInstrument})
                addMenuCommand (menu, manager, command);

        if (summary.singleFolder)
            addMenuCommand (menu, manager, ResultsMenuCommand::bulkTagger);
    }

    if (summary.libraryItemSelected)
    {
        menu.addSeparator();

        // A mixed selection gets both the hide and the reveal entry. The longer text is used as
        // soon as one folder is selected; an empty one falls back to the command's own name.
        if (count.someNotHidden)
            addMenuCommand (view, manager, ResultsMenuCommand::hideItem,
                            summary.folderSelected ? "Hide item and all sub-items" : juce::String());

        if (count.someHidden)
            addMenuCommand (view, manager, ResultsMenuCommand::showItem,
                            summary.folderSelected ? "Reveal item and all sub-items" : juce::String());
    }

    // The three submenus are attached only now because the check and the by-value copy both need
    // their final content.
    if (hasActiveMenuEntry (findMatches))
        menu.addSubMenu ("AI search", findMatches, true, menuGlyph (menuSearchGlyph));

    if (hasActiveMenuEntry (view))
        menu.addSubMenu ("View", view);

    if (hasActiveMenuEntry (file))
        menu.addSubMenu ("File", file);

    return menu;
}

//==============================================================================
void showResultsContextMenu (const ResultsMenuContext& context, const std::vector<CloudItem>& items,
                             int modifiers, int origin, juce::Component* target,
                             std::function<void (int)> onResult)
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::PopupMenu menu;
    // The address of the local modifiers is fine here, since the builder reads it during the call
    // and does not keep it.
    buildResultsContextMenu (context, menu, items, &modifiers, origin, context.services);

    auto options = juce::PopupMenu::Options().withStandardItemHeight (21);

    if (target != nullptr)
        options = options.withTargetComponent (target);

    // The call returns at once and JUCE keeps its own copy of the entries, so the local menu may
    // go away. The callback is moved into the lambda for the same reason: it must still exist when
    // the menu closes.
    menu.showMenuAsync (options,
                        [onResult = std::move (onResult)] (int result)
                        {
                            // The callback is optional, and calling an empty std::function would
                            // throw.
                            if (onResult != nullptr)
                                onResult (result);
                        });
}
