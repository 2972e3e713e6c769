#include "sv_upload_cover_button.h"

#include <zel/zel_asset_drawables.h>

UploadCoverButton::UploadCoverButton() : icon (zel::loadAssetDrawable ("collections", "editCover.svg"))
{
    setName ("UploadCoverButton");
    setInterceptsMouseClicks (false, false);
}

UploadCoverButton::~UploadCoverButton() = default;

void UploadCoverButton::paint (juce::Graphics& g)
{
    if (icon == nullptr)
        return;

    const auto area = getLocalBounds().reduced (iconMargin).toFloat();

    if (area.isEmpty())
        return;

    // The loaded drawable stays black: the copy is recoloured, so that it can be drawn again.
    const auto white = icon->createCopy();
    white->replaceColour (juce::Colours::black, juce::Colours::white);
    white->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}
