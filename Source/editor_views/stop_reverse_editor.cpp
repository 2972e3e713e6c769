/*
 * Loads the panel's picture once at construction and draws it only if the load gave one, so a
 * missing asset leaves the panel empty.
 */
#include "stop_reverse_editor.h"

#include <zel/zel_asset_drawables.h>

StopAndReverseEffect::Editor::Editor()
    : background (zel::loadAssetDrawable ("editor_effects/stop_reverse", "background2x.png"))
{
}

StopAndReverseEffect::Editor::~Editor() = default;

void StopAndReverseEffect::Editor::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}
