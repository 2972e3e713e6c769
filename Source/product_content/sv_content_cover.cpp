/*
 * Draws a record's cover and, when the record is editable, an edit overlay under the mouse. The
 * hover handlers only set a flag and call resized(), which alone decides whether the overlay
 * shows; a click goes to the collections utilities.
 */
#include "sv_content_cover.h"

#include <browser/sv_browser_actions.h>
#include <store/sv_product_images.h>
#include <store/sv_upload_cover_button.h>

namespace
{
/** The edit dialog's mode that asks for an image file to upload at once. */
constexpr int chooseCoverImageMode = 3;

std::unique_ptr<juce::Component> makeImage (const SystemContext& services,
                                            const AdvancedProductDatabase::Record& record)
{
    if (services.productDatabase == nullptr)
        return std::make_unique<juce::Component>();

    return ProductImages::createCoverImage (record, *services.productDatabase);
}
} // namespace

// The image is made from the member copies, not the arguments, so services and record must stay
// declared before image in the class.
CoverImageComponent::CoverImageComponent (const SystemContext& servicesToUse,
                                          const AdvancedProductDatabase::Record& recordToShow)
    : services (servicesToUse), record (recordToShow), image (makeImage (services, record)),
      overlay (std::make_unique<UploadCoverButton>())
{
    // The cover takes the clicks: neither the image nor the overlay does.
    image->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*image);
    addAndMakeVisible (*overlay);
    overlay->setVisible (false);
}

// Defined here because the unique_ptr needs the complete UploadCoverButton, which the header only
// forward-declares.
CoverImageComponent::~CoverImageComponent() = default;

bool CoverImageComponent::isEditable() const noexcept
{
    return record.owned && !record.userFavouritesList;
}

void CoverImageComponent::resized()
{
    const auto w = getWidth(), h = getHeight();
    image->setBounds (0, 0, w, h);

    if (!isEditable())
    {
        overlay->setVisible (false);
        return;
    }

    // The larger side sets the margin for both directions: a 200 x 100 cover gives 30 and an
    // overlay of 140 x 40. On a very flat cover the overlay's height drops to 0.
    const auto margin = (int)(overlayInsetProportion * juce::jmax (w, h));
    overlay->setBounds (margin, margin, juce::jmax (0, w - 2 * margin), juce::jmax (0, h - 2 * margin));
    overlay->setVisible (hovered);
}

void CoverImageComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    // Called directly, since hovering does not change the size and no layout would follow by
    // itself.
    resized();
}

void CoverImageComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    resized();
}

void CoverImageComponent::mouseUp (const juce::MouseEvent&)
{
    // Only records whose productId is -1 go on, as the dialog is opened by collectionId.
    if (record.productId != -1 || !isEditable())
        return;

    if (auto* utils = services.getCollectionsUtils())
        utils->showEditDialog (record.collectionId, chooseCoverImageMode);
}
