// The loop editor's file-name strip: which labels it shows for a width and a source kind, where
// their boxes go (cut to the width left, with gaps of up to 20 pixels), the font size switch at
// 800 pixels, what it paints, and that setting the current value asks for no repaint.

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <editor_views/editor_file_name_strip.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Strip = EditorFileNameAndQualityComponent;

int stripTextBoxWidth (const juce::String& text, const juce::Font& font)
{
    return (int)std::ceil (font.getStringWidthFloat (text)) + 10;
}

/** Counts the requests to repaint the whole component, which reach its cached image. */
struct RepaintCounter : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    int repaints = 0;
};
} // namespace

TEST (EditorFileNameStrip, LabelsByWidthAndSourceKind)
{
    struct Case
    {
        const char* name;
        int quality;
        int width;
        std::vector<juce::String> texts;
    };

    const Case cases[] = {
        {"Kick.wav", Strip::fullQuality, 799, {"Kick.wav"}},
        {"Kick.wav", Strip::preview, 799, {"Kick.wav", "PREVIEW"}},
        {"Kick.wav", Strip::preview, 800, {"Kick.wav", "LOW QUALITY PREVIEW"}},
        {"Kick.wav", Strip::watermarkedPreview, 799, {"Kick.wav", "WATERMARKED"}},
        {"Kick.wav", Strip::watermarkedPreview, 800, {"Kick.wav", "WATERMARKED PREVIEW WITH NOISE"}},
        {"Kick.wav", Strip::regionWithoutAudio, 1000, {"Kick.wav"}},
        {"", Strip::fullQuality, 1000, {}},
        {"  \t", Strip::preview, 500, {"PREVIEW"}},
        {"", Strip::watermarkedPreview, 900, {"WATERMARKED PREVIEW WITH NOISE"}},
        {"Kick.wav", 7, 1000, {"Kick.wav"}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " quality " + juce::String (c.quality) + " width " +
                      juce::String (c.width));
        const auto labels =
            Strip::layOutLabels (c.width, 60, c.name, c.quality, Strip::getLabelFont (c.width));

        std::vector<juce::String> texts;

        for (const auto& label : labels)
            texts.push_back (label.text);

        EXPECT_EQ (texts, c.texts);

        // The first label, whichever it is, starts at the margin, 23 pixels above the bottom.
        if (!labels.empty())
        {
            EXPECT_EQ (labels.front().box, juce::Rectangle<int> (20, 37, labels.front().box.getWidth(), 18));
        }
    }
}

TEST (EditorFileNameStrip, FontIsTheBoldHeadingFaceAtFourteenOrSixteen)
{
    const auto narrow = Strip::getLabelFont (799);
    const auto wide = Strip::getLabelFont (800);

    EXPECT_FLOAT_EQ (narrow.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (wide.getHeight(), 16.0f);

    // Inter stands in for the heading face; the system's default face would be another family.
    EXPECT_TRUE (narrow.getTypefaceName().containsIgnoreCase ("Inter")) << narrow.getTypefaceName();
    EXPECT_TRUE (narrow.getTypefaceStyle().containsIgnoreCase ("Bold")) << narrow.getTypefaceStyle();
}

TEST (EditorFileNameStrip, BoxesFitTheTextThenShareWhatIsLeft)
{
    const auto font = Strip::getLabelFont (500);
    const auto nameWidth = stripTextBoxWidth ("Kick.wav", font);
    const auto tagWidth = stripTextBoxWidth ("PREVIEW", font);

    struct Case
    {
        const char* what;
        int width;
        juce::String name;
        std::vector<juce::Rectangle<int>> boxes;
    };

    const Case cases[] = {
        {"both fit", 500, "Kick.wav", {{20, 27, nameWidth, 18}, {20 + nameWidth + 20, 27, tagWidth, 18}}},
        // The name takes all but 5 pixels: the gap shrinks to them and the tag gets nothing.
        {"gap shrinks",
         40 + nameWidth + 5,
         "Kick.wav",
         {{20, 27, nameWidth, 18}, {20 + nameWidth + 5, 27, 0, 18}}},
        {"name cut",
         100,
         "A rather long file name for a narrow strip.wav",
         {{20, 27, 60, 18}, {80, 27, 0, 18}}},
        {"no room at all", 40, "Kick.wav", {{20, 27, 0, 18}, {20, 27, 0, 18}}},
        {"narrower than the margins", 30, "Kick.wav", {{20, 27, 0, 18}, {20, 27, 0, 18}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto labels = Strip::layOutLabels (c.width, 50, c.name, Strip::preview, font);
        ASSERT_EQ (labels.size(), c.boxes.size());

        for (size_t i = 0; i < labels.size(); ++i)
            EXPECT_EQ (labels[i].box, c.boxes[i]) << labels[i].text;
    }
}

TEST (EditorFileNameStrip, PaintsTheBoxesAndNothingElse)
{
    Strip strip;
    strip.setBounds (0, 0, 400, 60);

    {
        auto blank = imagecheck::makeClearImage (400, 60);
        juce::Graphics g (blank);
        strip.paintEntireComponent (g, true);
        EXPECT_TRUE (imagecheck::isBlank (blank)) << "an empty name at full quality draws nothing";
    }

    strip.setItemName ("Kick.wav");
    strip.setQuality (Strip::watermarkedPreview);

    auto image = imagecheck::makeClearImage (400, 60);
    juce::Graphics g (image);
    strip.paintEntireComponent (g, true);

    const auto labels =
        Strip::layOutLabels (400, 60, "Kick.wav", Strip::watermarkedPreview, Strip::getLabelFont (400));
    ASSERT_EQ (labels.size(), 2u);

    EXPECT_EQ (imagecheck::getInkBounds (image), labels[0].box.getUnion (labels[1].box));

    // The gap between the boxes stays clear; the text is drawn in the foreground colour.
    const auto gapX = labels[0].box.getRight() + 10;
    EXPECT_EQ (image.getPixelAt (gapX, 45).getAlpha(), 0);

    const auto foreground = SvColours::editorFilenameFg;
    EXPECT_GT (imagecheck::countPixels (image, [foreground] (juce::Colour c) { return c == foreground; }),
               20);
}

TEST (EditorFileNameStrip, SettingTheCurrentValueDoesNotRepaint)
{
    Strip strip;
    strip.setBounds (0, 0, 300, 40);
    strip.setVisible (true);

    auto* counter = new RepaintCounter(); // the component takes ownership
    strip.setCachedComponentImage (counter);
    counter->repaints = 0; // installing the image invalidates it once

    strip.setItemName ("");
    strip.setQuality (Strip::fullQuality);
    EXPECT_EQ (counter->repaints, 0);

    strip.setItemName ("Snare.wav");
    EXPECT_EQ (counter->repaints, 1);
    strip.setItemName ("Snare.wav");
    EXPECT_EQ (counter->repaints, 1);

    strip.setQuality (Strip::preview);
    EXPECT_EQ (counter->repaints, 2);
    strip.setQuality (Strip::preview);
    EXPECT_EQ (counter->repaints, 2);

    EXPECT_EQ (strip.getItemName(), "Snare.wav");
    EXPECT_EQ (strip.getQuality(), Strip::preview);
}
