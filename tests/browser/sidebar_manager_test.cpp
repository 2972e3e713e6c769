// The browser's sidebar manager: which sidebar is shown and which before it, the commands it
// registers and removes, the option that remembers the user's choice, and the narrow-window rule.

#include <browser/sv_view_stack_sidebar_manager.h>
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>
#include <ui/application_commands.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace sidebarmanagertest
{
/** Writes what it hears: "changed", or "shown:<name>" with "+" when a component came with it. */
class Recorder : public ViewStackSidebarManager::Listener
{
public:
    void sidebarsChanged() override { heard.add ("changed"); }

    void sidebarShown (juce::Component* component, const juce::Identifier& name) override
    {
        heard.add ("shown:" + name.toString() + (component != nullptr ? "+" : ""));

        // Runs after the entry is written and while the manager is still telling its listeners,
        // which lets a test call back into the manager in the middle of a show.
        if (onShown != nullptr)
            onShown();
    }

    // Empties the record as it reads it, so each check covers only what was heard since the one
    // before.
    juce::String take()
    {
        auto text = heard.joinIntoString (" ");
        heard.clear();
        return text;
    }

    juce::StringArray heard;
    std::function<void()> onShown;
};

/** A sidebar component with a tooltip, as the frame's sidebars have. */
struct TippedSidebar : public juce::Component, public juce::SettableTooltipClient
{
};

class SidebarManagerTest : public ::testing::Test
{
protected:
    // The window starts at 1200 wide, where an added page leaves the sidebar alone. Two sidebars
    // are registered, and what was heard during the set-up is dropped.
    SidebarManagerTest()
    {
        mainWindow.setSize (1200, 800);
        manager = std::make_unique<ViewStackSidebarManager> (services, commands);
        // Set before the registration, for the tags command to take as its description. The
        // history component has no tooltip and shows the fallback.
        tags.setTooltip ("Filter the results by tags");
        manager->registerSidebar ("tags", &tags, 5104, 1);
        manager->registerSidebar ("history", &history, 5106, 0);
        manager->addListener (&recorder);
        manager->addListener (&recorder); // held once
        recorder.heard.clear();
    }

    ~SidebarManagerTest() override
    {
        // A test may already have deleted the manager.
        if (manager != nullptr)
            manager->removeListener (&recorder);

        // Done by hand because recorder is declared after manager and would otherwise be destroyed
        // before it.
        manager.reset();
        // Some tests make commands the first target; commands is destroyed before commandManager,
        // which must not keep a pointer to it.
        commandManager.setFirstCommandTarget (nullptr);
    }

    // Runs as the initialiser of services, after the bus, the options and the window whose
    // addresses it hands out have been made.
    SystemContext makeServices()
    {
        SystemContext context;
        context.messageManager = &bus;
        context.appOptions = &options;
        context.mainContentComponent = &mainWindow;
        return context;
    }

    // Asks for the command's info anew each time, so the tick is the one a menu would get now.
    bool isTicked (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (0);
        commands.getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    // Names every ticked sidebar, so two ticks at once would give two names with a comma and fail
    // a comparison with one.
    juce::String ticked()
    {
        juce::StringArray names;

        for (auto& entry : manager->getSidebars())
            if (isTicked (entry.second.commandID))
                names.add (entry.second.name);

        return names.joinIntoString (",");
    }

    juce::Array<juce::CommandID> registeredCommands()
    {
        juce::Array<juce::CommandID> ids;
        commands.getAllCommands (ids);
        return ids;
    }

    // The stored choice, read from the options and not from the manager, so the two can be
    // compared.
    juce::String selectedOption() { return options.getValue (SettingsKeys::selected_sidebar).toString(); }

    svtest::TempFolder folder;
    zel::AppOptions options{folder / "app_options.xml"};
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    SimpleMessageManager bus;
    juce::Component mainWindow;
    const SystemContext services = makeServices();
    // Both components stand above manager, so they outlive it and their destruction finds it gone.
    TippedSidebar tags;
    juce::Component history;
    std::unique_ptr<ViewStackSidebarManager> manager;
    Recorder recorder;
};

TEST_F (SidebarManagerTest, RegisteredSidebarsAreNamedCommandsInTheSidebarsCategory)
{
    // The fixture registers only 5104 and 5106; 5108 is the manager's own command for showing no
    // sidebar.
    EXPECT_EQ (registeredCommands(), juce::Array<juce::CommandID> ({5104, 5106, 5108}));

    const struct
    {
        juce::CommandID id;
        const char *shortName, *description;
    } cases[] = {
        {5104, "Show tags sidebar", "Filter the results by tags"}, // the component's tooltip
        {5106, "Show history sidebar", "Show history sidebar"},
        {5108, "Show no sidebar", "Show no sidebar"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shortName);
        juce::ApplicationCommandInfo info (0);
        commands.getCommandInfo (c.id, info);
        EXPECT_EQ (info.shortName, c.shortName);
        EXPECT_EQ (info.description, c.description);
        EXPECT_EQ (info.categoryName, "SIDEBARS");
        EXPECT_TRUE (info.defaultKeypresses.isEmpty());
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0);
    }

    EXPECT_EQ (manager->getSidebars().at ("tags").flag, 1);
    // The choice of no sidebar has a record like the others, under the name "no" and without a
    // component.
    EXPECT_EQ (manager->getSidebars().at ("no").component, nullptr);
    EXPECT_TRUE (manager->hasSidebar ("history"));
    EXPECT_FALSE (manager->hasSidebar ("elektron"));

    // Registered again: the record and the command are replaced, under the new id.
    manager->registerSidebar ("history", nullptr, 7020, 3);
    // Replacing a sidebar is announced once, not as a removal followed by an addition.
    EXPECT_EQ (recorder.take(), "changed");
    EXPECT_EQ (manager->getSidebars().at ("history").commandID, 7020);
    EXPECT_EQ (manager->getSidebars().at ("history").component, nullptr);
    EXPECT_TRUE (registeredCommands().contains (7020));
}

TEST_F (SidebarManagerTest, ShowingTicksOnlyTheShownSidebarAndRemembersThePreviousOne)
{
    // The steps build on each other, so their order matters. After history and then tags, the
    // previous one is history; asking for tags again must not make tags its own previous one, and
    // "no" then moves tags there.
    const struct
    {
        const char* shown;
        const char *ticked, *current, *previous, *heard;
    } steps[] = {
        {"history", "history", "history", "", "shown:history+"},
        {"tags", "tags", "tags", "history", "shown:tags+"},
        {"tags", "tags", "tags", "history", "shown:tags+"}, // again: told again, previous stays
        {"elektron", "tags", "tags", "history", ""},        // not registered: nothing changes
        {"no", "no", "no", "tags", "shown:no"},
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.shown);
        manager->showSidebar (step.shown);
        // Compared as a whole list, so this also shows that the tick of the sidebar shown before
        // has gone.
        EXPECT_EQ (ticked(), step.ticked);
        EXPECT_EQ (manager->getCurrentSidebar().toString(), step.current);
        EXPECT_EQ (manager->getPreviousSidebar().toString(), step.previous);
        EXPECT_EQ (recorder.take(), step.heard);
    }
}

TEST_F (SidebarManagerTest, ASidebarAskedForWhileOneIsBeingShownIsIgnored)
{
    Recorder second;
    manager->addListener (&second);
    // Asks for another sidebar from inside the notice about the first.
    recorder.onShown = [this] { manager->showSidebar ("history"); };

    manager->showSidebar ("tags");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
    EXPECT_EQ (ticked(), "tags");
    // Had the inner request been followed, second would have heard of history as well.
    EXPECT_EQ (second.take(), "shown:tags+");

    recorder.onShown = nullptr;
    manager->showSidebar ("history"); // the guard is lifted once the show is over
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "history");
    // second is a local and the manager lives on after this test body, so it has to leave first.
    manager->removeListener (&second);
}

TEST_F (SidebarManagerTest, RemovingTheShownSidebarShowsThePreviousOneFirst)
{
    // Leaves history shown with tags as the one before it, which is what the removal falls back
    // to.
    manager->showSidebar ("tags");
    manager->showSidebar ("history");
    recorder.heard.clear();

    manager->removeSidebar ("history");
    // The order counts: the fallback is shown before the list is announced as changed.
    EXPECT_EQ (recorder.take(), "shown:tags+ changed");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
    EXPECT_FALSE (manager->hasSidebar ("history"));
    EXPECT_EQ (registeredCommands(), juce::Array<juce::CommandID> ({5104, 5108}));
    // The line above asks commands; this one asks JUCE's command manager, which has to forget the
    // id too.
    EXPECT_EQ (commandManager.getCommandForID (5106), nullptr);

    // A sidebar that is not shown goes without a show; an unknown name is still announced.
    manager->registerSidebar ("history", &history, 5106, 0);
    // Drops the "changed" that registering again has caused.
    recorder.heard.clear();
    manager->removeSidebar ("history");
    manager->removeSidebar ("elektron");
    EXPECT_EQ (recorder.take(), "changed changed");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "tags");
}

TEST_F (SidebarManagerTest, ChoosingACommandStoresTheChoiceAndShuttingDownLeavesNo)
{
    // The command manager needs a target that can perform the command; without it the invocations
    // below would fail.
    commandManager.setFirstCommandTarget (&commands);

    for (auto [id, name] : {std::pair<juce::CommandID, const char*>{5106, "history"}, {5104, "tags"}})
    {
        SCOPED_TRACE (name);
        // The false makes the call synchronous, so the sidebar and the option can be checked on
        // the very next lines.
        ASSERT_TRUE (commandManager.invokeDirectly (id, false));
        EXPECT_EQ (manager->getCurrentSidebar().toString(), name);
        EXPECT_EQ (selectedOption(), name);
    }

    recorder.heard.clear();
    // With tags shown, this switches to "no" and stores it, then drops every record and command,
    // that of "no" included.
    manager->removeAllSidebars();
    EXPECT_EQ (selectedOption(), "no");
    EXPECT_EQ (manager->getCurrentSidebar().toString(), "no");
    EXPECT_TRUE (manager->getSidebars().empty());
    EXPECT_TRUE (registeredCommands().isEmpty());
    EXPECT_EQ (commandManager.getCommandForID (5108), nullptr);
    EXPECT_EQ (recorder.take(), "shown:no") << "the dock hides the sidebar; the removals are not announced";
}

TEST_F (SidebarManagerTest, ASidebarWhoseComponentIsDeletedStaysAndCanStillBeChosen)
{
    auto properties = std::make_unique<juce::Component>();
    manager->registerSidebar ("properties", properties.get(), 5114, 0);
    // The manager was given a plain pointer, yet its record must read null from here on instead of
    // dangling.
    properties.reset();

    ASSERT_TRUE (manager->hasSidebar ("properties"));
    EXPECT_EQ (manager->getSidebars().at ("properties").component, nullptr);
    EXPECT_TRUE (registeredCommands().contains (5114));

    recorder.heard.clear();
    commandManager.setFirstCommandTarget (&commands);
    ASSERT_TRUE (commandManager.invokeDirectly (5114, false));
    // There is no "+", as no component is left to hand over, but the listeners are told and the
    // choice is stored.
    EXPECT_EQ (recorder.take(), "shown:properties");
    EXPECT_EQ (selectedOption(), "properties");
}

TEST_F (SidebarManagerTest, AnAddedPageHidesTheSidebarInANarrowMainWindow)
{
    using PageAdded = ViewStackSidebarManager::PageAddedMessage;

    // The limit lies between 699 and 700: at 699 the sidebar is hidden, at 700 it stays.
    const struct
    {
        int width;
        const char* expected;
    } cases[] = {{650, "no"}, {699, "no"}, {700, "tags"}, {1200, "tags"}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        mainWindow.setSize (c.width, 800);
        // Shown anew in each round, because the round before may have hidden it.
        manager->showSidebar ("tags");
        bus.post<PageAdded>();
        // The message is only queued by post; it has to be delivered before its effect can be
        // checked.
        svtest::deliverPendingMessages();
        EXPECT_EQ (manager->getCurrentSidebar().toString(), c.expected);
    }
}

TEST_F (SidebarManagerTest, TheManagerTakesItsCommandsWithItAndComponentsMayOutliveIt)
{
    // Taken out while the manager still exists; the fixture's destructor skips this step once the
    // manager is null.
    manager->removeListener (&recorder);
    manager.reset();

    // Their actions would call the deleted manager.
    EXPECT_TRUE (registeredCommands().isEmpty());
    // With the target set, the refusal below comes from the missing command and not from a missing
    // target.
    commandManager.setFirstCommandTarget (&commands);
    EXPECT_FALSE (commandManager.invokeDirectly (5104, false));
    // The sidebar components go after the manager, at the end of the test: they must not tell it.
}
} // namespace sidebarmanagertest
