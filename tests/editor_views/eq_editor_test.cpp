// The equaliser editor: its layout at both heights, the graph's axes and point placement, the
// response curve, the point gestures through their mouse handlers, the knobs, the band rows and
// the type popup, and the refresh that follows every change of the effect.

#include <common/sv_test_support.h>

#include <editor/editor_effect.h>
#include <editor/eq_effect.h>
#include <editor_views/effect_mute_button.h>
#include <editor_views/eq_controls.h>
#include <editor_views/eq_editor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
/** An equaliser with its own undo manager, and its editor. */
struct EqEditorFixture
{
    // The height is a parameter because the editor is shown at two heights: the layout test builds
    // one fixture at 350 and one at 215, and the other tests take the default.
    explicit EqEditorFixture (int height = EqEffectEditor::editorHeight)
    {
        // Created in the body, when undo and eq are already constructed, because the editor keeps
        // working on this eq for its whole life.
        editor = std::make_unique<EqEffectEditor> (eq);
        editor->setSize (EqEffectEditor::editorWidth, height);
    }

    // The editor listens to eq, so it has to go first. The member order below gives the same
    // result; the reset keeps that true if the members are ever reordered.
    ~EqEditorFixture() { editor.reset(); }

    /** Writes a band's real values through its value objects and lets the editor catch up. */
    void setBand (int band, float frequency, float decibels, float q, int type, bool on)
    {
        setReal (eq.getFrequency (band), frequency);
        setReal (eq.getGain (band), decibels);
        setReal (eq.getQ (band), q);
        // The type is stored as a position from 0 to 1 in steps of 0.25: 0 is Bell, 2 gives 0.5
        // for HighShelf, 3 gives 0.75 for LowCut and 4 gives 1.0 for HighCut.
        eq.getBandType (band).getValueObject().setValue (type * 0.25);
        eq.getBandEnabled (band).getValueObject().setValue (on);
        // Writing a value only schedules a refresh. Without this call the band data, the read-outs
        // and the points would still show the old values when the test looks at them.
        editor->refreshNowIfPending();
    }

    // Takes hertz, decibels or Q and stores the matching position from 0 to 1. It is static so
    // that tests which build their own effect and editor can use it without a fixture.
    static void setReal (EffectValue& value, float real) { value.setNormalisedValue (value.toNormalised (real)); }

    EqEditorGraph& graph() { return editor->getGraph(); }
    EqEditorGraph::EqPoint& point (int band) { return graph().getPoint (band); }

    // The centre in the graph's coordinates. Converting to float first keeps the half pixel: a
    // point 25 wide at x 0 has its centre at 12.5, not 12.
    juce::Point<float> pointCentre (int band)
    {
        return point (band).getBounds().toFloat().getCentre();
    }

    // Order matters for these three: eq takes the address of undo and the editor takes eq, so they
    // are built in this order and destroyed in the reverse one.
    juce::UndoManager undo;
    EqEffect eq{juce::ValueTree ("Eq"), &undo};
    std::unique_ptr<EqEffectEditor> editor;
};

// Builds an event to hand straight to a mouse handler, with no window or real mouse. Both
// positions are local to the target. The last argument, whether the mouse was dragged, follows
// from them: it is true as soon as the position differs from where the button went down.
juce::MouseEvent eqMouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                               juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &target, &target, now, downPosition, now, 1,
                             position != downPosition);
}

/** Presses the point at its middle and drags it by an offset, with the given extra modifiers. */
void dragEqPoint (juce::Component& point, juce::Point<float> offset, juce::ModifierKeys extra = {})
{
    // The middle pixel of a point 25 wide: 12 pixels lie on either side of it.
    const juce::Point<float> middle (12.0f, 12.0f);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The flags are joined so that an extra such as Alt is held together with the left button, not
    // instead of it. With no extra this is just the left button.
    const auto held = juce::ModifierKeys (left.getRawFlags() | extra.getRawFlags());

    point.mouseDown (eqMouseEvent (point, middle, held, middle));
    point.mouseDrag (eqMouseEvent (point, middle + offset, held, middle));
    point.mouseUp (eqMouseEvent (point, middle + offset, extra, middle));
}

// Collects the corners of a path made of straight lines, in drawing order. Curve and close
// elements are skipped, so the number of points equals the number of curve samples only while the
// curve is drawn with lineTo. An empty path gives an empty vector.
std::vector<juce::Point<float>> eqPathPoints (const juce::Path& path)
{
    std::vector<juce::Point<float>> result;
    juce::Path::Iterator it (path);

    while (it.next())
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            result.emplace_back (it.x1, it.y1);

    return result;
}
} // namespace

//==============================================================================
struct EqLayoutCase
{
    const char* what;
    // A getter instead of a reference, so that one row of the table can be applied to both the
    // tall and the docked editor.
    std::function<juce::Component&(EqEffectEditor&)> component;
    juce::Rectangle<int> at350, at215;
};

TEST (EqEffectEditorLayout, ColumnsAtBothHeights)
{
    using E = EqEffectEditor;
    // Bounds are x, y, width, height. Band rows repeat every 53 pixels, 49 of row and 4 of gap.
    // The output label and read-out hang from the bottom edge, 72 and 15 above it: 350 - 72 = 278
    // and 215 - 72 = 143. The output knob stays at y 158 at both heights.
    const EqLayoutCase cases[] = {
        {"freq label", [] (E& e) -> juce::Component& { return e.getLabel (0); }, {0, 4, 59, 13}, {0, 4, 59, 13}},
        {"frequency knob", [] (E& e) -> juce::Component& { return e.getFrequencyKnob (0); }, {7, 20, 44, 44}, {7, 20, 44, 44}},
        {"frequency read-out", [] (E& e) -> juce::Component& { return e.getFrequencyDisplay (0); }, {0, 61, 59, 13}, {0, 61, 59, 13}},
        {"gain label", [] (E& e) -> juce::Component& { return e.getLabel (1); }, {0, 76, 59, 13}, {0, 76, 59, 13}},
        {"gain knob", [] (E& e) -> juce::Component& { return e.getGainKnob (0); }, {7, 92, 44, 44}, {7, 92, 44, 44}},
        {"gain read-out", [] (E& e) -> juce::Component& { return e.getGainDisplay (0); }, {0, 133, 59, 13}, {0, 133, 59, 13}},
        {"q label", [] (E& e) -> juce::Component& { return e.getLabel (2); }, {0, 148, 59, 13}, {0, 148, 59, 13}},
        {"q knob", [] (E& e) -> juce::Component& { return e.getQKnob (0); }, {7, 164, 44, 44}, {7, 164, 44, 44}},
        // At 215 high the last read-out gets what is left of the column.
        {"q read-out", [] (E& e) -> juce::Component& { return e.getQDisplay (0); }, {0, 205, 59, 13}, {0, 205, 59, 10}},
        {"band row 1", [] (E& e) -> juce::Component& { return e.getBandControl (0); }, {61, 4, 53, 49}, {61, 4, 53, 49}},
        {"band row 2", [] (E& e) -> juce::Component& { return e.getBandControl (1); }, {61, 57, 53, 49}, {61, 57, 53, 49}},
        {"band row 3", [] (E& e) -> juce::Component& { return e.getBandControl (2); }, {61, 110, 53, 49}, {61, 110, 53, 49}},
        {"band row 4", [] (E& e) -> juce::Component& { return e.getBandControl (3); }, {61, 163, 53, 49}, {61, 163, 53, 49}},
        {"graph", [] (E& e) -> juce::Component& { return e.getGraph(); }, {116, 0, 327, 350}, {116, 0, 327, 215}},
        {"output label", [] (E& e) -> juce::Component& { return e.getLabel (3); }, {443, 278, 57, 13}, {443, 143, 57, 13}},
        {"output knob", [] (E& e) -> juce::Component& { return e.getOutputKnob(); }, {452, 158, 44, 44}, {452, 158, 44, 44}},
        {"output read-out", [] (E& e) -> juce::Component& { return e.getOutputDisplay(); }, {443, 335, 57, 13}, {443, 200, 57, 13}},
    };

    EqEditorFixture tall (350);
    EqEditorFixture docked (215);

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component (*tall.editor).getBounds(), c.at350) << c.what;
        EXPECT_EQ (c.component (*docked.editor).getBounds(), c.at215) << c.what;
        // At the small height nothing may be dropped. This also relies on a new editor starting
        // with its first band selected, since the table asks for the knobs of band 0 and only the
        // selected band's knobs are visible.
        EXPECT_TRUE (c.component (*docked.editor).isVisible()) << c.what;
    }

    EXPECT_EQ (tall.editor->getPreferredWidth(), 503);
    EXPECT_EQ (tall.editor->getLabel (0).getText(), "freq");
    EXPECT_EQ (tall.editor->getLabel (3).getText(), "gain");
}

TEST (EqEffectEditorLayout, OnlyTheSelectedBandsKnobsShowInTheLeftColumn)
{
    EqEditorFixture f;
    f.editor->setSelectedBand (2);

    for (int band = 0; band < 4; ++band)
    {
        const auto shown = band == 2;
        EXPECT_EQ (f.editor->getFrequencyKnob (band).isVisible(), shown) << band;
        EXPECT_EQ (f.editor->getGainKnob (band).isVisible(), shown) << band;
        EXPECT_EQ (f.editor->getQKnob (band).isVisible(), shown) << band;
        EXPECT_EQ (f.editor->getQDisplay (band).isVisible(), shown) << band;
    }

    // The four sets of knobs share one place: these are the same bounds the layout table expects
    // for band 0.
    EXPECT_EQ (f.editor->getGainKnob (2).getBounds(), juce::Rectangle<int> (7, 92, 44, 44));
    EXPECT_EQ (f.editor->getFrequencyDisplay (2).getBounds(), juce::Rectangle<int> (0, 61, 59, 13));
}

//==============================================================================
TEST (EqEditorGraph, CoordinatesSpanTheParameterRanges)
{
    EqEditorFixture f;
    auto& g = f.graph();
    const auto w = (float)g.getWidth();
    const auto h = (float)g.getHeight();

    struct Case
    {
        const char* what;
        float got, expected;
    };

    // Frequency is logarithmic over three decades from 20 Hz, so 100 Hz lies at (2 - 1.30103) / 3
    // = 0.23299 of the width. Gain is linear over 72 dB and Q linear over 5.9. A factor of 1.0e-9
    // would be -180 dB, and the expected -100 shows the floor.
    const Case cases[] = {
        {"20 Hz at the left edge", g.frequencyToX (20.0f), 0.0f},
        {"20 kHz at the right edge", g.frequencyToX (20000.0f), w},
        {"100 Hz at its grid line", g.frequencyToX (100.0f), w * 0.23299f},
        {"left edge is 20 Hz", g.xToFrequency (0.0f), 20.0f},
        {"right edge is 20 kHz", g.xToFrequency (w), 20000.0f},
        {"+36 dB at the top", g.gainToY (36.0f), 0.0f},
        {"-36 dB at the bottom", g.gainToY (-36.0f), h},
        {"0 dB in the middle", g.gainToY (0.0f), h * 0.5f},
        {"top is +36 dB", g.yToGain (0.0f), 36.0f},
        {"bottom is -36 dB", g.yToGain (h), -36.0f},
        {"Q 6 at the top", g.qToY (6.0f), 0.0f},
        {"Q 0.1 at the bottom", g.qToY (0.1f), h},
        {"top is Q 6", g.yToQ (0.0f), 6.0f},
        {"bottom is Q 0.1", g.yToQ (h), 0.1f},
        // A magnitude of 0 (log of 0) or a broken response lies on the bottom edge, never at infinity.
        {"magnitude 0", g.magnitudeToY (0.0), h},
        {"negative magnitude", g.magnitudeToY (-1.0), h},
        {"not a number", g.magnitudeToY (std::nan ("")), h},
        {"unity magnitude", g.magnitudeToY (1.0), h * 0.5f},
        {"factor 0 in dB", EqEditorGraph::gainFactorToDecibels (0.0f), -100.0f},
        {"tiny factor in dB", EqEditorGraph::gainFactorToDecibels (1.0e-9f), -100.0f},
        {"factor 2 in dB", EqEditorGraph::gainFactorToDecibels (2.0f), 6.0206f},
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.got, c.expected, std::abs (c.expected) * 1.0e-4f + 1.0e-3f) << c.what;
}

// Bells and shelves take their height from the gain, cuts from the Q. The cut rows set the gain to
// the opposite extreme: at +36 dB and Q 0.1 a point placed by gain would be at the top, while the
// expected place is the bottom.
TEST (EqEditorGraph, PointsAreCentredOnTheAxisEnds)
{
    struct Case
    {
        const char* what;
        float frequency, decibels, q;
        int type;
        float expectedX, expectedY; // as fractions of the graph's width and height
    };

    const Case cases[] = {
        {"20 Hz, +36 dB", 20.0f, 36.0f, 1.0f, 0, 0.0f, 0.0f},
        {"20 kHz, -36 dB", 20000.0f, -36.0f, 1.0f, 0, 1.0f, 1.0f},
        {"shelf at 0 dB", 1000.0f, 0.0f, 1.0f, 1, -1.0f, 0.5f},
        {"cut at Q 0.1 sits on the bottom whatever its gain", 1000.0f, 36.0f, 0.1f, 3, -1.0f, 1.0f},
        {"cut at Q 6 sits on the top whatever its gain", 1000.0f, -36.0f, 6.0f, 4, -1.0f, 0.0f},
    };

    // A fresh fixture for each row, so that no row starts from the values of the one before.
    for (const auto& c : cases)
    {
        EqEditorFixture f;
        f.setBand (0, c.frequency, c.decibels, c.q, c.type, true);
        const auto centre = f.pointCentre (0);
        const auto w = (float)f.graph().getWidth();
        const auto h = (float)f.graph().getHeight();

        EXPECT_EQ (f.point (0).getWidth(), 25) << c.what;
        EXPECT_TRUE (f.point (0).isVisible()) << c.what;

        // An expected x of -1 means that the row does not test x.
        if (c.expectedX >= 0.0f)
        {
            EXPECT_NEAR (centre.x, c.expectedX * w, 1.0f) << c.what;
        }

        EXPECT_NEAR (centre.y, c.expectedY * h, 1.0f) << c.what;
    }
}

TEST (EqEditorGraph, WithAllBandsOffTheCurveIsTheZeroDecibelLineAndNoPointShows)
{
    EqEditorFixture f; // a tree without values: every band off
    auto& g = f.graph();
    g.updateResponseCurve();
    const auto points = eqPathPoints (g.getCurve());

    ASSERT_FALSE (points.empty());
    EXPECT_FLOAT_EQ (points.front().x, 0.0f);
    // With a step wider than one pixel the last sample can stop short of the right edge: at width
    // 327 and step 4 it lies at x 324.
    EXPECT_NEAR (points.back().x, (float)g.getWidth(), (float)g.getCurveStep());

    for (const auto& p : points)
        EXPECT_FLOAT_EQ (p.y, (float)g.getHeight() * 0.5f);

    for (int band = 0; band < 4; ++band)
        EXPECT_FALSE (g.getPoint (band).isVisible()) << band;
}

TEST (EqEditorGraph, CurveFollowsTheBandsThatAreOnAndStaysFinite)
{
    EqEditorFixture f;
    auto& g = f.graph();
    const auto h = (float)g.getHeight();

    // A +12 dB bell at 1 kHz lifts the curve there to the +12 dB height.
    f.setBand (0, 1000.0f, 12.0f, 1.0f, 0, true);
    // Setting the band moved its point, which leaves the curve at its coarse step. Firing the
    // timer's callback by hand returns it to one sample per pixel, so that below the index of a
    // sample is also its x position.
    g.timerCallback (EqEditorGraph::fineRedrawTimerId);
    g.updateResponseCurve();
    const auto bell = eqPathPoints (g.getCurve());
    // At width 327 this is 327 * (3 - 1.30103) / 3 = 185.2, so sample 185. The size is asserted
    // before the vector is indexed with it. The height for +12 dB is (36 - 12) / 72, a third of
    // the way down.
    const auto x1k = juce::roundToInt (g.frequencyToX (1000.0f));
    ASSERT_EQ ((int)bell.size(), g.getWidth() + 1);
    EXPECT_NEAR (bell[(size_t)x1k].y, g.gainToY (12.0f), 0.5f);
    EXPECT_NEAR (bell.front().y, h * 0.5f, 1.0f);

    // Steep cuts at both ends drive the response far below the axis; every coordinate stays finite.
    f.setBand (1, 20000.0f, 0.0f, 0.1f, 3, true);
    f.setBand (2, 20.0f, 0.0f, 0.1f, 4, true);
    f.setBand (3, 20000.0f, 0.0f, 0.1f, 3, true);
    g.updateResponseCurve();

    for (const auto& p : eqPathPoints (g.getCurve()))
        ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));

    // Switching the bands off again gives the flat line.
    for (int band = 0; band < 4; ++band)
        f.eq.getBandEnabled (band).getValueObject().setValue (false);

    // The four switches have so far been written only to the effect. One refresh carries them all
    // into the editor before the curve is worked out again.
    f.editor->refreshNowIfPending();
    g.updateResponseCurve();

    for (const auto& p : eqPathPoints (g.getCurve()))
        EXPECT_FLOAT_EQ (p.y, h * 0.5f);
}

TEST (EqEditorGraph, MovingPointsDrawCoarselyUntilTheFineRedraw)
{
    EqEditorFixture f;
    auto& g = f.graph();
    // Building and laying out the editor may itself leave a fine redraw pending, so the test first
    // brings the graph to a known state.
    g.timerCallback (EqEditorGraph::fineRedrawTimerId);
    ASSERT_EQ (g.getCurveStep(), 1);
    ASSERT_FALSE (g.isFineRedrawPending());

    // Placing a point is enough to switch to the coarse step, even when none of its values
    // changed.
    g.positionPoint (g.getPoint (1));
    EXPECT_EQ (g.getCurveStep(), 4);
    EXPECT_TRUE (g.isFineRedrawPending());
    g.updateResponseCurve();
    // Integer division: at width 327 the coarse curve has 327 / 4 + 1 = 82 points, against 328
    // after the fine redraw.
    EXPECT_EQ ((int)eqPathPoints (g.getCurve()).size(), g.getWidth() / 4 + 1);

    g.timerCallback (EqEditorGraph::fineRedrawTimerId);
    EXPECT_EQ (g.getCurveStep(), 1);
    EXPECT_FALSE (g.isFineRedrawPending());
    g.updateResponseCurve();
    EXPECT_EQ ((int)eqPathPoints (g.getCurve()).size(), g.getWidth() + 1);
}

TEST (EqEditorGraph, BandChangedOutsideTheBandsPlacesNothingButRefreshesThePoints)
{
    EqEditorFixture f;
    f.setBand (0, 1000.0f, 0.0f, 1.0f, 0, true);
    const auto before = f.point (0).getBounds();
    // Hidden by hand, so that finding the point visible again proves that the call below went
    // through the points.
    f.graph().getPoint (0).setVisible (false);

    // Bands run from 0 to 3. A number outside them must not be used as an index, yet still brings
    // the existing points up to date.
    f.graph().bandChanged (7);

    EXPECT_EQ (f.point (0).getBounds(), before);
    EXPECT_TRUE (f.point (0).isVisible());
}

//==============================================================================
TEST (EqEditorPointGestures, DragWritesTheCentresValuesAndPressingSelectsTheBand)
{
    EqEditorFixture f;
    f.setBand (2, 1000.0f, 0.0f, 1.0f, 0, true);
    f.setBand (3, 1000.0f, 0.0f, 2.0f, 3, true);
    auto& g = f.graph();
    const auto w = (float)g.getWidth();
    const auto h = (float)g.getHeight();

    // A bell band moves in frequency and gain.
    dragEqPoint (f.point (2), {40.0f, -30.0f});
    EXPECT_EQ (f.editor->getSelectedBand(), 2);
    EXPECT_TRUE (f.editor->getFrequencyKnob (2).isVisible());
    EXPECT_FALSE (f.editor->getFrequencyKnob (0).isVisible());

    const auto moved = f.point (2).getBounds();
    // Whole-number halves are used here, 12 for a width of 25, because the values are written from
    // the pixel centre. Using 12.5 would be about 0.1 dB off at a height of 350, ten times the
    // tolerance allowed for the gain below.
    const auto cx = (float)(moved.getX() + moved.getWidth() / 2);
    const auto cy = (float)(moved.getY() + moved.getHeight() / 2);
    // The inverse of frequencyToX, with 1.30103 as the logarithm of 20: x 0 gives 20 Hz and x w
    // gives 10 to the 4.30103, which is 20 kHz. The gain below runs the same way from +36 dB at y
    // 0 to -36 dB at y h.
    EXPECT_NEAR (f.eq.getFrequency (2).getRealValue(), std::pow (10.0f, cx / w * 3.0f + 1.30103f), 1.0f);
    EXPECT_NEAR (f.eq.getGain (2).getRealValue(), (h - cy) / h * 72.0f - 36.0f, 0.01f);
    EXPECT_NEAR (f.eq.getQ (2).getRealValue(), 1.0f, 1.0e-3f);

    // The refresh that follows puts the point back where the values say, within a pixel.
    f.editor->refreshNowIfPending();
    EXPECT_NEAR (f.point (2).getX(), moved.getX(), 1);
    EXPECT_NEAR (f.point (2).getY(), moved.getY(), 1);

    // A cut band moves in frequency and Q; its gain stays.
    const auto gainBefore = f.eq.getGain (3).getRealValue();
    dragEqPoint (f.point (3), {-20.0f, -40.0f});
    const auto cut = f.point (3).getBounds();
    const auto cutY = (float)(cut.getY() + cut.getHeight() / 2);
    EXPECT_EQ (f.editor->getSelectedBand(), 3);
    // Q falls in a straight line from the top to the bottom: cutY 0 gives 5.9 + 0.1 = 6, and cutY
    // h gives 0.1.
    EXPECT_NEAR (f.eq.getQ (3).getRealValue(), (h - cutY) / h * 5.9f + 0.1f, 1.0e-3f);
    EXPECT_FLOAT_EQ (f.eq.getGain (3).getRealValue(), gainBefore);

    // A drag past the edge keeps the point's centre on the graph.
    dragEqPoint (f.point (2), {-1000.0f, -1000.0f});
    const auto corner = f.point (2).getBounds();
    // One pixel of rounding is allowed. The tolerances below are of the same kind: at the left
    // edge of a graph 327 wide one pixel is about 0.4 Hz, and at a height of 350 one pixel is
    // about 0.2 dB.
    EXPECT_GE (corner.getX() + corner.getWidth() / 2, -1);
    EXPECT_GE (corner.getY() + corner.getHeight() / 2, -1);
    EXPECT_NEAR (f.eq.getFrequency (2).getRealValue(), 20.0f, 1.0f);
    EXPECT_NEAR (f.eq.getGain (2).getRealValue(), 36.0f, 0.5f);
}

TEST (EqEditorPointGestures, DragWithAltOrWithoutTheLeftButtonDoesNothing)
{
    EqEditorFixture f;
    f.setBand (1, 500.0f, 6.0f, 1.0f, 0, true);
    const auto bounds = f.point (1).getBounds();
    // A deep copy is needed, because a plain ValueTree assignment shares the same data and would
    // change along with the effect. Comparing the whole tree also catches a write to another band.
    const auto before = f.eq.getState().createCopy();

    dragEqPoint (f.point (1), {30.0f, 30.0f}, juce::ModifierKeys::altModifier);
    EXPECT_EQ (f.point (1).getBounds(), bounds);
    EXPECT_TRUE (f.eq.getState().isEquivalentTo (before));

    // A right-button drag only selects.
    const juce::Point<float> middle (12.0f, 12.0f);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    f.point (1).mouseDown (eqMouseEvent (f.point (1), middle, right, middle));
    f.point (1).mouseDrag (eqMouseEvent (f.point (1), middle + juce::Point<float> (30.0f, 0.0f), right, middle));
    EXPECT_EQ (f.point (1).getBounds(), bounds);
    EXPECT_TRUE (f.eq.getState().isEquivalentTo (before));
    EXPECT_EQ (f.editor->getSelectedBand(), 1);

    // A double click does nothing either.
    f.point (1).mouseDoubleClick (eqMouseEvent (f.point (1), middle, {}, middle));
    EXPECT_TRUE (f.eq.getState().isEquivalentTo (before));
}

TEST (EqEditorPointGestures, WheelScalesTheQWithinItsRangeAndCutBandsIgnoreIt)
{
    struct Case
    {
        const char* what;
        int type;
        float q, deltaY;
        bool reversed;
        float expected;
    };

    // One unit of wheel multiplies the Q by 2 to the power of deltaY, and a reversed wheel flips
    // the sign. The result is then held between 0.1 and 6: from Q 4 a delta of 2 would give 16 and
    // stops at 6.
    const Case cases[] = {
        {"up doubles per unit", 0, 1.0f, 1.0f, false, 2.0f},
        {"down halves", 2, 1.0f, -1.0f, false, 0.5f},
        {"reversed wheel turns the direction", 1, 1.0f, 1.0f, true, 0.5f},
        {"up at Q 6 stays at 6", 0, 6.0f, 0.5f, false, 6.0f},
        {"down at Q 0.1 stays at 0.1", 0, 0.1f, -0.5f, false, 0.1f},
        {"up past the top stops at 6", 0, 4.0f, 2.0f, false, 6.0f},
        {"LowCut ignores the wheel", 3, 1.0f, 1.0f, false, 1.0f},
        {"HighCut ignores the wheel", 4, 1.0f, -1.0f, false, 1.0f},
    };

    for (const auto& c : cases)
    {
        EqEditorFixture f;
        f.setBand (0, 1000.0f, 0.0f, c.q, c.type, true);
        const auto yBefore = f.point (0).getY();

        // The braces zero the fields that the test does not set; without them the handler could
        // read indeterminate values.
        juce::MouseWheelDetails wheel{};
        wheel.deltaY = c.deltaY;
        wheel.isReversed = c.reversed;
        f.point (0).mouseWheelMove (eqMouseEvent (f.point (0), {12.0f, 12.0f}, {}, {12.0f, 12.0f}), wheel);
        f.editor->refreshNowIfPending();

        EXPECT_NEAR (f.eq.getQ (0).getRealValue(), c.expected, c.expected * 1.0e-3f) << c.what;

        // A cut's point is placed by its Q, so an unchanged y shows that the wheel left both the
        // value and the point alone.
        if (c.type >= 3)
        {
            EXPECT_EQ (f.point (0).getY(), yBefore) << c.what;
        }
    }
}

TEST (EqEditorPointGestures, BellToLowCutMovesThePointToItsQOnTheNextRefresh)
{
    EqEditorFixture f;
    f.setBand (0, 1000.0f, 24.0f, 1.5f, 0, true);
    auto& g = f.graph();
    EXPECT_NEAR (f.pointCentre (0).y, g.gainToY (24.0f), 1.0f);

    f.eq.getBandType (0).getValueObject().setValue (0.75); // "LowCut"
    EXPECT_NEAR (f.pointCentre (0).y, g.gainToY (24.0f), 1.0f) << "moves only with the refresh";

    f.editor->refreshNowIfPending();
    EXPECT_EQ (f.editor->getData().bands[0].type, "LowCut");
    EXPECT_TRUE (f.editor->getData().bands[0].cut);
    // Under the gain of 24 dB the point was (36 - 24) / 72, a sixth of the way down. As a cut with
    // Q 1.5 it belongs at (6 - 1.5) / 5.9, about 0.76 of the height. Its x does not depend on the
    // type.
    EXPECT_NEAR (f.pointCentre (0).y, g.qToY (1.5f), 1.0f);
    EXPECT_NEAR (f.pointCentre (0).x, g.frequencyToX (1000.0f), 1.0f);
}

//==============================================================================
TEST (EqEffectEditorRefresh, EqChangedFromAWorkerThreadOnlySchedulesOneRefresh)
{
    EqEditorFixture f;
    f.setBand (0, 1000.0f, 0.0f, 1.0f, 0, true);

    struct Counter : EqData::Listener
    {
        void bandChanged (int) override { ++calls; }
        int calls = 0;
    } counter;

    f.editor->getData().addListener (&counter);

    // The effect changes while the editor is not listening, then a worker tells it many times.
    f.eq.removeEqListener (f.editor.get());
    // With the listener removed this write schedules nothing, so the refresh found pending below
    // comes from the worker's calls.
    EqEditorFixture::setReal (f.eq.getFrequency (0), 5000.0f);
    f.eq.addEqListener (f.editor.get());

    std::thread worker ([&f]
                        {
                            for (int i = 0; i < 50; ++i)
                                f.editor->eqChanged();
                        });
    // Joining makes the worker's effects visible here, so the checks below need no lock. It also
    // has to happen before f goes out of scope, because the worker holds a reference to it and a
    // std::thread destroyed while joinable ends the program.
    worker.join();

    EXPECT_FLOAT_EQ (f.editor->getData().bands[0].frequency, 1000.0f) << "nothing read on the worker";
    EXPECT_EQ (counter.calls, 0);
    EXPECT_TRUE (f.editor->isRefreshPending());

    f.editor->refreshNowIfPending();
    EXPECT_NEAR (f.editor->getData().bands[0].frequency, 5000.0f, 1.0f);
    // Four bands times four notifications is 16. A refresh for each of the 50 calls would have
    // given 800.
    EXPECT_EQ (counter.calls, 4 * 4) << "one refresh: four notifications per band";
    EXPECT_FALSE (f.editor->isRefreshPending());

    // The counter is declared after f and so is destroyed before the editor. Left registered, it
    // would be a dangling pointer in the listener list.
    f.editor->getData().removeListener (&counter);
}

TEST (EqEffectEditorRefresh, CopiesTheEffectsValuesIntoTheBandPicture)
{
    EqEditorFixture f;
    f.setBand (1, 250.0f, -12.0f, 3.0f, 2, true);
    EqEditorFixture::setReal (f.eq.getMasterGain(), -6.0f);
    f.eq.getBandType (3).getValueObject().setValue (-5.0); // outside the options: the first one
    f.editor->refreshNowIfPending();

    const auto& band = f.editor->getData().bands[1];
    EXPECT_EQ (band.bandNumber, 2);
    EXPECT_NEAR (band.frequency, 250.0f, 0.05f);
    // The band picture holds gain as a factor, not in decibels: -12 dB becomes about 0.251. The
    // output gain checked below stays in decibels.
    EXPECT_NEAR (band.gain, std::pow (10.0f, -12.0f / 20.0f), 1.0e-4f);
    EXPECT_NEAR (band.q, 3.0f, 1.0e-3f);
    EXPECT_EQ (band.type, "HighShelf");
    EXPECT_FALSE (band.cut);
    EXPECT_TRUE (band.on);
    EXPECT_NEAR (f.editor->getData().outputGain, -6.0f, 1.0e-3f);
    EXPECT_EQ (f.editor->getData().bands[3].type, "Bell");

    // Switching a band off through its value (as undo or a preset would) hides its point.
    f.eq.getBandEnabled (1).getValueObject().setValue (false);
    f.editor->refreshNowIfPending();
    EXPECT_FALSE (f.point (1).isVisible());
}

TEST (EqEffectEditorRefresh, AnEditorGoneBeforeItsRefreshLeavesTheEffectWorking)
{
    juce::UndoManager undo;
    EqEffect eq (juce::ValueTree ("Eq"), &undo);

    {
        EqEffectEditor editor (eq);
        EqEditorFixture::setReal (eq.getFrequency (0), 300.0f);
        // Makes sure that a refresh really is outstanding when the editor is destroyed at the end
        // of this block; otherwise the test would prove nothing.
        EXPECT_TRUE (editor.isRefreshPending());
    }

    EqEditorFixture::setReal (eq.getFrequency (0), 400.0f); // no listener left to reach
    // Runs the message queue, so that a refresh message which outlived its editor would be
    // delivered here and show up as a crash.
    svtest::deliverPendingMessages();
    EXPECT_NEAR (eq.getFrequency (0).getRealValue(), 400.0f, 0.1f);
}

//==============================================================================
TEST (EqEffectEditorKnobs, KnobsEditTheValuesAndReturnToTheirRestPositions)
{
    EqEditorFixture f;

    struct Case
    {
        const char* what;
        EqSlider& knob;
        EffectValue& value;
        double rest;
    };

    auto& e = *f.editor;
    // The last column is the knob position a double click returns to, from 0 to 1 and not in hertz
    // or decibels. The frequency knobs rest 0.25 apart, so the four bands start spread over the
    // range.
    const Case cases[] = {
        {"band 1 frequency", e.getFrequencyKnob (0), f.eq.getFrequency (0), 0.2},
        {"band 2 frequency", e.getFrequencyKnob (1), f.eq.getFrequency (1), 0.45},
        {"band 3 frequency", e.getFrequencyKnob (2), f.eq.getFrequency (2), 0.7},
        {"band 4 frequency", e.getFrequencyKnob (3), f.eq.getFrequency (3), 0.95},
        {"band 1 gain", e.getGainKnob (0), f.eq.getGain (0), 0.5},
        {"band 4 gain", e.getGainKnob (3), f.eq.getGain (3), 0.5},
        {"band 2 q", e.getQKnob (1), f.eq.getQ (1), 0.5},
        {"band 3 q", e.getQKnob (2), f.eq.getQ (2), 0.5},
        {"output gain", e.getOutputKnob(), f.eq.getMasterGain(), 0.5},
    };

    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.knob.isDoubleClickReturnEnabled()) << c.what;
        EXPECT_DOUBLE_EQ (c.knob.getDoubleClickReturnValue(), c.rest) << c.what;
        // Compares addresses, so a knob wired to the same parameter of another band is caught even
        // when both hold equal values.
        EXPECT_EQ (&c.knob.getEffectValue(), &c.value) << c.what;
        EXPECT_EQ (c.knob.getMinimum(), 0.0) << c.what;
        EXPECT_EQ (c.knob.getMaximum(), 1.0) << c.what;
        EXPECT_EQ (c.knob.findColour (juce::Slider::trackColourId), juce::Colour (0xffffa069)) << c.what;
        EXPECT_EQ (c.knob.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff616161)) << c.what;

        // Turning the knob writes the stored position; the value shows on the knob.
        c.knob.setValue (0.3, juce::sendNotificationSync);
        EXPECT_NEAR (c.value.getNormalisedValue(), 0.3, 1.0e-9) << c.what;
        // The other direction: the knob has to follow the value at once, without a refresh or the
        // message loop in between.
        c.value.setNormalisedValue (0.8);
        EXPECT_NEAR (c.knob.getValue(), 0.8, 1.0e-9) << c.what;
    }

    // The rest positions stand for the frequencies the controls are known by.
    EXPECT_NEAR (f.eq.getFrequency (0).fromNormalised (0.2f), 113.0f, 1.0f);
    // The knob's scale is not the graph's. At 0.45 of the graph's width the frequency is 20 *
    // 1000^0.45, about 448 Hz, while the knob at 0.45 stands for about 1415 Hz.
    EXPECT_NEAR (f.eq.getFrequency (1).fromNormalised (0.45f), 1415.0f, 3.0f);
    EXPECT_NEAR (f.eq.getQ (0).fromNormalised (0.5f), 0.69f, 0.01f);
}

TEST (EqEffectEditorKnobs, ReadOutsShowTheBandPicture)
{
    EqEditorFixture f;
    f.setBand (0, 1200.0f, -6.0f, 12.0f / 2.0f, 0, true);
    EqEditorFixture::setReal (f.eq.getMasterGain(), 3.0f);
    f.editor->refreshNowIfPending();

    EXPECT_EQ (f.editor->getFrequencyDisplay (0).getText(), "1.20kHz");
    EXPECT_EQ (f.editor->getGainDisplay (0).getText(), "-6.0dB");
    EXPECT_EQ (f.editor->getQDisplay (0).getText(), "6.00");
    EXPECT_EQ (f.editor->getOutputDisplay().getText(), "3.0dB");

    // Written straight into the band picture, with no refresh that would overwrite it from the
    // effect. A factor of 0 counts as -100 dB, and levels of -96 dB or lower are shown as "-inf".
    f.editor->getData().bands[0].gain = 0.0f; // minus infinity
    EXPECT_EQ (f.editor->getGainDisplay (0).getText(), "-inf");
}

TEST (EqEffectEditorKnobs, DisabledKnobDrawsNoValueArcAndAGreyedBody)
{
    juce::UndoManager undo;
    EqEffect eq (juce::ValueTree ("Eq"), &undo);
    EqSlider knob (eq.getGain (0), &undo);
    knob.setBounds (0, 0, 44, 44);
    knob.setColour (juce::Slider::trackColourId, juce::Colour (0xffffa069));
    // A blue in place of the editor's grey, so that the coloured body and the greyed one of the
    // disabled knob can be told apart by colour.
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff3070d0));
    knob.setValue (1.0, juce::sendNotificationSync);

    // Takes a new snapshot at each call, so the same counter serves before and after the knob is
    // disabled. Only fully opaque pixels count, which leaves out the blended edges against the
    // empty background.
    auto countNear = [&knob] (juce::Colour colour, int tolerance)
    {
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), true, 1.0f);
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);

                if (p.getAlpha() == 255 && std::abs (p.getRed() - colour.getRed()) <= tolerance &&
                    std::abs (p.getGreen() - colour.getGreen()) <= tolerance &&
                    std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                    ++n;
            }

        return n;
    };

    // The fill colour is drawn with its saturation and brightness reduced to 0.83 of the given.
    const auto fill = juce::Colour (0xff3070d0);
    // For this fill the result is about red 62, green 106, blue 173. The unreduced blue of 208
    // lies well outside the tolerance of 12, so a body drawn in the plain fill colour would not be
    // counted.
    const auto bodyColour = fill.withSaturation (fill.getSaturation() * 0.83f)
                                .withBrightness (fill.getBrightness() * 0.83f);

    EXPECT_GT (countNear (juce::Colour (0xffffa069), 8), 40) << "a full value arc";
    EXPECT_GT (countNear (bodyColour, 12), 40) << "the coloured body";

    // The value stays at 1.0, so the arc can disappear only because the knob is disabled.
    knob.setEnabled (false);
    EXPECT_EQ (countNear (juce::Colour (0xffffa069), 8), 0);
    EXPECT_EQ (countNear (bodyColour, 12), 0);
}

TEST (EqControlFormats, FrequencyAndDecibelTexts)
{
    // The format is chosen from the unrounded frequency: two decimals below 10 Hz, one below 100,
    // none below 1000, then kilohertz with two. Rounding comes afterwards, which is why 9.999
    // reads "10.00Hz" and 999.6 reads "1000Hz" instead of "1.00kHz".
    const std::pair<float, const char*> frequencies[] = {
        {9.999f, "10.00Hz"}, {5.0f, "5.00Hz"},      {10.0f, "10.0Hz"},   {99.94f, "99.9Hz"},
        {440.0f, "440Hz"},   {999.6f, "1000Hz"},    {1000.0f, "1.00kHz"}, {1200.0f, "1.20kHz"},
        {20000.0f, "20.00kHz"},
    };

    for (const auto& [hz, text] : frequencies)
        EXPECT_EQ (formatFrequency (hz), text) << hz;

    // The limit of -96 dB is itself "-inf". It is tested before rounding, so -95.99 still prints
    // as "-96.0dB".
    const std::pair<float, const char*> levels[] = {
        {-96.0f, "-inf"}, {-100.0f, "-inf"}, {-95.99f, "-96.0dB"}, {-6.0f, "-6.0dB"}, {12.5f, "12.5dB"}, {0.0f, "0.0dB"},
    };

    for (const auto& [db, text] : levels)
        EXPECT_EQ (formatDecibels (db), text) << db;

    // Comparisons with a NaN are false, so a plain test for "at or below -96" would let it through
    // to the number format.
    EXPECT_EQ (formatDecibels (std::nanf ("")), "-inf");
}

//==============================================================================
TEST (EqEffectEditorBandRows, TypePopupOpensBesideItsRowAndStoresTheChosenType)
{
    EqEditorFixture f;
    auto& e = *f.editor;
    const juce::Point<float> at (5.0f, 5.0f);

    struct Case
    {
        int band;
        juce::Rectangle<int> expected;
    };

    // The popups do not line up with their rows, whose tops are at 4, 57, 110 and 163. The lowest
    // popup ends at 110 + 100 = 210, which still fits the docked height of 215.
    for (const auto& c : {Case{0, {125, 10, 41, 100}}, Case{1, {125, 50, 41, 100}}, Case{2, {125, 85, 41, 100}},
                          Case{3, {125, 110, 41, 100}}})
    {
        auto& selector = e.getBandControl (c.band).getTypeSelector();
        // From the second row on, the previous popup is still open and modal. Calling the handler
        // directly gets past the blocking that real mouse input would meet, so the replacement
        // itself is tested.
        selector.mouseDown (eqMouseEvent (selector, at, juce::ModifierKeys::leftButtonModifier, at));
        ASSERT_NE (e.getFilterTypePopup(), nullptr);
        EXPECT_EQ (e.getFilterTypePopup()->getBounds(), c.expected) << c.band;
        EXPECT_EQ (e.getSelectedBand(), c.band);
        EXPECT_TRUE (e.getFilterTypePopup()->isCurrentlyModal());
    }

    // Opening again replaces the open popup: one child popup at a time.
    int popups = 0;

    for (auto* child : e.getChildren())
        if (dynamic_cast<EqEffectEditor::FilterTypePopup*> (child) != nullptr)
            ++popups;

    EXPECT_EQ (popups, 1);

    // The popup's buttons are stacked 20 high; LowCut stores 0.75 for band 4 and closes the popup.
    auto* popup = e.getFilterTypePopup();
    // Button 3 starts at 3 * 20 = 60, and five types at 20 each fill the popup's height of 100.
    EXPECT_EQ (popup->getButton (3).getBounds(), juce::Rectangle<int> (0, 60, 41, 20));
    EXPECT_TRUE (popup->getButton (0).isSelectedType());
    popup->getButton (3).mouseDown (eqMouseEvent (popup->getButton (3), at, juce::ModifierKeys::leftButtonModifier, at));

    // Asks the editor again, because the press has closed the popup and the local pointer must not
    // be used from here on.
    EXPECT_EQ (e.getFilterTypePopup(), nullptr);
    EXPECT_DOUBLE_EQ ((double)f.eq.getBandType (3).getValueObject().getValue(), 0.75);
    EXPECT_EQ (f.eq.getBandType (3).getIndex(), 3);

    // A press elsewhere while the popup is open closes it.
    e.showFilterTypePopup (1);
    ASSERT_NE (e.getFilterTypePopup(), nullptr);
    // This is the call JUCE makes on a modal component when the user presses something it blocks,
    // so no real mouse press is needed.
    e.getFilterTypePopup()->inputAttemptWhenModal();
    EXPECT_EQ (e.getFilterTypePopup(), nullptr);
    // A modal component left behind would block input for the tests that run after this one in the
    // same process.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST (EqEffectEditorBandRows, SelectionButtonSelectsAndTheSwitchTogglesTheBand)
{
    EqEditorFixture f;
    f.setBand (1, 1000.0f, 0.0f, 1.0f, 0, true);
    auto& row = f.editor->getBandControl (1);
    const juce::Point<float> at (3.0f, 3.0f);

    EXPECT_EQ (row.getSelectionButton().getBounds(), juce::Rectangle<int> (0, 0, 40, 49));
    EXPECT_EQ (row.getTypeSelector().getBounds(), juce::Rectangle<int> (40, 0, 13, 49));
    EXPECT_EQ (row.getOnOffButton().getBounds(), juce::Rectangle<int> (2, 2, 18, 10));

    row.getSelectionButton().mouseDown (eqMouseEvent (row.getSelectionButton(), at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_EQ (f.editor->getSelectedBand(), 1);
    EXPECT_TRUE (f.editor->getQKnob (1).isVisible());

    auto& onOff = row.getOnOffButton();
    // setBand switched the band on in the transaction still open. Without a new one the undo below
    // would take back those writes too, and the band would end up off.
    f.undo.beginNewTransaction();
    onOff.mouseDown (eqMouseEvent (onOff, at, juce::ModifierKeys::leftButtonModifier, at));
    EXPECT_FALSE (f.eq.getBandEnabled (1).isOn());
    // No refresh is forced here: the switch has to bring the band picture and the point up to date
    // within the press itself.
    EXPECT_FALSE (f.editor->getData().bands[1].on);
    EXPECT_FALSE (f.point (1).isVisible());

    // The switch is an edit like any other: undo brings the band and its point back.
    f.undo.undo();
    // Undo changes the values behind the editor's back, so unlike the press above it needs the
    // scheduled refresh to run.
    f.editor->refreshNowIfPending();
    EXPECT_TRUE (f.eq.getBandEnabled (1).isOn());
    EXPECT_TRUE (f.point (1).isVisible());
}

//==============================================================================
TEST (EffectMuteButton, ClickWritesTheMuteStateWithoutTheUndoManager)
{
    juce::UndoManager undo;
    EqEffect eq (juce::ValueTree ("Eq"), &undo);
    eq.setMuted (true);
    // Empties the history after the setup, so that the final canUndo check speaks only about the
    // clicks.
    undo.clearUndoHistory();

    EffectMuteButton button (eq);
    EXPECT_TRUE (button.getToggleState()) << "starts in the effect's state";
    EXPECT_TRUE (button.getClickingTogglesState());

    button.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the test has to run the message
    // loop until the toggle state changes. The effect is checked only after that.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !button.getToggleState(); }));
    EXPECT_FALSE (eq.isMuted());

    button.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return button.getToggleState(); }));
    EXPECT_TRUE (eq.isMuted());
    EXPECT_FALSE (undo.canUndo());
}
