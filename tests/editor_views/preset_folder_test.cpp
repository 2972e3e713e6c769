// Preset folders scanned into numbered menus: the menu's order and ids, the map back to files,
// and the previous/next lookup, over small folders made here.

#include <common/sv_test_support.h>

#include <editor_views/preset_folder.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
/** One line per menu entry, sub-menus indented: "42131 Default", "---", "[Factory presets]",
    "> Drums" followed by its entries.
*/
void describePresetMenu (const juce::PopupMenu& menu, std::vector<std::string>& lines, const std::string& indent = {})
{
    // The iterator is left non-recursive, its default, so it walks this level and the recursive
    // call below decides where nested entries appear and how far they are indented.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // The order of these tests matters: a sub-menu entry has to be caught before the last
        // branch, or it would be printed as a plain id and name and its contents lost.
        if (item.isSeparator)
            lines.push_back (indent + "---");
        else if (item.isSectionHeader)
            lines.push_back (indent + "[" + item.text.toStdString() + "]");
        else if (item.subMenu != nullptr)
        {
            lines.push_back (indent + "> " + item.text.toStdString());
            // Two more spaces per level, so Kick inside Drums reads "  42133 Kick". A sub-menu
            // without entries leaves just its "> " line.
            describePresetMenu (*item.subMenu, lines, indent + "  ");
        }
        else
            lines.push_back (indent + std::to_string (item.itemID) + " " + item.text.toStdString());
    }
}

std::vector<std::string> describePresetMenu (const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    describePresetMenu (menu, lines);
    return lines;
}

juce::File makePresetFixtureFile (const juce::File& folder, const juce::String& relativePath)
{
    const auto file = folder.getChildFile (relativePath);
    // Makes "Drums" or a whole missing root on the way, so callers need not create folders first.
    file.getParentDirectory().createDirectory();
    // The content is the same whatever the extension, .txt and .wav included, so the listings
    // below can differ by names and folders alone.
    file.replaceWithText ("<editorTrack/>");
    return file;
}

/** A factory folder with a default, a hidden preset, a sub-folder with a preset in an upper-case
    extension, an empty sub-folder, a text file and two numbered presets; a user folder with one.
*/
struct PresetFolderFixture : public ::testing::Test
{
    // Runs after the members are built, so `presets` is constructed while neither folder exists.
    // The tests therefore depend on the scan happening at the first lookup, not in the
    // constructor.
    void SetUp() override
    {
        makePresetFixtureFile (factory, "_default.editorpreset");
        // Together with "preset 2" this checks natural, case-blind sorting: a plain text
        // comparison would put "Preset 10" first, both for its capital and for 1 coming before 2.
        makePresetFixtureFile (factory, "Preset 10.editorpreset");
        makePresetFixtureFile (factory, "preset 2.editorpreset");
        makePresetFixtureFile (factory, ".hidden.editorpreset");
        makePresetFixtureFile (factory, "Notes.txt");
        makePresetFixtureFile (factory, "Drums/Kick.EDITORPRESET");
        factory.getChildFile ("Empty").createDirectory();
        makePresetFixtureFile (user, "A.editorpreset");
    }

    juce::String path (const juce::File& folder, const juce::String& relativePath) const
    {
        return folder.getChildFile (relativePath).getFullPathName();
    }

    // Declaration order counts: the two folders are derived from `temp` and `presets` from both,
    // and in destruction `presets` goes before the temporary folder.
    svtest::TempFolder temp;
    juce::File factory = temp / "factory";
    juce::File user = temp / "user";
    // The user folder is passed first, although the menu lists the factory part first.
    PresetFolder presets{user, factory, "editorpreset", true};
};
} // namespace

TEST_F (PresetFolderFixture, ScanListsFactoryThenUserInNaturalOrderWithOneIdCounter)
{
    // The default is taken out of the sorted run, shown under a fixed name and followed by a
    // separator. Files and sub-folders are then sorted together by name. Headers, separators and
    // sub-menus use up no id, so Kick takes 42133 and the count goes on with "preset 2" after the
    // sub-menu.
    const std::vector<std::string> expected{
        "[Factory presets]",
        "42131 Default",
        "---",
        "42132 .hidden",
        "> Drums",
        "  42133 Kick",
        "> Empty",
        "42134 preset 2",
        "42135 Preset 10",
        "---",
        "[User presets]",
        "42136 A",
    };

    EXPECT_EQ (describePresetMenu (presets.getMenu()), expected);
    EXPECT_EQ (presets.getNextId(), 42137);

    struct IdCase
    {
        int id;
        juce::String path;
    };

    // 42130 and 42137 lie just outside the six ids in use, and 0 is what a JUCE popup menu returns
    // when it is dismissed. All three must map to an empty path.
    const IdCase cases[] = {
        {42130, {}},
        {42131, path (factory, "_default.editorpreset")},
        {42132, path (factory, ".hidden.editorpreset")},
        {42133, path (factory, "Drums/Kick.EDITORPRESET")},
        {42134, path (factory, "preset 2.editorpreset")},
        {42135, path (factory, "Preset 10.editorpreset")},
        {42136, path (user, "A.editorpreset")},
        {42137, {}},
        {0, {}},
    };

    for (const auto& c : cases)
        EXPECT_EQ (presets.getPresetFile (c.id), c.path) << c.id;

    // A preset removed on disk is no longer handed out, though the menu still shows it.
    ASSERT_TRUE (user.getChildFile ("A.editorpreset").deleteFile());
    EXPECT_EQ (presets.getPresetFile (42136), "");
}

TEST_F (PresetFolderFixture, AdjacentLookupStepsInMenuOrderAndIsHeldAtBothEnds)
{
    struct AdjacentCase
    {
        juce::String from;
        int delta;
        juce::String expected;
    };

    const auto nowhere = path (temp.get(), "elsewhere/Other.editorpreset");

    // Counted from 0, the menu order is _default, .hidden, Kick, preset 2, Preset 10, A. From
    // _default, 0 + 100 is held at 5, which is A. A path that is not listed, or an empty one,
    // counts as position 0, so `nowhere` with 2 gives Kick and with -1 stays at _default.
    const AdjacentCase cases[] = {
        {path (factory, "_default.editorpreset"), -1, path (factory, "_default.editorpreset")},
        {path (user, "A.editorpreset"), 1, path (user, "A.editorpreset")},
        {path (factory, "_default.editorpreset"), 100, path (user, "A.editorpreset")},
        {path (user, "A.editorpreset"), -100, path (factory, "_default.editorpreset")},
        {path (factory, "Drums/Kick.EDITORPRESET"), -1, path (factory, ".hidden.editorpreset")},
        {path (factory, "Drums/Kick.EDITORPRESET"), 1, path (factory, "preset 2.editorpreset")},
        {path (factory, "preset 2.editorpreset"), 1, path (factory, "Preset 10.editorpreset")},
        {nowhere, 0, path (factory, "_default.editorpreset")},
        {nowhere, 2, path (factory, "Drums/Kick.EDITORPRESET")},
        {nowhere, -1, path (factory, "_default.editorpreset")},
        {{}, 1, path (factory, ".hidden.editorpreset")},
    };

    // No scan has run yet: the first lookup makes one.
    for (const auto& c : cases)
        EXPECT_EQ (presets.getAdjacentPresetFile (c.from, c.delta), c.expected) << c.from << " " << c.delta;

    // Stepping on from the last factory preset crosses into the user part.
    EXPECT_EQ (presets.getNextPresetFile (path (factory, "Preset 10.editorpreset")), path (user, "A.editorpreset"));
    // From position 5 this sum does not fit in an int, and the result must still be the last
    // preset, not one wrapped round to the front.
    EXPECT_EQ (presets.getAdjacentPresetFile (path (user, "A.editorpreset"), std::numeric_limits<int>::max()),
               path (user, "A.editorpreset"));
}

TEST (PresetFolderTest, MenusOfTheOwnersKinds)
{
    svtest::TempFolder temp;
    const auto user = temp / "user";
    const auto factory = temp / "factory";
    user.createDirectory();

    struct MenuCase
    {
        const char* name;
        std::vector<juce::String> userFiles;
        std::vector<juce::String> factoryFiles;
        bool withFactory;
        juce::String extension;
        bool headers;
        juce::String topItem;
        std::vector<std::string> expected;
    };

    // A header appears when its part has presets, so the empty user folder gives no "[User
    // presets]" even with headers on. The separator after the top item stays even when no preset
    // follows it.
    const MenuCase cases[] = {
        {"default and one preset, headers on, no factory folder",
         {"_default.preset", "A.preset"},
         {},
         false,
         "preset",
         true,
         {},
         {"[User presets]", "42131 Default", "---", "42132 A"}},
        {"impulses: headers off, top item, separator between the parts",
         {"U.wav", "skip.preset"},
         {"F.wav"},
         true,
         "wav",
         false,
         "None",
         {"-1 None", "---", "42131 F", "---", "42132 U"}},
        {"nothing to list but a top item",
         {"Notes.txt"},
         {},
         false,
         "wav",
         false,
         "None",
         {"-1 None", "---"}},
        {"an empty user folder and no top item give an empty menu", {}, {}, false, "preset", true, {}, {}},
        {"a default of another extension is no default",
         {"_default.wav", "B.preset"},
         {},
         false,
         "preset",
         false,
         {},
         {"42131 B"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both folders are emptied for each case, or files of the case before would show up. The
        // user folder is made again at once, so the case without files scans an existing but empty
        // folder.
        user.deleteRecursively();
        factory.deleteRecursively();
        user.createDirectory();

        for (const auto& f : c.userFiles)
            makePresetFixtureFile (user, f);

        for (const auto& f : c.factoryFiles)
            makePresetFixtureFile (factory, f);

        PresetFolder presets (user, c.withFactory ? factory : juce::File(), c.extension, c.headers, c.topItem);
        EXPECT_EQ (describePresetMenu (presets.getMenu()), c.expected);

        // With no presets there is no first or last position to hold the step at, so every delta
        // has to give an empty path.
        if (presets.getPresetFiles().empty())
        {
            for (auto delta : {-1, 0, 1})
                EXPECT_EQ (presets.getAdjacentPresetFile ({}, delta), "");
        }
    }
}

TEST (PresetFolderTest, TopItemRunsItsActionAndScansHappenOnlyWhenAsked)
{
    svtest::TempFolder temp;
    const auto user = temp / "user";
    makePresetFixtureFile (user, "First.wav");

    int chosen = 0;
    PresetFolder presets (user, {}, "wav", false, "None", [&chosen] { ++chosen; });

    // Nothing before the first look.
    EXPECT_TRUE (presets.getPresetFiles().empty());

    // A local copy, because the iterator refers to the menu it is given and must not outlive it.
    auto menu = presets.getMenu();
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    // Calling an empty std::function would throw, so the test stops here if the top item has no
    // action.
    ASSERT_TRUE (it.getItem().action != nullptr);
    it.getItem().action();
    EXPECT_EQ (chosen, 1);

    // A menu with presets is handed out as it is until the next scan.
    makePresetFixtureFile (user, "Second.wav");
    EXPECT_EQ (describePresetMenu (presets.getMenu()), (std::vector<std::string>{"-1 None", "---", "42131 First"}));

    // The update is only queued by this call; the scan runs when the messages are delivered, so
    // the delivery must come before the menu is read.
    presets.triggerAsyncUpdate();
    svtest::deliverPendingMessages();
    EXPECT_EQ (describePresetMenu (presets.getMenu()),
               (std::vector<std::string>{"-1 None", "---", "42131 First", "42132 Second"}));

    // Every scan starts the ids again.
    presets.rescan();
    // Two presets from 42131 end at 42133; counting on from the scan before would give 42135.
    EXPECT_EQ (presets.getNextId(), 42133);
}

TEST (PresetFolderTest, FolderLinkPointingBackUpDoesNotScanForEver)
{
    svtest::TempFolder temp;
    const auto user = temp / "user";
    makePresetFixtureFile (user, "Only.preset");
    // The link sits inside the folder it points to, so zlink/zlink/... leads to the same preset
    // again and again. "Only" sorts before "zlink", which is why the first id below belongs to the
    // top-level file.
    ASSERT_TRUE (user.createSymbolicLink (user.getChildFile ("zlink"), true));

    PresetFolder presets (user, {}, "preset", false);
    presets.rescan();

    // The same preset is met once per level entered, and no deeper than the limit.
    EXPECT_EQ (presets.getPresetFile (42131), user.getChildFile ("Only.preset").getFullPathName());
    // One preset from the top folder plus one for each level down to the limit: a limit of 3 would
    // give 4.
    EXPECT_EQ ((int)presets.getPresetFiles().size(), PresetFolder::maxFolderDepth + 1);
}

TEST (PresetFolderTest, PatternFolderOfTheSession)
{
    // The expected folders are built from the same environment variables, so the test holds
    // wherever the session's folders are. No menu is asked for here.
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const juce::File data (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_DATA_DIR", {}));

    const auto presets = createPatternPresetFolder();
    EXPECT_EQ (presets->getFactoryFolder(), assets.getChildFile ("loop_editor54").getChildFile ("sequences"));
    EXPECT_EQ (presets->getUserFolder(), data.getChildFile ("loop_editor_sequences"));
    EXPECT_EQ (presets->getExtension(), "editorpreset");
}
