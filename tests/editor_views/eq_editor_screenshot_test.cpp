// A picture of the equaliser editor with four bands on and band 3 selected, written to the test
// output folder for a person to look at; the test checks what the picture must show.

#include <common/sv_test_picture.h>

#include <editor/eq_effect.h>
#include <editor_views/eq_controls.h>
#include <editor_views/eq_editor.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace
{
/** Copies the shipped equaliser images into this run's asset folder. */
void installEqEditorImages()
{
    const juce::File assets (juce::SystemStats::getEnvironmentVariable ("SONIVAULT_ASSETS_DIR", {}));
    const auto target = assets.getChildFile ("editor_effects").getChildFile ("eq");
    ASSERT_TRUE (target.createDirectory());

    for (const auto& file : svtest::getRepositoryAssetsFolder()
                                .getChildFile ("editor_effects")
                                .getChildFile ("eq")
                                .findChildFiles (juce::File::findFiles, false, "*.svg"))
        ASSERT_TRUE (file.copyFileTo (target.getChildFile (file.getFileName())));
}

void setEqScreenshotBand (EqEffect& eq, int band, float frequency, float decibels, float q, int type)
{
    auto setReal = [] (EffectValue& value, float real) { value.setNormalisedValue (value.toNormalised (real)); };
    setReal (eq.getFrequency (band), frequency);
    setReal (eq.getGain (band), decibels);
    setReal (eq.getQ (band), q);
    eq.getBandType (band).getValueObject().setValue (type * 0.25);
    eq.getBandEnabled (band).getValueObject().setValue (true);
}
} // namespace

TEST (EqEffectEditorScreenshot, FourBandsWithBandThreeSelected)
{
    installEqEditorImages();

    juce::UndoManager undo;
    EqEffect eq (juce::ValueTree ("Eq"), &undo);
    setEqScreenshotBand (eq, 0, 60.0f, 0.0f, 0.7f, 3);    // LowCut
    setEqScreenshotBand (eq, 1, 400.0f, -9.0f, 1.2f, 0);  // Bell
    setEqScreenshotBand (eq, 2, 2500.0f, 10.0f, 1.0f, 0); // Bell
    setEqScreenshotBand (eq, 3, 9000.0f, 6.0f, 0.7f, 2);  // HighShelf
    eq.getMasterGain().setNormalisedValue (0.5);

    EqEffectEditor editor (eq);
    editor.refreshNowIfPending();

    // Band 3 selected by a press on its point.
    auto& point = editor.getGraph().getPoint (2);
    const juce::Point<float> middle (12.0f, 12.0f);
    const auto now = juce::Time::getCurrentTime();
    point.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), middle,
                                       juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                       juce::MouseInputSource::defaultOrientation,
                                       juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                       juce::MouseInputSource::defaultTiltY, &point, &point, now, middle, now, 1, false));
    editor.getGraph().timerCallback (EqEditorGraph::fineRedrawTimerId);
    ASSERT_EQ (editor.getSelectedBand(), 2);

    const auto written = svtest::writeTestPicture (editor, "eq_editor_band3.png");
    ASSERT_TRUE (written.isValid());
    ASSERT_EQ (written.getBounds(), juce::Rectangle<int> (0, 0, 503, 350));

    const auto count = [&] (juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        return imagecheck::countPixels (written.getClippedImage (area), [colour, tolerance] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, colour, tolerance); });
    };

    // The editor's background, and the graph's from x 116 to 443.
    EXPECT_TRUE (imagecheck::coloursAreClose (written.getPixelAt (2, 345), juce::Colour (0xff414141), 2));
    EXPECT_TRUE (imagecheck::coloursAreClose (written.getPixelAt (118, 340), juce::Colour (0xff2d2f36), 2));

    // Point 3 is filled orange; its neighbours are not.
    const auto p3 = point.getBounds() + editor.getGraph().getPosition();
    EXPECT_GT (count (p3.reduced (6), juce::Colour (0xfff6a076)), 60);
    const auto p2 = editor.getGraph().getPoint (1).getBounds() + editor.getGraph().getPosition();
    EXPECT_EQ (count (p2.reduced (6), juce::Colour (0xfff6a076)), 0);

    // Band row 3 in the selected orange tones, row 1 in grey (below the type selector's triangle).
    EXPECT_GT (count ({61 + 42, 110 + 35, 8, 8}, juce::Colour (0xfff2ab7d), 2), 40);
    EXPECT_EQ (count ({61 + 42, 4 + 35, 8, 8}, juce::Colour (0xfff2ab7d), 2), 0);
    EXPECT_GT (count ({61 + 42, 4 + 35, 8, 8}, juce::Colour (0xff6d6d6d), 2), 40);

    // The white curve crosses the graph; the logo is drawn in its orange at the right.
    EXPECT_GT (count ({116, 0, 327, 350}, juce::Colours::white, 40), 300);
    EXPECT_GT (count ({455, 10, 31, 105}, juce::Colour (0xffffa069), 10), 200);

    // The left column shows band 3's knobs: the value arc's orange is there.
    EXPECT_GT (count ({7, 20, 44, 44}, juce::Colour (0xffffa069), 20), 10);
}
