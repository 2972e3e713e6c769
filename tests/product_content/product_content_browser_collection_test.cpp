// A collection's page over the stand-in service: a collection the store lacks is downloaded, the
// page follows the bus messages of its own collection only, and the banner over a public
// collection holding the user's own items comes, filters and goes.

#include "product_content_browser_test_support.h"

#include <gtest/gtest.h>

namespace contentpagecollection
{
using contentpagetest::BusCounter;
using contentpagetest::ContentPageFixture;
using contentpagetest::privateCollection;
using contentpagetest::sharedCollection;
using Page = SvProductContentBrowser;

template <int N, typename T> void post (SimpleMessageManager& bus, T payload)
{
    bus.post<SimpleMessageManager::Message<N, T>> (std::move (payload));
    svtest::deliverPendingMessages();
}

class ContentPageCollectionTest : public ContentPageFixture
{
protected:
    /** The shared collection's page, loaded; its list holds the collection's 5 + 2 items. */
    Page* openSharedCollection()
    {
        auto* page = openCollection (sharedCollection);
        EXPECT_TRUE (waitUntilListed (*page, 7));
        return page;
    }
};

TEST_F (ContentPageCollectionTest, ACollectionTheStoreLacksIsDownloadedAndListed)
{
    auto* page = openSharedCollection();
    EXPECT_EQ (page->getSourceMode(), Page::downloadedCollection);
    EXPECT_EQ (page->getItemDisplayMode(), 2);
    EXPECT_EQ (page->getContentUuid(), sharedCollection);
    EXPECT_EQ (page->getResultsSource().pageKind, PageSearchContext::collectionPage);
    EXPECT_EQ (page->getResultsSource().collectionId, sharedCollection);
    EXPECT_EQ (page->getResultsSource().productId, -1);
    EXPECT_EQ (page->getDatabaseInUse()->countUserContentFiles(), 2);
    EXPECT_TRUE (page->describeSource().startsWith ("sonivault://collection/" + sharedCollection.toDashedString() +
                                                    "?sortSeed=4321"));
}

TEST_F (ContentPageCollectionTest, OnlyMessagesOfThePagesOwnCollectionChangeIt)
{
    auto* page = openSharedCollection();
    const juce::Uuid another ("c0110000-0000-4000-8000-0000000000ff");
    BusCounter pagesChanged (bus, {7});
    const auto searches = page->getResultsView().getNumSearchesStarted();

    // Another collection's row, items, sync and deletion leave the page as it is.
    post<54> (bus, row (another, "Elsewhere", 1));
    post<49> (bus, another);
    post<48> (bus, row (another, "Elsewhere", 1));
    post<53> (bus, another);
    post<51> (bus, another);
    EXPECT_EQ (page->getTitle(), juce::String());
    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), searches);
    EXPECT_EQ (pagesChanged.counts[7], 0);
    ASSERT_EQ (stack->getNumLayers(), 1);

    // Its own row renames the page and its tab (message 7).
    post<54> (bus, row (sharedCollection, "Low End, renamed", 0));
    EXPECT_EQ (page->getTitle(), "Low End, renamed");
    EXPECT_GE (pagesChanged.counts[7], 1);

    // Its items changed: the list searches again, in place.
    post<49> (bus, sharedCollection);
    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), searches + 1);

    // Its content came in again: the row, and another search.
    post<48> (bus, row (sharedCollection, "Low End", 0));
    EXPECT_EQ (page->getTitle(), "Low End");
    EXPECT_EQ (page->getResultsView().getNumSearchesStarted(), searches + 2);
    post<53> (bus, sharedCollection);

    // The headers' relayout follows the header's mode: expanded hides the list.
    page->getHeader().setDisplayMode (ContentHeader::expanded);
    bus.post<ContentHeader::RelayoutMessage>();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (page->getResultsView().isVisible());
    EXPECT_EQ (page->getHeader().getBounds(), page->getLocalBounds());
    page->getHeader().setDisplayMode (ContentHeader::normal);
    bus.post<ContentHeader::RelayoutMessage>();
    svtest::deliverPendingMessages();
    EXPECT_TRUE (page->getResultsView().isVisible());

    // Its deletion closes the tab.
    juce::Component::SafePointer<juce::Component> alive (page);
    post<51> (bus, sharedCollection);
    EXPECT_EQ (stack->getNumLayers(), 0);
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&alive] { return alive == nullptr; }));
}

TEST_F (ContentPageCollectionTest, TheBannerShowsForAPublicCollectionWithOwnItemsFiltersAndCloses)
{
    auto* page = openSharedCollection();
    auto& banner = page->getBanner();
    EXPECT_FALSE (page->isBannerWanted()) << "the record has not said the collection is shared yet";

    // Public: the banner at the bottom, 20 pixels over the rest of the page.
    post<54> (bus, row (sharedCollection, "Low End", SvCollectionRow::publicVisibility));
    ASSERT_TRUE (page->isBannerWanted());
    EXPECT_TRUE (banner.isVisible());
    EXPECT_EQ (banner.getBounds(), juce::Rectangle<int> (0, page->getHeight() - 20, page->getWidth(), 20));
    EXPECT_EQ (page->getResultsView().getBottom(), page->getHeight() - 20);
    EXPECT_EQ (banner.getSeeItemsButton().getName(), "see_items_button");
    EXPECT_EQ (banner.getCloseButton().getName(), "close_button");
    EXPECT_TRUE (banner.getMessage().isVisible());

    // "See items": the list shows the user's own items only.
    page->getSearchQuery().setTagState (juce::Uuid ("3c6dfcf5-5c1d-4672-baed-d917162af80f"), 1);
    banner.getSeeItemsButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (page->getSearchQuery().getProperty ("string").toString(), "flags:256");
    EXPECT_TRUE (page->getSearchQuery().getIncludedTags().empty()) << "the query was cleared first";
    EXPECT_TRUE (svtest::pumpMessagesUntil (
        [page] { return !page->getResultsView().isSearchRunning() && page->getResultsView().getResults().size() == 2; }));

    // The cross hides it; the next check that finds it wanted shows it again.
    banner.getCloseButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (page->getResultsView().getBottom(), page->getHeight());
    post<49> (bus, sharedCollection);
    EXPECT_TRUE (banner.isVisible());

    // Private again: no banner.
    post<54> (bus, row (sharedCollection, "Low End", SvCollectionRow::privateVisibility));
    EXPECT_FALSE (banner.isVisible());
}

TEST_F (ContentPageCollectionTest, APrivateCollectionNeverShowsTheBannerAndANarrowWindowHidesTheHeader)
{
    auto* page = openCollection (privateCollection);
    ASSERT_TRUE (waitUntilListed (*page, 6));
    post<54> (bus, row (privateCollection, "Demo Drums", SvCollectionRow::privateVisibility));
    EXPECT_FALSE (page->isBannerWanted());
    EXPECT_EQ (page->getDatabaseInUse()->countUserContentFiles(), 0);

    // A public collection without own items shows none either.
    post<54> (bus, row (privateCollection, "Demo Drums", SvCollectionRow::publicVisibility));
    EXPECT_FALSE (page->isBannerWanted());

    EXPECT_TRUE (page->getHeader().isVisible());
    mainWindow.setSize (690, 800);
    page->resized();
    EXPECT_FALSE (page->getHeader().isVisible());
    EXPECT_EQ (page->getResultsView().getBounds(), page->getLocalBounds());
}
} // namespace contentpagecollection
