/*
 * Draws a vertical switch and keeps it in step with a choice parameter. The constructor sets the
 * stops and binds the value; paint() reads that value back both as a thumb position and, through
 * getSelectedOption(), as the label to highlight. getLabelBox() and paint() each work out the
 * track's diameter and travel, so a change to one must be made in the other.
 */
#include "vertical_selection_slider.h"

#include <ui/sv_fonts.h>

VerticalSelectionSlider::VerticalSelectionSlider (EffectSelectionValue& selectionToShow, juce::Colour accentColour,
                                                  juce::UndoManager* undoManagerToUse)
    : selection (selectionToShow), accent (accentColour), undoManager (undoManagerToUse)
{
    const auto n = selection.getChoices().size();
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    // Three options give stops at 0, 0.5 and 1. One option or none gives a step of 0 and avoids
    // dividing by zero.
    setRange (0.0, 1.0, n > 1 ? 1.0 / (n - 1) : 0.0);
    getValueObject().referTo (selection.getValueObject());
    setColour (juce::Slider::thumbColourId, accent);
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff1d1d1d));
}

VerticalSelectionSlider::~VerticalSelectionSlider() = default;

void VerticalSelectionSlider::startedDragging()
{
    // The slider tells of a click, a drag and a wheel move alike; each is one step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction ("switch option");
}

int VerticalSelectionSlider::getSelectedOption() const
{
    const auto n = selection.getChoices().size();
    // With three options, 0.5 gives floor (1.5) = 1, while 1.0 gives 3 and is held at 2. With no
    // options the result is -1.
    return juce::jmin (n - 1, (int) std::floor (n * getValue()));
}

juce::Rectangle<float> VerticalSelectionSlider::getLabelBox (int w, int h, int n, int option)
{
    const auto d = (float) juce::jmin (w, 16);
    const auto travel = (float) h - d;
    // For w = 100, h = 116, n = 3 and option 1, d is 16 and travel 100, so y is 50 + 8 - 7.5 =
    // 50.5, cut to 50.
    const auto steps = (float) juce::jmax (1, n - 1);
    // Each of x, y and width is cut toward zero to whole pixels.
    const auto y = (float) (int) ((float) (n - 1 - option) / steps * travel + d / 2.0f - 7.5f);
    return { (float) (int) (d + 8.0f), y, (float) (int) juce::jmax ((float) w - d - 8.0f, 0.0f), 15.0f };
}

void VerticalSelectionSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto d = (float) juce::jmin (w, 16);
    const auto travel = (float) h - d;

    // Filled as one path, so the translucent black is not laid twice where the shapes overlap.
    juce::Path track;
    track.addEllipse (0.0f, 0.0f, d, d);
    track.addEllipse (0.0f, (float) h - d, d, d);
    track.addRectangle (0.0f, d / 2.0f, d, travel);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 102));
    g.fillPath (track);

    const auto thumb = 0.85f * d;
    const auto inset = (d - thumb) / 2.0f;
    const auto range = getMaximum() - getMinimum();
    // Counted from the maximum because y grows downwards: value 1 puts the thumb at the top.
    const auto fraction = range > 0.0 ? (getMaximum() - getValue()) / range : 0.0;
    g.setColour (accent);
    g.fillEllipse (inset, inset + (float) fraction * travel, thumb, thumb);

    const auto& options = selection.getChoices();
    const auto selected = getSelectedOption();
    const juce::Font labelFont ("Montserrat", "Bold", 14.0f);
    auto face = findEmbeddedTypeface (labelFont);
    g.setFont (face != nullptr ? juce::Font (face).withHeight (14.0f) : labelFont);

    for (int i = 0; i < options.size(); ++i)
    {
        g.setColour (i == selected ? accent : juce::Colours::white.withAlpha ((juce::uint8) 128));
        g.drawText (options[i].toUpperCase(), getLabelBox (w, h, options.size(), i), juce::Justification::topLeft, true);
    }
}
