#pragma once

// What the content page tests share: the tag catalogue and product catalogue of the header part
// tests, a page stack in a main window whose width the test sets, and the stand-in service
// signed in as its demo account, from which the pages download their items.

#include "api/api_test_server.h"
#include "header_parts_test_support.h"

#include <browser/sv_view_stack.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_garbage_collector.h>
#include <network/curl_manager.h>
#include <product_content/sv_product_content_browser.h>
#include <ui/application_commands.h>
#include <ui/sv_layout_holder.h>
#include <zel/zel_app_options.h>

namespace contentpagetest
{
inline constexpr const char* demoUser = "demo";
inline constexpr const char* demoPassword = "demo-password";

/** The demo account's public collection holding two items of its own, and a private one. */
inline const juce::Uuid sharedCollection ("c2a95f38-7e16-4b0d-9c43-8f5e21a6d047");
inline const juce::Uuid privateCollection ("b8e41c07-52d3-4f9a-a6e2-1d7c30f84b25");

/** Counts the bus messages of the numbers it is registered for. */
class BusCounter : public SimpleMessageManager::Handler
{
public:
    BusCounter (SimpleMessageManager& busToWatch, std::initializer_list<int> ids) : bus (busToWatch)
    {
        for (auto id : ids)
            bus.registerHandler (id, this);
    }

    ~BusCounter() override { bus.removeHandler (this); }

    void handle (int id, SimpleMessageManager::MessageBase*) override { ++counts[id]; }

    std::map<int, int> counts;

private:
    SimpleMessageManager& bus;
};

class ContentPageFixture : public headerpartstest::TagFixture
{
protected:
    using Page = SvProductContentBrowser;

    void SetUp() override
    {
        TagFixture::SetUp();
        ASSERT_TRUE (client.signIn (demoUser, demoPassword));

        context.apiClient = client.api.get();
        context.appOptions = &options;
        context.mainContentComponent = &mainWindow;
        context.itemNotifier = &notifier;

        mainWindow.setSize (1200, 800);
        stack = std::make_unique<ViewStack> (context, layoutHolder, commands, nullptr);
        stack->setBounds (0, 0, 1000, 700);
        mainWindow.addAndMakeVisible (*stack);
    }

    void TearDown() override
    {
        stack.reset();

        // Closed pages go once their download has ended; the collector must not be the one to
        // delete them as it goes itself (their headers hand it their buy panels).
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return collector->getNumPending() == 0; }, 30000));
        TagFixture::TearDown();
    }

    /** A page of the key, added to the stack as its current page. */
    Page* open (const Page::ContentKey& key, int seed = 4321)
    {
        auto* page = new Page (context, [this] { ++playerClears; }, key, *stack, seed);
        EXPECT_TRUE (stack->addLayer (page, true));
        return page;
    }

    Page* openProduct (int productId) { return open ({juce::Uuid::null(), productId}); }
    Page* openCollection (const juce::Uuid& collection) { return open ({collection, -1}); }

    /** Waits until the page has loaded and its list shows its first results. */
    static ::testing::AssertionResult waitUntilListed (Page& page, size_t count)
    {
        if (!svtest::pumpMessagesUntil ([&page] { return !page.isLoading(); }, 30000))
            return ::testing::AssertionFailure() << "the page did not finish loading";

        if (!svtest::pumpMessagesUntil (
                [&page, count]
                { return !page.getResultsView().isSearchRunning() && page.getResultsView().getResults().size() == count; },
                30000))
            return ::testing::AssertionFailure()
                   << "the list shows " << page.getResultsView().getResults().size() << " items, not " << count;

        return ::testing::AssertionSuccess();
    }

    /** A collection row as the collections store announces one. */
    static SvCollectionRow row (const juce::Uuid& collection, const juce::String& name, int visibility)
    {
        SvCollectionRow r;
        r.id = collection;
        r.name = name;
        r.shared = visibility;
        r.owned = true;
        return r;
    }

    svapitest::SignedInClient client{{{demoUser, demoPassword}}, {demoUser}};
    CurlManager network; // the application's one network worker, through which transfers can be cancelled
    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "app_options.xml"};
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    juce::Component mainWindow;
    juce::Component browserArea;
    LayoutHolder layoutHolder{browserArea, {}};
    GarbageCollector::SharedReference collector;
    std::unique_ptr<ViewStack> stack;
    int playerClears = 0;
};
} // namespace contentpagetest
