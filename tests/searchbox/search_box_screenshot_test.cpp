// One picture of a search box holding tag chips, a tempo chip and some text, written to the test
// output folder for a person to look at; the test checks that each part was drawn where the box
// placed it.

#include <common/sv_test_support.h>
#include <searchbox/sv_search_box.h>
#include <searchbox/sv_search_term_chips.h>
#include <svsdk/search_query_test_support.h>

#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace searchboxshot
{
// The three fills must stay further apart than the tolerance of hasColourNear, or one kind of chip
// could pass for another.
const juce::Colour includedFill (0xff2f8fd8);
const juce::Colour excludedFill (0xffd84a2f);
const juce::Colour termFill (0xff9aa3ad);

/** Draws tags as filled pills with their names, as the application's look does in outline. */
class PillPainter : public svsdk::TagLookAndFeel
{
public:
    explicit PillPainter (svsdk::TagManager& catalogueToUse) : catalogue (catalogueToUse) {}

    void drawTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                  const juce::Uuid& tag, bool, int state, bool, bool) override
    {
        // State 3 is an excluded tag; every other state gets the fill of an included one.
        g.setColour (state == 3 ? excludedFill : includedFill);
        g.fillRoundedRectangle (bounds, bounds.getHeight() * 0.5f);
        g.setColour (juce::Colours::white);
        g.setFont (13.0f);
        g.drawText (getTagName (tag, false), textArea, juce::Justification::centred, true);
    }

    // Measures with the same 13 point font that drawTag uses, so the name fits the chip. Half the
    // height is added for the round ends: a chip 20 high gets 10 pixels more than its text.
    int getTagTextWidth (const juce::Uuid& tag, int height, bool) override
    {
        return juce::roundToInt (juce::Font (13.0f).getStringWidthFloat (getTagName (tag, false))) +
               height / 2;
    }

    juce::String getTagName (const juce::Uuid& tag, bool) override { return catalogue.getTag (tag).name; }
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return a < b; }

    // The cross is inset by 0.3 of the button's height on each side, so a 10 x 10 button gets a
    // cross of 4 x 4.
    void drawTagCloseButton (juce::Graphics& g, juce::Rectangle<int> area, bool isHighlighted, bool) override
    {
        const auto cross = area.toFloat().reduced ((float)area.getHeight() * 0.3f);
        g.setColour (isHighlighted ? juce::Colours::black : juce::Colours::white);
        g.drawLine ({cross.getTopLeft(), cross.getBottomRight()}, 1.5f);
        g.drawLine ({cross.getBottomLeft(), cross.getTopRight()}, 1.5f);
    }

    // Draws the chips that are not tags, here the tempo chip, in a fill of their own so that the
    // test can find them by colour.
    void drawAdditionalTag (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                            const juce::String& text, bool, int) override
    {
        g.setColour (termFill);
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (juce::Colours::black);
        g.setFont (13.0f);
        g.drawText (text, textArea, juce::Justification::centred, true);
    }

private:
    // Held by reference, so the catalogue must outlive the painter.
    svsdk::TagManager& catalogue;
};

// One matching pixel is enough. Clipping to the area first keeps the same colour elsewhere in the
// picture from counting.
bool hasColourNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return imagecheck::countPixels (image.getClippedImage (area), [colour] (juce::Colour c)
                                    { return imagecheck::coloursAreClose (c, colour, 8); }) > 0;
}
} // namespace searchboxshot

using namespace searchboxshot;

TEST (SearchBoxScreenshot, ChipsTempoAndTextOnTheBoxBackground)
{
    querytest::Catalogue catalogue;
    svsdk::TagStateCache cache;
    PillPainter painter (*catalogue.get());
    svsdk::SearchQuery query (&painter, catalogue.get());

    query.setTagState (querytest::Tags::snare, 1);
    query.setTagState (querytest::Tags::house, 1);
    query.setTagState (querytest::Tags::techno, 3);
    // The three tempo properties together make one chip, which is why a single term chip is
    // expected below.
    query.setProperty (svsdk::Ids::useBpm, true);
    query.setProperty (svsdk::Ids::minBpm, 120.0);
    query.setProperty (svsdk::Ids::maxBpm, 128.0);
    query.setProperty (svsdk::Ids::string, "dusty loop");

    svsdk::SearchBox box (cache, query, nullptr, painter, *catalogue.get(), "screenshot", true, nullptr,
                          juce::Value (true), true);
    svsdk::SearchBox::Style style;
    style.backgroundColour = 0xfff4f1ea;
    box.setStyle (style);
    box.setBounds (0, 0, 560, 32);

    // The box hears of tag changes through messages, so they are delivered before its chips are
    // counted.
    for (int i = 0; i < 3; ++i)
        svtest::deliverPendingMessages();

    // These checks stop the test at once, since the code below reads the first term chip by index.
    ASSERT_EQ (box.getTagChips().size(), 3);
    ASSERT_EQ (box.getTermChips().size(), 1);
    ASSERT_EQ (box.getEditor().getText(), "dusty loop");

    // At a scale of 1 a pixel of the picture has the same coordinates as a point in the box, so
    // component bounds can be used on the image directly.
    const auto shot = box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f);

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("search_box.png");
    // A JUCE file output stream appends to an existing file, so a picture left by an earlier run
    // has to go first.
    file.deleteFile();
    {
        // The inner block closes the stream, so the file is complete before it is read back.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    // The checks run on the file as read back, so they cover the picture a person will open and
    // not just the one in memory.
    const auto written = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (written.isValid());
    ASSERT_FALSE (imagecheck::isBlank (written));
    EXPECT_EQ (written.getBounds(), box.getLocalBounds());
    EXPECT_EQ (written.getPixelAt (written.getWidth() / 2, 1), juce::Colour (style.backgroundColour));

    EXPECT_TRUE (hasColourNear (written, box.getTermChips()[0]->getBounds(), termFill)) << "tempo chip";

    for (auto* chip : box.getTagChips())
        EXPECT_TRUE (
            hasColourNear (written, chip->getBounds(), chip->getState() == 3 ? excludedFill : includedFill))
            << chip->getTagName();

    // The typed text is drawn in the text colour inside the editor.
    const auto editorArea = box.getEditor().getBounds();
    // Makes sure that the chips left the editor enough room for the text to be seen.
    ASSERT_GT (editorArea.getWidth(), 40);
    EXPECT_GT (imagecheck::countPixels (written.getClippedImage (editorArea),
                                        [] (juce::Colour c) { return c.getPerceivedBrightness() < 0.4f; }),
               20);
}
