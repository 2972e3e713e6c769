// A store carousel's work on the message thread: filling it with a page row's 20 cover tiles, and
// one step of its scroll animation (alone, and with the frame it paints), each against the 16.7 ms
// of a 60 Hz frame. The pack grid page over a catalogue of 20,000 products: its construction (the
// catalogue read into items) against its 3000 ms log threshold, and one refilter against a frame.
// A home page shown: the widgets of a dozen rows and 60 tiles made and laid out, against 100 ms.

#include "bench_private_folder.h"

#include "../tests/api/fake_generic_api.h"
#include "../tests/common/sv_recording_status.h"

#include <api/product_information_database.h>
#include <foundation/sv_message_manager.h>
#include <store/sv_carousel_prev_next_show_all.h>
#include <store/sv_page_content.h>
#include <store/sv_product_grid_view.h>
#include <store/sv_store_tiles.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
//==============================================================================
constexpr int catalogueProducts = 20000;

juce::File benchFolder;

/** A catalogue of 20,000 enabled products, filled once: titles with one of four words, eight
    main genres, fifty labels, release dates a day apart. No image addresses, so that tiles made
    in view load nothing.
*/
struct BenchCatalogue
{
    BenchCatalogue()
    {
        auto& db = products.getDatabase();
        db.beginTransaction();
        auto* insert = db.prepare (
            "insert or replace into products (id, title, maingenre, labelname, labelid, releasedAt, enabled) "
            "values (?, ?, ?, ?, ?, ?, 1)");
        const char* words[] = {"Bass", "Drums", "Keys", "Vocals"};
        const char* genres[] = {"House", "Techno", "Hip Hop", "Ambient", "Soul", "World", "Electronic", "Pop"};

        for (int id = 1; id <= catalogueProducts; ++id)
        {
            insert->bindInt64 (1, id);
            insert->bindText (2, "Deep " + juce::String (words[id % 4]) + " Volume " + juce::String (id));
            insert->bindText (3, genres[id % 8]);
            insert->bindText (4, "Label " + juce::String (id % 50));
            insert->bindInt64 (5, id % 50);
            insert->bindText (6, juce::Time (1500000000000LL + (juce::int64)((id * 7919) % catalogueProducts) * 86400000LL)
                                     .toISO8601 (false)
                                     .substring (0, 19));
            insert->step();
            insert->reset();
        }

        db.endTransaction();
        services.products = &products;
        services.messageBus = &bus;
    }

    svtest::RecordingStatus status;
    FakeGenericApi api{status, nullptr};
    SimpleMessageManager bus;
    ProductInformationDatabase products{api, bus};
    AppServices services;
};

std::unique_ptr<BenchCatalogue> benchCatalogue;

BenchCatalogue& getBenchCatalogue()
{
    if (benchCatalogue == nullptr)
        benchCatalogue = std::make_unique<BenchCatalogue>();

    return *benchCatalogue;
}

//==============================================================================
// The tiles being timed: the cover tiles the store's rows show, of products read from the
// catalogue above as the pack grid reads them.

std::unique_ptr<CarouselTileFactory> makeBenchTileFactory()
{
    return std::make_unique<ProductCoverTileFactory> (getBenchCatalogue().services);
}

std::vector<SvPageLinkableItem> makeBenchItems (int count)
{
    auto& catalogue = getBenchCatalogue();
    std::vector<SvPageLinkableItem> items;
    items.reserve ((size_t)count);

    for (int i = 0; i < count; ++i)
        items.push_back (SvPageLinkableItem::fromProduct (1000 + i, catalogue.products));

    return items;
}

//==============================================================================
constexpr int benchTiles = 20;
constexpr int benchCarouselWidth = 1000;

/** A "MainHorizontalSlider" row as a home page shows it, with a clock the benchmark moves. */
struct BenchCarousel
{
    BenchCarousel()
    {
        carousel.setClock ([this] { return now; });
        carousel.setSize (benchCarouselWidth, carousel.getHeight());
        carousel.setItems (makeBenchItems (benchTiles));
    }

    /** One 33 ms tick; a finished scroll starts the next one, to the other end of the row. */
    void step()
    {
        if (!carousel.isAnimating())
            carousel.scrollToPosition (carousel.getTargetPosition() > 0.0f ? 0.0f
                                                                           : carousel.getMaximumPosition());

        now += SvCarouselComponent::animationPeriodMs;
        carousel.animateScroll();
    }

    juce::int64 now = 0;
    SvCarouselComponentPrevNextShowAll carousel{"New Packs", makeBenchTileFactory()};
};

/** setItems() with a page row's 20 items, replacing the 20 tiles of the last call. */
void setItems (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchCarousel bench;
    const auto items = makeBenchItems ((int)state.range (0));

    for (auto _ : state)
        bench.carousel.setItems (items); // the copy is the page's: setItems consumes its vector

    state.counters["tiles"] = bench.carousel.getStripe().getTileCount();
}

/** One animation tick: speed, braking, the view moved. */
void animationStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchCarousel bench;

    for (auto _ : state)
        bench.step();
}

/** One animation tick and the frame it leads to: the whole carousel painted, tiles in view. */
void animationFrame (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchCarousel bench;
    juce::Image frame (juce::Image::ARGB, benchCarouselWidth, bench.carousel.getHeight(), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        bench.step();
        juce::Graphics g (frame);
        bench.carousel.paintEntireComponent (g, false);
    }
}

/** The catalogue form of the pack grid made over the whole catalogue, as "Browse Packs" opens it. */
void gridConstruction (benchmark::State& state)
{
    auto& catalogue = getBenchCatalogue();
    size_t shown = 0;

    for (auto _ : state)
    {
        ProductGridView page (catalogue.services, {}, juce::Uuid::null(), 0, 0);
        shown = page.getShownItems().size();
    }

    state.counters["products"] = (double)shown;
}

/** One refilter, sorted by name: by a text, or with genre 1 by a text and a main genre. With
    shown 1 the grid is 1200 x 800 and makes the tiles in view again; with shown 0 it has no size,
    so the row is the filter and the sort alone.
*/
void refilter (benchmark::State& state)
{
    auto& catalogue = getBenchCatalogue();
    ProductGridView page (catalogue.services, {}, juce::Uuid::null(), 1, 0);
    if (state.range (1) == 1)
        page.getGrid().setSize (1200, 800);
    auto& bar = *page.getFilterBar();
    const auto quiet = std::exchange (bar.onChange, nullptr);

    if (state.range (0) == 1)
        bar.setGenre ("House");

    bar.onChange = quiet;
    bool narrowed = false;

    for (auto _ : state)
    {
        // Alternate between two texts, so that every pass filters and sorts for real.
        bar.setFilterText (narrowed ? "bass" : "volume 1");
        narrowed = !narrowed;
        page.refilter();
    }

    state.counters["shown"] = (double)page.getShownItems().size();
    state.counters["tiles"] = (double)page.getGrid().getTiles().size();
}

//==============================================================================
/** A home page layout as the service answers it: a banner slider of 10 packs, cover sliders of
    20 and 10, a small-banner slider of 10, a logo grid of 10 and the free and exclusive links.
    Prepared as a load prepares it, that is twelve rows with the header and the separators.
*/
std::shared_ptr<const SvPageDescription> makeBenchHomePage()
{
    const auto items = [] (int first, int count)
    {
        juce::String text ("<items>");

        for (int id = first; id < first + count; ++id)
            text << "<item id=\"" << id << "\"/>";

        return text + "</items>";
    };

    const auto layout = juce::parseXML (
        "<page title=\"Home\"><column id=\"main\">"
        "<row><widget id=\"MainHorizontalTopSlider\" title=\"Featured\">" + items (2000, 10) + "</widget></row>"
        "<row><widget id=\"MainHorizontalSlider\" title=\"New Packs\">" + items (2100, 20) + "</widget></row>"
        "<row><widget id=\"MainHorizontalSlider\" title=\"Popular\">" + items (2200, 10) + "</widget></row>"
        "<row><widget id=\"MainHorizontalSlider\" type=\"BANNER_MINIMAL\" title=\"Labels\">" +
        items (2300, 10) + "</widget></row>"
        "<row><widget id=\"MainLogoGrid\">" + items (2400, 10) + "</widget></row>"
        "<row><widget id=\"FreeAndExclusiveLinks\"/></row>"
        "</column></page>");

    SvPageContent::rewriteLayout (*layout, "/");
    return std::make_shared<const SvPageDescription> (getBenchCatalogue().services, *layout);
}

/** setContent() of the home page on the message thread, in a 1200 x 800 viewport as the
    browser shows it: the old rows deleted, the twelve rows' widgets made and laid out.
*/
void homePageSetContent (benchmark::State& state)
{
    const auto description = makeBenchHomePage();
    auto services = getBenchCatalogue().services; // no pool: the page starts no load of its own
    Sv::ViewportWithListener viewport;
    viewport.setSize (1200, 800);
    SvPageContent page (services, "/", nullptr, &viewport);
    viewport.setViewedComponent (&page, false);

    for (auto _ : state)
        page.setContent (description);

    state.counters["rows"] = page.getNumRows();
    viewport.setViewedComponent (nullptr, false);
}
} // namespace

BENCHMARK (homePageSetContent)->Unit (benchmark::kMillisecond);
BENCHMARK (setItems)->ArgNames ({"items"})->Arg (benchTiles)->Unit (benchmark::kMicrosecond);
BENCHMARK (animationStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (animationFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (gridConstruction)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (refilter)
    ->ArgNames ({"genre", "shown"})
    ->Args ({0, 1})
    ->Args ({1, 1})
    ->Args ({0, 0})
    ->Args ({1, 0})
    ->Unit (benchmark::kMillisecond);

/** The product page rows' state (store_bench_product_page.cpp), released with the runtime. */
void releaseProductPageBench();

int main (int argc, char** argv)
{
    return svbench::runInPrivateDataFolder (argc, argv, "sonivault_store_bench", benchFolder,
                                            []
                                            {
                                                benchCatalogue.reset();
                                                releaseProductPageBench();
                                            });
}
