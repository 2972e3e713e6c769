/*
 * Builds the results context menu for hand-made selections and compares what it offers with
 * expected tables, then checks how files and programs are started from the application. For the
 * menu tests, a fixture holds a library and a second store database. Tests insert rows, wrap them
 * as CloudItems and pass them to build(), which runs the real builder and flattens the nested
 * popup into a plain list that can be searched by id. The context is made from the services in
 * SetUp(), so hooks set on it last only until SetUp() runs again. The opening tests replace
 * launching and user notices with recording hooks, except the last one, which starts a real
 * process.
 */
#include <collections/collections_test_store.h>
#include <common/sv_test_support.h>
#include <database/library_test_rows.h>

#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <foundation/sv_safe_open.h>
#include <import_formats/sv_content_install_registry.h>
#include <results/results_context_menu.h>
#include <ui/application_commands.h>
#include <ui/image_checks.h>
#include <ui/sv_look_and_feel.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace resultsmenutest
{
// Takes a bit position from 0 to 63. The cast comes before the shift so that the shift is done in
// 64 bits; a plain int could not hold the higher positions. Position 3, for example, gives 8.
constexpr juce::uint64 itemMenuFlag (int bit)
{
    return (juce::uint64)1 << bit;
}

// These are one-bit masks, so a row's flags are joined with |, as in synced | claimable, and 0
// means a row with none of them.
constexpr auto synced = itemMenuFlag (CloudItemFlags::SYNCED);
constexpr auto claimable = itemMenuFlag (CloudItemFlags::CLAIMABLE);
constexpr auto purchasable = itemMenuFlag (CloudItemFlags::PURCHASABLE);
constexpr auto userContent = itemMenuFlag (CloudItemFlags::USER_CONTENT);
constexpr auto cloudStorage = itemMenuFlag (CloudItemFlags::CLOUD_STORAGE);
constexpr auto hidden = itemMenuFlag (CloudItemFlags::HIDDEN);

/** One entry of a built menu, its place given by the submenu names above it ("File/"). */
struct ItemMenuEntry
{
    // Empty for an entry of the main menu. A submenu two levels down gives its entries a path such
    // as "Sonivault AI/Advanced/", with a slash after the last name too.
    juce::String path;
    juce::String text;
    // Copied for submenu headings and separators as well, so an id alone does not prove that an
    // entry can be chosen; ReadMenu::find() filters those two kinds out.
    int id = 0;
    bool enabled = false;
    bool isSubmenu = false;
    bool isHeader = false;
    bool isSeparator = false;
    // True only if the item is tied to the very manager given to flattenItemMenu(). Entries with
    // plain result ids, such as "Expand all", leave it false.
    bool runsThroughManager = false;
};

// Walks the menu depth first and appends to out without clearing it. A submenu's own entry comes
// just before its contents, so the first element of out is the first line of the main menu, which
// the header test relies on.
void flattenItemMenu (const juce::PopupMenu& menu, const juce::String& path, std::vector<ItemMenuEntry>& out,
                      const juce::ApplicationCommandManager* manager)
{
    // By default the iterator stays on one menu level. The recursion below is therefore done by
    // hand, which also lets the path grow with the depth.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        ItemMenuEntry entry;
        entry.path = path;
        entry.text = item.text;
        entry.id = item.itemID;
        entry.enabled = item.isEnabled;
        entry.isSubmenu = item.subMenu != nullptr;
        entry.isHeader = item.isSectionHeader;
        entry.isSeparator = item.isSeparator;
        // Plain items have a null commandManager. Without the null check, a call with no manager
        // would find null equal to null and mark them as commands.
        entry.runsThroughManager = manager != nullptr && item.commandManager == manager;
        out.push_back (entry);

        // From the main menu, "File" turns the path "" into "File/"; inside "Sonivault AI/", the
        // item "Advanced" gives "Sonivault AI/Advanced/".
        if (item.subMenu != nullptr)
            flattenItemMenu (*item.subMenu, path + item.text + "/", out, manager);
    }
}

/** A built menu, read back. */
struct ReadMenu
{
    std::vector<ItemMenuEntry> entries;

    /** The command or result id's entry; nothing when the menu lacks it. */
    std::optional<ItemMenuEntry> find (int id) const
    {
        // The first match in menu order wins, so an id that appeared twice would be reported at
        // its earlier place. The result is a copy and stays valid after a temporary ReadMenu
        // returned by build() is gone.
        for (const auto& entry : entries)
            if (!entry.isSubmenu && !entry.isSeparator && entry.id == id)
                return entry;

        return std::nullopt;
    }

    bool has (int id) const { return find (id).has_value(); }

    /** Where the id sits ("" for the main menu, "File/" and so on). */
    juce::String placeOf (int id) const
    {
        const auto entry = find (id);
        // The marker keeps a missing entry apart from one in the main menu, whose path is empty. A
        // check against "" therefore also proves that the entry exists.
        return entry.has_value() ? entry->path : juce::String ("<absent>");
    }

    juce::StringArray topSubmenus() const
    {
        // Looks at the main menu only: a nested submenu such as "Advanced" has a path and is left
        // out.
        juce::StringArray names;

        for (const auto& entry : entries)
            if (entry.path.isEmpty() && entry.isSubmenu)
                names.add (entry.text);

        return names;
    }

    juce::String header() const
    {
        // Gives the text of the first section header in the main menu, or an empty string when
        // there is none, so a case without a header expects an empty text.
        for (const auto& entry : entries)
            if (entry.path.isEmpty() && entry.isHeader)
                return entry.text;

        return {};
    }
};

//==============================================================================
class ResultsContextMenuTest : public ::testing::Test
{
protected:
    // Also called by disableCommands(), so it has to work repeatedly on one fixture. Commands not
    // in disabledCommands get an action that only notes their id; the others get no callback and
    // appear greyed. The context is made anew here, which drops hooks that a test had set on it
    // before.
    void SetUp() override
    {
        for (const auto& description : getOwnerCommands (CommandOwner::sampleBrowser))
            if (disabledCommands.count (description.commandID) == 0)
                callbacks[description.commandID] = [this, id = description.commandID]
                { performed.push_back (id); };

        addOwnerCommands (registry, CommandOwner::sampleBrowser, callbacks);
        commandManager.setFirstCommandTarget (&registry);

        // The services must be filled in before the context is made from them on the last line.
        services.commandManager = &commandManager;
        services.localDatabase = &library;
        context = ResultsMenuContext::fromServices (services);
    }

    // The manager keeps a bare pointer to its first target. The registry is declared after the
    // manager and so is destroyed before it; clearing the pointer first keeps the manager from
    // holding a dead target.
    void TearDown() override { commandManager.setFirstCommandTarget (nullptr); }

    /** Registers the browser's commands again, the given ones without an action (greyed). */
    void disableCommands (std::set<juce::CommandID> ids)
    {
        // The new set replaces the earlier one rather than adding to it, so commands greyed by a
        // previous call work again. The callbacks are cleared because SetUp() only writes entries
        // for enabled commands and would leave old actions of the others in place.
        disabledCommands = std::move (ids);
        callbacks.clear();
        SetUp();
    }

    // When no uuid is given, the default argument constructs a fresh random one, and the same
    // value serves for the insert and the lookup. Passing the uuid of an existing item puts the
    // same item into a second database.
    static CloudItem addRow (LocalSampleDatabase& database, const juce::String& name, bool isFolder,
                             juce::uint64 flags = 0, const juce::Uuid& parent = SpecialUuids::rootItem,
                             double bpm = 0.0, const juce::Uuid& uuid = {})
    {
        // EXPECT is used here because gtest's ASSERT macros return without a value, which a
        // function returning a CloudItem does not allow.
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isFolder, flags, bpm));
        return CloudItem::forUuid (database, uuid);
    }

    CloudItem addLibraryItem (const juce::String& name, bool isFolder, juce::uint64 flags = 0,
                              const juce::Uuid& parent = SpecialUuids::rootItem, double bpm = 0.0)
    {
        return addRow (library, name, isFolder, flags, parent, bpm);
    }

    // Store rows go directly below the root item. They stand for results that the library lacks,
    // unless a test reuses a library uuid through addRow().
    CloudItem addStoreItem (const juce::String& name, bool isFolder, juce::uint64 flags = 0, double bpm = 0.0)
    {
        return addRow (store, name, isFolder, flags, SpecialUuids::rootItem, bpm);
    }

    /** A library file whose file exists on disk (through its "_donorFile"). */
    CloudItem addLocalFile (const juce::String& name, juce::uint64 flags = 0,
                            const juce::Uuid& parent = SpecialUuids::rootItem)
    {
        auto item = addLibraryItem (name, false, flags, parent);
        // The name serves both the row and the file, so two calls with one name in the same test
        // would share a single file. The text written is not real audio; the menu tests need the
        // file to exist, not to play.
        const auto file = files / name;
        EXPECT_TRUE (file.replaceWithText ("audio"));
        EXPECT_TRUE (item.setAttribute ("_donorFile", file.getFullPathName()));
        return item;
    }

    void addFilesBelow (const CloudItem& folder, int count, juce::uint64 flags = 0)
    {
        // Some tests add 3000 rows at a time; one transaction spares a separate commit for each
        // insert.
        ScopedTransaction transaction (library.getDb());

        for (int i = 0; i < count; ++i)
            ASSERT_TRUE (svtest::insertLibraryRow (library.getDb(), juce::Uuid(), folder.getUuid(),
                                                   "file" + juce::String (i) + ".wav", false, flags));
    }

    ReadMenu build (const std::vector<CloudItem>& items, int modifiers = 0,
                    int origin = ResultsMenuOrigin::resultsList)
    {
        juce::PopupMenu menu;
        // Planted so that the header test can show that the builder empties the menu it is given:
        // id 424242 must be gone afterwards.
        menu.addItem (424242, "left over from an earlier menu");
        // The modifiers are passed by pointer, and null is a valid value with a meaning of its
        // own. This helper cannot pass null, so the Alt test calls the builder directly for that
        // case.
        auto& returned = buildResultsContextMenu (context, menu, items, &modifiers, origin, services);
        EXPECT_EQ (&returned, &menu);

        ReadMenu read;
        flattenItemMenu (menu, {}, read.entries, &commandManager);
        return read;
    }

    // The order of declaration matters, because members are destroyed from the bottom up. The
    // folder outlives the databases whose rows name files in it, the notifier outlives both
    // databases that point to it, and the command manager outlives the registry built on it.
    svtest::TempFolder files;
    CloudItemNotifier notifier;
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    LocalSampleDatabase store{juce::File(), juce::File(), nullptr, false, nullptr, &notifier};
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands registry{commandManager, "SONIVAULT"};
    CommandCallbacks callbacks;
    // Empty when gtest first calls SetUp(), so a test starts with the browser's commands enabled.
    std::set<juce::CommandID> disabledCommands;
    std::vector<juce::CommandID> performed;
    SystemContext services;
    ResultsMenuContext context;
};

//==============================================================================
TEST_F (ResultsContextMenuTest, HeaderCountsTheEntriesAndTheFilesBelowFoldersUpToTheCap)
{
    const auto smallFolder = addLibraryItem ("Drums", true);
    addFilesBelow (smallFolder, 300);

    const auto bigFolder = addLibraryItem ("Everything", true);
    addFilesBelow (bigFolder, 3000);
    const auto otherBigFolder = addLibraryItem ("More", true);
    addFilesBelow (otherBigFolder, 3000);

    const auto file = addLibraryItem ("kick.wav", false);

    struct Case
    {
        const char* name;
        std::vector<CloudItem> items;
        int count;
        juce::String header;
    };

    // A folder counts as one entry plus what lies below it, so 300 files give 301. Two folders of
    // 3000 files would come to 6002, and the 6000 empty entries to 6000; both stop at
    // menuVisitLimit and get the "More than" wording. Entries without an item still count, and a
    // count of 1 shows no header.
    const Case cases[] = {
        {"one file", {file}, 1, {}},
        {"two entries without items", {CloudItem(), CloudItem()}, 2, "2 items selected"},
        {"a folder of 300 files", {smallFolder}, 301, "301 items selected"},
        {"two folders of 3000 files",
         {bigFolder, otherBigFolder},
         menuVisitLimit,
         "More than 5000 items selected"},
        {"6000 entries", std::vector<CloudItem> (6000), menuVisitLimit, "More than 5000 items selected"},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        EXPECT_EQ (MenuSelectionCount::of (test.items, false).count, test.count);

        const auto menu = build (test.items);
        EXPECT_EQ (menu.header(), test.header);

        // The header, when there is one, comes first; "Add to collection" is always there.
        ASSERT_FALSE (menu.entries.empty());
        EXPECT_EQ (menu.entries.front().isHeader, test.header.isNotEmpty());
        EXPECT_TRUE (menu.topSubmenus().contains ("Add to collection"));
        EXPECT_FALSE (menu.has (424242));
    }
}

TEST_F (ResultsContextMenuTest, UserContentFolderIsNotEnteredAndOffersBothHideAndReveal)
{
    const auto folder = addLibraryItem ("My samples", true, userContent);
    addFilesBelow (folder, 50);

    // The count is the folder alone, although 50 files lie below it. As those files are not
    // visited, the summary reports both hidden and visible content, and the menu offers hiding as
    // well as revealing.
    const auto count = MenuSelectionCount::of ({folder}, false);
    EXPECT_EQ (count.count, 1);
    EXPECT_TRUE (count.someHidden);
    EXPECT_TRUE (count.someNotHidden);

    const auto menu = build ({folder});
    EXPECT_EQ (menu.header(), juce::String());
    // Asserted rather than expected, because the find() results below are dereferenced and must
    // not be empty.
    ASSERT_TRUE (menu.has (137));
    ASSERT_TRUE (menu.has (138));
    EXPECT_EQ (menu.placeOf (137), "View/");
    EXPECT_EQ (menu.find (137)->text, "Hide item and all sub-items");
    EXPECT_EQ (menu.find (138)->text, "Reveal item and all sub-items");

    // Directly below the library root, it is a user content root: rename, remove, re-index.
    EXPECT_EQ (menu.placeOf (5204), "File/");
    EXPECT_EQ (menu.placeOf (117), "File/");
    EXPECT_EQ (menu.placeOf (5205), "File/");
    EXPECT_EQ (menu.placeOf (5207), "View/");
    // The empty path is the main menu; a missing entry would read "<absent>" and fail here.
    EXPECT_EQ (menu.placeOf (5305), "");
}

TEST_F (ResultsContextMenuTest, HideAndShowFollowTheHiddenFlagsOfTheVisitedFiles)
{
    const auto shownFile = addLibraryItem ("shown.wav", false);
    const auto hiddenFile = addLibraryItem ("hidden.wav", false, hidden);
    // Has the hidden flag like the library file above, yet gets neither entry: hiding is offered
    // for library items only.
    const auto storeFile = addStoreItem ("store.wav", false, hidden);

    struct Case
    {
        const char* name;
        std::vector<CloudItem> items;
        bool hide, show;
    };

    // The two entries do not exclude each other. A mixed selection offers both, so the user can
    // make it uniform either way.
    const Case cases[] = {
        {"a shown file", {shownFile}, true, false},
        {"a hidden file", {hiddenFile}, false, true},
        {"both", {shownFile, hiddenFile}, true, true},
        {"a store file, not of the library", {storeFile}, false, false},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto menu = build (test.items);
        EXPECT_EQ (menu.has (137), test.hide);
        EXPECT_EQ (menu.has (138), test.show);

        // The text is read only where the entry is expected, since find() gives an empty optional
        // otherwise.
        if (test.hide)
        {
            EXPECT_EQ (menu.find (137)->text, "Hide Item");
        }

        if (test.show)
        {
            EXPECT_EQ (menu.find (138)->text, "Show Item");
        }
    }
}

TEST_F (ResultsContextMenuTest, DownloadEntryDependsOnWhatCanBeDownloadedAndInstalled)
{
    const auto syncedStoreFile = addStoreItem ("remote.wav", false, synced);
    const auto claimableFile = addStoreItem ("claim.wav", false, synced | claimable);
    const auto unsyncedFile = addStoreItem ("local-only.wav", false);
    const auto presentFile = addLocalFile ("present.wav", synced);
    const auto installable = addLibraryItem ("preset.fxp", false, synced);

    // The hook keeps its own copy of the item, because the context belongs to the fixture and
    // outlives this test's local variables.
    context.isInstallable = [installable] (const CloudItem& item) { return item == installable; };

    struct Case
    {
        const char* name;
        std::vector<CloudItem> items;
        bool download, downloadAndInstall;
    };

    // The two entries replace each other: one installable item in the selection is enough to turn
    // 5002 into 5004, as the last case shows. Being synced is needed for a download but not
    // sufficient, since the claimable file and the file already on disk are synced too and get
    // neither.
    const Case cases[] = {
        {"a synced store file", {syncedStoreFile}, true, false},
        {"a claimable file", {claimableFile}, false, false},
        {"a file not on the service", {unsyncedFile}, false, false},
        {"a file already on disk", {presentFile}, false, false},
        {"an installable library file", {installable}, false, true},
        {"installable and downloadable together", {installable, syncedStoreFile}, false, true},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto menu = build (test.items);
        EXPECT_EQ (menu.has (5002), test.download);
        EXPECT_EQ (menu.has (5004), test.downloadAndInstall);
    }

    // A file on disk of the store's own content can have its copy deleted.
    EXPECT_EQ (build ({presentFile}).placeOf (5206), "File/");
    EXPECT_FALSE (build ({syncedStoreFile}).has (5206));

    // A menu made from services that hold the preset registry (the library page's) offers it
    // for a preset carrying a synthesizer's format tag only.
    zel::AppOptions options{files / "registry_options.xml"};
    ContentInstallRegistry presetRegistry{options, files / "Documents"};
    // Only this copy of the services holds the registry. build() still passes the fixture's own
    // services, so the registry can reach the menu only through the context made below. Replacing
    // the context also drops the isInstallable hook set above, which is why the untagged preset
    // loses its entry at the end.
    auto withRegistry = services;
    withRegistry.contentInstallRegistry = &presetRegistry;
    context = ResultsMenuContext::fromServices (withRegistry);

    const auto tagged = addLibraryItem ("tagged.fxp", false, synced);
    ASSERT_TRUE (tagged.assignTag (juce::Uuid ("3f46a776-e04c-43e7-b57e-f06dba028f39")));
    // The item is fetched again by uuid after the tag was assigned, so the check does not depend
    // on what the older CloudItem object holds.
    EXPECT_TRUE (build ({CloudItem::forUuid (library, tagged.getUuid())}).has (5004));
    EXPECT_FALSE (build ({installable}).has (5004)) << "no format tag";
}

TEST_F (ResultsContextMenuTest, AltAddsDeveloperEntriesAndFoldersLeaveOutTheFileLists)
{
    const auto folder = addLibraryItem ("Loops", true);
    addFilesBelow (folder, 3);
    const auto file = addLocalFile ("own.wav", userContent);
    const int alt = juce::ModifierKeys::altModifier;
    // Shift and Ctrl are used as a counter-check: alone they must not bring up the developer
    // entries, and together with Alt they must not suppress them.
    const int shiftCtrl = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier;
    // All ids watched by this test. In each case those missing from its offered list must be
    // absent from the menu, so a new developer entry has to be added here to be covered.
    const std::vector<int> altOnly = {5515, 5516, 7003, 7004, 7005, 7006, 7007, 7008, 5501};

    struct Case
    {
        const char* name;
        std::vector<CloudItem> items;
        int modifiers;
        std::vector<int> offered;
    };

    // Entries 7005 to 7008 need a selection of files only, and 5501 one without files. The mixed
    // selection therefore keeps just the four entries that a file may share with a folder.
    const Case cases[] = {
        {"a folder without Alt", {folder}, shiftCtrl, {}},
        {"a file without Alt", {file}, 0, {}},
        {"a folder with Alt", {folder}, alt, {7003, 7004, 5501}},
        {"a file with Alt", {file}, alt | shiftCtrl, {5515, 5516, 7003, 7004, 7005, 7006, 7007, 7008}},
        {"a folder and a file with Alt", {folder, file}, alt, {5515, 5516, 7003, 7004}},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto menu = build (test.items, test.modifiers);

        for (const auto id : altOnly)
            EXPECT_EQ (menu.has (id),
                       std::find (test.offered.begin(), test.offered.end(), id) != test.offered.end())
                << id;
    }

    // No modifiers at all (the cell's menu button) reads as no Alt.
    juce::PopupMenu menu;
    // Calls the builder itself because build() passes the address of a real value even when that
    // value is 0.
    buildResultsContextMenu (context, menu, {folder}, nullptr, ResultsMenuOrigin::resultsList, services);
    ReadMenu read;
    flattenItemMenu (menu, {}, read.entries, &commandManager);
    EXPECT_FALSE (read.has (7003));
}

TEST_F (ResultsContextMenuTest, AnalysisSubmenuOffersTheDetectorsForFilesOnDisk)
{
    const auto ownFile = addLocalFile ("own.wav", userContent);
    const auto storeContentOnDisk = addLocalFile ("bought.wav", synced);

    const auto menu = build ({ownFile});
    ASSERT_TRUE (menu.topSubmenus().contains ("Sonivault AI"));
    EXPECT_EQ (menu.find (5511)->text, "Detect bpm");
    EXPECT_EQ (menu.find (5508)->text, "Detect key");
    EXPECT_EQ (menu.find (5517)->text, "Detect instrument");
    EXPECT_EQ (menu.placeOf (5511), "Sonivault AI/");

    for (const auto id : {5512, 5513, 5514, 5506, 5507, 5509, 5510, 5502, 5503, 5518})
        EXPECT_EQ (menu.placeOf (id), "Sonivault AI/Advanced/") << id;

    // Store content is analysed again only when the option allows it; no file, no analysis.
    EXPECT_FALSE (build ({storeContentOnDisk}).topSubmenus().contains ("Sonivault AI"));
    // The second argument is that option. With it switched on, the file that got no submenu above
    // becomes analysable; the store row in the next check still does not, as it has no file.
    EXPECT_TRUE (MenuSelectionCount::of ({storeContentOnDisk}, true).analysable);
    EXPECT_FALSE (MenuSelectionCount::of ({addStoreItem ("remote.wav", false, synced)}, true).analysable);
}

TEST_F (ResultsContextMenuTest, ExpandAndCollapseOnlyForFoldersOfTheLibraryTree)
{
    const auto folder = addLibraryItem ("Kits", true);
    const auto file = addLibraryItem ("kick.wav", false);

    const auto fromTree = build ({folder}, 0, ResultsMenuOrigin::libraryTree);
    ASSERT_TRUE (fromTree.has (ResultsMenuIds::expandAll));
    ASSERT_TRUE (fromTree.has (ResultsMenuIds::collapseAll));
    EXPECT_EQ (fromTree.find (ResultsMenuIds::expandAll)->text, "Expand all");
    EXPECT_EQ (fromTree.find (ResultsMenuIds::collapseAll)->text, "Collapse all");
    EXPECT_TRUE (fromTree.find (ResultsMenuIds::expandAll)->enabled);
    // The ids come back to the caller as plain menu results and are not commands of the browser,
    // so no command manager is attached.
    EXPECT_FALSE (fromTree.find (ResultsMenuIds::expandAll)->runsThroughManager);

    // Both conditions are needed: the same folder loses the entry in the results list, and a file
    // does not get it in the tree either.
    EXPECT_FALSE (build ({folder}).has (ResultsMenuIds::expandAll));
    EXPECT_FALSE (build ({file}, 0, ResultsMenuOrigin::libraryTree).has (ResultsMenuIds::expandAll));
}

TEST_F (ResultsContextMenuTest, CloudStorageEntriesDependOnRootAndLastFolder)
{
    // Sits directly below the library root and so is the storage root. The three folders after it
    // are its children, which is what separates the first case from the others.
    const auto root = addLibraryItem ("Cloud", true, cloudStorage);
    const auto inside = addLibraryItem ("Ideas", true, cloudStorage, root.getUuid());
    const auto other = addLibraryItem ("Other", true, cloudStorage, root.getUuid());
    const auto lastFolder = addLibraryItem ("Sketches", true, cloudStorage, root.getUuid());
    const auto libraryFile = addLibraryItem ("kick.wav", false, synced);
    const std::vector<int> storageIds = {120, 123, 121, 122, 124};

    // The hook holds a copy of the item and goes on returning it after its row is deleted further
    // down. The named entries must therefore disappear because the row is gone, not because the
    // hook returns nothing.
    context.lastCloudStorageFolder = [lastFolder] { return lastFolder; };

    struct Case
    {
        const char* name;
        std::vector<CloudItem> items;
        std::vector<int> offered;
    };

    // On the root only 120 is offered, as the root itself cannot be moved or removed like a folder
    // inside it. Entry 123 needs a single folder, so it is the one that two folders lose.
    const Case cases[] = {
        {"the storage root", {root}, {120}},
        {"one folder inside", {inside}, {120, 123, 121, 122, 124}},
        {"two folders inside", {inside, other}, {120, 121, 122, 124}},
        {"a library file", {libraryFile}, {}},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        const auto menu = build (test.items);

        for (const auto id : storageIds)
            EXPECT_EQ (menu.has (id),
                       std::find (test.offered.begin(), test.offered.end(), id) != test.offered.end())
                << id;
    }

    EXPECT_EQ (build ({inside}).find (122)->text, "Move to 'Sketches'");

    // A library item outside the storage: the usage line (never chosen), adding, quick adding.
    const auto menu = build ({libraryFile});
    const auto usage = menu.find (ResultsMenuIds::storageUsed);
    ASSERT_TRUE (usage.has_value());
    EXPECT_EQ (usage->path, "File/");
    EXPECT_FALSE (usage->enabled);
    EXPECT_TRUE (usage->text.startsWith ("Storage used: "));
    EXPECT_EQ (menu.placeOf (118), "File/");
    EXPECT_EQ (menu.find (119)->text, "Add to 'Sketches'");

    // Once the folder is gone, neither named entry is offered.
    {
        // The inner block ends the statement's use before the next menus are built, because the
        // resetter releases it on leaving the scope.
        auto* remove = library.getDb().prepare ("delete from CLOUDITEMS where name = 'Sketches'");
        StatementResetter resetter (remove);

        // Steps until the statement reports done or step() returns false; the check of failed
        // afterwards tells a finished delete from a broken one.
        while (remove->step() && !remove->done)
        {
        }

        ASSERT_FALSE (remove->failed);
    }
    EXPECT_FALSE (build ({libraryFile}).has (119));
    EXPECT_FALSE (build ({inside}).has (122));
    // This entry does not name the last folder, so it remains when that folder is gone.
    EXPECT_TRUE (build ({inside}).has (121));
}

TEST_F (ResultsContextMenuTest, SingleItemEntriesForPackLibraryAndRevealing)
{
    const auto libraryFolder = addLibraryItem ("Pack", true);
    // The attribute is set on the folder, not on the file: 7002 is offered for snare.wav because
    // the folder around it carries a product. hat.wav lies directly below the root and has none.
    EXPECT_TRUE (libraryFolder.setAttribute ("product_id", "77"));
    const auto fileInPack = addLibraryItem ("snare.wav", false, 0, libraryFolder.getUuid());
    const auto fileOnDisk = addLocalFile ("hat.wav");
    const auto fileNotOnDisk = addLibraryItem ("gone.wav", false);

    // A store result that the library holds too (same uuid) can be shown there.
    const auto storeCopy =
        addRow (store, "hat.wav", false, synced, SpecialUuids::rootItem, 0.0, fileOnDisk.getUuid());
    const auto storeOnly = addStoreItem ("elsewhere.wav", false, synced);

    EXPECT_TRUE (build ({fileInPack}).has (7002));
    EXPECT_FALSE (build ({fileOnDisk}).has (7002));
    EXPECT_FALSE (build ({fileInPack, fileOnDisk}).has (7002));

    // Three conditions are separated here: the library must hold the same uuid, and the menu must
    // not have been opened from the library tree, where the item is already in view. An equal name
    // alone is not what links the two rows.
    EXPECT_TRUE (build ({storeCopy}).has (7001));
    EXPECT_FALSE (build ({storeCopy}, 0, ResultsMenuOrigin::libraryTree).has (7001));
    EXPECT_FALSE (build ({storeOnly}).has (7001));

    EXPECT_TRUE (build ({fileOnDisk}).has (5305));
    // The folder has no path on disk of its own here and still gets the entry, while a file has to
    // exist. A selection of two gets none, even if both would qualify alone.
    EXPECT_TRUE (build ({libraryFolder}).has (5305));
    EXPECT_FALSE (build ({fileNotOnDisk}).has (5305));
    EXPECT_FALSE (build ({fileOnDisk, libraryFolder}).has (5305));

    // Every command entry runs through the application's command manager.
    for (const auto& entry : build ({fileOnDisk}).entries)
        if (entry.id == 5305 || entry.id == 5312 || entry.id == 102)
        {
            EXPECT_TRUE (entry.runsThroughManager) << entry.id;
        }
}

TEST_F (ResultsContextMenuTest, FindMatchesMenuForAudioFilesWithATempo)
{
    const auto loop = addStoreItem ("loop.wav", false, synced, 120.0);
    const auto oneShot = addStoreItem ("hit.wav", false, synced);
    const auto ownLoop = addLibraryItem ("own.wav", false, userContent, SpecialUuids::rootItem, 120.0);
    const auto document = addStoreItem ("manual.pdf", false, synced, 120.0);
    const auto folder = addStoreItem ("Pack", true, synced);

    // Writes a menu as one line, with id and text per entry and "(off)" for greyed ones, so that a
    // single comparison covers content, order and state. An empty menu gives an empty string.
    auto texts = [this] (const CloudItem& item)
    {
        juce::StringArray result;
        const auto menu = buildFindMatchesMenu (&commandManager, item);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            result.add (juce::String (it.getItem().itemID) + (it.getItem().isEnabled ? " " : " (off) ") +
                        it.getItem().text);

        return result.joinIntoString (" | ");
    };

    // The tempo of 120 brings the harmonic and rhythmic entries. The one-shot without a tempo gets
    // a greyed placeholder instead, and so does the user's own loop in spite of its 120 bpm. The
    // document has the same tempo and gets nothing, as it is not audio.
    EXPECT_EQ (texts (loop),
               "5116 Find harmonic matches | 5118 Find rhythmic matches | 5117 Find similar sounds");
    EXPECT_EQ (texts (oneShot), "19921 (off) Find matches | 5117 Find similar sounds");
    EXPECT_EQ (texts (ownLoop), "19921 (off) Find matches | 5117 Find similar sounds");
    EXPECT_EQ (texts (document), "");
    EXPECT_EQ (texts (folder), "");
    EXPECT_EQ (texts (CloudItem()), "");

    EXPECT_EQ (build ({loop}).placeOf (5116), "AI search/");
    // The submenu works from one sound, so a selection of two leaves it out even though both files
    // qualify alone.
    EXPECT_FALSE (build ({loop, oneShot}).topSubmenus().contains ("AI search"));
}

TEST_F (ResultsContextMenuTest, SubmenusWithOnlyGreyedEntriesAreLeftOut)
{
    const auto oneShot = addStoreItem ("hit.wav", false, synced);
    const auto folder = addLibraryItem ("Kits", true);

    auto menu = build ({oneShot});
    EXPECT_TRUE (menu.topSubmenus().contains ("File"));
    EXPECT_TRUE (menu.topSubmenus().contains ("AI search"));
    // Absent with all commands enabled, because a store file has no entry for that submenu at all.
    EXPECT_FALSE (menu.topSubmenus().contains ("View"));

    // Without actions for the only entries of File and AI search, both submenus go.
    disableCommands ({102, 5117});
    menu = build ({oneShot});
    EXPECT_FALSE (menu.topSubmenus().contains ("File"));
    EXPECT_FALSE (menu.topSubmenus().contains ("AI search"));

    // View holds only "Pin to top" and "Hide": greyed, it is left out too.
    EXPECT_TRUE (build ({folder}).topSubmenus().contains ("View"));
    // This replaces the first set, so 102 and 5117 have their actions back and only the entries of
    // the folder's View submenu are greyed.
    disableCommands ({5207, 137});
    EXPECT_FALSE (build ({folder}).topSubmenus().contains ("View"));
}

TEST_F (ResultsContextMenuTest, RemoveFromCollectionOnlyOnACollectionTheUserOwns)
{
    svtest::CollectionsTestStore collections;
    // Default construction gives three different random uuids, not null ones.
    const juce::Uuid owned, notOwned, deleted;
    collections.putRow (owned, "Mine", 0, true);
    collections.putRow (notOwned, "Shared", 1, false);
    // The deleted collection is also marked as owned, so the deletion alone must be what keeps the
    // entry away.
    collections.putRow (deleted, "Old", 2, true, true);
    services.collections = &collections.get();

    const auto file = addLibraryItem ("kick.wav", false);
    juce::Uuid pageUuid;
    std::vector<juce::String> removed;

    // Captures the variable by reference, so assigning pageUuid between builds acts as a change of
    // page.
    context.currentPageContentUuid = [&pageUuid] { return pageUuid; };
    context.removeFromCollection =
        [&removed] (const SvCollectionRow& row, const std::vector<CloudItem>& items)
    { removed.push_back (row.name + ": " + items.front().getName()); };

    // Searches by text and returns a copy of the whole item, since the menu dies with this call
    // and the flattened ItemMenuEntry does not keep the action that the test has to run.
    auto findRemoveEntry = [this, &file]() -> std::optional<juce::PopupMenu::Item>
    {
        juce::PopupMenu menu;
        int none = 0;
        buildResultsContextMenu (context, menu, {file}, &none, ResultsMenuOrigin::resultsList, services);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "Remove from collection")
                return juce::PopupMenu::Item (it.getItem());

        return std::nullopt;
    };

    // Covers no page at all, a collection of someone else, a deleted one, and a random uuid that
    // the collections store does not know.
    for (const auto& page : {juce::Uuid::null(), notOwned, deleted, juce::Uuid()})
    {
        pageUuid = page;
        EXPECT_FALSE (findRemoveEntry().has_value()) << page.toDashedString();
    }

    pageUuid = owned;
    const auto entry = findRemoveEntry();
    ASSERT_TRUE (entry.has_value());
    // Calling an empty std::function would throw, so a missing action has to stop the test here.
    ASSERT_TRUE (entry->action != nullptr);

    // The entry keeps its own copies: the page may change while the menu is open.
    pageUuid = notOwned;
    entry->action();
    ASSERT_EQ (removed.size(), 1u);
    EXPECT_EQ (removed.front(), "Mine: kick.wav");
}

TEST_F (ResultsContextMenuTest, SelectionSummaryFacts)
{
    const auto userRoot = addLibraryItem ("Samples", true, userContent);
    const auto userSub = addLibraryItem ("Sub", true, userContent, userRoot.getUuid());
    const auto storeFile = addStoreItem ("pay.wav", false, purchasable);

    // The subfolder is user content but its parent is another folder, so it does not count as a
    // user content root. Passing no installability check is allowed.
    auto facts = MenuSelectionSummary::of ({userSub}, nullptr);
    EXPECT_TRUE (facts.userFolderSelected);
    EXPECT_FALSE (facts.userRootSelected);
    EXPECT_TRUE (facts.singleFolder);
    EXPECT_TRUE (facts.libraryNonStorageSelected);

    // The check accepts whatever it is given, so the results show the summary's own condition:
    // only a library item can count as installable.
    facts = MenuSelectionSummary::of ({userRoot, storeFile}, [] (const CloudItem&) { return true; });
    EXPECT_TRUE (facts.userRootSelected);
    EXPECT_TRUE (facts.purchasable);
    EXPECT_FALSE (facts.singleFolder);
    EXPECT_FALSE (facts.singleRevealable);
    EXPECT_TRUE (facts.installableSelected); // the library folder; the store file never counts

    facts = MenuSelectionSummary::of ({storeFile}, [] (const CloudItem&) { return true; });
    EXPECT_FALSE (facts.installableSelected);
    EXPECT_FALSE (facts.libraryItemSelected);

    // A selection of one entry without an item: being single is not enough for the facts that need
    // a real row.
    facts = MenuSelectionSummary::of ({CloudItem()}, nullptr);
    EXPECT_FALSE (facts.singleRevealable);
    EXPECT_FALSE (facts.singleWithProduct);

    EXPECT_EQ (build ({storeFile}).placeOf (5006), "");
    EXPECT_FALSE (build ({userRoot}).has (5006));
}

TEST_F (ResultsContextMenuTest, PictureOfTheMenuForTwoLibraryFiles)
{
    // For a person to look at after the run; the checks only make sure a menu window was drawn.
    SvLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    const std::vector<CloudItem> items{addLocalFile ("Kick_Deep_01.wav", userContent),
                                       addLibraryItem ("Bass_Loop_124.wav", false, synced)};
    showResultsContextMenu (context, items, juce::ModifierKeys::altModifier, ResultsMenuOrigin::resultsList,
                            nullptr);

    // Showing the menu does not hand back its window, so it is looked for among the desktop's
    // components: visible and more than 100 pixels high. If several fit, the last one in the list
    // is taken.
    juce::Component* window = nullptr;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* component = desktop.getComponent (i);
            component->isVisible() && component->getHeight() > 100)
            window = component;

    ASSERT_NE (window, nullptr);
    const auto picture = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_FALSE (imagecheck::isBlank (picture));

    const auto folder = svtest::getTestOutputFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile ("results_context_menu.png");
    // A FileOutputStream continues at the end of an existing file, so an older picture has to be
    // removed first.
    file.deleteFile();
    {
        // The stream lives in its own block so that it is flushed and closed before the file's
        // size is read.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }
    EXPECT_GT (file.getSize(), 0);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // Lets messages queued by the closing menu run while the look-and-feel it was drawn with still
    // exists.
    svtest::deliverPendingMessages();
    // Null returns JUCE to its built-in look. JUCE does not own the local object, so it has to be
    // taken out of use before it goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

//==============================================================================
/** Records what would have been started and told. */
struct RecordingOpener
{
    std::vector<juce::StringArray> launched;
    std::vector<juce::String> notices;
    // Read at the moment of a launch, so a test can change it between calls.
    bool launchSucceeds = true;

    // The hooks capture this object's address, so the opener must stay in place for as long as
    // they are used.
    SafeOpenHooks hooks()
    {
        SafeOpenHooks result;
        result.launch = [this] (const juce::StringArray& command)
        {
            // The command is noted even when the launch is set to fail, so launched lists
            // attempts, not successes.
            launched.push_back (command);
            return launchSucceeds;
        };
        result.notice = [this] (const juce::String& title, const juce::String& text)
        { notices.push_back (title + ": " + text); };
        return result;
    }
};

TEST (SafeOpen, PlainFilesOpenAndRunnableFilesAreShownInTheirFolder)
{
    svtest::TempFolder folder;

    auto make = [&folder] (const juce::String& name, const juce::String& text, bool executable = false)
    {
        const auto file = folder / name;
        EXPECT_TRUE (file.replaceWithText (text));

        if (executable)
        {
            EXPECT_TRUE (file.setExecutePermission (true));
        }

        return file;
    };

    // The name would break or run a command if it went through a shell, so it shows that the path
    // is handed over as one argument.
    const auto odd = make ("a \"b\" $(touch x); 'c'.txt", "text");
    const auto script = make ("setup.sh", "echo hi");
    const auto link = folder / "notes.pdf";
    // The link has a harmless name and lies beside its target, which must already exist. It shows
    // that the decision rests on the file behind the link.
    ASSERT_TRUE (script.createSymbolicLink (link, true));

    struct Case
    {
        const char* name;
        juce::File file;
        SafeOpenResult result;
    };

    // Runnable files are recognised in several independent ways: by extension in either case, by
    // the execute permission, by a "#!" first line and by the first bytes of a program. In the
    // program's text the literal is split after \x7f because E is a hex digit and would otherwise
    // be read as part of the escape.
    const Case cases[] = {
        {"a plain document", make ("manual.pdf", "%PDF"), SafeOpenResult::opened},
        {"quotes and shell characters in the name", odd, SafeOpenResult::opened},
        {"a folder", folder.get(), SafeOpenResult::opened},
        {"a shell script by name", script, SafeOpenResult::revealedInstead},
        {"a desktop launcher", make ("player.desktop", "[Desktop Entry]"), SafeOpenResult::revealedInstead},
        {"a desktop launcher in capitals", make ("PLAYER.DESKTOP", "[Desktop Entry]"),
         SafeOpenResult::revealedInstead},
        {"an executable without extension", make ("tool", "binary", true), SafeOpenResult::revealedInstead},
        {"an executable with a harmless name", make ("song.wav", "RIFF", true),
         SafeOpenResult::revealedInstead},
        {"a script by its first line", make ("readme", "#!/bin/sh\nrm -rf ~"),
         SafeOpenResult::revealedInstead},
        {"a program by its first bytes",
         make ("image.png", "\x7f"
                            "ELF...."),
         SafeOpenResult::revealedInstead},
        {"a link to a script", link, SafeOpenResult::revealedInstead},
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        // A new opener per case, so the counts below start from zero.
        RecordingOpener opener;
        EXPECT_EQ (safeOpenFile (test.file, opener.hooks()), test.result);
        ASSERT_EQ (opener.launched.size(), 1u);

        const auto& command = opener.launched.front();
        // Exactly a program and one path, which leaves no room for a name to be split into more
        // arguments.
        ASSERT_EQ (command.size(), 2);
        EXPECT_EQ (command[0], "xdg-open");

        if (test.result == SafeOpenResult::opened)
        {
            EXPECT_EQ (command[1], test.file.getFullPathName());
            EXPECT_TRUE (opener.notices.empty());
        }
        else
        {
            // For a runnable file the command names the folder around it, so the file itself is
            // not passed to the launcher. The notice has to mention the file, because the user
            // asked for it and sees a folder instead.
            EXPECT_EQ (command[1], test.file.getParentDirectory().getFullPathName());
            ASSERT_EQ (opener.notices.size(), 1u);
            EXPECT_TRUE (opener.notices.front().contains (test.file.getFileName()));
        }
    }
}

TEST (SafeOpen, MissingFilesStartNothingAndLaunchFailuresAreReported)
{
    svtest::TempFolder folder;
    RecordingOpener opener;

    // A path that does not exist and an empty juce::File give the same result, and neither reaches
    // the launch hook, as the empty list below confirms.
    EXPECT_EQ (safeOpenFile (folder / "absent.wav", opener.hooks()), SafeOpenResult::missing);
    EXPECT_EQ (safeOpenFile (juce::File(), opener.hooks()), SafeOpenResult::missing);
    EXPECT_FALSE (revealInFileManager (folder / "absent.wav", opener.hooks()));
    EXPECT_TRUE (opener.launched.empty());

    const auto file = folder / "take.wav";
    ASSERT_TRUE (file.replaceWithText ("RIFF"));
    opener.launchSucceeds = false;
    EXPECT_EQ (safeOpenFile (file, opener.hooks()), SafeOpenResult::launchFailed);

    // The failed attempt above was recorded as well; without clearing, the list would hold two
    // commands and the size check would fail.
    opener.launched.clear();
    opener.launchSucceeds = true;
    EXPECT_TRUE (revealInFileManager (file, opener.hooks()));
    ASSERT_EQ (opener.launched.size(), 1u);
    EXPECT_EQ (opener.launched.front(), (juce::StringArray{"xdg-open", folder.get().getFullPathName()}));
}

TEST (SafeOpen, DetachedLaunchRunsTheProgramWithItsArgumentsUnparsed)
{
    svtest::TempFolder folder;
    // Holds spaces and a semicolon, at which a shell would split the name or end the command.
    const auto marker = folder / "made by touch; not by a shell";

    ASSERT_TRUE (launchDetachedProcess ({"touch", marker.getFullPathName()}));
    // An empty command has no program to start and is refused.
    EXPECT_FALSE (launchDetachedProcess ({}));

    // Waits for touch to have run (no limit is asserted); the marker's name shows no shell
    // split it.
    for (int i = 0; i < 3000 && !marker.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    // The process is detached, so its end cannot be waited for directly. The loop above polls for
    // the file instead, for at most 3000 times 10 ms, about 30 seconds, and stops as soon as it
    // appears.
    EXPECT_TRUE (marker.existsAsFile());
    // This shorter name would exist if the argument had been cut at its semicolon.
    EXPECT_FALSE ((folder / "made by touch").exists());
}
} // namespace resultsmenutest
