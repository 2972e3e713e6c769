// The preferences window: its tabs and what it registers while open, the layout at the sizes the
// browser gives it, Escape, the "Internal" tab following the option, and a colour scheme change
// reaching an open window.
#include <audition/sv_audio_device_power_saving_supervisor.h>
#include <browser/sv_workspace_data.h>
#include <common/sv_message_pump.h>
#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <import_formats/sv_content_install_registry.h>
#include <preferences/sv_advanced_app_options.h>
#include <preferences/sv_app_configuration_options.h>
#include <preferences/sv_preferences_install_locations_tab.h>
#include <preferences/sv_preferences_window.h>
#include <preferences/sv_shortcuts_editor.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_preferences_laf.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
/** Every component below the root, depth first. */
template <typename T> std::vector<T*> findAll (juce::Component& root)
{
    // The root itself is not tested, only what lies under it. Each match comes before the matches
    // found inside it, so the front of the list is the first one met going down the tree.
    std::vector<T*> found;

    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);

        // The search goes on below a child that already matched, so nested components of the same
        // type are found too.
        auto below = findAll<T> (*child);
        found.insert (found.end(), below.begin(), below.end());
    }

    return found;
}

// The services point at members of this fixture, so a window must be gone before the fixture is.
// The tests keep each window in a local, which is destroyed at the end of the test body.
class PreferencesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        services.messageManager = &bus;
        services.commandManager = &commands;
        services.audioDeviceManager = &devices;
        services.appOptions = zel::getAppOptions();
        services.contentInstallRegistry = &installRegistry;
        // Closing a window writes this file. Starting without it lets a test take its presence as
        // proof that a shortcuts tab has saved.
        SvShortcutsEditor::getMappingsFile().deleteFile();
    }

    // By now the test's own window has been destroyed and has written its file, so the deletion
    // leaves nothing for the next test.
    void TearDown() override { SvShortcutsEditor::getMappingsFile().deleteFile(); }

    std::unique_ptr<SvPreferencesWindow> open()
    {
        auto window = std::make_unique<SvPreferencesWindow> (services, &keeper);
        // Closing is only counted here. The window does not go away by itself; the test still owns
        // it and decides when to destroy it.
        window->onClose = [this] { ++closes; };
        window->setSize (900, 900);
        return window;
    }

    juce::StringArray tabNames (SvPreferencesWindow& window)
    {
        return window.getTabs().getTabbedButtonBar().getTabNames();
    }

    SimpleMessageManager bus;
    juce::ApplicationCommandManager commands;
    juce::AudioDeviceManager devices;
    // Built from the device manager, so it has to be declared after it. Members are destroyed in
    // reverse order, which also lets the keeper go first.
    AudioDevicePowerSavingSupervisor keeper{devices};
    ContentInstallRegistry installRegistry{*zel::getAppOptions()};
    SystemContext services;
    // Set while the fixture is constructed, before a test opens its window, so the window starts
    // with four tabs and no "Internal" one.
    svtest::ScopedAppOption internal{SettingsKeys::internal_features, false};
    int closes = 0;
};
} // namespace

TEST_F (PreferencesWindowTest, OpensWithItsTabsAnnouncesItselfAndUsesTheDeviceUntilItGoes)
{
    int pagesChanged = 0;
    // Subscribed before the window is opened, so the message it causes cannot be missed.
    SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<7>> pages (bus, [&] { ++pagesChanged; });

    auto window = open();
    EXPECT_EQ (window->getName(), "Preferences");
    EXPECT_EQ (window->getTitle(), "Preferences");
    EXPECT_EQ (window->getComponent(), window.get());
    EXPECT_EQ (&window->getLookAndFeel(), &window->getPreferencesLookAndFeel());
    EXPECT_EQ (window->getPreferencesLookAndFeel().getLabelWidth(), 350);

    auto& tabs = window->getTabs();
    // The order matters as well as the names: the casts below look the pages up by index, 0 to 3.
    EXPECT_EQ (tabNames (*window),
               juce::StringArray ({"Options", "Install directories", "Audio", "Keyboard shortcuts"}));
    EXPECT_EQ (tabs.getOrientation(), juce::TabbedButtonBar::TabsAtTop);

    for (int i = 0; i < tabs.getNumTabs(); ++i)
        EXPECT_EQ (tabs.getTabBackgroundColour (i), SvColours::preferencesBg) << i;

    EXPECT_NE (dynamic_cast<SvPreferencesMainTab<AppConfigurationOptions>*> (tabs.getTabContentComponent (0)),
               nullptr);
    EXPECT_NE (dynamic_cast<SvPreferencesInstallLocationsTab*> (tabs.getTabContentComponent (1)), nullptr);
    EXPECT_NE (dynamic_cast<AudioPreferences*> (tabs.getTabContentComponent (2)), nullptr);
    EXPECT_NE (dynamic_cast<SvShortcutsEditor*> (tabs.getTabContentComponent (3)), nullptr);

    WorkspaceData workspace;
    window->addToWorkspace (workspace);
    EXPECT_EQ (workspace.getUrls(), juce::StringArray ("preferences"));

    // The registration with the keeper and message 7 arrive later, on the message thread.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return keeper.getNumUsers() == 1 && pagesChanged == 1; }));
    EXPECT_TRUE (keeper.isUser (window.get()));

    // The removal only uses the address: it runs after the window has gone.
    window.reset();
    // The keeper belongs to the fixture and outlives the window, so it can still be asked once the
    // pointer has been reset.
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return keeper.getNumUsers() == 0; }));
    EXPECT_TRUE (SvShortcutsEditor::getMappingsFile().existsAsFile()) << "the shortcuts tab saved as it went";
}

TEST_F (PreferencesWindowTest, ThePanelIsCentredAndKeptInsideTheWindow)
{
    // The expected numbers fit a panel of 730 by 780, limited to the window less 10 pixels on each
    // side. At 1000 x 1000 it starts at (1000 - 730) / 2 = 135 and (1000 - 780) / 2 = 110. The
    // tabs get the panel's height less 50. The button sits 740 below the panel's top there and
    // ends 10 short of its right edge: 135 + 730 - 10 - 80 = 775.
    const struct
    {
        int width, height;
        juce::Rectangle<int> tabs, button;
    } cases[] = {
        {770, 820, {20, 20, 730, 730}, {660, 760, 80, 30}},     // exactly room for the panel
        {1000, 1000, {135, 110, 730, 730}, {775, 850, 80, 30}}, // centred
        {600, 500, {10, 10, 580, 430}, {500, 450, 80, 30}},     // smaller: kept at the top left
        {700, 1000, {10, 110, 680, 730}, {600, 850, 80, 30}},   // narrower only
        {100, 200, {10, 10, 80, 130}, {20, 150, 60, 30}},       // under 120: a narrower button
        {30, 40, {10, 10, 10, 0}, {20, 20, 0, 0}},              // no room at all: an empty button
    };

    auto window = open();

    // One window goes through all the sizes, growing and shrinking, so the layout may depend only
    // on the current size and not on the one before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        window->setSize (c.width, c.height);
        EXPECT_EQ (window->getTabs().getBounds(), c.tabs);
        EXPECT_EQ (window->getCloseButton().getBounds(), c.button);
    }

    // The pages inside the tabs keep a 20-pixel margin; the device selector then takes the
    // height its rows need.
    window->setSize (770, 820);
    auto* options = window->getTabs().getTabContentComponent (0);
    ASSERT_EQ (options->getNumChildComponents(), 1);
    EXPECT_EQ (options->getChildComponent (0)->getBounds(), options->getLocalBounds().reduced (20));

    auto* audio = dynamic_cast<AudioPreferences*> (window->getTabs().getTabContentComponent (2));
    ASSERT_NE (audio, nullptr);
    // The width left for the selector is 600 less two margins of 20, which gives 560. Its height
    // is not compared, because the selector sets that itself.
    audio->setSize (600, 500);
    EXPECT_EQ (audio->getSelector().getPosition(), juce::Point<int> (20, 20));
    EXPECT_EQ (audio->getSelector().getWidth(), 560);
}

TEST_F (PreferencesWindowTest, PaintsTheOuterFillTheCloseButtonAndTheVersionLine)
{
    // Only the two ends of the line are compared, so the text between them may differ from build
    // to build.
    EXPECT_TRUE (
        SvPreferencesWindow::getVersionLine().startsWith ("Sonivault version 7.2.5 (tags/7.2.5-0-g"));
    EXPECT_TRUE (SvPreferencesWindow::getVersionLine().endsWith (")"));

    auto window = open();
    // At this size the panel starts at 20, 20 and the button at 660, 760. The pixel at 3, 3 is
    // therefore outside the panel, and the one at 665, 765 is 5 pixels inside the button, near its
    // corner and away from the middle.
    window->setSize (770, 820);
    const auto picture = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);

    // The renderer may round a channel by one.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 &&
               std::abs (a.getBlue() - b.getBlue()) <= 1;
    };
    EXPECT_TRUE (near (picture.getPixelAt (3, 3), SvColours::preferencesOuterBg));
    EXPECT_TRUE (near (picture.getPixelAt (665, 765), SvColours::preferencesCloseButtonBg));

    // The version line is the only thing drawn at the bottom left.
    bool versionDrawn = false;
    // The strip covers x from 10 to 199 and y from 790 to 809. The tabs end at y = 750 and the
    // button starts at x = 660, so neither reaches into it.
    for (int x = 10; x < 200; ++x)
        for (int y = 820 - 30; y < 820 - 10; ++y)
            versionDrawn = versionDrawn || !near (picture.getPixelAt (x, y), SvColours::preferencesOuterBg);
    EXPECT_TRUE (versionDrawn);

    // Hovering lightens or darkens the fill by a tenth.
    juce::Image button (juce::Image::ARGB, 80, 30, true);
    {
        // The graphics context lives in its own block so that drawing is finished before the pixel
        // is read.
        juce::Graphics g (button);
        // The two flags are highlighted and pressed, so this paints the button as hovered but not
        // held down.
        window->getCloseButton().paintButton (g, true, false);
    }
    EXPECT_EQ (button.getPixelAt (5, 5), SvColours::preferencesCloseButtonBg.contrasting (0.1f));

    const auto output = svtest::getTestOutputFolder();
    output.createDirectory();
    juce::FileOutputStream stream (output.getChildFile ("preferences_window.png"));
    // A file stream opens an existing file at its end. Without going back to the start and
    // truncating, the new picture would be appended to the one from an earlier run.
    stream.setPosition (0);
    stream.truncate();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
}

TEST_F (PreferencesWindowTest, EscapeClosesLaterAndOtherKeysPassOn)
{
    const struct
    {
        juce::KeyPress key;
        bool consumed;
    } cases[] = {{juce::KeyPress (juce::KeyPress::escapeKey), true},
                 {juce::KeyPress ('a'), false},
                 {juce::KeyPress (juce::KeyPress::returnKey), false}};

    auto window = open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // Counted afresh for each key, since the window and the counter are shared by all the
        // rows.
        closes = 0;
        EXPECT_EQ (window->keyPressed (c.key), c.consumed);
        EXPECT_EQ (closes, 0) << "the click is delivered later";

        // A key that is passed on gives nothing to wait for, so the pending messages are delivered
        // once and the count must then still be 0.
        if (c.consumed)
            EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return closes == 1; }));
        else
            svtest::deliverPendingMessages();

        EXPECT_EQ (closes, c.consumed ? 1 : 0);
    }
}

TEST_F (PreferencesWindowTest, TheInternalTabFollowsTheOptionWhileTheWindowIsOpen)
{
    auto window = open();
    // A safe pointer turns null when its component is deleted. Comparing plain addresses would not
    // do, as a new page could be given the old one's address.
    juce::Component::SafePointer<juce::Component> firstOptions (window->getTabs().getTabContentComponent (0));
    const auto shortcuts = SvShortcutsEditor::getMappingsFile();
    ASSERT_FALSE (shortcuts.exists());

    zel::getAppOptions()->setValue (SettingsKeys::internal_features, true);
    // The tabs are rebuilt from a message, so the count changes some time after the option does.
    // The checks on index 4 need the fifth tab, hence the assertion that stops the test.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window->getTabs().getNumTabs() == 5; }));
    EXPECT_EQ (tabNames (*window)[4], "Internal");
    EXPECT_NE (dynamic_cast<SvPreferencesMainTab<AdvancedAppOptions>*> (
                   window->getTabs().getTabContentComponent (4)),
               nullptr);
    EXPECT_EQ (firstOptions, nullptr) << "every page is made again";
    EXPECT_TRUE (shortcuts.existsAsFile()) << "the old shortcuts tab saved as it went";

    zel::getAppOptions()->setValue (SettingsKeys::internal_features, false);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window->getTabs().getNumTabs() == 4; }));
    EXPECT_EQ (tabNames (*window),
               juce::StringArray ({"Options", "Install directories", "Audio", "Keyboard shortcuts"}));
    // Rebuilding the tabs in both directions must not count as a request to close the window.
    EXPECT_EQ (closes, 0);
}

TEST_F (PreferencesWindowTest, AColourSchemeChangeRecoloursTheOpenWindow)
{
    auto window = open();

    // Looked up each time: a late notice of the option set up above may rebuild the pages.
    const auto firstRowColour = [&] (int colourId)
    {
        auto rows = findAll<juce::PropertyComponent> (*window->getTabs().getTabContentComponent (0));
        // While there is no row the lambda gives the default colour, which is transparent and
        // matches none of the expected ones, so the wait below simply tries again.
        return rows.empty() ? juce::Colour() : rows.front()->findColour (colourId);
    };

    EXPECT_EQ (firstRowColour (juce::PropertyComponent::labelTextColourId),
               SvColours::preferencesPropertyTitleText);

    // The scheme's colours are shared by the whole program, so the old values are kept to be put
    // back for the tests that follow.
    const auto oldTitle = SvColours::preferencesPropertyTitleText;
    const auto oldBg = SvColours::preferencesBg;
    SvColours::preferencesPropertyTitleText = juce::Colour (0xff123456);
    SvColours::preferencesBg = juce::Colour (0xff654321);

    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    // The outcome is stored and checked last, once the colours are restored. Both must have
    // changed: the title text and the row background.
    const auto recoloured = svtest::pumpMessagesUntil (
        [&]
        {
            return firstRowColour (juce::PropertyComponent::labelTextColourId) == juce::Colour (0xff123456) &&
                   firstRowColour (juce::PropertyComponent::backgroundColourId) == juce::Colour (0xff654321);
        });

    SvColours::preferencesPropertyTitleText = oldTitle;
    SvColours::preferencesBg = oldBg;
    // Posted again so that the window, still open, takes up the restored colours too.
    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (recoloured);
}
