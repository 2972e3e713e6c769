#include "sv_linkable_item_view.h"

#include "sv_page_links.h"
#include "sv_product_images.h"

#include <foundation/sv_log_event.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_remote_image.h>

//==============================================================================
juce::String limitTextForLayout (const juce::String& text, int maxLength)
{
    return text.length() > maxLength ? text.substring (0, maxLength) : text;
}

std::unique_ptr<juce::Component> createStoreImage (const AppServices& services, const juce::String& address,
                                                   int imageMode, bool square)
{
    if (services.products != nullptr && services.products->areImagesDisabled())
        return std::make_unique<juce::Component>();

    return std::make_unique<BackgroundLoadingRemoteImage> (ProductImages::toImageUrl (address), imageMode,
                                                           square ? 1 : 0, 0);
}

//==============================================================================
ImageButtonOverlay::Transformer::Transformer (juce::Component& imageToZoom, ImageButtonOverlay& owner)
    : getMousePosition ([] { return juce::Desktop::getMousePosition(); }), image (imageToZoom),
      overlay (owner)
{
    overlay.addMouseListener (this, true);
}

ImageButtonOverlay::Transformer::~Transformer()
{
    overlay.removeMouseListener (this);
    stopTimer();
}

void ImageButtonOverlay::Transformer::mouseEnter (const juce::MouseEvent&)
{
    startTimer (pollIntervalMs);
}

void ImageButtonOverlay::Transformer::timerCallback()
{
    const auto inside = image.getScreenBounds().contains (getMousePosition());

    if (inside)
    {
        const auto bounds = image.getBounds();

        // A box without width has nothing to grow, and the factor would divide by zero.
        if (zoomed || bounds.getWidth() <= 0)
            return;

        const auto w = (float)bounds.getWidth();
        const auto scale = (w + 2.0f) / w;
        image.setTransform (
            juce::AffineTransform::scale (scale, scale, (float)bounds.getX() + w / 2.0f,
                                          (float)bounds.getY() + (float)bounds.getHeight() / 2.0f));
        zoomed = true;
        return;
    }

    // The poll runs on until a zoom has been undone, so a pointer that entered the overlay but
    // not yet the image still zooms it when it gets there.
    if (zoomed)
    {
        image.setTransform ({});
        zoomed = false;
        stopTimer();
    }
}

//==============================================================================
ImageButtonOverlay::ImageButtonOverlay (const AppServices& services,
                                        std::unique_ptr<juce::Component> imageToShow,
                                        const juce::String& linkToFollow)
    : juce::Button ("ImageButtonOverlay"), image (std::move (imageToShow)), messageBus (services.messageBus),
      link (linkToFollow)
{
    if (image != nullptr)
    {
        image->setInterceptsMouseClicks (false, false); // clicks belong to the overlay
        addAndMakeVisible (*image);
        transformer = std::make_unique<Transformer> (*image, *this);
    }

    if (link.isNotEmpty())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ImageButtonOverlay::~ImageButtonOverlay()
{
    transformer.reset();
}

void ImageButtonOverlay::resized()
{
    if (image != nullptr)
        image->setBounds (getLocalBounds());
}

void ImageButtonOverlay::clicked()
{
    followPageLink (messageBus, link, clickSource);
}

//==============================================================================
SvLinkableItemViewBase::LinkText::LinkText (const juce::String& nameOfComponent,
                                            const AppServices* servicesToUse, const juce::String& textToShow,
                                            const juce::String& linkToFollow, bool useAlternativeColours,
                                            const char* source)
    : juce::Button (nameOfComponent), text (limitTextForLayout (textToShow)), link (linkToFollow),
      alternativeColours (useAlternativeColours), services (servicesToUse), clickSource (source)
{
    if (link.isNotEmpty())
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Colour SvLinkableItemViewBase::LinkText::getTextColour (bool isMouseOver) const
{
    const auto colour = getBaseColour();
    return isMouseOver && link.isNotEmpty() ? colour.contrasting (0.2f) : colour;
}

void SvLinkableItemViewBase::LinkText::clicked()
{
    if (link.isNotEmpty())
        followPageLink (services != nullptr ? services->messageBus : nullptr, link, clickSource);
}

SvLinkableItemViewBase::TitleComp::TitleComp (const AppServices* servicesToUse, const juce::String& title,
                                              const juce::String& linkToFollow, bool useAlternativeColours)
    : LinkText ("TitleComponent", servicesToUse, title, linkToFollow, useAlternativeColours, clickSource)
{
}

juce::Colour SvLinkableItemViewBase::TitleComp::getBaseColour() const
{
    return alternativeColours ? SvColours::homePageAltPackName : SvColours::homePagePackName;
}

void SvLinkableItemViewBase::TitleComp::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    g.setColour (getTextColour (isMouseOver));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (text, getTextBox(), juce::Justification::topLeft, 2, 1.0f);
}

SvLinkableItemViewBase::LabelComp::LabelComp (const AppServices* servicesToUse, const juce::String& label,
                                              const juce::String& linkToFollow, bool useAlternativeColours)
    : LinkText ("Label", servicesToUse, label, linkToFollow, useAlternativeColours, clickSource)
{
}

juce::Colour SvLinkableItemViewBase::LabelComp::getBaseColour() const
{
    return alternativeColours ? SvColours::homePageAltPackLabel : SvColours::homePagePackLabel;
}

void SvLinkableItemViewBase::LabelComp::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    g.setColour (getTextColour (isMouseOver));
    g.setFont (juce::jmax (0.1f, (float)getHeight()));
    g.drawText (text, getTextBox(), juce::Justification::centredLeft, true);
}

//==============================================================================
juce::String SvLinkableItemViewBase::Entry::chooseImage (const SvPageLinkableItem& item, bool square)
{
    if (item.image.isNotEmpty())
        return item.image;

    return square ? item.coverImage : item.bannerImage;
}

SvLinkableItemViewBase::Entry::Entry (const AppServices* services, const SvPageLinkableItem& itemToShow,
                                      bool alternativeColours, TileShape shape)
    : item (itemToShow)
{
    const auto square = shape.width == shape.height;
    const auto mode = shape.secondFlag ? (shape.firstFlag ? 4 : 9) : 0;
    const AppServices none;
    const auto& available = services != nullptr ? *services : none;

    title = std::make_unique<TitleComp> (services, item.title, item.link, alternativeColours);
    overlay = std::make_unique<ImageButtonOverlay> (
        available, createStoreImage (available, chooseImage (item, square), mode, square), item.link);
    label = std::make_unique<LabelComp> (services, item.subtitle, item.secondaryLink, alternativeColours);
}

//==============================================================================
SvLinkableItemViewBase::SvLinkableItemViewBase (const AppServices& servicesToUse,
                                                const std::vector<SvPageLinkableItem>& items,
                                                ViewOptions viewOptions)
    : services (servicesToUse), options (viewOptions)
{
    const TileShape shape{options.imageWidth, options.imageHeight, options.firstImageFlag,
                          options.secondImageFlag};

    for (const auto& item : items)
    {
        auto entry = std::make_unique<Entry> (&services, item, options.alternativeColours, shape);

        if (entry->overlay == nullptr || entry->title == nullptr || entry->label == nullptr)
        {
            LogEvent ({}, Criticality::warning, "SvPageLinkableItem entry was null", "sv_page_widgets",
                      __LINE__)
                .withAdditionalData (item.title + " " + item.image + " " + item.title)
                .post();
            continue;
        }

        addAndMakeVisible (*entry->label);
        addAndMakeVisible (*entry->title);
        addAndMakeVisible (*entry->overlay);
        entries.push_back (std::move (entry));
    }
}

SvLinkableItemViewBase::~SvLinkableItemViewBase() = default;

void SvLinkableItemViewBase::resized()
{
    if (layingOut)
        return;

    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    layoutEntries();
}
