// The main content component: the order in which it builds and releases its services, the
// option defaults and scale it applies and its commands. The session cycle has its own tests.

#include <common/sv_test_support.h>
#include <shell/sv_main_content_component.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
zel::AppOptions& options()
{
    return *zel::getAppOptions();
}

class MainContentComponentTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        content.reset();
        MainContentComponent::setStepObserver (nullptr);
    }

    MainContentComponent& makeContent()
    {
        content = std::make_unique<MainContentComponent> (nullptr);
        content->setQuitCallback ([this] { ++numQuits; });
        return *content;
    }

    std::unique_ptr<MainContentComponent> content;
    int numQuits = 0;
};
} // namespace

TEST_F (MainContentComponentTest, BuildsAndReleasesItsServicesInOrder)
{
    juce::StringArray steps;
    MainContentComponent::setStepObserver ([&steps] (const juce::String& step) { steps.add (step); });

    makeContent();

    // The colour handler needs the look and feel and the bus; the audio set-up is restored
    // before the start-up manager exists; the defaults are written once the look and feel is
    // the desktop's; the scheme is applied last, after the defaults may have corrected its name.
    EXPECT_EQ (steps.joinIntoString (","),
               "members,colourSchemeHandler,audioSetup,startupManager,quitDialog,lookAndFeel,"
               "optionDefaults,splashImages,commands,statusLamps,colourScheme");

    steps.clear();
    content.reset();

    EXPECT_EQ (steps.joinIntoString (","),
               "stopListening,services,colourSchemeHandler,audioDevice,threadPool,lookAndFeel,quitDialog,"
               "startupManager");
}

TEST_F (MainContentComponentTest, MakesItsLookAndFeelTheDefaultWhileItLives)
{
    makeContent();

    EXPECT_NE (dynamic_cast<SvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    EXPECT_EQ (content->getConstrainer().getMinimumWidth(), 370);
    EXPECT_EQ (content->getConstrainer().getMinimumHeight(), 500);

    content.reset();

    // A dangling default would crash the next component to paint.
    EXPECT_EQ (dynamic_cast<SvLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (MainContentComponentTest, CorrectsStoreResultCountsThatAreNoLongerOffered)
{
    const struct
    {
        int stored, expected;
    } cases[] = {{300, 200}, {400, 400}, {100, 100}, {0, 200}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        options().setValue (SettingsKeys::number_of_store_results_2, c.stored);

        makeContent();

        EXPECT_EQ ((int)options().getValue (SettingsKeys::number_of_store_results_2), c.expected);
        content.reset();
    }
}

TEST_F (MainContentComponentTest, InterfaceScaleFollowsTheDisplayHeightAndStaysInRange)
{
    const svtest::TempFolder folder;
    zel::AppOptions scaleOptions (folder / "scale_options.xml");

    const struct
    {
        juce::var factor, smallFactor;
        int displayHeight;
        float expected;
    } cases[] = {
        {2.0, 1.0, 1080, 1.5f}, {0.5, 1.0, 1080, 0.7f},
        {1.2, 0.9, 1080, 1.2f}, {1.2, 0.9, 1024, 0.9f}, // a display of 1024 pixels counts as small
        {1.2, 0.6, 768, 0.7f},  {{}, {}, 1080, 0.7f},   // no value reads as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.displayHeight) + " " + c.factor.toString());
        scaleOptions.setValue (SettingsKeys::scaling_factor, c.factor);
        scaleOptions.setValue (SettingsKeys::scaling_factor_small, c.smallFactor);

        EXPECT_FLOAT_EQ (MainContentComponent::chooseInterfaceScale (scaleOptions, c.displayHeight),
                         c.expected);
    }
}

TEST_F (MainContentComponentTest, RegistersItsFiveCommands)
{
    auto& c = makeContent();
    auto& manager = c.getCommandManager();

    const struct
    {
        juce::CommandID id;
        const char* name;
        bool enabled;
    } commands[] = {
        {133, "Window size: 1366x768", true},
        {134, "Window size: 1920x1200", true},
        {132, "Check for updates", true},
        {112, "Edit colour scheme", true},
        {101, "Logout", true},
    };

    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.id);
        juce::ApplicationCommandInfo info (0);
        c.getCommandInfo (command.id, info);

        EXPECT_EQ (info.shortName, command.name);
        EXPECT_EQ (info.categoryName, "SONIVAULT");
        EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, command.enabled);
        EXPECT_NE (manager.getCommandForID (command.id), nullptr);
    }

    EXPECT_EQ (manager.getFirstCommandTarget (0), &c);

    ASSERT_TRUE (manager.invokeDirectly (133, false));
    EXPECT_EQ (c.getBounds().getWidth(), 1366);
    EXPECT_EQ (c.getBounds().getHeight(), 768);
}

TEST_F (MainContentComponentTest, EditColourSchemeOpensAnotherEditorEachTimeAndClosesThemBeforeTheBus)
{
    const auto colourEditorsOnDesktop = []
    {
        juce::Array<SvColourEditor*> editors;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* editor = dynamic_cast<SvColourEditor*> (juce::Desktop::getInstance().getComponent (i)))
                editors.add (editor);

        return editors;
    };

    auto& c = makeContent();
    ASSERT_TRUE (c.getCommandManager().invokeDirectly (112, false));
    ASSERT_TRUE (c.getCommandManager().invokeDirectly (112, false));

    auto editors = colourEditorsOnDesktop();
    ASSERT_EQ (editors.size(), 2);
    EXPECT_EQ (c.getNumColourEditors(), 2);

    for (auto* editor : editors)
    {
        EXPECT_EQ (editor->getName(), "Colour Editor");
        EXPECT_TRUE (editor->isVisible());
    }

    // The close button of one leaves the other open.
    editors[0]->closeButtonPressed();
    editors = colourEditorsOnDesktop();
    ASSERT_EQ (editors.size(), 1);
    EXPECT_EQ (c.getNumColourEditors(), 1);

    // An editor still flashing an entry when the application goes ends its flash, and posts
    // about it, before the bus is gone.
    auto& flashed = *Sv::getColourSchemeEntries().front().colour;
    const auto before = flashed;
    editors[0]->getEditorContent().getListBox().selectRow (0);
    ASSERT_TRUE (editors[0]->getEditorContent().isFlashing());
    ASSERT_NE (flashed, before);

    content.reset();

    EXPECT_TRUE (colourEditorsOnDesktop().isEmpty());
    EXPECT_EQ (flashed, before);
}

TEST_F (MainContentComponentTest, StartsTheSessionTimerOnlyWithALogo)
{
    makeContent();
    EXPECT_FALSE (content->hasLogo());
    content.reset();

    const auto logoFile = zel::getAssetFile ("main_toolbar", "logo@dark.svg");
    ASSERT_TRUE (logoFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (
        logoFile.replaceWithText ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                                  "<rect width=\"20\" height=\"10\" fill=\"#21bbef\"/></svg>"));

    makeContent();
    EXPECT_TRUE (content->hasLogo());

    content.reset();
    logoFile.getParentDirectory().deleteRecursively();
}
