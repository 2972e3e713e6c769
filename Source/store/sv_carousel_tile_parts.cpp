/*
 * Implements the clickable parts of a store tile. Image, text lines and demo buttons hand their
 * clicks to followPageLink() with the message bus taken from AppServices, a link and a source
 * text. The image overlay also owns a Transformer: a mouse enter starts its timer, and each tick
 * compares the pointer with the overlay to switch the image's zoom on or off. Text lines cap their
 * text once, when built, and pick source, colour and font by their kind.
 */
#include "sv_carousel_tile_parts.h"

#include "sv_page_links.h"
#include "sv_store_text.h"

#include <ui/sv_colour_scheme.h>

namespace
{
constexpr int tileZoomLookMs = 100;
constexpr float tileLineHoverContrast = 0.2f;
constexpr float tileTitleHeight = 14.0f;
} // namespace

//==============================================================================
CarouselImageButtonOverlay::CarouselImageButtonOverlay (const AppServices& services,
                                                        std::unique_ptr<juce::Component> imageToOwn,
                                                        const juce::String& linkToFollow)
    : juce::Button ("ImageButtonOverlay"), messageBus (services.messageBus), image (std::move (imageToOwn)),
      link (linkToFollow)
{
    if (image != nullptr)
    {
        // Clicks on the picture are the overlay's.
        image->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*image);
    }

    transformer = std::make_unique<Transformer> (*this);
}

CarouselImageButtonOverlay::~CarouselImageButtonOverlay()
{
    // The transformer listens to the image: it goes first.
    transformer.reset();
}

juce::AffineTransform CarouselImageButtonOverlay::zoomTransformFor (juce::Rectangle<int> imageBounds)
{
    // An empty box has no width to divide by below, so it gets the identity transform.
    if (imageBounds.getWidth() <= 0 || imageBounds.getHeight() <= 0)
        return {};

    const auto centre = imageBounds.toFloat().getCentre();
    // One factor serves both axes, so the height grows in proportion: a 180 x 90 image gets 182 /
    // 180 and is drawn 182 x 91. The casts keep this from being an integer division, which would
    // give 1.
    const auto scale = (float)(imageBounds.getWidth() + 2) / (float)imageBounds.getWidth();
    return juce::AffineTransform::scale (scale, scale, centre.x, centre.y);
}

void CarouselImageButtonOverlay::resized()
{
    if (image != nullptr)
        image->setBounds (getLocalBounds());
}

void CarouselImageButtonOverlay::clicked()
{
    followPageLink (messageBus, link, linkSource);
}

//==============================================================================
CarouselImageButtonOverlay::Transformer::Transformer (CarouselImageButtonOverlay& overlayToWatch)
    : overlay (overlayToWatch)
{
    overlay.addMouseListener (this, true);
}

CarouselImageButtonOverlay::Transformer::~Transformer()
{
    overlay.removeMouseListener (this);
    stopTimer();
}

void CarouselImageButtonOverlay::Transformer::mouseEnter (const juce::MouseEvent&)
{
    // The first look comes one period after the pointer enters; entering again while the timer
    // runs only restarts that period.
    startTimer (tileZoomLookMs);
}

void CarouselImageButtonOverlay::Transformer::timerCallback()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    // The test uses the overlay's own bounds, which the image's zoom does not change, so zooming
    // cannot alter its result. An overlay that is hidden, itself or through a parent, counts as
    // left and loses its zoom.
    const auto inside = overlay.isShowing() && overlay.getScreenBounds().contains (mouse);
    auto* image = overlay.getImage();

    if (inside && !zoomed)
    {
        // A component's transform works in its parent's coordinates, as getBounds() does, and
        // getBounds() leaves the transform out, so the centre is that of the unzoomed image.
        if (image != nullptr)
            image->setTransform (zoomTransformFor (image->getBounds()));

        // Set even without an image, because the branch below, which stops the timer, is reached
        // only from the zoomed state.
        zoomed = true;
    }
    else if (!inside && zoomed)
    {
        if (image != nullptr)
            image->setTransform ({});

        zoomed = false;
        stopTimer();
    }
}

std::unique_ptr<CarouselImageButtonOverlay> createImageButtonOverlay (const AppServices& services,
                                                                      std::unique_ptr<juce::Component> image,
                                                                      const juce::String& link)
{
    return std::make_unique<CarouselImageButtonOverlay> (services, std::move (image), link);
}

//==============================================================================
CarouselTextLine::CarouselTextLine (Kind kindToUse, const AppServices& services,
                                    const juce::String& textToShow, const juce::String& linkToFollow)
    : juce::Button (kindToUse == Kind::title ? "TitleComponent" : "Label"), kind (kindToUse),
      messageBus (services.messageBus), text (capStoreText (textToShow)), link (linkToFollow)
{
    // The tooltip shows the capped text in full where the drawn title may end in an ellipsis.
    if (kind == Kind::title)
        setTooltip (text);
}

const char* CarouselTextLine::getLinkSource() const noexcept
{
    return kind == Kind::title ? CarouselTitleComp::linkSource : CarouselLabelComp::linkSource;
}

void CarouselTextLine::setAlternativeLook (bool shouldUseIt)
{
    alternativeLook = shouldUseIt;
    // The colour is chosen while painting, so the new look shows only after a repaint.
    repaint();
}

juce::Colour CarouselTextLine::getTextColour (bool mouseOver) const
{
    const auto base =
        kind == Kind::title
            ? (alternativeLook ? SvColours::homePageAltPackName : SvColours::homePagePackName)
            : (alternativeLook ? SvColours::homePageAltPackLabel : SvColours::homePagePackLabel);

    return mouseOver && link.isNotEmpty() ? base.contrasting (tileLineHoverContrast) : base;
}

juce::Rectangle<int> CarouselTextLine::getTextArea() const
{
    return {1, 0, juce::jmax (0, getWidth() - 9), getHeight()};
}

void CarouselTextLine::clicked()
{
    // A line without a link is still a button and still receives clicks, so the test is made here;
    // the image overlay, by contrast, passes its link on untested.
    if (link.isNotEmpty())
        followPageLink (messageBus, link, getLinkSource());
}

void CarouselTextLine::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto area = getTextArea();

    if (area.isEmpty())
        return;

    g.setColour (getTextColour (mouseOver));

    if (kind == Kind::title)
    {
        g.setFont (juce::Font (tileTitleHeight, juce::Font::bold));
        g.drawText (text, area, juce::Justification::topLeft, true);
    }
    else
    {
        g.setFont (juce::Font ((float)getHeight()));
        g.drawText (text, area, juce::Justification::centredLeft, true);
    }
}

CarouselTitleComp::CarouselTitleComp (const AppServices& services, const juce::String& lineText,
                                      const juce::String& lineLink)
    : CarouselTextLine (Kind::title, services, lineText, lineLink)
{
}

CarouselLabelComp::CarouselLabelComp (const AppServices& services, const juce::String& lineText,
                                      const juce::String& lineLink)
    : CarouselTextLine (Kind::label, services, lineText, lineLink)
{
}

//==============================================================================
std::unique_ptr<DemoPlayInfoButton>
createTileDemoButtons (const AppServices& services, const juce::String& demoLink, const juce::String& link)
{
    auto buttons = std::make_unique<DemoPlayInfoButton> (services, demoLink, link);
    buttons->getDemoButton().setTooltip ("Play pack demo");
    buttons->getPackButton().setTooltip ("Show full pack");

    // Both kinds of address go the one way store clicks go; followPageLink checks them again.
    auto* bus = services.messageBus;
    // Both callbacks copy the bus pointer, not the services reference, so they stay usable after
    // this function returns, as long as the bus itself lives.
    PackLinks::Opener opener;
    opener.followInternal = [bus] (const juce::String& address, const juce::String& source)
    { followPageLink (bus, address, source); };
    // This callback receives no source, so the buttons' own constant stands in. The result says
    // only that there was a bus to use, not that the link was followed.
    opener.openWeb = [bus] (const juce::String& address)
    {
        followPageLink (bus, address, DemoPlayInfoButton::linkSource);
        return bus != nullptr;
    };
    buttons->setLinkOpener (std::move (opener));
    buttons->setVisible (false);
    return buttons;
}
