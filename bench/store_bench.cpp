// A store carousel's work on the message thread: filling it with a page row's 20 tiles, and one
// step of its scroll animation (alone, and with the frame it paints), each against the 16.7 ms of
// a 60 Hz frame.

#include <store/sv_carousel_prev_next_show_all.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
//==============================================================================
// The tiles being timed. Plain tiles of the cover tile's size stand in until the cover tiles are
// built; to time those, makeBenchTileFactory() returns the ProductCoverTileFactory and
// makeBenchItems() gives its items (see bench/README.md). Nothing else here changes.

/** A tile of one colour with its title, as cheap as a tile gets: the figures are the carousel's. */
class PlainBenchTile : public juce::Component
{
public:
    PlainBenchTile (juce::Colour fillColour, const juce::String& text) : fill (fillColour), title (text) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (fill);
        g.setColour (juce::Colours::white);
        g.drawText (title, getLocalBounds().removeFromBottom (40), juce::Justification::centred);
    }

private:
    juce::Colour fill;
    juce::String title;
};

/** The cover factory's sizes: tiles 238 × 305, 16 apart. */
class PlainBenchTileFactory : public CarouselTileFactory
{
public:
    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override
    {
        auto tile = std::make_unique<PlainBenchTile> (
            juce::Colour ((juce::uint32) (0xFF204060 + item.productId * 0x1020)), item.title);
        tile->setSize (238, 305);
        return tile;
    }

    int getTileGap() const override { return 16; }
    int getTileHeight() const override { return 305; }
};

std::unique_ptr<CarouselTileFactory> makeBenchTileFactory()
{
    return std::make_unique<PlainBenchTileFactory>();
}

std::vector<SvPageLinkableItem> makeBenchItems (int count)
{
    std::vector<SvPageLinkableItem> items ((size_t)count);

    for (int i = 0; i < count; ++i)
    {
        auto& item = items[(size_t)i];
        item.productId = 1000 + i;
        item.title = "Bench Pack " + juce::String (i);
        item.subtitle = "Bench Label";
        item.link = "sonivault://product/" + juce::String (item.productId);
    }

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
} // namespace

BENCHMARK (setItems)->ArgNames ({"items"})->Arg (benchTiles)->Unit (benchmark::kMicrosecond);
BENCHMARK (animationStep)->Unit (benchmark::kMicrosecond);
BENCHMARK (animationFrame)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
