#pragma once

// What the tests of the page headers share: the header parts' catalogue, tags and content, a
// page stack for the buy panels' selection, a price service whose answer the test can hold,
// and the garbage collector that replaced pack panels go to.

#include "header_parts_test_support.h"

#include "browser/view_stack_harness.h"
#include "common/sv_recording_status.h"

#include <api/sv_api.h>
#include <browser/sv_cloud_item_selection_provider.h>
#include <browser/sv_page_search_context.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_garbage_collector.h>
#include <product_content/sv_content_header.h>
#include <purchases/sv_purchase_buttons_panel.h>

#include <atomic>
#include <memory>

namespace contentheadertest
{
using namespace headerpartstest;

/** The web service's price look-up, which the test may hold until it lets it go (for 30 s at
    most): a slow answer that no cancellation cuts short, so the panel's thread keeps running.
*/
class HeldPriceApi : public SonivaultApi
{
public:
    using SonivaultApi::SonivaultApi;

    int getPackPriceInfo (int, PackPriceInfo* info) override
    {
        ++lookups;
        inLookup = true;
        const auto giveUp = juce::Time::getMillisecondCounter() + 30000;

        while (hold && juce::Time::getMillisecondCounter() < giveUp)
            release.wait (5);

        inLookup = false;
        *info = PackPriceInfo{};
        return ServerOutcome::success;
    }

    std::atomic<int> lookups{0};
    std::atomic<bool> hold{false}, inLookup{false};
    juce::WaitableEvent release;
};

/** A results view reduced to an empty selection. */
class NoSelection : public CloudItemSelectionProvider
{
public:
    NoSelection() : CloudItemSelectionProvider (nullptr) {}
    double getSelectedBpm() override { return -1.0; }
    bool selectItem (const juce::Uuid&, int) override { return false; }
    std::vector<CloudItem> getSelectedItems (int) override { return {}; }
};

class ContentHeaderFixture : public TagFixture
{
protected:
    void SetUp() override
    {
        TagFixture::SetUp();
        context.apiClient = &api;
        source.database = &content;
        source.query = &query;
        source.services = &context;
    }

    void TearDown() override
    {
        api.hold = false;
        api.release.signal();
        header = nullptr;
        // Whatever the collector still holds goes before the services it uses.
        EXPECT_TRUE (svtest::pumpMessagesUntil ([this] { return collector->getNumPending() == 0; }));
    }

    ProductContentHeader& makeProductHeader (int width = 900, int height = 220)
    {
        source.pageKind = PageSearchContext::packPage;
        header = std::make_unique<ProductContentHeader> (context, source, record, stackHarness.stack, &selection);
        header->setSize (width, height);
        return static_cast<ProductContentHeader&> (*header);
    }

    CollectionContentHeader& makeCollectionHeader (int width = 900, int height = 220)
    {
        source.pageKind = PageSearchContext::collectionPage;
        header = std::make_unique<CollectionContentHeader> (context, source, record, stackHarness.stack, &selection,
                                                            &content);
        header->setSize (width, height);
        return static_cast<CollectionContentHeader&> (*header);
    }

    /** Lets the header hear the record's announcement (its first refresh). */
    static void deliverAnnouncements() { svtest::deliverPendingMessages(); }

    /** Lays the header out at a new size as the page does: large from the height it gives. */
    static void layOut (ContentHeader& h, int width, int height, bool large)
    {
        h.setLarge (large);
        h.setSize (width, height);
        h.resized();
    }

    GarbageCollector::SharedReference collector;
    svtest::RecordingStatus apiStatus;
    HeldPriceApi api{apiStatus};
    svtest::ViewStackHarness stackHarness;
    NoSelection selection;
    PageSearchContext source;
    std::unique_ptr<ContentHeader> header;
};
} // namespace contentheadertest
