// Opening a product's page of 2,000 items downloaded from the stand-in web service on loopback:
// the time from the page's construction to its first listed result and to the content's tags
// (what its tag bar and mini search offer), against the same 2,000 items already local (a
// collection the collections store holds, which the page lists without a download). Part of
// store_bench; see bench/README.md.

#include "bench_standin_service.h"

#include "../tests/common/sv_recording_status.h"

#include <api/sv_api.h>
#include <browser/sv_view_stack.h>
#include <collections/sv_collections.h>
#include <database/local_sample_database.h>
#include <devserver/sv_dev_server.h>
#include <foundation/sv_garbage_collector.h>
#include <foundation/sv_message_manager.h>
#include <network/curl_manager.h>
#include <network/sv_transfer_options.h>
#include <product_content/sv_product_content_browser.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/sv_tag_manager.h>
#include <sync/cloud_item_inbound_synchroniser.h>
#include <sync/sv_account_information.h>
#include <ui/application_commands.h>
#include <ui/sv_layout_holder.h>

#include <zel/zel_app_options.h>
#include <zel/zel_stored_password.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
// Sizes the generated product, the check on the local copy and the full list each opening waits
// for, so both modes list the same number of items.
constexpr int pageItems = 2000;
constexpr int productWithTwoPacks = 104; // 20 catalogue items; the rest are generated
constexpr const char* pageUser = "bench";
const juce::Uuid localCollection ("b0000000-0000-4000-8000-000000002000");

// Runs the message loop on the calling thread until the condition holds, and returns false once
// the limit has passed. The condition is tested before any dispatching, so one that already holds
// returns at once. Call it on the message thread, as it dispatches that thread's messages.
bool pumpPageUntil (const std::function<bool()>& condition, int limitMs = 120000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)limitMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        // Slices of about 1 ms let callbacks and repaints run between tests, which also makes
        // about 1 ms the resolution of the times measured through this loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

// Answers the tag manager locally: the service is always ready and a download leaves the XML
// pointer as it was, so no tag request adds to the timings.
struct NoTagDownload : public svsdk::TagManagerApiInterface
{
    bool isTagServiceReady() override { return true; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

/**
    The stand-in with every product listing 1,980 generated items more, a client signed in to it
    through the application's one network worker, and what a page needs of the browser: the bus,
    a tag catalogue and its painter, a page stack, and a collections store holding one collection
    of the same 2,000 items.
*/
struct PageBench
{
    // Any failure leaves its text in error instead of throwing. An early return leaves the later
    // pointers null, so check error before calling open.
    PageBench()
    {
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("sonivault_product_page_bench", {}, false);
        folder.createDirectory();
        const auto authority = folder.getChildFile ("ca");
        juce::ChildProcess process;

        if (!process.start (juce::StringArray{
                "/bin/sh",
                juce::File (SV_REPOSITORY_ROOT).getChildFile ("tools/standins/devserver/make-test-ca.sh").getFullPathName(),
                authority.getFullPathName()}) ||
            !process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        {
            error = "could not make the certificate authority";
            return;
        }

        const auto bundle = SslCertificateBundle::getBundleFile();
        bundle.getParentDirectory().createDirectory();
        authority.getChildFile ("ca.pem").copyFileTo (bundle);

        DevServer::Options options;
        // Port 0 asks the system for a free port. The real numbers exist only after start, which
        // is why the client is pointed at the server further down.
        options.port = 0;
        options.apiPort = 0;
        options.certificateFile = authority.getChildFile ("server.pem");
        options.keyFile = authority.getChildFile ("server.key");
        options.dataFolder = folder.getChildFile ("state");
        // The same string serves as the map's key and value here and as both sign-in arguments
        // below; the two places have to agree.
        options.users[pageUser] = pageUser;
        // 2,000 - 20 = 1,980 generated items, which with the product's 20 catalogue items make up
        // the 2,000 the page must list.
        options.extraProductItems = pageItems - 20;
        options.log = [] (const std::string&) {};
        std::string startError;

        if (!server.start (options, startError))
        {
            error = startError;
            return;
        }

        pointClientAtStandin (server, pageUser, pageUser);

        network = std::make_unique<CurlManager>();
        api = std::make_unique<SonivaultApi> (status);
        api->loginWithStoredCredentials();

        // Sign-in finishes while messages are being dispatched. Being ready does not by itself
        // mean success, so the login state is tested as well.
        if (!pumpPageUntil ([this] { return api->isReady(); }) || api->loginState.load() != GenericApi::loggedIn)
        {
            error = "the client did not sign in";
            return;
        }

        // Built in order of dependence: the account refers to the client, and the collections
        // store to both. The destructor takes them down in reverse.
        account = std::make_unique<SvAccountInformation> (*api, bus);
        collections = std::make_unique<SvCollections> (folder.getChildFile ("localCollections.db"), bus, tags,
                                                       library, *api, *account, false);

        // The collection, and the same 2,000 items in its own database, written as the product's
        // download writes them.
        SvCollectionRow row;
        row.id = localCollection;
        row.name = "Two thousand";
        row.owned = true;
        std::vector<SvCollectionRow> rows{row};
        // Registers the collection as if the server had listed it. This has to come before its
        // database is asked for by the same id.
        collections->applyServerCollections (rows);

        if (auto* items = collections->openCollectionDatabase (localCollection))
        {
            CloudItemInboundSynchroniser::Services download;
            download.database = items;
            download.api = api.get();
            download.timestampFolder = folder;
            CloudItemInboundSynchroniser synchroniser (std::move (download));
            const auto result = synchroniser.syncProductContent (productWithTwoPacks);
            // Counted before the release, after which the pointer is no longer used here.
            const auto count = items->getItemCount();
            collections->releaseCollectionDatabase (localCollection);

            // The database must count one item more than the page lists: 2,001 for 2,000.
            if (result != 0 || count != pageItems + 1)
                error = "the local collection did not receive the items";
        }
        else
        {
            error = "the collections store holds no database of the collection";
        }

        // The context holds plain pointers to members of this object, so they must outlive the
        // page stack and this object must stay where it is in memory.
        context.apiClient = api.get();
        context.messageManager = &bus;
        context.tagManager = &tags;
        context.tagLookAndFeel = &tagPainter;
        context.appOptions = zel::getAppOptions();
        context.collections = collections.get();
        context.mainContentComponent = &mainWindow;
        mainWindow.setSize (1400, 900);
        stack = std::make_unique<ViewStack> (context, layoutHolder, commands, nullptr);
        stack->setBounds (0, 0, 1200, 800);
        mainWindow.addAndMakeVisible (*stack);
    }

    // The stack goes first, because its pages use the services through the context. Pending
    // deletions are then pumped out while those services still exist. The folder is deleted last,
    // once the store and the server that keep files in it are gone.
    ~PageBench()
    {
        stack.reset();
        pumpPageUntil ([this] { return collector->getNumPending() == 0; }, 30000);
        collections.reset();
        account.reset();
        api.reset();
        network.reset();
        server.stop();
        SonivaultApi::resetServiceAddresses();
        folder.deleteRecursively();
    }

    /** Opens the page and times it: to its first listed result, and to the content's tags. */
    bool open (const SvProductContentBrowser::ContentKey& key, double& toFirstResult, double& toTags)
    {
        using Clock = std::chrono::steady_clock;
        // Started before the page is constructed, so both times include construction.
        const auto start = Clock::now();
        auto* page = new SvProductContentBrowser (context, {}, key, *stack, 1234);
        stack->addLayer (page, true);

        // Shared by the two waits below, since tags may arrive before or after the first result.
        // With tags at 40 ms and a result at 90 ms, the first wait sets toTags to 0.04,
        // toFirstResult becomes 0.09 and the second wait returns at once.
        bool tagsSeen = false;
        const auto listed = pumpPageUntil (
            [&]
            {
                if (!tagsSeen && !page->getTagStateCache().getAvailableTags().empty())
                {
                    tagsSeen = true;
                    toTags = std::chrono::duration<double> (Clock::now() - start).count();
                }

                return !page->getResultsView().getResults().empty();
            });
        toFirstResult = std::chrono::duration<double> (Clock::now() - start).count();

        const auto tagged = pumpPageUntil (
            [&]
            {
                if (!tagsSeen && !page->getTagStateCache().getAvailableTags().empty())
                {
                    tagsSeen = true;
                    toTags = std::chrono::duration<double> (Clock::now() - start).count();
                }

                return tagsSeen;
            });

        // The whole list, before the page goes, so that each opening starts alike.
        const auto whole = pumpPageUntil ([page] {
            // Needs a finished search and exactly 2,000 results; any other number runs into the
            // time limit and fails the opening.
            return !page->getResultsView().isSearchRunning() && page->getResultsView().getResults().size() == pageItems;
        });

        stack->removeLayer (page);
        // Lets the removed page's deferred deletion finish here, so that its cost does not fall
        // into the next opening's time.
        pumpPageUntil ([this] { return collector->getNumPending() == 0; }, 30000);
        return listed && tagged && whole;
    }

    juce::File folder;
    std::string error;
    svtest::RecordingStatus status;
    DevServer server;
    std::unique_ptr<CurlManager> network;
    std::unique_ptr<SonivaultApi> api;
    SimpleMessageManager bus;
    NoTagDownload tagService;
    // Initialised from tagService, as tagPainter is from tags and bus. Members are built in the
    // order they are declared, so keep each one below those it refers to.
    svsdk::TagManager tags{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    SvTagLookAndFeel tagPainter{tags, bus};
    LocalSampleDatabase library{juce::File(), juce::File(), nullptr, false, nullptr, nullptr};
    std::unique_ptr<SvAccountInformation> account;
    std::unique_ptr<SvCollections> collections;
    SystemContext context;
    juce::ApplicationCommandManager commandManager;
    ApplicationCommands commands{commandManager, "SONIVAULT"};
    juce::Component mainWindow, browserArea;
    LayoutHolder layoutHolder{browserArea, {}};
    GarbageCollector::SharedReference collector;
    std::unique_ptr<ViewStack> stack;
};

// Shared by both modes, so that the server, sign-in and local copy are set up once.
std::unique_ptr<PageBench> pageBench;

/** mode 2: the product's page, downloading its 2,000 items; mode 0: the local collection's. */
void productPageOpening (benchmark::State& state)
{
    if (pageBench == nullptr)
        pageBench = std::make_unique<PageBench>();

    // A failed set-up is kept, not retried, so each mode is skipped with the same message.
    if (!pageBench->error.empty())
    {
        state.SkipWithError (pageBench->error.c_str());
        return;
    }

    // A key names either a product, with a null collection id, or a collection, with product -1.
    // Any mode but 2 selects the local collection.
    const auto key = state.range (0) == 2 ? SvProductContentBrowser::ContentKey{juce::Uuid::null(), productWithTwoPacks}
                                          : SvProductContentBrowser::ContentKey{localCollection, -1};
    double tagsTotal = 0.0;
    int runs = 0;

    for (auto _ : state)
    {
        double toFirstResult = 0.0, toTags = 0.0;

        if (!pageBench->open (key, toFirstResult, toTags))
        {
            state.SkipWithError ("the page did not list its items");
            return;
        }

        // Manual time is given in seconds and covers only the wait for the first result, leaving
        // out the wait for the full list and the clean-up.
        state.SetIterationTime (toFirstResult);
        tagsTotal += toTags;
        ++runs;
    }

    // The mean in milliseconds: five openings totalling 0.6 s give 1000 * 0.6 / 5 = 120.
    state.counters["toTags_ms"] = runs > 0 ? 1000.0 * tagsTotal / runs : 0.0;
    state.counters["items"] = pageItems;
}
} // namespace

// Call this while the message manager still exists, because the destructor pumps the message loop;
// leaving it to static destruction would be too late.
void releaseProductPageBench()
{
    pageBench.reset();
}

// The count is fixed at five because each opening takes longer than the time it reports; a count
// chosen from the reported time could make the run very long.
BENCHMARK (productPageOpening)
    ->ArgNames ({"mode"})
    ->Arg (2)
    ->Arg (0)
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
