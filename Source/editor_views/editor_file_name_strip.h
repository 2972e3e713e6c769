#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    The strip of the loop editor that names the current item and, for a preview, says what kind
    of preview is playing: a row of rounded labels along the bottom edge, the item's name first,
    then the quality tag.

    The tag is short below 800 pixels ("PREVIEW", "WATERMARKED") and spelt out from 800 pixels
    on ("LOW QUALITY PREVIEW", "WATERMARKED PREVIEW WITH NOISE"), in the bold heading face at 14
    or 16 pixels. Labels that do not fit are cut with an ellipsis; once the width is used up the
    remaining labels get no room at all.

    Its owner makes it buffered to an image, so it repaints only when the name or the quality
    changes. Message thread only.
*/
class EditorFileNameAndQualityComponent : public juce::Component
{
public:
    EditorFileNameAndQualityComponent();
    ~EditorFileNameAndQualityComponent() override;

    //==============================================================================
    /** The source kinds of a track's audio, as EditorTrack::getMaxSourceKind() gives them. */
    enum Quality
    {
        fullQuality = 0,
        preview = 1,
        watermarkedPreview = 2,
        regionWithoutAudio = 3
    };

    /** Stores the quality and repaints; nothing when it is the current one. */
    void setQuality (int newQuality);
    int getQuality() const noexcept { return quality; }

    /** Stores the name and repaints; nothing when it is the current one. */
    void setItemName (const juce::String& newName);
    const juce::String& getItemName() const noexcept { return itemName; }

    //==============================================================================
    /** One label as it is drawn: its text and the rounded box behind it. */
    struct Label
    {
        juce::String text;
        juce::Rectangle<int> box;
    };

    /** The width from which the long tags and the larger font are used. */
    static constexpr int wideWidth = 800;

    /** The labels for a strip of this size, left to right. A box may be 0 wide when the width
        was used up before it.
    */
    static std::vector<Label> layOutLabels (int width, int height, const juce::String& itemName, int quality,
                                            const juce::Font& font);

    /** The quality tag for a strip of this width; empty for full quality and regions. */
    static juce::String getQualityTag (int quality, int width);

    /** The bold heading face at the height for a strip of this width: 16 when wide, else 14. */
    static juce::Font getLabelFont (int width);

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    int quality = fullQuality;
    juce::String itemName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorFileNameAndQualityComponent)
};
