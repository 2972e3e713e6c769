/*
 * Lays out two knobs and a toggle over a background picture for editing a compressor effect. The
 * constructor hands each control its effect value and the effect's undo manager, and resolves the
 * pictures in one asset folder. paint() draws the background and resized() places the controls.
 */
#include "compressor_two_editor.h"

#include <zel/zel_asset_drawables.h>
#include <zel/zel_data_folders.h>

namespace
{
const juce::String compressorAssetFolder{"editor_effects/compressor_two"};

juce::String compressorPicture (const char* name)
{
    return zel::getAssetFile (compressorAssetFolder, name).getFullPathName();
}
} // namespace

CompressorTwoEffect::Editor::Editor (CompressorTwoEffect& effectToEdit)
    : amountKnob ("amount", &effectToEdit.compressionAmount, compressorPicture ("Knob_Big.png"), 144,
                  effectToEdit.getUndoManager()),
      speedKnob ("speed", &effectToEdit.speed, compressorPicture ("Knob_Small.png"), 100,
                 effectToEdit.getUndoManager()),
      presenceButton ("Presence", effectToEdit.presence, compressorPicture ("toggle_on.png"),
                      compressorPicture ("toggle_on_hover.png"), compressorPicture ("toggle_off.png"),
                      compressorPicture ("toggle_off_hover.png"), effectToEdit.getUndoManager())
{
    addAndMakeVisible (speedKnob);
    addAndMakeVisible (amountKnob);
    addAndMakeVisible (presenceButton);
    background = zel::loadAssetDrawable (compressorAssetFolder, "background.png");
}

CompressorTwoEffect::Editor::~Editor() = default;

void CompressorTwoEffect::Editor::paint (juce::Graphics& g)
{
    // Without a loaded picture a plain grey fill stands in, so the controls still have a
    // background.
    if (background == nullptr)
    {
        g.fillAll (juce::Colour (0xff555555));
        return;
    }

    background->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void CompressorTwoEffect::Editor::resized()
{
    // The positions are fixed pixels and do not follow the editor's size, whereas paint() fits the
    // picture to the bounds; changing the size moves the two apart.
    presenceButton.setBounds (12, 174, 37, 35);
    speedKnob.setBounds (28, 38, 94, 100);
    amountKnob.setBounds (167, 36, 140, 144);
}
