// The sidebar tab column: one tab per registered sidebar, rebuilt as sidebars come and go, the
// shown one highlighted, a click choosing the sidebar as its command does, and the widest label.

#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <ui/application_commands.h>
#include <ui/sv_sidebar_tabs.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace sidebartabstest
{
/** Runs a step whenever a sidebar is shown. */
struct ShownHook : public ViewStackSidebarManager::Listener
{
    // Nothing to do here, as the hook is only about a sidebar being shown.
    void sidebarsChanged() override {}

    void sidebarShown (juce::Component*, const juce::Identifier&) override
    {
        // A hook with no step assigned stays silent, since calling an empty std::function throws.
        if (onShown != nullptr)
            onShown();
    }

    std::function<void()> onShown;
};

class SidebarTabsTest : public ::testing::Test
{
protected:
    SidebarTabsTest()
    {
        // The context is filled in before the manager is built from it. Options and bus are
        // declared ahead of the manager, so they also outlive it.
        context.appOptions = &options;
        context.messageManager = &bus;
        manager = std::make_unique<ViewStackSidebarManager> (context, commands);
        // "tags" is registered before "history", yet the tests expect "history,tags", so the tab
        // order can be told apart from the registration order.
        manager->registerSidebar ("tags", &tagsSidebar, 5104, 0);
        manager->registerSidebar ("history", &historySidebar, 5106, 0);
        tabs = std::make_unique<SvSidebarTabs> (*manager, commands);
        tabs->setSize (120, 400);
    }

    ~SidebarTabsTest() override
    {
        // The tabs were built on *manager, so they go first, while the manager still exists.
        tabs.reset();
        manager.reset();
    }

    // Joins the names in tab order, so one string comparison checks the number of tabs, their
    // order and their sidebars.
    juce::String tabNames() const
    {
        juce::StringArray names;

        for (int i = 0; i < tabs->getNumTabs(); ++i)
            names.add (tabs->getSidebarForTab (i).toString());

        return names.joinIntoString (",");
    }

    /** Clicks a tab as the mouse would, and lets the click arrive. */
    void click (int index)
    {
        auto* tab = tabs->getTab (index);
        // A failed ASSERT returns from this helper alone; the calling test carries on with its
        // next line.
        ASSERT_NE (tab, nullptr);
        // triggerClick() posts the click as a message and returns at once. Without the delivery
        // below, the callers would check the state before the click.
        tab->triggerClick();
        svtest::deliverPendingMessages();
    }

    svtest::TempFolder folder;
    // Members are initialised in order of declaration, so the folder has to stand above the
    // options whose path is made from it.
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    SystemContext context;
    juce::Component tagsSidebar, historySidebar, propertiesSidebar;
    std::unique_ptr<ViewStackSidebarManager> manager;
    std::unique_ptr<SvSidebarTabs> tabs;
};

//==============================================================================
TEST_F (SidebarTabsTest, OneTabPerSidebarFollowsTheRegistrations)
{
    EXPECT_EQ (tabs->getNumTabs(), 2) << "the sidebar \"no\" has no tab";
    EXPECT_EQ (tabNames(), "history,tags");

    // Registered last, but its tab is expected between the other two.
    manager->registerSidebar ("properties", &propertiesSidebar, 5105, 0);
    EXPECT_EQ (tabs->getNumTabs(), 3);
    EXPECT_EQ (tabNames(), "history,properties,tags");

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        // Each tab spans the full width of 120 and is 39 high, so the third one starts at 2 * 39 =
        // 78.
        EXPECT_EQ (tabs->getTab (i)->getBounds(), juce::Rectangle<int> (0, i * 39, 120, 39));
        EXPECT_TRUE (tabs->getTab (i)->isVisible());
    }

    manager->removeSidebar ("tags");
    EXPECT_EQ (tabNames(), "history,properties");
    // Two tabs are left, so index 2 is just past the end and gives null, while an index of -1
    // gives an empty identifier.
    EXPECT_EQ (tabs->getTab (2), nullptr);
    EXPECT_EQ (tabs->getSidebarForTab (-1).toString(), "");
}

TEST_F (SidebarTabsTest, AClickShowsTheSidebarThroughItsCommand)
{
    // Tab 1 is "tags", as "history" comes before it.
    click (1);

    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
    EXPECT_EQ (options.getValue (SettingsKeys::selected_sidebar).toString(), "tags")
        << "remembered as a choice";
    EXPECT_EQ (tabs->getHighlightedSidebar().toString(), "tags");

    // Shown any other way: the highlight follows too.
    manager->showSidebar ("history");
    EXPECT_EQ (tabs->getHighlightedSidebar().toString(), "history");
    // Showing a sidebar directly moves the highlight but leaves the remembered choice at the one
    // last clicked.
    EXPECT_EQ (options.getValue (SettingsKeys::selected_sidebar).toString(), "tags");

    // Registered again under another command: the click uses the new one.
    manager->registerSidebar ("tags", &tagsSidebar, 7020, 0);
    // "history" is current at this point, so the check below passes only if this second click took
    // effect.
    click (1);
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
}

TEST_F (SidebarTabsTest, ATabMayGoWhileItsOwnClickRuns)
{
    ShownHook hook;
    // Registers another sidebar from inside the click on tab 0, so the tab column changes while
    // that tab's click is still being handled.
    hook.onShown = [this] { manager->registerSidebar ("properties", &propertiesSidebar, 5105, 0); };
    manager->addListener (&hook);

    click (0);

    // The hook is local to the test and the manager is not, so it is taken off before it goes out
    // of scope.
    manager->removeListener (&hook);
    EXPECT_EQ (tabNames(), "history,properties,tags");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "history");
}

TEST_F (SidebarTabsTest, TheWidestLabelIsMeasuredInTheTabFont)
{
    manager->registerSidebar ("favourites and packs", &propertiesSidebar, 5105, 0);

    const auto font = SvSidebarTabs::getLabelFont();
    // Rounded up to a whole pixel, so that a fractional width still holds the full text.
    const auto expected = (int)std::ceil (font.getStringWidthFloat ("favourites and packs"));
    EXPECT_EQ (tabs->getWidestLabelWidth(), expected);
    // Makes sure that the new label really is wider than "history", or the check above would not
    // show which label was measured.
    EXPECT_GT (expected, (int)std::ceil (font.getStringWidthFloat ("history")));

    manager->removeSidebar ("favourites and packs");
    manager->removeSidebar ("tags");
    manager->removeSidebar ("history");
    EXPECT_EQ (tabs->getNumTabs(), 0);
    // With no tabs left the width falls back to 0 and does not keep the last measured value.
    EXPECT_EQ (tabs->getWidestLabelWidth(), 0);
}
} // namespace sidebartabstest
