/*
 * Lays out and paints the labels for the item's name and the preview tag. paint() chooses the font
 * by width, has layOutLabels() compute the boxes, then fills each box and draws its text on top.
 * Layout, tag and font are static and depend on their arguments, not on the component's state.
 */
#include "editor_file_name_strip.h"

#include <ui/sv_colour_scheme.h>
#include <ui/sv_fonts.h>

#include <cmath>

namespace
{
constexpr int fileNameStripMargin = 20;
constexpr int fileNameStripBoxHeight = 18;
// Counts from the bottom edge to the top of a box, so a box 18 high leaves 5 pixels free below it.
constexpr int fileNameStripBottomOffset = 23;
constexpr int fileNameStripTextPadding = 5;
constexpr int fileNameStripMaxGap = 20;
} // namespace

EditorFileNameAndQualityComponent::EditorFileNameAndQualityComponent() = default;

EditorFileNameAndQualityComponent::~EditorFileNameAndQualityComponent() = default;

//==============================================================================
void EditorFileNameAndQualityComponent::setQuality (int newQuality)
{
    if (newQuality == quality)
        return;

    quality = newQuality;
    repaint();
}

void EditorFileNameAndQualityComponent::setItemName (const juce::String& newName)
{
    if (newName == itemName)
        return;

    itemName = newName;
    repaint();
}

//==============================================================================
juce::String EditorFileNameAndQualityComponent::getQualityTag (int qualityToShow, int width)
{
    const bool wide = width >= wideWidth;

    switch (qualityToShow)
    {
        case preview:
            return wide ? "LOW QUALITY PREVIEW" : "PREVIEW";
        case watermarkedPreview:
            return wide ? "WATERMARKED PREVIEW WITH NOISE" : "WATERMARKED";
        // Full quality, regions without audio and unknown values have no tag, and layOutLabels()
        // then makes no label.
        default:
            return {};
    }
}

juce::Font EditorFileNameAndQualityComponent::getLabelFont (int width)
{
    const float height = width >= wideWidth ? 16.0f : 14.0f;

    // The embedded face is not known to the system by name, so it is handed to the font directly.
    if (auto face = findEmbeddedTypeface (juce::Font ("Montserrat", "Bold", height)))
        return juce::Font (face).withHeight (height);

    // Used when the embedded face cannot be found: the default font in bold, at the same height.
    return juce::Font (height, juce::Font::bold);
}

std::vector<EditorFileNameAndQualityComponent::Label>
EditorFileNameAndQualityComponent::layOutLabels (int width, int height, const juce::String& name,
                                                 int qualityToShow, const juce::Font& font)
{
    std::vector<Label> labels;

    // A blank name is skipped altogether, so the tag then starts at the left margin.
    for (const auto& text : {name, getQualityTag (qualityToShow, width)})
        if (text.trim().isNotEmpty())
            labels.push_back ({text, {}});

    int x = fileNameStripMargin;
    const int y = height - fileNameStripBottomOffset;
    int widthLeft = juce::jmax (0, width - 2 * fileNameStripMargin);

    for (auto& label : labels)
    {
        // Rounded up, so that a box with enough room is never narrower than its text.
        const auto textWidth = (int)std::ceil (font.getStringWidthFloat (label.text));
        const int boxWidth = juce::jmin (widthLeft, textWidth + 2 * fileNameStripTextPadding);
        label.box = {x, y, boxWidth, fileNameStripBoxHeight};

        // The gap shrinks to what is left, so widthLeft never falls below 0. At width 300 there
        // are 260: a text of 100 takes 110 plus a gap of 20, and a second of 200 gets the
        // remaining 130 and no gap.
        const int advance = boxWidth + juce::jmin (widthLeft - boxWidth, fileNameStripMaxGap);
        x += advance;
        widthLeft -= advance;
    }

    return labels;
}

void EditorFileNameAndQualityComponent::paint (juce::Graphics& g)
{
    const auto font = getLabelFont (getWidth());
    g.setFont (font);

    for (const auto& label : layOutLabels (getWidth(), getHeight(), itemName, quality, font))
    {
        g.setColour (SvColours::editorFilenameBg);
        g.fillRoundedRectangle (label.box.toFloat(), 3.0f);

        // The padding is taken off again; a box narrower than 10 pixels gives a text area of width
        // 0.
        const juce::Rectangle<int> textArea (
            label.box.getX() + fileNameStripTextPadding, label.box.getY(),
            juce::jmax (0, label.box.getWidth() - 2 * fileNameStripTextPadding), label.box.getHeight());
        g.setColour (SvColours::editorFilenameFg);
        g.drawText (label.text, textArea, juce::Justification::centred, true);
    }
}
