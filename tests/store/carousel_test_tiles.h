#pragma once

#include <store/sv_carousel.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace carouseltest
{

/** A tile filled with one colour, with its item's title in white in the middle. */
class PlainTile : public juce::Component
{
public:
    PlainTile (juce::Colour fillColour, const juce::String& text) : fill (fillColour), title (text) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (fill);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (18.0f));
        g.drawText (title, getLocalBounds().withSizeKeepingCentre (getWidth(), 24),
                    juce::Justification::centred);
    }

    const juce::Colour fill;
    const juce::String title;
};

/** Tiles of one size, coloured by the item's product number; an item without a title gets no
    tile, as a real factory gives none for an item it cannot show.
*/
class PlainTileFactory : public CarouselTileFactory
{
public:
    PlainTileFactory (int tileWidth, int tileHeight, int tileGap)
        : width (tileWidth), height (tileHeight), gap (tileGap)
    {
    }

    std::unique_ptr<juce::Component> createTile (const SvPageLinkableItem& item) override
    {
        ++asked;

        if (item.title.isEmpty())
            return {};

        auto tile = std::make_unique<PlainTile> (colourFor (item.productId), item.title);
        tile->setSize (width, height);
        return tile;
    }

    int getTileGap() const override { return gap; }
    int getTileHeight() const override { return height; }

    /** Distinct, fully opaque colours, far from the page's grey and from each other. */
    static juce::Colour colourFor (int number)
    {
        static const juce::uint32 palette[] = {0xFFD0342C, 0xFF2C7BD0, 0xFF2CA84A, 0xFFE0A020, 0xFF8A3CC8,
                                               0xFF1FB5B0, 0xFFC8408C, 0xFF707A20, 0xFF304060, 0xFFB06030};
        return juce::Colour (palette[(size_t)juce::jmax (0, number) % std::size (palette)]);
    }

    const int width, height, gap;
    int asked = 0;
};

/** Items numbered from 0, titled "Pack n"; the numbers in withoutTile get no title. */
inline std::vector<SvPageLinkableItem> makeItems (int count, std::initializer_list<int> withoutTile = {})
{
    std::vector<SvPageLinkableItem> items ((size_t)count);

    for (int i = 0; i < count; ++i)
    {
        items[(size_t)i].productId = i;
        items[(size_t)i].link = "sonivault://product/" + juce::String (i);

        if (std::find (withoutTile.begin(), withoutTile.end(), i) == withoutTile.end())
            items[(size_t)i].title = "Pack " + juce::String (i);
    }

    return items;
}

/** A clock that moves only when told to, in milliseconds. */
struct ManualClock
{
    juce::int64 now = 1000000;

    SvCarouselComponent::Clock make()
    {
        return [this] { return now; };
    }
};

} // namespace carouseltest
