// The menu bar's menus as data (which entries, greyed or ticked, for each option state), the
// session names in the save and recent entries, and the window the bar is installed on, held
// weakly.

#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <ui/application_commands.h>
#include <shell/sv_main_content_component.h>
#include <shell/sv_menu_bar_model.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menubartest
{
using Rows = std::vector<std::string>;

/**
    One line per entry: "---" for a separator, "# text" for a section header, "> text" for a
    submenu, "* text" for an entry with its own action, otherwise "id text", with " (greyed)" for a disabled
   entry and " (ticked)" for a ticked one.
*/
Rows describeMenu (const juce::PopupMenu& menu)
{
    Rows rows;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        std::string row;

        if (item.isSeparator)
            row = "---";
        else if (item.isSectionHeader)
            row = "# " + item.text.toStdString();
        else if (item.subMenu != nullptr)
            row = "> " + item.text.toStdString();
        else if (item.commandManager == nullptr && item.action != nullptr)
            row = "* " + item.text.toStdString();
        else
            row = std::to_string (item.itemID) + " " + item.text.toStdString();

        if (!item.isSeparator && !item.isSectionHeader && item.subMenu == nullptr)
        {
            if (!item.isEnabled)
                row += " (greyed)";

            if (item.isTicked)
                row += " (ticked)";
        }

        rows.push_back (row);
    }

    return rows;
}

const juce::PopupMenu* findSubMenu (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return it.getItem().subMenu.get();

    return nullptr;
}

/** A session document with a file and a recent list that the test sets. */
struct FakeSessionDocument : public SvMenuBarModel::SessionDocument
{
    juce::File getSessionFile() override { return session; }
    juce::Array<juce::File> getRecentSessionFiles() override
    {
        ++refreshes;
        return recent;
    }
    void openSession (const juce::File& file) override { opened.add (file); }

    juce::File session;
    juce::Array<juce::File> recent;
    juce::Array<juce::File> opened;
    int refreshes = 0;
};

/**
    The registries the running application has with the browser's stand-in: the main content
    component's and the browser's, the browser's with actions only for "Run diagnostics" and
    "Find duplicates". The loop editor's registry is added only where a test asks for it.
*/
class MenuBarModelTest : public ::testing::Test
{
protected:
    MenuBarModelTest()
    {
        addOwnerCommands (mainCommands, CommandOwner::mainContent,
                          {{101, [] {}}, {112, [] {}}, {132, [] {}}, {133, [] {}}, {134, [] {}}});
        addOwnerCommands (browserCommands, CommandOwner::sampleBrowser, {{106, [] {}}, {107, [] {}}});
        manager.setFirstCommandTarget (&mainCommands);
        mainCommands.setNextCommandTarget (&browserCommands);

        context.commandManager = &manager;
        context.appOptions = zel::getAppOptions();
    }

    ~MenuBarModelTest() override { manager.setFirstCommandTarget (nullptr); }

    /** Registers the loop editor's commands, with actions, behind the browser's. */
    void addLoopEditor()
    {
        juce::StringArray ids;
        CommandCallbacks callbacks;

        for (auto& command : getOwnerCommands (CommandOwner::loopEditor))
            callbacks[command.commandID] = [] {};

        addOwnerCommands (editorCommands, CommandOwner::loopEditor, callbacks);
        browserCommands.setNextCommandTarget (&editorCommands);
    }

    Rows menu (SvMenuBarModel& model, int index) { return describeMenu (model.getMenuForIndex (index, {})); }

    juce::ApplicationCommandManager manager;
    ApplicationCommands mainCommands{manager, getDefaultCategory (CommandOwner::mainContent)};
    ApplicationCommands browserCommands{manager, getDefaultCategory (CommandOwner::sampleBrowser)};
    ApplicationCommands editorCommands{manager, getDefaultCategory (CommandOwner::loopEditor)};
    SystemContext context;
};

//==============================================================================
TEST_F (MenuBarModelTest, FileMenuFollowsTheInternalFeaturesOptionAndLeavesOutUnregisteredCommands)
{
    const Rows browserOnlyHead{"5102 Your account (greyed)", "101 Logout", "---",
                               "5203 Add samples (greyed)",  "---",        "> Load Recent Session",
                               "5101 Preferences (greyed)",  "---",        "5115 Quit (greyed)"};
    const Rows withEditorHead{"5102 Your account (greyed)",
                              "101 Logout",
                              "---",
                              "5203 Add samples (greyed)",
                              "---",
                              "90125 New Session",
                              "90128 Load Session...",
                              "> Load Recent Session",
                              "90126 Save Session \"untitled\"",
                              "90127 Save Session As...",
                              "5101 Preferences (greyed)",
                              "---",
                              "5115 Quit (greyed)"};
    const Rows advancedTail{"---", "> Advanced"};

    struct Case
    {
        bool internalFeatures;
        bool withEditor;
    };

    for (const auto c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}})
    {
        SCOPED_TRACE (testing::Message()
                      << "internal_features " << c.internalFeatures << ", editor " << c.withEditor);
        svtest::ScopedAppOption option (SettingsKeys::internal_features, c.internalFeatures);

        if (c.withEditor && editorCommands.getNextCommandTarget() == nullptr)
            addLoopEditor();

        SvMenuBarModel model (context, nullptr);
        auto expected = c.withEditor ? withEditorHead : browserOnlyHead;

        if (c.internalFeatures)
            expected.insert (expected.end(), advancedTail.begin(), advancedTail.end());

        EXPECT_EQ (menu (model, 0), expected);
    }
}

TEST_F (MenuBarModelTest, AdvancedSubmenuListsTheSupportCommands)
{
    svtest::ScopedAppOption option (SettingsKeys::internal_features, true);
    SvMenuBarModel model (context, nullptr);
    const auto file = model.getMenuForIndex (0, {});
    const auto* advanced = findSubMenu (file, "Advanced");
    ASSERT_NE (advanced, nullptr);

    EXPECT_EQ (
        describeMenu (*advanced),
        (Rows{"5501 Bulk tagger... (greyed)", "7011 Show user library folder (greyed)", "106 Run diagnostics",
              "107 Find duplicates", "---", "# Support and debug options", "103 Resync (greyed)",
              "7026 Resync Collections (greyed)", "109 Checkpoint local database WAL (greyed)",
              "108 Deep clean local database (Vacuum and truncate WAL) (greyed)", "111 Clear caches (greyed)",
              "135 Copy authentication token (greyed)", "136 Force product database refresh (greyed)", "---",
              "133 Window size: 1366x768", "134 Window size: 1920x1200", "112 Edit colour scheme"}));
}

TEST_F (MenuBarModelTest, EditSearchViewAndHelpMenus)
{
    addLoopEditor();
    browserCommands.setTicked (5123, true);
    SvMenuBarModel model (context, nullptr);
    model.setFavouritesCollectionFinder ([] { return juce::Uuid::null(); });

    EXPECT_EQ (model.getMenuBarNames(), juce::StringArray ({"File", "Edit", "Search", "View", "Help"}));
    EXPECT_EQ (menu (model, 1), (Rows{"5301 Undo (greyed)", "5302 Redo (greyed)", "---", "5307 Cut",
                                      "5308 Copy", "5309 Paste", "90116 Erase"}));
    EXPECT_EQ (menu (model, 2), (Rows{"5120 Prefer WAV files (greyed)"}));
    EXPECT_EQ (menu (model, 3),
               (Rows{"5404 Loop editor (greyed)", "---", "5403 Show double height rows (greyed)",
                     "5123 Show hidden items (greyed) (ticked)", "---", "5121 Always on top (greyed)",
                     "5122 Snap to screen edges (greyed)", "---"}))
        << "the sidebar commands are not registered here (JUCE keeps one of two separators in a row); "
           "no favourites collection: a separator ends it";
    EXPECT_EQ (menu (model, 4),
               (Rows{"143 About Sonivault (greyed)", "---", "132 Check for Updates", "139 Tutorials (greyed)",
                     "131 Get Support (greyed)", "7027 Send Feedback (greyed)"}));
    EXPECT_EQ (menu (model, 5), menu (model, 0)) << "any other index gives the File menu";
    EXPECT_EQ (menu (model, -1), menu (model, 0));
}

TEST_F (MenuBarModelTest, MenusAreBuiltAfreshEachTime)
{
    FakeSessionDocument session;
    addLoopEditor();
    svtest::ScopedAppOption option (SettingsKeys::internal_features, false);
    juce::Uuid favourites = juce::Uuid::null();

    SvMenuBarModel model (context, &session);
    model.setFavouritesCollectionFinder ([&favourites] { return favourites; });

    const auto lastRow = [&] (int index) { return menu (model, index).back(); };
    EXPECT_EQ (lastRow (0), "5115 Quit (greyed)");
    EXPECT_EQ (lastRow (3), "---");

    zel::getAppOptions()->setValue (SettingsKeys::internal_features, true);
    favourites = juce::Uuid();
    session.session = juce::File ("/sessions/Night.svsession");
    session.recent = {juce::File ("/sessions/Night.svsession")};

    EXPECT_EQ (lastRow (0), "> Advanced");
    EXPECT_EQ (lastRow (3), "5109 Show favourites (greyed)");
    EXPECT_EQ (menu (model, 0)[8], "90126 Save Session \"Night\"");

    const auto file = model.getMenuForIndex (0, {});
    EXPECT_EQ (describeMenu (*findSubMenu (file, "Load Recent Session")), (Rows{"* Night"}));
    EXPECT_GT (session.refreshes, 0) << "the recent list is read again for every File menu";
}

TEST_F (MenuBarModelTest, SessionNamesComeFromTheFileNameByJuceFile)
{
    struct Case
    {
        const char* path;
        const char* saveName;
        const char* recentText;
    };

    // Backslashes are plain characters of a name here, not separators.
    for (const auto& c :
         {Case{"/s/My.Loop.svsession", "My.Loop", "My"}, Case{"/s/Beat.svsession", "Beat", "Beat"},
          Case{"/s/NoExtension", "NoExtension", "NoExtension"}, Case{"/s.d/Take", "Take", "Take"},
          Case{"/s/.svsession", ".svsession", ".svsession"}, Case{"/s/a\\b.x.svsession", "a\\b.x", "a\\b"},
          Case{"/s/X.", "X", "X"}})
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (SvMenuBarModel::getSessionSaveName (juce::File (c.path)), c.saveName);
        EXPECT_EQ (SvMenuBarModel::getRecentSessionText (juce::File (c.path)), c.recentText);
    }

    EXPECT_EQ (SvMenuBarModel::getSessionSaveName (juce::File()), "untitled");
}

TEST_F (MenuBarModelTest, RecentSessionEntriesOpenTheirFileInListOrder)
{
    FakeSessionDocument session;
    addLoopEditor();
    session.session = juce::File ("/s/My.Loop.svsession");
    session.recent = {juce::File ("/s/My.Loop.svsession"), juce::File ("/s/Other.svsession")};

    SvMenuBarModel model (context, &session);
    const auto file = model.getMenuForIndex (0, {});
    EXPECT_EQ (describeMenu (file)[8], "90126 Save Session \"My.Loop\"");

    const auto* recent = findSubMenu (file, "Load Recent Session");
    ASSERT_NE (recent, nullptr);
    EXPECT_EQ (describeMenu (*recent), (Rows{"* My", "* Other"}));

    juce::PopupMenu::MenuItemIterator it (*recent);
    ASSERT_TRUE (it.next());
    ASSERT_TRUE (it.next());
    ASSERT_NE (it.getItem().action, nullptr);
    it.getItem().action();
    EXPECT_EQ (session.opened, juce::Array<juce::File>{juce::File ("/s/Other.svsession")});
}

//==============================================================================
/** A main content component in a document window, as the main window holds it. */
class MenuBarWindowTest : public MenuBarModelTest
{
protected:
    void SetUp() override
    {
        content = std::make_unique<MainContentComponent> (nullptr);
        window = std::make_unique<juce::DocumentWindow> ("menu test", juce::Colours::black,
                                                         juce::DocumentWindow::allButtons);
        window->setContentNonOwned (content.get(), false);
        context.mainContent = content.get();
    }

    void TearDown() override
    {
        window.reset();
        content.reset();
    }

    juce::MenuBarModel* installedModel() const
    {
        auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
        return bar != nullptr ? bar->getModel() : nullptr;
    }

    std::unique_ptr<MainContentComponent> content;
    std::unique_ptr<juce::DocumentWindow> window;
};

TEST_F (MenuBarWindowTest, InstallsItselfOnTheContentsWindowAndTakesItselfOffWhenDeleted)
{
    auto model = std::make_unique<SvMenuBarModel> (context, nullptr);
    EXPECT_EQ (model->getWindow(), window.get());
    EXPECT_EQ (installedModel(), model.get());

    model.reset();
    EXPECT_EQ (installedModel(), nullptr);
    EXPECT_EQ (window->getMenuBarComponent(), nullptr);
}

TEST_F (MenuBarWindowTest, AnOldModelLeavesTheBarOfItsReplacementAlone)
{
    // The browser makes the new model before the old one goes.
    auto first = std::make_unique<SvMenuBarModel> (context, nullptr);
    auto second = std::make_unique<SvMenuBarModel> (context, nullptr);
    first.reset();

    EXPECT_EQ (installedModel(), second.get());
}

TEST_F (MenuBarWindowTest, AModelThatOutlivesItsWindowForgetsIt)
{
    auto model = std::make_unique<SvMenuBarModel> (context, nullptr);
    window.reset();

    EXPECT_EQ (model->getWindow(), nullptr);
    model.reset(); // must not touch the deleted window
}

TEST_F (MenuBarWindowTest, WithoutAWindowNothingIsInstalled)
{
    window->clearContentComponent();
    auto model = std::make_unique<SvMenuBarModel> (context, nullptr);
    EXPECT_EQ (model->getWindow(), nullptr);
    EXPECT_EQ (window->getMenuBarComponent(), nullptr);
}
} // namespace menubartest
