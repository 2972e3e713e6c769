#pragma once

#include "sv_page_linkable_item.h"

#include <foundation/sv_app_services.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/** Server texts are cut to this many characters before any widget lays them out, so that a
    runaway description cannot make a layout take seconds.
*/
constexpr int maxShownItemTextLength = 1000;

/** The text cut to maxShownItemTextLength characters (or the given limit). */
juce::String limitTextForLayout (const juce::String& text, int maxLength = maxShownItemTextLength);

/** The remote image a store widget shows for an address, in an image mode: an empty component
    when the catalogue has images disabled; only https addresses are fetched (see ProductImages).
    The square flag chooses the square form of the default cover.
*/
std::unique_ptr<juce::Component> createStoreImage (const AppServices& services, const juce::String& address,
                                                   int imageMode, bool square);

//==============================================================================
/**
    A clickable image: it owns the image component, which fills it, and opens its link on a click
    (through followPageLink(), labelled "sv_pages ImageButtonOverlay click_on_image"). While the
    pointer rests on the image the image grows by one pixel on each side.
*/
class ImageButtonOverlay : public juce::Button
{
public:
    static constexpr const char* clickSource = "sv_pages ImageButtonOverlay click_on_image";

    //==============================================================================
    /**
        The hover zoom. Entering the overlay (or a child) starts a 100 ms poll; while the pointer
        is inside the image's screen bounds the image is scaled by (w + 2) / w about its centre,
        and once the pointer is outside again the transform goes and the poll stops. An image
        with no width is never zoomed.
    */
    class Transformer : private juce::MouseListener, public juce::Timer
    {
    public:
        static constexpr int pollIntervalMs = 100;

        Transformer (juce::Component& image, ImageButtonOverlay& overlay);

        /** Stops listening and polling. */
        ~Transformer() override;

        bool isZoomed() const noexcept { return zoomed; }

        /** Where the pointer is on the screen; tests replace it. */
        std::function<juce::Point<int>()> getMousePosition;

        /** @internal One poll. */
        void timerCallback() override;

    private:
        void mouseEnter (const juce::MouseEvent&) override;

        bool zoomed = false;
        juce::Component& image;
        ImageButtonOverlay& overlay;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Transformer)
    };

    //==============================================================================
    /** Takes the image (which may be null: the overlay is then only a clickable area). */
    ImageButtonOverlay (const AppServices& services, std::unique_ptr<juce::Component> image,
                        const juce::String& link);

    /** The transformer goes first, then the image. */
    ~ImageButtonOverlay() override;

    juce::Component* getImage() const noexcept { return image.get(); }
    const juce::String& getLink() const noexcept { return link; }
    Transformer* getTransformer() const noexcept { return transformer.get(); }

    /** @internal */
    void resized() override;
    /** @internal */
    void paintButton (juce::Graphics&, bool, bool) override {}
    /** @internal */
    void clicked() override;

private:
    std::unique_ptr<juce::Component> image;
    SimpleMessageManager* const messageBus;
    const juce::String link;
    std::unique_ptr<Transformer> transformer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButtonOverlay)
};

//==============================================================================
/**
    A list of linkable items shown as image, title and label rows, each opening its own link.
    This base builds the entries; a subclass arranges them (layoutEntries()).
    Message thread only.
*/
class SvLinkableItemViewBase : public juce::Component
{
public:
    /** How the entries' images are made. */
    struct ViewOptions
    {
        int imageWidth = 140, imageHeight = 140;
        /** Image mode: 4 with both flags, 9 with only the second, 0 without the second. */
        bool firstImageFlag = false, secondImageFlag = false;
        /** The alternative (light on dark) colours for the texts. */
        bool alternativeColours = false;

        bool isSquare() const noexcept { return imageWidth == imageHeight; }
        int getImageMode() const noexcept { return secondImageFlag ? (firstImageFlag ? 4 : 9) : 0; }
    };

    //==============================================================================
    /** A text that opens a link on a click and lightens or darkens while hovered; without a
        link it neither reacts nor changes colour.
    */
    class LinkText : public juce::Button
    {
    public:
        LinkText (const juce::String& nameOfComponent, const AppServices* services, const juce::String& text,
                  const juce::String& link, bool alternativeColours, const char* clickSource);

        const juce::String& getText() const noexcept { return text; }
        const juce::String& getLink() const noexcept { return link; }

        /** The text's colour in the current scheme. */
        juce::Colour getTextColour (bool isMouseOver) const;

        /** @internal */
        void clicked() override;

    protected:
        virtual juce::Colour getBaseColour() const = 0;

        /** The text box: 8 in from either side, the full height. */
        juce::Rectangle<int> getTextBox() const { return getLocalBounds().reduced (8, 0); }

        const juce::String text, link;
        const bool alternativeColours;

    private:
        const AppServices* const services;
        const char* const clickSource;
    };

    /** An entry's title: bold 14, top-left, up to two lines. */
    class TitleComp : public LinkText
    {
    public:
        static constexpr const char* clickSource = "sv_pages TitleComp product_title";

        TitleComp (const AppServices* services, const juce::String& title, const juce::String& link,
                   bool alternativeColours);

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        juce::Colour getBaseColour() const override;
    };

    /** An entry's label: one line as high as the label, cut with an ellipsis. */
    class LabelComp : public LinkText
    {
    public:
        static constexpr const char* clickSource = "sv_pages LabelComp label_name_sub_title";

        LabelComp (const AppServices* services, const juce::String& label, const juce::String& link,
                   bool alternativeColours);

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    private:
        juce::Colour getBaseColour() const override;
    };

    //==============================================================================
    /** The tile shape an entry is made for. */
    struct TileShape
    {
        int width = 140, height = 140;
        bool firstFlag = false, secondFlag = false;
    };

    /** One item: its image overlay, title and label (all owned) and a copy of the item. */
    struct Entry
    {
        /** The image shows the item's image; without one, the cover for a square shape and the
            banner otherwise. The services must outlive the entry.
        */
        Entry (const AppServices* services, const SvPageLinkableItem& item, bool alternativeColours,
               TileShape shape);

        SvPageLinkableItem item;
        std::unique_ptr<ImageButtonOverlay> overlay;
        std::unique_ptr<TitleComp> title;
        std::unique_ptr<LabelComp> label;
        /** Room for what a subclass adds; empty here. */
        std::unique_ptr<juce::Component> firstExtra, secondExtra;

        /** The address the image shows for an item and shape. */
        static juce::String chooseImage (const SvPageLinkableItem& item, bool square);
    };

    //==============================================================================
    /** Copies the services and options and adds one entry per item, in order. */
    SvLinkableItemViewBase (const AppServices& services, const std::vector<SvPageLinkableItem>& items,
                            ViewOptions options);
    ~SvLinkableItemViewBase() override;

    const std::vector<std::unique_ptr<Entry>>& getEntries() const noexcept { return entries; }
    const ViewOptions& getOptions() const noexcept { return options; }

    /** @internal Calls layoutEntries(), never from inside itself. */
    void resized() override;

protected:
    /** Adds what a subclass shows beside an entry; nothing here. A subclass calls it for each
        entry from its own constructor (the base's constructor cannot reach the subclass).
    */
    virtual void makeEntryExtras (Entry&) {}

    /** Places the entries; the subclass's arrangement. */
    virtual void layoutEntries() = 0;

    std::vector<std::unique_ptr<Entry>> entries;
    const AppServices services;
    const ViewOptions options;

private:
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvLinkableItemViewBase)
};
