// The running browser shows, beside the waveform of the item chosen in the history, the cover of
// the item's product, fetched from the catalogue's cover address on the stand-in web site.
//
// The application itself talks to no web service here: only the cover address points at the
// stand-in.

#include "shell_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_message_pump.h>
#include <common/sv_test_support.h>
#include <database/sv_history.h>
#include <devserver/sv_dev_server.h>
#include <shell/sample_browser.h>
#include <shell/standins/sv_standin_windows.h>
#include <shell/sv_main_content_component.h>
#include <ui/sv_remote_image.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

namespace
{
// The constructor builds the content component without starting its services. The test then calls
// startServer() and startAll() itself, in that order, because the cover address needs the server's
// port.
class BrowserCoverTest : public ::testing::Test
{
protected:
    BrowserCoverTest()
    {
        // The options outlive a single test, so name, key and server choice are overwritten before
        // the content component is built and could read old values.
        auto& options = *zel::getAppOptions();
        options.setValue (SettingsKeys::username, juce::var());
        options.setValue (SettingsKeys::key1, juce::var());
        options.setValue (SettingsKeys::server_selection, 0);
        svshelltest::storeCachedTagCatalogue();

        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (900, 600);
    }

    ~BrowserCoverTest() override
    {
        // The stop is only a request; the timer callback called by hand gives the manager a turn
        // to act on it before its owner is destroyed. The server stops last, as the content may
        // still be fetching from it.
        content->getStartupManager().requestStop();
        content->getStartupManager().timerCallback();
        content.reset();
        server.stop();
    }

    /** Starts every service, for an account whose record a previous run has cached. */
    void startAll()
    {
        svshelltest::storeCachedAccountRecord();
        auto& manager = content->getStartupManager();
        manager.requestRestart();
        // Gives up after 20 seconds, so a start that hangs ends in the assertion below and not in
        // an endless loop.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (manager.getState() != StartupManagerBase::allLaunched &&
               juce::Time::getMillisecondCounter() < end)
        {
            // Steps the start-up by hand. The client does not exist in the early steps, hence the
            // null check, and once it does its readiness is awaited before the next step.
            manager.timerCallback();

            if (auto* api = content->getServices().apiClient.get())
                svtest::pumpMessagesUntil ([api] { return api->isReady(); });

            svtest::pumpMessagesFor (1);
        }

        ASSERT_EQ (manager.getState(), StartupManagerBase::allLaunched);
    }

    bool startServer()
    {
        const auto& authority = svapitest::getAuthority();
        DevServer::Options options;
        // Port 0 lets the system pick a free port, which the test reads back from server.port()
        // after the start.
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = authority.serverCertificate;
        options.keyFile = authority.serverKey;
        options.log = [] (const std::string&) {};
        std::string error;
        const auto started = authority.made && server.start (options, error);
        // An ASSERT cannot be used in a function that returns a value, so the result goes back to
        // the caller, which asserts on it.
        EXPECT_TRUE (started) << error;
        return started;
    }

    DevServer server;
    std::unique_ptr<MainContentComponent> content;
};
} // namespace

TEST_F (BrowserCoverTest, TheAuditionedItemShowsItsProductsCover)
{
    ASSERT_TRUE (startServer());
    startAll();
    auto& services = content->getServices();
    ASSERT_NE (services.productDatabase, nullptr);
    ASSERT_NE (services.sampleBrowser, nullptr);

    const auto cover = "https://127.0.0.1:" + juce::String (server.port()) + "/images/products/101.png";
    {
        // "or replace" makes the row hold whether or not product 101 is already in the catalogue.
        // The block ends the statement's use before the player is triggered.
        StatementResetter insert (services.productDatabase->getDatabase().prepare (
            "insert or replace into products (id, title, coverImageUrl, enabled) values (101, 'Dusty Tape "
            "Drums', ?, 1)"));
        insert->bindText (1, cover);

        while (insert->step() && !insert->done)
        {
        }

        ASSERT_FALSE (insert->failed) << insert->errorText;
    }

    // The item is in no library table; its productId of 101 is what ties it to the row above.
    CloudItemLite visited;
    visited.uuid = juce::Uuid();
    visited.name = "Dusty Break 92";
    visited.productId = 101;

    auto& player = services.sampleBrowser->getAuditionPlayer();
    player.triggerPlayback (nullptr, ItemReference::fromLite (visited), {}, false);
    EXPECT_EQ (player.getCurrentItem().uuid, visited.uuid);

    // The cast gives null both for no cover and for a cover of another type, so one check covers
    // the two.
    auto* remote = dynamic_cast<BackgroundLoadingRemoteImage*> (player.getCover());
    ASSERT_NE (remote, nullptr);
    EXPECT_EQ (remote->getSourceUrl().toString (true), cover);
    EXPECT_TRUE (remote->isVisible());
    EXPECT_FALSE (remote->getBounds().isEmpty());
    // The address is there at once, but the picture arrives through the message loop and has to be
    // waited for.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return remote->getDrawable() != nullptr; }));

    const auto snapshot = content->createComponentSnapshot (content->getLocalBounds());
    const auto folder = svtest::getTestOutputFolder();
    folder.createDirectory();
    juce::FileOutputStream out (folder.getChildFile ("browser_with_cover.png"));
    // A FileOutputStream opens an existing file at its end, so without these two calls a second
    // run would append its picture to the old one.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (snapshot, out);
}
