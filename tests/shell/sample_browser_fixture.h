#pragma once

// The running application with its sample browser, for the tests of the browser: a stand-in web
// service with one account, the session signed in, and the first pages open.

#include "shell_test_support.h"

#include <api/api_test_server.h>
#include <api/product_information_database.h>
#include <browser/sv_action_queue.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <shell/sample_browser.h>
#include <shell/sv_main_content_component.h>
#include <zel/zel_settings_keys.h>
#include <zel/zel_stored_password.h>

#include <gtest/gtest.h>

namespace samplebrowsertest
{
/** A selection of given items, worked on by the operations given (none: the selection cannot
    start background work).
*/
class FixedSelection : public CloudItemSelectionProvider
{
public:
    explicit FixedSelection (SvItemsBackgroundOperationManager* operationManager = nullptr,
                             std::vector<CloudItem> itemsToOffer = {})
        : CloudItemSelectionProvider (operationManager), items (std::move (itemsToOffer))
    {
    }

    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return items; }

    std::vector<CloudItem> items;
};

using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;

class SampleBrowserTest : public ::testing::Test
{
protected:
    SampleBrowserTest()
    {
        auto& appOptions = *zel::getAppOptions();
        appOptions.setValue (SettingsKeys::username, userName);
        appOptions.setValue (SettingsKeys::key1, zel::encipherStoredPassword ("secret"));
        appOptions.setValue (SettingsKeys::server_selection, 0);

        // Every test is a first start: from the third on the advice would cover the browser.
        appOptions.setValue (SettingsKeys::startup_count, 0);

        // The first-steps window would stand over the browser at every start; the tests that
        // want it open it themselves.
        appOptions.setValue (SettingsKeys::show_first_steps, false);

        // These tests look at the library page's tree alone; its double-pane view (the default)
        // has tests of its own with the library tree.
        appOptions.setValue (SettingsKeys::user_library_dual_view, false);

        svshelltest::installClassifiers();
    }

    ViewStack& stack() { return browser->getViewStack(); }

    /** Waits until the start-up's queue is at its last step (which stays, polling, until an
        overlay shows), so that nothing of the start comes in the middle of a test: its last step
        shows the launch page, whose selection replaces the one a test hands the browser, and its
        first synchronisation's progress comes before it.
    */
    void waitForStartUpsLastStep()
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this]
            {
                const auto* queue = browser->getStartupQueue();
                return queue != nullptr && queue->getNumSteps() <= 1;
            }));
        svtest::deliverPendingMessages();
    }

    /** Brings the launch page to the front, as the start-up's last step does. Until then the
        "Explore" page is current, and it hides the audition player and draws a dark page.
    */
    void showLaunchPage()
    {
        ASSERT_NE (stack().showLayerNamed ("Launch Page"), nullptr);
        ASSERT_TRUE (browser->getAuditionPlayer().isVisible());
    }

    /** Waits until the session's first catalogue update has replaced the products table with the
        service's catalogue: rows a test adds before then would go with it.
    */
    bool waitForFirstCatalogueUpdate()
    {
        auto* catalogue = content->getServices().productDatabase.get();
        return catalogue != nullptr &&
               svtest::pumpMessagesUntil ([catalogue] { return catalogue->readUpdateTimestamp() != 0; });
    }

    /** The current page as a page of that kind; null when it is another. */
    template <typename Page> Page* currentPage() { return dynamic_cast<Page*> (stack().getCurrentLayer()); }

    /** The number of open pages of that kind. */
    template <typename Page> int countPages()
    {
        int count = 0;

        for (int i = 0; i < stack().getNumLayers(); ++i)
            count += dynamic_cast<Page*> (stack().getLayer (i)) != nullptr ? 1 : 0;

        return count;
    }

    void SetUp() override
    {
        ASSERT_TRUE (service.started);
        svshelltest::storeCachedTagCatalogue();
        content = std::make_unique<MainContentComponent> (nullptr);
        content->setSize (1200, 800);

        // The splash fades in by 5% per paint before the session goes on.
        for (int i = 0; i < 21; ++i)
            content->createComponentSnapshot (content->getLocalBounds());

        for (int i = 0; i < 200 && content->getSessionState() != MainContentComponent::SessionState::running;
             ++i)
        {
            content->getStartupManager().timerCallback();
            content->advanceSession();
            svshelltest::waitForClientAndAccountRecord (*content);
        }

        ASSERT_EQ (content->getSessionState(), MainContentComponent::SessionState::running);
        browser = content->getServices().sampleBrowser.get();
        database = content->getServices().localDatabase.get();
        ASSERT_NE (browser, nullptr);
        ASSERT_NE (database, nullptr);

        // The first pages come with the start-up queue, shortly after the browser is made.
        ASSERT_TRUE (
            svtest::pumpMessagesUntil ([this] { return browser->getLibrarySelection() != nullptr; }));
    }

    void TearDown() override
    {
        // An error logged near a test's end or while the program shuts down reaches the user as
        // a message posted to the message thread: it is delivered now, while the test's own
        // notification recorder still takes it, and never shows up in the test that follows.
        svtest::deliverPendingMessages();
        content.reset();
        svtest::deliverPendingMessages();
    }

    /** A folder directly under the library root, written as the sync or the user content would. */
    CloudItem addRootFolder (const juce::String& name, juce::uint64 flags)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database->getDb(), uuid, SpecialUuids::rootItem, name, true, flags);
        return CloudItem::forUuid (*database, uuid);
    }

    std::vector<juce::Uuid> selectedInLibrary() const
    {
        std::vector<juce::Uuid> uuids;

        for (auto& item : browser->getLibrarySelection()->getSelectedItems (0))
            uuids.push_back (item.getUuid());

        return uuids;
    }

    static constexpr juce::uint64 userContent = (juce::uint64)1 << CloudItemFlags::USER_CONTENT;
    static constexpr juce::uint64 cloudStorage = (juce::uint64)1 << CloudItemFlags::CLOUD_STORAGE;

    juce::String userName =
        juce::String ("browser-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    svapitest::ApiTestServer service{{{userName.toStdString(), "secret"}}};
    std::unique_ptr<MainContentComponent> content;
    SampleBrowser* browser = nullptr;
    LocalSampleDatabase* database = nullptr;
};
} // namespace samplebrowsertest
