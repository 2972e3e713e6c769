// The library tree's folder menu: its entries per kind of item, what the entries hand on, the
// results menu's "Expand all" after the tree has gone, and "Show in Explorer" with folder names
// that a shell would run.

#include "tree_main_library_fixture.h"

#include <common/sv_scoped_app_option.h>
#include <database/sv_database_ids.h>
#include <librarytree/sv_rename_user_content_folder_dialog.h>
#include <librarytree/sv_tree_menus.h>
#include <librarytree/sv_tree_menus_selection.h>
#include <results/results_context_menu.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
/** The entries as one line: "---" for a separator, "Advanced>" before a submenu entry. */
juce::String describeEntries (const std::vector<TreeFolderMenuEntry>& entries)
{
    // One entry can give two parts. A separator comes out as a part of its own before the text, so
    // an entry "Pin to top" with separatorBefore set gives "---|Pin to top", and the expected
    // strings can check where the groups split.
    juce::StringArray parts;

    for (const auto& entry : entries)
    {
        if (entry.separatorBefore)
            parts.add (entry.inAdvancedMenu ? "Advanced>---" : "---");

        parts.add ((entry.inAdvancedMenu ? "Advanced>" : "") + entry.text);
    }

    return parts.joinIntoString ("|");
}

/** The texts of a built menu, submenu entries after their submenu's name and ">". */
juce::String describeMenu (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    juce::StringArray parts;

    // The iterator is not recursive by default, so a submenu arrives as one item here and the call
    // below walks into it. The prefix grows with each level: an item "B" in submenu "A" reads
    // "A>B".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add (prefix + "---");
        else if (item.subMenu != nullptr)
            parts.add (describeMenu (*item.subMenu, prefix + item.text + ">"));
        else
            parts.add (prefix + item.text);
    }

    return parts.joinIntoString ("|");
}

// Feeds hand-made facts to getTreeFolderMenuEntries and compares the flattened list, so order,
// separators and wording are all checked without building a tree or a menu. A new or moved entry
// means changing the strings of the cases it appears in.
TEST (TreeFolderMenuEntries, EachKindOfItemGetsItsEntriesInOrder)
{
    struct Case
    {
        const char* kind;
        TreeFolderMenuFacts facts;
        const char* expected;
    };

    // The arguments go in the order cloud storage, user content, top level, single selection, path
    // exists. Facts not named here, such as pinned, hidden, productId and internalFeatures, keep
    // the defaults of the struct and are set by hand below.
    const auto facts = [] (bool cloud, bool user, bool top, bool single, bool exists)
    {
        TreeFolderMenuFacts f;
        f.cloudStorage = cloud;
        f.userContent = user;
        f.topLevel = top;
        f.singleSelection = single;
        f.pathExists = exists;
        return f;
    };

    // Pinned and hidden swap two texts for their opposites, "Un-pin" and "Show folder and
    // contents". This is also the one case with a product id, and the one that expects "Show
    // pack".
    auto pinnedHiddenPack = facts (false, false, true, true, true);
    pinnedHiddenPack.pinned = true;
    pinnedHiddenPack.hidden = true;
    pinnedHiddenPack.productId = 42;

    // Neither a single selection nor an existing path, so the list has no "Show in Explorer". The
    // internal entries still come, last and in the submenu with their own separator.
    auto internalPack = facts (false, false, true, false, false);
    internalPack.internalFeatures = true;

    // Neighbouring cases mostly differ in one or two facts, which shows what each fact decides.
    // "Show in Explorer" appears exactly where the path exists, "Create folder..." for a single
    // item in cloud storage, and "Rename in library" for a single user-content root. The
    // sub-folder case loses both the rename and "Remove from library".
    const Case cases[] = {
        {"storage root", facts (true, false, true, true, true),
         "Download in background|Create folder...|Show in Explorer|---|Hide folder and contents"},
        {"storage root, several selected, folder missing", facts (true, false, true, false, false),
         "Download in background|---|Hide folder and contents"},
        {"storage folder", facts (true, false, false, true, false),
         "Download in background|Remove from storage|Create folder...|Rename...|---|Pin to top|"
         "Hide folder and contents"},
        {"storage folder, several selected", facts (true, false, false, false, false),
         "Download in background|Remove from storage|---|Pin to top|Hide folder and contents"},
        {"pack, pinned and hidden", pinnedHiddenPack,
         "Download in background|Add to cloud storage...|Show in Explorer|Show pack|---|Un-pin|"
         "Show folder and contents"},
        {"user-content root", facts (false, true, true, true, true),
         "Download in background|Add to cloud storage...|Re-index folder|Rename in library|Remove from "
         "library|"
         "Show in Explorer|---|Pin to top"},
        {"user-content roots, several selected", facts (false, true, true, false, true),
         "Download in background|Add to cloud storage...|Re-index folder|Remove from library|Show in "
         "Explorer|---|"
         "Pin to top"},
        {"user-content sub-folder", facts (false, true, false, true, true),
         "Download in background|Add to cloud storage...|Re-index folder|Show in Explorer|---|Pin to top"},
        {"pack with internal features", internalPack,
         "Download in background|Add to cloud storage...|---|Pin to top|Hide folder and contents|"
         "Advanced>---|Advanced>Copy UUID|Advanced>Copy name"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (describeEntries (getTreeFolderMenuEntries (c.facts)), juce::String (c.expected)) << c.kind;
}

//==============================================================================
class TreeMenusTest : public svtest::MainLibraryTreeFixture
{
protected:
    // Every test that uses this version of makeView gets the two-pane layout and a recorder in
    // place of the real launcher. The hook returns true, so the tree is told that the launch
    // worked though no process was started.
    void makeView() override
    {
        MainLibraryTreeFixture::makeView();
        tree->setDoublePaneView (true);
        tree->revealHooks.launch = [this] (const juce::StringArray& command)
        {
            // Arguments are joined with a newline rather than a space, so the boundaries between
            // them stay visible even when a folder name contains spaces.
            launched.add (command.joinIntoString ("\n"));
            return true;
        };
    }

    /** Selects the named rows of the tree, and nothing else. */
    void selectRows (const juce::StringArray& names)
    {
        // The first row clears the earlier selection and the later ones add to it. A missing row
        // fails an ASSERT, which leaves this helper but not the test that called it.
        for (int i = 0; i < names.size(); ++i)
        {
            auto* item = itemNamed (names[i]);
            ASSERT_NE (item, nullptr) << names[i];
            item->setSelected (true, i == 0);
        }
    }

    // One string per launched command, with the program on the first line and an argument on each
    // line after it.
    juce::StringArray launched;
};

TEST_F (TreeMenusTest, TheBuiltMenuFollowsTheItemsFlagsAndTheTreesOwnSelection)
{
    addRootOnDisk ("Samples");
    addMain ("Pack", {}, true);
    makeView();

    selectRows ({"Samples"});
    EXPECT_EQ (describeMenu (tree->buildFolderMenu (itemNamed ("Samples")->getItem())),
               "Download in background|Add to cloud storage...|Re-index folder|Rename in library|Remove from "
               "library|"
               "Show in Explorer|---|Pin to top");

    // Two rows selected: the menu is for several folders, so no rename.
    selectRows ({"Samples", "Pack"});
    // The clicked row still decides the kind of menu: Samples is a user-content root, so "Re-index
    // folder" and "Remove from library" stay although a pack is selected too. The number of
    // selected rows takes away the rename and nothing else.
    EXPECT_EQ (
        describeMenu (tree->buildFolderMenu (itemNamed ("Samples")->getItem())),
        "Download in background|Add to cloud storage...|Re-index folder|Remove from library|Show in Explorer|"
        "---|Pin to top");
}

// With two panes the tree and the results list can both supply a selection. kick.wav lies inside
// the selected pack, so a command given the wrong provider would not hand over "Pack" alone.
TEST_F (TreeMenusTest, CommandsGetTheTreesFoldersNotTheResultsPanesFiles)
{
    addMain ("Pack", {}, true);
    addMain ("kick.wav", "Pack", false);
    makeView();
    selectRows ({"Pack"});

    juce::StringArray handed;
    // Replaces the real pin command with one that notes the names it is given, so nothing is
    // pinned and the test sees just what the menu passes on.
    tree->browserActions.togglePinned = [&] (CloudItemSelectionProvider& selection)
    {
        for (const auto& item : selection.getSelectedItems (0))
            handed.add (item.getName());
    };

    tree->performFolderMenuAction (TreeFolderMenuAction::togglePinned, itemNamed ("Pack")->getItem());

    EXPECT_EQ (handed, juce::StringArray ("Pack"));
}

TEST_F (TreeMenusTest, RenameInLibraryKeepsOneDialog)
{
    addRootOnDisk ("Samples");
    makeView();
    selectRows ({"Samples"});
    const auto samples = itemNamed ("Samples")->getItem();

    tree->performFolderMenuAction (TreeFolderMenuAction::renameInLibrary, samples);
    auto* first = tree->getRenameDialog();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getFolder().getUuid(), samples.getUuid());

    // The safe pointer turns null when the dialog is deleted. Comparing the old and new raw
    // pointers would prove nothing, because the second dialog may be allocated at the address of
    // the first.
    juce::Component::SafePointer<juce::Component> firstAlive (first);
    tree->performFolderMenuAction (TreeFolderMenuAction::renameInLibrary, samples);
    EXPECT_EQ (firstAlive.getComponent(), nullptr) << "the earlier dialog is deleted";
    EXPECT_NE (tree->getRenameDialog(), nullptr);
}

//==============================================================================
TEST_F (TreeMenusTest, ShowInExplorerHandsHostileNamesOverAsOneArgument)
{
    // Run by a shell, either name would create the marker in the working folder.
    const auto markerName = "pwned_" + juce::Uuid().toString();
    // A relative "touch" would write to the working folder, so that is where the marker is looked
    // for. The random name keeps a file left by another run from being taken for this one's.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile (markerName);
    // The first name carries a command substitution, which a shell expands even inside double
    // quotes. The second has both kinds of quote and a semicolon, so simply wrapping it in either
    // kind would not hold it together.
    const juce::StringArray names{"a$(touch " + markerName + ")b", "it's \"quoted\"; touch " + markerName};

    for (const auto& name : names)
        addRootOnDisk (name);

    makeView();

    for (const auto& name : names)
    {
        launched.clear();
        const auto item = itemNamed (name)->getItem();
        tree->performFolderMenuAction (TreeFolderMenuAction::showInExplorer, item);

        // Exactly one command is expected, made of the program and one unaltered path. Had the
        // name been split at its spaces, more lines would follow; had it been escaped, the path
        // would differ.
        EXPECT_EQ (launched, juce::StringArray ("xdg-open\n" + (disk / name).getFullPathName())) << name;
    }

    EXPECT_FALSE (marker.exists());
}

// Goes through a real process start instead of the recorder, so it checks the launching code
// itself and not just the command it is handed.
TEST_F (TreeMenusTest, ShowInExplorerRunsTheRealOpenerWithoutAShell)
{
    const auto markerName = "pwned_" + juce::Uuid().toString();
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile (markerName);
    const auto name = "a$(touch " + markerName + ")b'\"";
    addRootOnDisk (name);

    // A stand-in opener first on the search path, writing the arguments it was given.
    const auto bin = disk / "bin";
    const auto record = disk / "argv.txt";
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes to a ".part" file and renames it when done, so the wait below cannot find
    // a half-written record. The line ending is given explicitly because the JUCE default is CR
    // LF, and a carriage return after "/bin/sh" would stop the script from starting.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + record.getFullPathName() +
                                             ".part\"\nmv \"" + record.getFullPathName() + ".part\" \"" +
                                             record.getFullPathName() + "\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ::setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    makeView();
    // makeView has just installed the recorder, so the hooks must be cleared after it and before
    // the action runs.
    tree->revealHooks = {};
    tree->performFolderMenuAction (TreeFolderMenuAction::showInExplorer, itemNamed (name)->getItem());

    // The opener runs in its own process, so its record turns up some time later. The changed
    // search path stays in place until then and is put back before the first ASSERT that could
    // leave the test early.
    const auto written = svtest::pumpMessagesUntil ([&] { return record.existsAsFile(); });
    ::setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (written);
    // The script prints one line for each argument. The path followed by a single newline
    // therefore means that one argument arrived, with quotes and dollar sign intact.
    EXPECT_EQ (record.loadFileAsString(), (disk / name).getFullPathName() + "\n");
    EXPECT_FALSE (marker.exists());
}

//==============================================================================
TEST_F (TreeMenusTest, ExpandAllOpensTheClickedFolderAndAnAnswerAfterTheTreeHasGoneDoesNothing)
{
    addMain ("Pack", {}, true);
    addMain ("Inner", "Pack", true);
    addMain ("Deepest", "Inner", true);
    MainLibraryTreeFixture::makeView(); // the plain layout: the results menu

    const auto rightClick = [this]
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                 juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 tree.get(), tree.get(), now, {}, now, 1, false);
    };

    tree->showItemMenu (*itemNamed ("Pack"), rightClick());
    EXPECT_EQ (tree->getMenuItemPath(), itemNamed ("Pack")->getItemIdentifierString());
    // Calls the menu's callback directly, as if the entry had been picked. It acts on the path
    // that showItemMenu stored, and opens the folders nested below Pack as well as Pack itself.
    CloudItemTree::treeMenuCallback (ResultsMenuIds::expandAll, tree.get());
    EXPECT_TRUE (isOpen ("Inner"));
    EXPECT_TRUE (isOpen ("Deepest"));

    CloudItemTree::treeMenuCallback (ResultsMenuIds::collapseAll, tree.get());
    EXPECT_FALSE (isOpen ("Pack"));
    juce::PopupMenu::dismissAllActiveMenus();
    svtest::deliverPendingMessages();

    // The menu is still open when its tree goes; its answer then finds no tree.
    tree->showItemMenu (*itemNamed ("Pack"), rightClick());
    // Destroys the tree while its menu is still up, so dismissing the menu must not reach the dead
    // tree. The last call then passes a null tree explicitly; getting through both without a crash
    // is the whole check.
    tree.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    svtest::deliverPendingMessages();
    CloudItemTree::treeMenuCallback (ResultsMenuIds::expandAll, nullptr);
}
} // namespace
