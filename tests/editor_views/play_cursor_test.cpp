// The loop editor's play cursor overlay (following cursor 0 only, moving on its timer's tick,
// drawn with or without its head pictures) and the editor's beat ruler (label trimming, ticks,
// tooltip and cursor), and a picture of both over the loop marker bar.

#include <common/sv_scoped_environment.h>
#include <common/sv_test_picture.h>
#include <editor_views/editor_beat_ruler.h>
#include <editor_views/editor_play_cursor.h>
#include <editor_views/editor_ruler_model.h>
#include <editor_views/loop_marker_bar.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
/** A 100 x 50 overlay over 10 visible seconds: 10 pixels a second. */
struct PlayCursorFixture : public ::testing::Test
{
    PlayCursorFixture()
    {
        view.setRangeEnd (100.0);
        view.setVisibleRange (0.0, 10.0);
    }

    zel::DataViewController view;
    zel::DataViewCursors cursors{view};
};

/** The white line on its dark edge: light and mostly opaque (the line is centred on a pixel
    boundary at a whole x, so two columns share it).
*/
bool isLinePixel (juce::Colour c)
{
    return c.getAlpha() > 150 && c.getBrightness() > 0.6f;
}

juce::Image paintOverlay (juce::Component& overlay)
{
    juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
    juce::Graphics g (image);
    overlay.paintEntireComponent (g, true);
    return image;
}
} // namespace

TEST_F (PlayCursorFixture, FollowsOnlyThePlayCursorAndMovesTheLineAtTheNextTick)
{
    LoopEditorPlayCursor overlay (cursors, view);
    overlay.setBounds (0, 0, 100, 50);
    EXPECT_EQ (overlay.getPlayPosition(), -1.0) << "no position before cursor 0 moves";
    bool clicks = true, childClicks = true;
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);

    cursors.getCursor (1).setPosition (5.0);
    EXPECT_EQ (overlay.getPlayPosition(), -1.0) << "the edit cursor is not the play position";
    EXPECT_EQ (overlay.getTargetX(), -10.0f);

    cursors.getCursor (LoopEditorPlayCursor::playCursorId).setPosition (2.0);
    EXPECT_EQ (overlay.getPlayPosition(), 2.0);
    EXPECT_EQ (overlay.getTargetX(), 20.0f);
    EXPECT_EQ (overlay.getDrawnX(), -10.0f) << "a position change only computes the x";

    overlay.refreshLine();
    EXPECT_EQ (overlay.getDrawnX(), 20.0f);

    cursors.getCursor (1).setPosition (7.0);
    overlay.refreshLine();
    EXPECT_EQ (overlay.getDrawnX(), 20.0f);

    // Scrolling without playback moves the line at the next tick too.
    view.setVisibleRange (1.0, 11.0);
    EXPECT_EQ (overlay.getTargetX(), 10.0f);
    EXPECT_EQ (overlay.getDrawnX(), 20.0f);
    overlay.refreshLine();
    EXPECT_EQ (overlay.getDrawnX(), 10.0f);

    // A new size places the line at once, down to the new bottom.
    overlay.setBounds (0, 0, 200, 80);
    EXPECT_EQ (overlay.getDrawnX(), 20.0f);
    EXPECT_TRUE (isLinePixel (paintOverlay (overlay).getPixelAt (20, 79)));
}

TEST_F (PlayCursorFixture, DrawsTheHeadWhenItsPicturesExistAndTheLineAlways)
{
    svtest::TempFolder emptyAssets;

    struct
    {
        const char* name;
        juce::File assets;
        bool headDrawn;
    } cases[] = {{"with the heads", svtest::getRepositoryAssetsFolder(), true},
                 {"with the heads missing", emptyAssets.get(), false}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const svtest::ScopedEnvironmentVariable assets ("SONIVAULT_ASSETS_DIR", c.assets.getFullPathName());
        LoopEditorPlayCursor overlay (cursors, view);
        overlay.setBounds (0, 0, 100, 50);
        cursors.getCursor (0).setPosition (cursors.getCursor (0).getPosition() == 3.0 ? 3.5 : 3.0);
        overlay.refreshLine();
        const auto x = juce::roundToInt (overlay.getDrawnX());
        const auto image = paintOverlay (overlay);

        EXPECT_EQ (image.getPixelAt (x, 2).getAlpha() > 0, c.headDrawn) << "the head above the line";
        EXPECT_TRUE (isLinePixel (image.getPixelAt (x, 30))) << "the white line";
        EXPECT_GT (image.getPixelAt (x + 1, 30).getAlpha(), 0) << "its dark edge";

        // Nothing is drawn outside the 13-pixel column that the timer repaints.
        for (int y = 0; y < image.getHeight(); ++y)
        {
            EXPECT_EQ (image.getPixelAt (x - 7, y).getAlpha(), 0);
            EXPECT_EQ (image.getPixelAt (x + 7, y).getAlpha(), 0);
        }
    }
}

//==============================================================================
TEST (LoopEditorRuler, TrimsBarBeatLabelsToWhatTheySay)
{
    const struct
    {
        const char* label;
        const char* shown;
    } cases[] = {{"3.1.00", "3"},   {"3.2.00", "3.2"}, {"3.2.50", "3.2.50"}, {"4.1", "4"}, {"1.10", "1.10"},
                 {"12.1.00", "12"}, {"", ""}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (LoopEditorRuler::trimLabel (c.label), juce::String (c.shown));
    }
}

TEST (LoopEditorRuler, DrawsMajorTicksFullHeightWithLabelsAndMinorOnesInTheLowerThird)
{
    zel::DataViewController view;
    BeatBarRulerModel model;
    LoopEditorRuler ruler (view, model);
    ruler.setBounds (0, 0, 200, 30);

    juce::Image image (juce::Image::ARGB, 200, 30, true);
    {
        juce::Graphics g (image);
        ruler.drawTick (g, 10.2f, {0.0, true, "3.1.00"}, 80.0f, 20.0f);
        ruler.drawTick (g, 120.0f, {0.5, false, "3.1.50"}, 80.0f, 20.0f);
    }

    const auto tick = SvColours::editorRulerTick;
    EXPECT_EQ (image.getPixelAt (10, 0), tick) << "a major tick starts at the top, opaque";
    EXPECT_EQ (image.getPixelAt (10, 29), tick);
    EXPECT_EQ (image.getPixelAt (9, 15).getAlpha(), 0) << "one pixel wide";
    EXPECT_EQ (image.getPixelAt (11, 15).getAlpha(), 0);

    // A minor tick starts at 0.66 x 30 = 19.8: row 19 is only touched, rows below are drawn.
    EXPECT_EQ (image.getPixelAt (120, 18).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (120, 19).getAlpha(), 0);
    EXPECT_LT (image.getPixelAt (120, 19).getAlpha(), image.getPixelAt (120, 25).getAlpha());
    EXPECT_NEAR (image.getPixelAt (120, 25).getAlpha(), 128, 2) << "half transparent";

    auto inkIn = [&image] (juce::Rectangle<int> area)
    {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return ink;
    };

    EXPECT_GT (inkIn ({13, 0, 60, 30}), 0) << "the major tick's label, beside it";
    EXPECT_EQ (inkIn ({121, 0, 60, 30}), 0) << "a minor tick has no label";
}

TEST (LoopEditorRuler, TellsHowToDragItAndShowsAMagnifier)
{
    zel::DataViewController view;
    BeatBarRulerModel model;
    LoopEditorRuler ruler (view, model);

    EXPECT_EQ (ruler.getTooltip(),
               juce::String ("Drag up and down to zoom.  Left and right to scroll.  Double "
                             "click to play from the current position."));
    EXPECT_NE (ruler.getMouseCursor(), juce::MouseCursor());
}

//==============================================================================
namespace
{
/** The editor's strip as it is stacked: the ruler, the marker bar and a lane's background, with
    the play cursor over all of them.
*/
struct EditorStrip : public juce::Component
{
    EditorStrip (zel::DataViewController& view, zel::DataViewCursors& cursors)
        : ruler (view, model), bar (view, markers), overlay (cursors, view)
    {
        addAndMakeVisible (ruler);
        addAndMakeVisible (bar);
        addAndMakeVisible (overlay);
        setSize (400, 90);
    }

    void paint (juce::Graphics& g) override { g.fillAll (SvColours::editorTrackBg); }

    void resized() override
    {
        ruler.setBounds (0, 0, getWidth(), 30);
        bar.setBounds (0, 30, getWidth(), 20);
        overlay.setBounds (getLocalBounds());
    }

    BeatBarRulerModel model;
    LoopEditorRuler ruler;
    LoopMarkerBar::StandardMarkerView markers;
    LoopMarkerBar bar;
    LoopEditorPlayCursor overlay;
};
} // namespace

TEST_F (PlayCursorFixture, PictureOfTheMarkerBarWithTheLoopSpanAndThePlayCursor)
{
    const svtest::ScopedEnvironmentVariable assets ("SONIVAULT_ASSETS_DIR",
                                                    svtest::getRepositoryAssetsFolder().getFullPathName());
    EditorStrip strip (view, cursors);
    strip.model.setTempo (60.0);
    strip.ruler.refresh();
    strip.bar.getMarker (LoopMarkerBar::loopStart).setPosition (1.0);
    strip.bar.getMarker (LoopMarkerBar::loopEnd).setPosition (8.0);
    strip.bar.getMarker (LoopMarkerBar::playOffset).setPosition (2.0);
    strip.bar.resized();
    cursors.getCursor (0).setPosition (4.25);
    strip.overlay.refreshLine();

    const auto shot = strip.createComponentSnapshot (strip.getLocalBounds(), true, 1.0f);
    ASSERT_TRUE (svtest::writeTestPicture (shot, "loop_marker_bar_play_cursor.png").isValid());

    // 40 pixels a second: the loop span lies between x 50 and 312, the line at x 170.
    EXPECT_EQ (shot.getPixelAt (250, 35), SvColours::editorTrackBg.contrasting (0.1f));
    // The line, centred between columns 169 and 170, lightens both well above what lies under it.
    for (auto [y, under] : {std::pair (45, SvColours::editorBg), std::pair (80, SvColours::editorTrackBg)})
    {
        SCOPED_TRACE (y);
        EXPECT_GT (shot.getPixelAt (170, y).getBrightness(), under.getBrightness() + 0.25f);
        EXPECT_GT (shot.getPixelAt (169, y).getBrightness(), under.getBrightness() + 0.25f);
        EXPECT_LT (std::abs (shot.getPixelAt (160, y).getBrightness() - under.getBrightness()), 0.02f);
    }
}
