/*
 * Registers, on a page column, a builder for each widget type name, which turns a row's attributes
 * and items into a component. A builder may return null when its row has nothing to show. Most
 * widgets are complete once built, but a "Collections" carousel is returned empty and filled later
 * by a pool job that fetches and converts the list. "Show all" actions look for the enclosing view
 * stack only when they run, because a widget has no parent yet while it is being built.
 */
#include "sv_page_widget_factory.h"

#include "sv_banner_tiles.h"
#include "sv_carousel_auto_scroll.h"
#include "sv_carousel_prev_next_show_all.h"
#include "sv_collection_search_page.h"
#include "sv_home_page_header.h"
#include "sv_page_widgets.h"
#include "sv_product_grid_view.h"
#include "sv_sidebar_widgets.h"
#include "sv_store_tiles.h"

#include <api/generic_api.h>
#include <api/sv_collection_row.h>
#include <browser/sv_view_stack.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_thread_pool.h>
#include <svsdk/sv_tag_manager.h>

#include <set>
#include <utility>

namespace
{
// Problems logged here appear under the page description's source name, so that is the name to
// search the log for.
constexpr const char* widgetLogSource = "sv_page_description";

void logWidgetProblem (int criticality, int line, const juce::String& message, const juce::String& data = {})
{
    LogEvent event ({}, criticality, message, widgetLogSource, line);

    if (data.isNotEmpty())
        event.withAdditionalData (data);

    event.post();
}

bool isTrue (const SvPageDescription::Row& row, const char* name)
{
    // Case does not matter, but only the word itself counts: "TRUE" is true, while "1", "yes" and
    // an empty value are false.
    return row.getAttribute (name).equalsIgnoreCase ("true");
}

/** Pushes a page on the view stack the widget sits in; nothing happens outside one. */
void openPageAbove (juce::Component& widget, std::unique_ptr<ViewStackLayer> page)
{
    // The page is released only once a stack is found; without one, the unique_ptr deletes it on
    // return.
    if (auto* stack = widget.findParentComponentOfClass<ViewStack>())
        stack->addLayer (page.release(), true);
}

/** The header of a page section; it owns the link context its buttons use. */
struct HeaderContextHolder
{
    HomePageContext headerContext;
};

// The holder has to stay the first base: bases are built in order, so the context exists before
// HomePageHeader receives its address, and it is destroyed after the header.
class PageHeaderWidget : private HeaderContextHolder, public HomePageHeader
{
public:
    PageHeaderWidget (SimpleMessageManager* bus, const juce::String& title, bool packs, bool collections)
        : HeaderContextHolder{HomePageContext{bus}}, HomePageHeader (&headerContext, title, packs, collections)
    {
    }
};

// Carries the result from the pool thread to the message thread. The set merges tags shared
// between collections: {a, b} and {b, c} become {a, b, c}.
struct LoadedCollections
{
    std::vector<SvPageLinkableItem> items;
    std::set<juce::Uuid> tags;
};
} // namespace

//==============================================================================
void SvPageWidgetFactory::loadCollectionsCarousel (const AppServices& services,
                                                   SvCarouselComponentPrevNextShowAll& carousel,
                                                   const juce::String& address)
{
    if (services.threadPool == nullptr || services.threadPool->isShutdown || services.api == nullptr)
        return;

    if (address.trim().isEmpty())
    {
        logWidgetProblem (Criticality::warning, __LINE__, "Collections has no api_url");
        return;
    }

    // The pool work captures these pointers and the address by value and never the carousel, which
    // belongs to the message thread and may be deleted while the request runs.
    auto* api = services.api;
    auto* tagManager = services.tagManager;

    // The carousel is passed as the job's owner, and the delivery step below relies on that: it
    // holds a plain reference and must not run once the carousel is gone.
    auto job = makeLambdaJob (
        *services.threadPool, &carousel, collectionsLoaderName,
        [api, tagManager, address]
        {
            LoadedCollections loaded;
            std::vector<SvCollectionRow> rows;

            // A failed request returns the same empty result as an empty list, so the delivery
            // step cannot tell the two apart.
            if (api->getCollectionList (rows, address) != ServerOutcome::success)
                return loaded;

            for (const auto& row : rows)
            {
                // Every listed collection is shown, whatever its tags; the test below filters only
                // the tags handed to the search page.
                loaded.items.push_back (SvPageLinkableItem::fromCollection (row));

                // A null tag is always kept. Without a tag manager no other tag passes, so the
                // search then opens with the null tag or with none.
                for (const auto& tag : row.tags)
                    if (tag.isNull() || (tagManager != nullptr && tagManager->containsTag (tag)))
                        loaded.tags.insert (tag);
            }

            return loaded;
        },
        [&carousel, services] (LoadedCollections loaded)
        {
            // The tags are copied into the action because the loaded result ends with this
            // callback, while the button can be clicked much later.
            carousel.setShowAllAction (
                [&carousel, services, tags = loaded.tags]
                {
                    openPageAbove (carousel, std::make_unique<SvCollectionSearchPage> (services, tags, juce::String(),
                                                                                      juce::Uuid::null(), 1, 1));
                });
            carousel.setItems (std::move (loaded.items));
        });

    services.threadPool->addJob (std::move (job));
}

//==============================================================================
void SvPageDescription::Column::registerWidgetTypes()
{
    // Each builder reaches the services through this column only; rows are read, never kept.
    widgetTypes["FreeAndExclusiveLinks"] = [this] (const Row&, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<FreeAndExclusiveLinks> (services); };

    // Like the other builders that capture this, it holds the column's address, so it may run only
    // while the column still exists at that address.
    widgetTypes["Header"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        return std::make_unique<PageHeaderWidget> (services.messageBus, row.getAttribute ("title"),
                                                   isTrue (row, "showAllPacks"), isTrue (row, "showAllCollections"));
    };

    widgetTypes["Separator"] = [] (const Row&, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<SeparatorRow>(); };

    widgetTypes["ProductTitle"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<SvPagesProductTitleWidget> (services, SvPagesProductTitleWidget::Title::fromRow (row)); };

    widgetTypes["MainHorizontalSlider"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        // An empty slider is not built at all, unlike the top slider below, which accepts a row
        // without items.
        if (row.items.empty())
            return nullptr;

        std::unique_ptr<CarouselTileFactory> tiles;

        // Any other type, including none, gets the cover tiles.
        if (row.getAttribute ("type").equalsIgnoreCase ("banner_minimal"))
            tiles = std::make_unique<ProductMiniBannerTileFactory> (services);
        else
            tiles = std::make_unique<ProductCoverTileFactory> (services);

        const auto title = row.getAttribute ("title");
        auto carousel = std::make_unique<SvCarouselComponentPrevNextShowAll> (title, std::move (tiles));
        carousel->setItems (row.items);

        // The action outlives this call, so it takes copies of the title, the items and the
        // services; "services = services" copies the member, where naming it in the body alone
        // would need this. The raw widget pointer holds because the carousel itself keeps the
        // action.
        carousel->setShowAllAction (
            [widget = carousel.get(), services = services, title, items = row.items]
            { openPageAbove (*widget, std::make_unique<ProductGridView> (services, title, items)); });

        return carousel;
    };

    widgetTypes["Collections"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        auto title = row.getAttribute ("title");

        if (title.isEmpty())
            title = SvPageWidgetFactory::defaultCollectionsTitle;

        auto carousel = std::make_unique<SvCarouselComponentPrevNextShowAll> (
            title, std::make_unique<DescriptiveCollectionTileFactory> (services));
        // The carousel is still empty when it is returned. Moving the unique_ptr does not move the
        // component, so the reference given to the job stays valid.
        SvPageWidgetFactory::loadCollectionsCarousel (services, *carousel, row.apiUrl);
        return carousel;
    };

    widgetTypes["MainHorizontalTopSlider"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        auto carousel = std::make_unique<SvCarouselComponentAutoScroll> (
            row.getAttribute ("title"), std::make_unique<ProductMainBannerTileFactory> (services));
        // The items are set first, so the movement starts with the row's tiles in place.
        carousel->setItems (row.items);
        carousel->startAutoMove();
        return carousel;
    };

    widgetTypes["SidebarHeading"] = [] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        auto heading = std::make_unique<SidebarHeading> (row.getAttribute ("text"));
        // Only the height counts here: a sidebar gives each widget its width when it lays out the
        // stack.
        heading->setSize (0, SidebarHeading::height);
        return heading;
    };

    widgetTypes["SidebarTextList"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<SidebarTextListWidget> (services, row.items); };

    // A grid inside a page has never been offered; say so rather than leave a silent gap.
    widgetTypes["ProductGrid"] = [] (const Row&, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        logWidgetProblem (Criticality::error, __LINE__, "ProductGrid not available");
        // A real component of no size, not null, stands in for the grid, so the row counts as
        // built yet takes no height of its own.
        auto dummy = std::make_unique<juce::Component> ("dummy");
        dummy->setSize (0, 0);
        return dummy;
    };

    widgetTypes["LargeButtons"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<SvConfigurableButtonBlock> (services, row.items); };

    widgetTypes["SupportArticle"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        // The check guards front(), which is undefined on an empty list. Only the first item is
        // used; further ones are ignored.
        if (row.items.empty())
        {
            logWidgetProblem (Criticality::warning, __LINE__, "SupportArticle has no item specified");
            return nullptr;
        }

        return std::make_unique<SvSupportArticle> (services, row.items.front());
    };

    widgetTypes["MainLogoGrid"] = [this] (const Row& row, juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<MainLogoGridWidget> (services, row.items); };

    widgetTypes["SidebarCoverList"] = [this] (const Row& row,
                                              juce::Viewport*) -> std::unique_ptr<juce::Component>
    { return std::make_unique<SidebarCoverList> (services, row.items, isTrue (row, "number")); };

    widgetTypes["SidebarFullWidthImage"] = [this] (const Row& row,
                                                   juce::Viewport*) -> std::unique_ptr<juce::Component>
    {
        if (row.items.empty())
        {
            logWidgetProblem (Criticality::warning, __LINE__, "SidebarFullWidthImage has no item specified");
            return nullptr;
        }

        // An absent or non-numeric size reads as 0, and trailing text is ignored, so "640px" gives
        // 640.
        return std::make_unique<SidebarFullWidthImage> (services, row.items.front(),
                                                        row.getAttribute ("imagewidth").getIntValue(),
                                                        row.getAttribute ("imageheight").getIntValue());
    };
}
