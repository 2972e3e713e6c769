// The sidebar tab bar: which tabs it makes and in what order, its row and column layouts, what a
// click and a resting drag run, the lit tab following the manager, when a label fits, the colours
// and icons a tab paints with, and a picture of the bar beside a page.

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <sidebars/sv_sidebar_tab_bar.h>
#include <ui/application_commands.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace sidebartabbartest
{
using TabButton = SvSidebarTabs::SidebarTabButton;

/** Counts the sidebars shown, and may run a step when one is. */
struct ShownHook : public ViewStackSidebarManager::Listener
{
    void sidebarsChanged() override {}

    void sidebarShown (juce::Component*, const juce::Identifier& name) override
    {
        shown.add (name.toString());

        if (onShown != nullptr)
            onShown();
    }

    juce::StringArray shown;
    std::function<void()> onShown;
};

/** A sidebar component with a tooltip, which its command takes as its description. */
struct TooltipSidebar : public juce::Component, public juce::SettableTooltipClient
{
};

/** Every sidebar the browser registers, as it registers them (id, command, drag-hover value). */
struct Registration
{
    const char* id;
    juce::CommandID commandID;
    int flag;
};

const Registration browserSidebars[] = {
    {"tags", 7022, 0},    {"history", 5104, 0},  {"properties", 5106, 0}, {"audioAttributes", 5114, 0},
    {"collections", 7019, 1}, {"support", 7021, 0}, {"elektron", 7020, 1},
};

class SidebarTabBarTest : public ::testing::Test
{
protected:
    SidebarTabBarTest()
    {
        context.appOptions = &options;
        context.messageManager = &bus;
        manager = std::make_unique<ViewStackSidebarManager> (context, commands);
    }

    ~SidebarTabBarTest() override
    {
        tabs.reset();
        manager.reset();
    }

    void registerBrowserSidebars()
    {
        for (const auto& r : browserSidebars)
            manager->registerSidebar (r.id, &sidebar, r.commandID, r.flag);
    }

    void makeBar (int width, int height)
    {
        tabs = std::make_unique<SvSidebarTabs> (*manager, commands);
        tabs->setSize (width, height);
    }

    juce::String labels() const
    {
        juce::StringArray names;

        for (int i = 0; i < tabs->getNumTabs(); ++i)
            names.add (tabs->getTab (i)->getInfo().label);

        return names.joinIntoString (",");
    }

    /** The index of a sidebar's tab, or -1. */
    int indexOf (const juce::String& id) const
    {
        for (int i = 0; i < tabs->getNumTabs(); ++i)
            if (tabs->getSidebarForTab (i).toString() == id)
                return i;

        return -1;
    }

    /** Clicks a sidebar's tab as the mouse would, and lets the click arrive. */
    void click (const juce::String& id)
    {
        auto* tab = tabs->getTab (indexOf (id));
        ASSERT_NE (tab, nullptr) << id;
        tab->triggerClick();
        svtest::deliverPendingMessages();
    }

    bool isLit (const juce::String& id) const
    {
        const auto* tab = tabs->getTab (indexOf (id));
        return tab != nullptr && tab->getToggleState();
    }

    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    SystemContext context;
    juce::Component sidebar;
    std::unique_ptr<ViewStackSidebarManager> manager;
    std::unique_ptr<SvSidebarTabs> tabs;
};

//==============================================================================
TEST (SidebarTabInfoTable, GivesEachKnownSidebarItsTabAndAnyOtherTheUnnamedOne)
{
    struct Case
    {
        const char* id;
        const char* label;
        int icon, sortOrder;
        juce::CommandID commandID;
    };

    const Case cases[] = {
        {"audioAttributes", "Audio Filters", -931, 0, 5114}, {"collections", "Collections", -952, 1, 7019},
        {"tags", "Tags", 0xf02b, 2, 7022},                    {"history", "History", -949, 3, 5104},
        {"properties", "Properties", -958, 4, 5106},          {"support", "Support", -977, 5, 7021},
        {"elektron", "Elektron", -880, 7, 7020},              {"favourites", "Unnamed", 0xf128, 4, 0},
        {"Tags", "Unnamed", 0xf128, 4, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto info = SvSidebarTabs::makeSidebarTabInfo (c.id);
        EXPECT_EQ (info.sidebarId.toString(), c.id);
        EXPECT_EQ (info.label, c.label);
        EXPECT_EQ (info.icon, c.icon);
        EXPECT_EQ (info.sortOrder, c.sortOrder);
        EXPECT_EQ (info.commandID, c.commandID);
    }
}

TEST_F (SidebarTabBarTest, TabsAreSortedStablyAndFollowTheRegistrations)
{
    makeBar (40, 400);
    EXPECT_EQ (tabs->getNumTabs(), 0) << "the sidebar \"no\" has no tab";
    EXPECT_EQ (tabs->getMaxLabelWidth(), 0);

    registerBrowserSidebars();
    EXPECT_EQ (labels(), "Audio Filters,Collections,Tags,History,Properties,Support,Elektron");

    // Unknown sidebars share place 4 with "Properties" and keep the manager's (name) order.
    manager->registerSidebar ("zeta", &sidebar, 7100, 0);
    manager->registerSidebar ("mystery", &sidebar, 7101, 0);
    EXPECT_EQ (labels(), "Audio Filters,Collections,Tags,History,Unnamed,Properties,Unnamed,Support,Elektron");
    EXPECT_EQ (tabs->getSidebarForTab (4).toString(), "mystery");
    EXPECT_EQ (tabs->getSidebarForTab (6).toString(), "zeta");

    manager->removeSidebar ("zeta");
    manager->removeSidebar ("collections");
    EXPECT_EQ (labels(), "Audio Filters,Tags,History,Unnamed,Properties,Support,Elektron");
    EXPECT_EQ (tabs->getTab (7), nullptr);
    EXPECT_EQ (tabs->getSidebarForTab (-1).toString(), "");

    for (int i = 0; i < tabs->getNumTabs(); ++i)
        EXPECT_TRUE (tabs->getTab (i)->isVisible()) << i;
}

TEST_F (SidebarTabBarTest, TabsShareARowOrStackInAColumnOf39Pixels)
{
    struct Case
    {
        const char* what;
        int width, height, numTabs;
        std::vector<juce::Rectangle<int>> expected;
    };

    using R = juce::Rectangle<int>;
    // Fewest tabs last: each case removes tabs from the end.
    const Case cases[] = {
        {"column of 8 on 300 px",
         40,
         300,
         8,
         {R (0, 0, 40, 39), R (0, 39, 40, 39), R (0, 78, 40, 39), R (0, 117, 40, 39), R (0, 156, 40, 39),
          R (0, 195, 40, 39), R (0, 234, 40, 39), R (0, 273, 40, 27)}},
        {"column running out", 30, 90, 4, {R (0, 0, 30, 39), R (0, 39, 30, 39), R (0, 78, 30, 12), R (0, 90, 30, 0)}},
        {"row of 3 on 100 px", 100, 30, 3, {R (0, 0, 33, 30), R (33, 0, 33, 30), R (66, 0, 34, 30)}},
        {"square: a row", 60, 60, 2, {R (0, 0, 30, 60), R (30, 0, 30, 60)}},
    };

    registerBrowserSidebars();
    manager->registerSidebar ("mystery", &sidebar, 7101, 0); // an eighth tab
    makeBar (10, 10);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        while (tabs->getNumTabs() > c.numTabs)
            manager->removeSidebar (tabs->getSidebarForTab (tabs->getNumTabs() - 1));

        tabs->setSize (c.width, c.height);
        ASSERT_EQ (tabs->getNumTabs(), c.numTabs);

        for (int i = 0; i < c.numTabs; ++i)
            EXPECT_EQ (tabs->getTab (i)->getBounds(), c.expected[(size_t)i]) << i;
    }
}

TEST_F (SidebarTabBarTest, AClickOpensTheTabsSidebarOrClosesTheOpenOneAndTheLitTabFollows)
{
    registerBrowserSidebars();
    makeBar (40, 400);
    ShownHook hook;
    manager->addListener (&hook);

    click ("history");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "history") << "through the tab's command 5104";
    EXPECT_TRUE (isLit ("history"));
    EXPECT_FALSE (isLit ("tags"));

    click ("history");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "no") << "command 5108 closes the open sidebar";
    EXPECT_FALSE (isLit ("history"));

    // Shown any other way: the lit tab follows.
    manager->showSidebar ("tags");
    EXPECT_TRUE (isLit ("tags"));
    click ("properties");
    EXPECT_TRUE (isLit ("properties"));
    EXPECT_FALSE (isLit ("tags"));

    manager->removeListener (&hook);
    EXPECT_EQ (hook.shown.joinIntoString (","), "history,no,tags,properties");
}

TEST_F (SidebarTabBarTest, ATabMayGoWhileItsOwnClickRuns)
{
    registerBrowserSidebars();
    makeBar (40, 400);
    ShownHook hook;
    juce::Component extra;
    hook.onShown = [&] { manager->registerSidebar ("mystery", &extra, 7101, 0); };
    manager->addListener (&hook);

    click ("tags");

    manager->removeListener (&hook);
    EXPECT_EQ (tabs->getNumTabs(), 8);
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
    EXPECT_TRUE (isLit ("tags"));
}

TEST_F (SidebarTabBarTest, TheTooltipIsTheCommandsDescriptionElseItsShortName)
{
    // Registered first, without a description: the command manager keeps this one.
    juce::ApplicationCommandInfo bare (7022);
    bare.shortName = "Tag list";
    commandManager.registerCommand (bare);

    TooltipSidebar described;
    described.setTooltip ("Your listening history");
    manager->registerSidebar ("tags", &sidebar, 7022, 0);
    manager->registerSidebar ("history", &described, 5104, 0);
    manager->registerSidebar ("properties", &sidebar, 5106, 0);
    manager->registerSidebar ("mystery", &sidebar, 7101, 0);
    makeBar (40, 400);

    EXPECT_EQ (tabs->getTab (indexOf ("tags"))->getTooltip(), "Tag list");
    EXPECT_EQ (tabs->getTab (indexOf ("history"))->getTooltip(), "Your listening history");
    EXPECT_EQ (tabs->getTab (indexOf ("properties"))->getTooltip(), "Show properties sidebar");
    EXPECT_EQ (tabs->getTab (indexOf ("mystery"))->getTooltip(), "") << "command 0 is not registered";
}

TEST_F (SidebarTabBarTest, ADragRestingASecondOpensTheSidebarOnce)
{
    registerBrowserSidebars(); // collections and elektron open on a resting drag
    makeBar (40, 400);
    ShownHook hook;
    manager->addListener (&hook);
    juce::Component source;
    const juce::DragAndDropTarget::SourceDetails drag ("cloudItemSelection", &source, {5, 5});

    auto* collections = tabs->getTab (indexOf ("collections"));
    ASSERT_TRUE (collections->opensOnDragHover());
    EXPECT_TRUE (collections->isInterestedInDragSource (drag));

    // In and out again: nothing opens.
    collections->itemDragEnter (drag);
    EXPECT_TRUE (collections->isTimerRunning());
    EXPECT_TRUE (collections->getZoomer().isTimerRunning());
    collections->itemDragExit (drag);
    EXPECT_FALSE (collections->isTimerRunning());
    collections->itemDropped (drag);
    EXPECT_TRUE (hook.shown.isEmpty());

    // A tab whose registration did not ask for it ignores the drag.
    auto* tags = tabs->getTab (indexOf ("tags"));
    ASSERT_FALSE (tags->opensOnDragHover());
    tags->itemDragEnter (drag);
    EXPECT_FALSE (tags->isTimerRunning());
    EXPECT_FALSE (tags->getZoomer().isTimerRunning());

    // Resting: the second is up. The click rebuilds the bar, so the tab is not touched after it.
    collections->itemDragEnter (drag);
    collections->timerCallback();
    svtest::deliverPendingMessages();

    EXPECT_EQ (hook.shown.joinIntoString (","), "collections");
    EXPECT_TRUE (isLit ("collections"));
    EXPECT_FALSE (tabs->getTab (indexOf ("collections"))->isTimerRunning()) << "once";
    manager->removeListener (&hook);
}

TEST_F (SidebarTabBarTest, ALabelShowsFromTheWidestLabelPlus44Pixels)
{
    registerBrowserSidebars();
    makeBar (200, 30);

    // The widest of the labels, "Audio Filters", sets the limit for every tab.
    const auto widest = tabs->getMaxLabelWidth();
    const auto audioFilters = juce::Font().getStringWidthFloat ("Audio Filters");
    EXPECT_GE ((float)widest, audioFilters);
    EXPECT_LT ((float)widest, audioFilters + 1.0f);

    auto* tab = tabs->getTab (0);
    tab->setSize (widest + TabButton::labelRoom, 30);
    EXPECT_FALSE (tab->isNarrow());
    tab->setSize (widest + TabButton::labelRoom - 1, 30);
    EXPECT_TRUE (tab->isNarrow());
}

TEST_F (SidebarTabBarTest, EachLabelShowsWholeAtTheNarrowestWidthThatShowsLabels)
{
    // One sidebar at a time, so that each label is the widest once: the fractions of their
    // widths differ, and a width rounded to the nearest pixel would cut those below a half.
    for (const auto& r : browserSidebars)
    {
        SCOPED_TRACE (r.id);
        tabs.reset();
        manager = std::make_unique<ViewStackSidebarManager> (context, commands);
        manager->registerSidebar (r.id, &sidebar, r.commandID, r.flag);
        makeBar (200, 30);
        ASSERT_EQ (tabs->getNumTabs(), 1);

        auto* tab = tabs->getTab (0);
        const auto label = juce::Font().getStringWidthFloat (tab->getInfo().label);
        const auto widest = tabs->getMaxLabelWidth();
        EXPECT_GE ((float)widest, label) << "the whole label fits";
        EXPECT_LT ((float)widest, label + 1.0f) << "rounded up to the next pixel, no further";

        // The tab draws at its right what a wider tab draws there (icon and label keep their
        // places from the right edge): the label is not cut short with an ellipsis.
        const auto pictureAt = [tab] (int width)
        {
            tab->setSize (width, 30);
            return tab->createComponentSnapshot (tab->getLocalBounds(), true, 1.0f);
        };

        const auto atTheLimit = pictureAt (widest + TabButton::labelRoom);
        ASSERT_FALSE (tab->isNarrow());
        const auto wider = pictureAt (widest + TabButton::labelRoom + 30);
        EXPECT_TRUE (imagecheck::imagesAreEqual (
            atTheLimit, wider.getClippedImage (wider.getBounds().withTrimmedLeft (30))))
            << "cut short at " << widest + TabButton::labelRoom << " pixels, " << label << " wide";
    }
}

TEST (SidebarTabButtonColours, HighlightingMovesEachChannelTowardsWhiteAndKeepsAlpha)
{
    const juce::ScopedValueSetter<juce::Colour> idle (SvColours::sidebarTabFg, juce::Colour (0x800064fe));
    const juce::ScopedValueSetter<juce::Colour> active (SvColours::sidebarTabFgActive, juce::Colour (0xff3d454f));

    struct Case
    {
        bool lit, highlighted;
        juce::uint32 expected;
    };

    // 255 - (255 - v) * 0.8333333, truncated: 0 -> 42, 100 -> 125, 254 -> 254, 61 -> 93, 69 -> 100.
    const Case cases[] = {
        {false, false, 0x800064fe},
        {false, true, 0x802a7dfe},
        {true, false, 0xff3d454f},
        {true, true, 0xff5d646c},
    };

    for (const auto& c : cases)
        EXPECT_EQ (TabButton::getForegroundColour (c.lit, c.highlighted).getARGB(), c.expected)
            << c.lit << c.highlighted;
}

TEST (SidebarTabButtonColours, TheLitAudioFiltersTabOnADarkPageShowsTheColouredIcon)
{
    struct Case
    {
        int icon;
        bool lit;
        juce::uint32 pageBg;
        int expected;
    };

    const Case cases[] = {
        {TabButton::sonicIcon, true, 0xff202020, TabButton::sonicColouredIcon},
        {TabButton::sonicIcon, false, 0xff202020, TabButton::sonicIcon},
        {TabButton::sonicIcon, true, 0xfff9f9f9, TabButton::sonicIcon},
        {-952, true, 0xff202020, -952},
    };

    for (const auto& c : cases)
    {
        const juce::ScopedValueSetter<juce::Colour> page (SvColours::pageBg, juce::Colour (c.pageBg));
        EXPECT_EQ (TabButton::chooseIcon (c.icon, c.lit), c.expected) << c.icon << " " << c.lit;
    }
}

//==============================================================================
/** Copies the tabs' icons into this run's asset folder before the shared icon registry is made. */
void installSidebarTabIcons()
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));

    for (auto [folderName, names] :
         {std::pair<const char*, std::vector<const char*>>{
              "icons_v5", {"sonic.svg", "sonic_coloured.svg", "playlist_v3.svg", "history.svg", "editor.svg",
                           "elektron.svg"}},
          {"icons", {"help-toolbar-icon.svg"}}})
    {
        const auto target = assets.getChildFile (folderName);
        target.createDirectory();

        for (auto* name : names)
            svtest::getRepositoryAssetsFolder()
                .getChildFile (folderName)
                .getChildFile (name)
                .copyFileTo (target.getChildFile (name));
    }
}

/** Draws a wide column and a narrow one on a dark page with "Audio Filters" open, saves the
    picture and answers what looks wrong, or nothing.
*/
juce::String drawSidebarTabBarPicture()
{
    const juce::ScopedValueSetter<juce::Colour> page (SvColours::pageBg, juce::Colour (0xff1e2124));
    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    SimpleMessageManager bus;
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    SystemContext context;
    context.appOptions = &options;
    context.messageManager = &bus;
    juce::Component sidebar;
    ViewStackSidebarManager manager (context, commands);

    for (const auto& r : browserSidebars)
        manager.registerSidebar (r.id, &sidebar, r.commandID, r.flag);

    manager.showSidebar ("audioAttributes");

    juce::Component frame;
    frame.setSize (200, 300);
    SvSidebarTabs wide (manager, commands), narrow (manager, commands);
    frame.addAndMakeVisible (wide);
    frame.addAndMakeVisible (narrow);
    wide.setBounds (0, 0, 150, 300);
    narrow.setBounds (160, 0, 40, 300);

    if (SvCustomIcons::getInstance() == nullptr || SvCustomIcons::getInstance()->getDrawable (-930) == nullptr)
        return "the coloured icon did not load";

    const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("sidebar_tab_bar.png");
    file.deleteFile();

    if (juce::FileOutputStream out (file); !out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        return "could not write the picture";

    // The lit first tab: its highlight fills the inside of both columns' first tab.
    for (auto x : {20, 175})
        if (!imagecheck::coloursAreClose (image.getPixelAt (x, 7), SvColours::sidebarTabBgHighlight, 8))
            return "no highlight on the lit tab at x " + juce::String (x);

    // Every tab of both columns draws its icon: ink of the foreground in its icon square.
    for (int i = 0; i < 7; ++i)
    {
        const auto tabTop = i * SvSidebarTabs::columnTabHeight;

        for (auto* bar : {&wide, &narrow})
        {
            const auto* tab = bar->getTab (i);
            const auto iconX = bar == &narrow ? bar->getX() + (tab->getWidth() - 20) / 2 : tab->getWidth() - 28;
            const auto inked = imagecheck::countPixels (image.getClippedImage ({iconX, tabTop + 9, 20, 20}),
                                                        [&] (juce::Colour c)
                                                        {
                                                            return !imagecheck::coloursAreClose (
                                                                       c, SvColours::sidebarTabBg, 12)
                                                                   && !imagecheck::coloursAreClose (
                                                                       c, SvColours::sidebarTabBgHighlight, 12);
                                                        });

            if (inked < 12)
                return "tab " + juce::String (i) + " shows no icon at x " + juce::String (iconX);
        }
    }

    if (!wide.getTab (0)->isNarrow() && narrow.getTab (0)->isNarrow())
        return {};

    return "the wide column should show labels and the narrow one only icons";
}

TEST (SidebarTabBarPicture, WideAndNarrowColumnsWithTheAudioFiltersOpenOnADarkPage)
{
    // A fresh copy of this program, whose icon registry is made from the shipped icons (the run's
    // own registry is made from an empty folder by whichever test asks first).
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            installSidebarTabIcons();
            const auto problem = drawSidebarTabBarPicture();

            if (problem.isNotEmpty())
                std::fprintf (stderr, "%s\n", problem.toRawUTF8());

            juce::File (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}))
                .getParentDirectory()
                .deleteRecursively();
            std::_Exit (problem.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
} // namespace sidebartabbartest
