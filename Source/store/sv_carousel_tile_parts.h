#pragma once

#include "sv_pack_demo_buttons.h"

#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

//==============================================================================
/**
    The parts store tiles are made of: a clickable image, a title line, a label line and the pack
    demo buttons. Every click follows its link through followPageLink() with the part's own
    source text; links are server text and are checked there. Message thread only.
*/

//==============================================================================
/**
    An invisible button over a tile's image: the image fills it, a click follows the link, and
    the image grows by 2 pixels in width (about its centre) while the pointer rests on it.
*/
class CarouselImageButtonOverlay : public juce::Button
{
public:
    static constexpr const char* linkSource = "sv_pages ImageButtonOverlay click_on_image";

    /** Takes the image (may be null) as a visible child. */
    CarouselImageButtonOverlay (const AppServices& services, std::unique_ptr<juce::Component> image,
                                const juce::String& link);
    ~CarouselImageButtonOverlay() override;

    juce::Component* getImage() const noexcept { return image.get(); }
    const juce::String& getLink() const noexcept { return link; }

    /**
        The hover zoom: once the pointer enters the overlay (or a child) it looks every 100 ms
        whether the pointer is inside. Inside, the image gets a transform that widens it by 2
        pixels about its centre; outside again, the transform is removed and the looking stops.
    */
    class Transformer : private juce::MouseListener, public juce::Timer
    {
    public:
        Transformer (CarouselImageButtonOverlay& overlay);
        ~Transformer() override;

        bool isZoomed() const noexcept { return zoomed; }

        /** @internal */
        void timerCallback() override;

    private:
        void mouseEnter (const juce::MouseEvent&) override;

        CarouselImageButtonOverlay& overlay;
        bool zoomed = false;
    };

    Transformer& getTransformer() noexcept { return *transformer; }

    /** The transform that widens a box of that size by 2 pixels about its centre (none for an
        empty box).
    */
    static juce::AffineTransform zoomTransformFor (juce::Rectangle<int> imageBounds);

    void resized() override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool, bool) override {}

private:
    SimpleMessageManager* messageBus;
    std::unique_ptr<juce::Component> image;
    const juce::String link;
    std::unique_ptr<Transformer> transformer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarouselImageButtonOverlay)
};

/** The overlay of a tile's image, which it takes ownership of. */
std::unique_ptr<CarouselImageButtonOverlay> createImageButtonOverlay (const AppServices& services,
                                                                      std::unique_ptr<juce::Component> image,
                                                                      const juce::String& link);

//==============================================================================
/**
    A line of text that follows its link when clicked: the title of a tile (bold, 14 high, its
    tooltip the text) or its label line (as high as the line). While the pointer is over a line
    that has a link, its colour is contrasted by 0.2; a line without a link does nothing.
*/
class CarouselTextLine : public juce::Button
{
public:
    enum class Kind
    {
        title,
        label
    };

    CarouselTextLine (Kind kind, const AppServices& services, const juce::String& text,
                      const juce::String& link);

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getLink() const noexcept { return link; }
    const char* getLinkSource() const noexcept;

    /** The alternative colours ("Alt" named colours), for lines on a dark background. */
    void setAlternativeLook (bool shouldUseIt);
    bool hasAlternativeLook() const noexcept { return alternativeLook; }

    /** The colour the line is drawn in, under the mouse or not. */
    juce::Colour getTextColour (bool mouseOver) const;

    /** Where the text goes: (1, 0, width - 9, height), never negative. */
    juce::Rectangle<int> getTextArea() const;

    void clicked() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool) override;

private:
    const Kind kind;
    SimpleMessageManager* messageBus;
    const juce::String text, link;
    bool alternativeLook = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CarouselTextLine)
};

/** A tile's title line: button "TitleComponent", source "sv_pages TitleComp product_title". */
class CarouselTitleComp : public CarouselTextLine
{
public:
    static constexpr const char* linkSource = "sv_pages TitleComp product_title";
    CarouselTitleComp (const AppServices& services, const juce::String& lineText,
                       const juce::String& lineLink);
};

/** A tile's label line: button "Label", source "sv_pages LabelComp label_name_sub_title". */
class CarouselLabelComp : public CarouselTextLine
{
public:
    static constexpr const char* linkSource = "sv_pages LabelComp label_name_sub_title";
    CarouselLabelComp (const AppServices& services, const juce::String& lineText,
                       const juce::String& lineLink);
};

//==============================================================================
/**
    The pack demo buttons of a tile: the application's DemoPlayInfoButton with the tooltips
    "Play pack demo" and "Show full pack", its clicks going through followPageLink(), hidden
    until the tile shows it.
*/
std::unique_ptr<DemoPlayInfoButton>
createTileDemoButtons (const AppServices& services, const juce::String& demoLink, const juce::String& link);
