// The main window as a new user sees it once the session runs: the menu bar above the browser,
// the File menu opened from it, and the status strip's connect button asking its failure question
// when no plug-in is running. The pictures are written to the test output folder.

#include "shell_test_support.h"

#include <api/api_test_server.h>
#include <auditionplayer/sv_status_bar_widgets.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <shell/sample_browser.h>
#include <shell/sv_main_window.h>
#include <typeinfo>
#include <ui/sv_notify_windows.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <gtest/gtest.h>

#include <typeinfo>

namespace menubarscreenshottest
{
/** Stands in for the application object: the window's close button asks it to quit. */
class QuietApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "MenuBarScreenshotTest"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

/** Writes the picture as a PNG into the test output folder; false when it could not. */
bool writeMenuPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

/** True when the picture holds more than one colour: something was drawn. */
bool hasContent (const juce::Image& image)
{
    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            if (image.getPixelAt (x, y) != first)
                return true;

    return false;
}

juce::Component* findOpenMenuWindow (const juce::Component* besides)
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != besides && c->isShowing() && c->getHeight() > 0)
            return c;

    return nullptr;
}

TEST (MenuBarScreenshot, TheMainWindowShowsTheMenuBarAndItsFileMenu)
{
    const juce::String userName ("menu-bar-user");
    svapitest::ApiTestServer service{{{userName.toStdString(), "secret"}}};
    ASSERT_TRUE (service.started);

    auto& appOptions = *zel::getAppOptions();
    appOptions.setValue (SettingsKeys::username, userName);
    appOptions.setValue (SettingsKeys::key1, zel::encipherStoredPassword ("secret"));
    appOptions.setValue (SettingsKeys::server_selection, 0);
    appOptions.setValue (SettingsKeys::windowSize, juce::Rectangle<int> (40, 40, 1100, 720).toString());
    svshelltest::storeCachedTagCatalogue();

    // Without the classifier a slow run has the missing model's message window open by the time
    // the connect button is clicked.
    svshelltest::installClassifiers();

    QuietApplication application;
    SvNotifyWindows notifications; // the application's windows for questions, as it installs them
    auto window = std::make_unique<MainWindow> ("Sonivault", nullptr, application);
    auto& content = *window->getContent();

    for (int i = 0; i < 21; ++i)
        content.createComponentSnapshot (content.getLocalBounds());

    for (int i = 0; i < 200 && content.getSessionState() != MainContentComponent::SessionState::running; ++i)
    {
        content.getStartupManager().timerCallback();
        content.advanceSession();
        svshelltest::waitForClientAndAccountRecord (content);
    }

    ASSERT_EQ (content.getSessionState(), MainContentComponent::SessionState::running);
    ASSERT_NE (content.getServices().sampleBrowser, nullptr);

    // The browser puts the bar up with its first pages, shortly after it is made.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return content.getServices().sampleBrowser->getMenuBar() != nullptr; }));
    auto* bar = dynamic_cast<juce::MenuBarComponent*> (window->getMenuBarComponent());
    ASSERT_NE (bar, nullptr) << "the browser installs the menu bar on the main window";
    EXPECT_EQ (bar->getModel(), content.getServices().sampleBrowser->getMenuBar());
    EXPECT_TRUE (bar->isShowing());
    EXPECT_GT (bar->getHeight(), 0);
    EXPECT_LE (bar->getBottom(), window->getContentComponent()->getY()) << "the bar sits above the content";

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return window->isShowing(); }));
    svtest::pumpMessagesFor (300);

    const auto windowPicture = window->createComponentSnapshot (window->getLocalBounds());
    EXPECT_TRUE (writeMenuPicture (windowPicture, "main_window_menu_bar.png"));
    EXPECT_TRUE (hasContent (windowPicture.getClippedImage (bar->getBoundsInParent())));

    bar->showMenu (0);
    juce::Component* menuWindow = nullptr;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&] { return (menuWindow = findOpenMenuWindow (window.get())) != nullptr; }));
    svtest::pumpMessagesFor (300);

    const auto menuPicture = menuWindow->createComponentSnapshot (menuWindow->getLocalBounds());
    EXPECT_TRUE (writeMenuPicture (menuPicture, "main_window_file_menu.png"));
    EXPECT_TRUE (hasContent (menuPicture));
    EXPECT_GT (menuWindow->getHeight(), 100) << "the File menu lists its entries";

    juce::PopupMenu::dismissAllActiveMenus();
    svtest::pumpMessagesFor (100);

    // The status strip holds "Loop Editor", "Send Feedback" and "Connect to DAW"; with no
    // plug-in running, a click on the connect button asks the failure question.
    auto& widgets = content.getServices().sampleBrowser->getLayout().getStatusBarWidgets();
    ASSERT_EQ (widgets.size(), 3u);
    auto* connect = dynamic_cast<SvStatusBarConnectButton*> (widgets[0].get());
    ASSERT_NE (connect, nullptr);
    EXPECT_TRUE (connect->isShowing());
    EXPECT_TRUE (widgets[1]->isShowing());
    EXPECT_TRUE (widgets[2]->isShowing());
    EXPECT_EQ (connect->getButtonText(), "Connect to DAW");

    // The question is recognised as the modal component, so none may be open before the click.
    if (auto* open = juce::Component::getCurrentlyModalComponent())
        FAIL() << "a modal component is open already: " << typeid (*open).name() << " \""
               << open->getName() << "\"";

    connect->triggerClick();
    bool showedFailure = false;
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            showedFailure = showedFailure || connect->getButtonText() == "Failed to connect";
            return juce::Component::getCurrentlyModalComponent() != nullptr;
        }));
    svtest::pumpMessagesFor (300);

    auto* question = juce::Component::getCurrentlyModalComponent();
    const auto questionPicture = question->createComponentSnapshot (question->getLocalBounds());
    EXPECT_TRUE (writeMenuPicture (questionPicture, "connect_to_daw_failure_question.png"));
    EXPECT_TRUE (hasContent (questionPicture));
    EXPECT_TRUE (showedFailure);
    EXPECT_EQ (connect->getButtonText(), "Failed to connect")
        << "for two seconds, whatever refreshes meanwhile";

    question->exitModalState (0);
    svtest::pumpMessagesFor (100);

    // Taking the services down as the quit would, before the window goes.
    window.reset();
}
} // namespace menubarscreenshottest
