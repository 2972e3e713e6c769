// A picture of the tempo toolbar where the strip puts it, locked at 87.25 BPM with double speed on, written
// to the test output folder for a person to look at; the test checks what the picture must show.

#include <common/sv_test_support.h>

#include <audition/sv_audition_player_tempo.h>
#include <audition/sv_audition_player_ui_state.h>
#include <auditionplayer/sv_tempo_toolbar.h>
#include <editor/editor_track.h>
#include <ui/image_checks.h>
#include <ui/sv_colour_scheme.h>

#include "tempo_toolbar_test_support.h"

#include <gtest/gtest.h>

namespace
{
/** The tempo toolbar as the strip of audition toolbars holds it: 6 pixels in, on the strip's
    background.
*/
struct TempoToolbarHolder : public juce::Component
{
    TempoToolbarHolder (AuditionPlayerTempo& tempo, juce::ValueTree controls, EditorTrack* track)
        : toolbar (tempo, std::move (controls), track)
    {
        addAndMakeVisible (toolbar);
    }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::editorToolbarBg); }
    void resized() override { toolbar.setBounds (6, 0, AuditionBpmToolbar::preferredWidth, getHeight()); }
    AuditionBpmToolbar& getTempoToolbar() { return toolbar; }

    AuditionBpmToolbar toolbar;
};
} // namespace

TEST (TempoToolbarScreenshot, LockedTempoWithDoubleSpeed)
{
    // A dark foreground as the light schemes have it, so the speed symbols show on the light
    // default background.
    const auto savedForeground = SvColours::editorToolbarFg;
    SvColours::editorToolbarFg = juce::Colour (0xff272b2d);

    juce::ValueTree controls (AuditionPlayerUiState::controls);
    controls.setProperty (AuditionPlayerUiState::userTempo, 87.25, nullptr);
    AuditionPlayerTempo tempo (nullptr, controls);
    TempoToolbarTrackSession session;
    EditorTrack track (&session);
    track.setTempoMultiplier (2.0);

    TempoToolbarHolder strip (tempo, controls, &track);
    strip.setBounds (0, 0, 140, 44);
    tempo.setLockToUserTempo (true);
    svtest::deliverPendingMessages();

    const auto shot = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);

    const auto outputFolder = svtest::getTestOutputFolder();
    ASSERT_TRUE (outputFolder.createDirectory());
    const auto file = outputFolder.getChildFile ("tempo_toolbar.png");
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out));
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    SvColours::editorToolbarFg = savedForeground;
    ASSERT_TRUE (written.isValid());
    ASSERT_EQ (written.getBounds(), strip.getLocalBounds());

    const auto near = [&] (int x, int y, juce::Colour colour)
    { return imagecheck::coloursAreClose (written.getPixelAt (x, y), colour, 3); };
    const auto count = [&] (juce::Rectangle<int> area, juce::Colour colour)
    {
        return imagecheck::countPixels (written.getClippedImage (area), [colour] (juce::Colour p)
                                        { return imagecheck::coloursAreClose (p, colour, 40); });
    };

    // The strip's margin, then the toolbar's 1-pixel border lines: left, right, between the rows.
    EXPECT_TRUE (near (2, 20, SvColours::editorToolbarBg));
    EXPECT_TRUE (near (6, 30, SvColours::editorToolbarBorders));
    EXPECT_TRUE (near (6 + 94, 10, SvColours::editorToolbarBorders));
    EXPECT_TRUE (near (30, 21, SvColours::editorToolbarBorders));
    EXPECT_TRUE (near (6 + 65, 30, SvColours::editorToolbarBorders));

    // The box shows "87.25" in its own colour; the title "Bpm" in the title colour.
    EXPECT_GT (count ({7, 22, 64, 22}, SvColours::editorBpmFg), 20);
    EXPECT_GT (count ({7, 0, 72, 21}, SvColours::editorToolbarWidgetTitleLabel), 10);

    // The padlock is lit in the accent colour.
    EXPECT_GT (count ({79, 0, 21, 21}, SvColours::accent), 5);

    // "×2" at full strength, "÷2" dimmed: the double symbol has more dark ink.
    const auto dark = [] (juce::Colour p) { return p.getPerceivedBrightness() < 0.4f; };
    const auto doubleInk = imagecheck::countPixels (written.getClippedImage ({72, 22, 28, 11}), dark);
    const auto halfInk = imagecheck::countPixels (written.getClippedImage ({72, 33, 28, 11}), dark);
    EXPECT_GT (doubleInk, 5);
    EXPECT_LT (halfInk, doubleInk / 2);

    EXPECT_TRUE (strip.getTempoToolbar().getDoubleButton().getToggleState());
    EXPECT_EQ (strip.getTempoToolbar().getBpmBox().getTextFromValue (tempo.getTempo()), "87.25");
}
