// The overlay of effect regions on their lane: the header row's layout, where the handles sit,
// handle and curve drags through mouse events (each one step of the history), what the lane gets
// beside the curve, the curve of each kind, the kind and parameter menus, the link, the refresh
// after changes of the effect, and pictures for a person to look at.

#include <common/sv_test_picture.h>

#include "region_lane_test_support.h"
#include <editor/editor_effect_region.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>
#include <editor_views/effect_region_overlay.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>
#include <zel/gui/zel_time_axis.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
// A lane 400 x 120 pixels over 0 ... 4 s of a 0 ... 20 s view: 8 beats at 120 bpm, 50 pixels a
// beat. In a 120-pixel overlay a value v lies at y = round (115 - 110 v).
constexpr int overlayLaneWidth = 400;
constexpr int overlayLaneHeight = 120;

int yOf (double value)
{
    return juce::roundToInt (115.0 - 110.0 * value);
}

/** The lane's owner, snapping to half beats. */
struct HalfBeatOwner : public lanetest::TestLaneOwner
{
    using lanetest::TestLaneOwner::TestLaneOwner;
    double snapBeat (double beats, int) override { return std::round (beats * 2.0) / 2.0; }
};

struct OverlayTestTrack : public EffectLaneTrack
{
    juce::Range<double> span{0.0, 4.0};
    juce::Range<double> getEffectRegionSpan() const override { return span; }
};

struct ModShape
{
    int kind;
    double start, amount, period;
};

/** Hears of the effect's selected parameter. */
struct SelectionRecorder : public EditorEffect::Listener
{
    void effectDeleted (EditorEffect*) override {}
    void presetSaved (EditorEffect*) override {}
    void effectParametersChanged (EditorEffect*) override {}
    void selectedParameterChanged (EditorEffect*) override { ++selectionChanges; }
    int selectionChanges = 0;
};

/** An effect lane with one region over 0 ... `length` beats, shown in a lane with its overlays. */
struct OverlayRig
{
    explicit OverlayRig (const char* effectType = "REVERB1", double length = 4.0, double visibleStart = 0.0)
    {
        view.setRangeEnd (20.0);
        view.setVisibleRange (visibleStart, visibleStart + 4.0);
        lane = std::make_unique<RegionSequenceEditor> (owner, view, cursors);
        lane->setBounds (0, 0, overlayLaneWidth, overlayLaneHeight);
        lane->setVisible (true);
        track.span = {0.0, length};
        entry = std::make_unique<EditorTrackEffect> (
            createEffect (juce::ValueTree (effectType), &undoManager, {}, {}), &undoManager, &track);
        lane->setRegionSequence (&entry->getSequence());
        settle();
    }

    ~OverlayRig()
    {
        lane->setRegionSequence (nullptr);
        lane.reset();
    }

    /** Lets pending refreshes run and starts the history afresh. */
    void settle()
    {
        svtest::deliverPendingMessages();
        undoManager.clearUndoHistory();
    }

    EditorEffectRegion& addRegion (double position, double length)
    {
        track.span = {position, position + length};
        entry->getSequence().addRegion (entry->getRegionFactory().createNewRegion (&undoManager), true);
        auto& added =
            *dynamic_cast<EditorEffectRegion*> (entry->getSequence().getRegionAt (position + length / 2));
        settle();
        return added;
    }

    EditorEffect& effect() { return *entry->getEffect(); }

    EditorEffectRegion& region (int index = 0)
    {
        return *dynamic_cast<EditorEffectRegion*> (entry->getSequence().getRegion (index));
    }

    RegionComponent& component (int index = 0)
    {
        return *lane->getComponentFor (region (index));
    }

    EffectRegionOverlay& overlay (int index = 0)
    {
        return *dynamic_cast<EffectRegionOverlay*> (component (index).getChildComponent (0));
    }

    EffectModulationSettings& point (int index = 0)
    {
        return *region (index).getParameterPoint (effect().getSelectedParameter());
    }

    void shape (const ModShape& s, int index = 0)
    {
        auto& p = point (index);
        p.setKind (s.kind);
        p.setStart (s.start);
        p.setAmount (s.amount);
        p.setPeriod (s.period);
        settle();
    }

    std::string tree() const { return entry->getState().toXmlString().toStdString(); }

    /** The last gesture was one step: one undo gives back `before`, redo what came after. */
    void expectOneStep (const std::string& before, const char* stepName)
    {
        const auto after = tree();
        EXPECT_EQ (undoManager.getUndoDescription(), juce::String (stepName));
        undoManager.beginNewTransaction();
        ASSERT_TRUE (undoManager.undo());
        EXPECT_EQ (tree(), before);
        ASSERT_TRUE (undoManager.redo());
        EXPECT_EQ (tree(), after);
    }

    juce::UndoManager undoManager;
    HalfBeatOwner owner{&undoManager};
    OverlayTestTrack track;
    zel::DataViewController view;
    zel::DataViewCursors cursors{view};
    std::unique_ptr<EditorTrackEffect> entry;
    std::unique_ptr<RegionSequenceEditor> lane;
};

juce::MouseEvent eventAt (juce::Component& target, juce::Point<int> position)
{
    return lanetest::makeMouseEvent (target, position.toFloat(), lanetest::leftButton);
}

/** A press, a drag and a release on one component, as JUCE delivers them to it. */
void drag (juce::Component& target, juce::Point<int> from, juce::Point<int> to)
{
    target.mouseDown (eventAt (target, from));
    target.mouseDrag (eventAt (target, to));
    target.mouseUp (eventAt (target, to));
}

/** Drags a handle from its centre by a number of pixels. */
void dragHandle (EffectRegionOverlay::Handle& handle, juce::Point<int> delta)
{
    const juce::Point<int> centre (9, 9);
    drag (handle, centre, centre + delta);
}

void click (juce::Button& button)
{
    auto& target = static_cast<juce::Component&> (button); // the button's handlers are protected
    target.mouseDown (eventAt (button, {2, 2}));
    target.mouseUp (eventAt (button, {2, 2}));
}

int centreY (const juce::Component& c)
{
    return c.getBounds().getCentreY();
}

/** The menu that a click opened: the newest window on the desktop, or null when none opened. */
juce::Component* openedMenu (int windowsBefore)
{
    auto& desktop = juce::Desktop::getInstance();
    return desktop.getNumComponents() > windowsBefore ? desktop.getComponent (desktop.getNumComponents() - 1)
                                                      : nullptr;
}

/** Chooses the item at a position of an open menu with the keyboard, then lets its answer arrive. */
void chooseMenuItem (juce::Component& menu, int position)
{
    for (int i = 0; i <= position; ++i)
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    svtest::deliverPendingMessages();
}

juce::Image writeOverlayPicture (juce::Component& component, juce::Rectangle<int> area,
                                 const juce::String& name)
{
    const auto shot = component.createComponentSnapshot (area, true, 1.0f);
    svtest::writeTestPicture (shot, name);
    return shot;
}

/** The track background under a lane, as the editor has it. */
struct LaneBackground : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (SvColours::editorTrackBg); }
};

float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getBrightness();

    return sum / (float)(area.getWidth() * area.getHeight());
}

/** Whether a pixel, or one beside it, stands out from the background colour. */
bool isDrawnNear (const juce::Image& image, juce::Point<int> at, juce::Colour background)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            const auto c = image.getPixelAt (at.x + dx, at.y + dy);
            const auto distance = std::abs (c.getRed() - background.getRed()) +
                                  std::abs (c.getGreen() - background.getGreen()) +
                                  std::abs (c.getBlue() - background.getBlue());

            if (distance > 60)
                return true;
        }

    return false;
}
} // namespace

//==============================================================================
TEST (EffectRegionOverlay, ValuesMapBetweenTheMarginsAndAnEmptyRangeOnTheMiddleLine)
{
    const struct
    {
        double value, lowest, highest;
        int height, y;
    } cases[] = {
        {0.0, 0.0, 1.0, 120, 115}, {1.0, 0.0, 1.0, 120, 5},  {0.5, 0.0, 1.0, 120, 60},
        {0.25, 0.0, 1.0, 50, 35},  {2.0, 1.0, 3.0, 120, 60}, {0.7, 0.7, 0.7, 120, 60},
        {0.0, 0.5, 0.5, 121, 60},  {-3.0, 1.0, 1.0, 40, 20},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + " in " + juce::String (c.lowest) + " ... " +
                      juce::String (c.highest));
        EXPECT_EQ (EffectRegionOverlay::valueToY (c.value, c.lowest, c.highest, c.height), c.y);
    }
}

TEST (EffectRegionOverlay, TheHeaderRowFollowsTheRegionsFullWidth)
{
    // Full width W: E = W - 20; the kind selector and link button need E > 105, the parameter
    // selector and the name L > 60 with L = E - 105 when the first two are shown, else E.
    const struct
    {
        const char* label;
        double beats, visibleStart;
        bool kindShown, parameterShown;
        int left; // the row's left edge in the overlay
    } cases[] = {
        {"120 pixels", 2.4, 0.0, false, true, 10},
        {"126 pixels", 2.52, 0.0, true, false, 10},
        {"185 pixels", 3.7, 0.0, true, false, 10},
        {"186 pixels", 3.72, 0.0, true, true, 10},
        {"80 pixels", 1.6, 0.0, false, false, 10},
        {"81 pixels", 1.62, 0.0, false, true, 10},
        {"400 pixels, 100 of them left of the view", 8.0, 1.0, true, true, -60},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        OverlayRig rig ("REVERB1", c.beats, c.visibleStart);
        auto& overlay = rig.overlay();
        const auto full = rig.component().getFullBounds();
        const auto e = full.getWidth() - 20;

        EXPECT_EQ (overlay.getModulationTypeSelector().isVisible(), c.kindShown);
        EXPECT_EQ (overlay.getLinkedButton().isVisible(), c.kindShown);
        EXPECT_EQ (overlay.getParameterSelector().isVisible(), c.parameterShown);
        EXPECT_EQ (overlay.getEffectName().isVisible(), c.parameterShown);

        if (c.kindShown)
        {
            EXPECT_EQ (overlay.getModulationTypeSelector().getBounds(),
                       juce::Rectangle<int> (c.left + e - 70, 10, 70, 18));
            EXPECT_EQ (overlay.getLinkedButton().getBounds(),
                       juce::Rectangle<int> (c.left + e - 105, 10, 30, 18));
        }

        if (c.parameterShown)
        {
            EXPECT_EQ (overlay.getParameterSelector().getBounds(), juce::Rectangle<int> (c.left, 10, 60, 18));

            // The name is centred in the whole region, also where the region runs out of view.
            auto& name = overlay.getEffectName();
            EXPECT_EQ (name.getText(), "REVERB");
            const auto n = name.getTextWidth();

            if (n < e)
                EXPECT_EQ (name.getBounds(),
                           juce::Rectangle<int> (c.left + e / 2 - n / 2, 10 + 100 / 2 - 9, n, 18));
            else
                EXPECT_TRUE (name.getBounds().isEmpty()) << "too wide for the region: never placed";
        }
    }
}

TEST (EffectRegionOverlay, HandlesSitAtTheStartAndAtTheEndOfTheFirstWave)
{
    // The region is 200 pixels wide (4 beats), so beat b lies at x = 50 b.
    const struct
    {
        const char* label;
        ModShape shape;
        bool shown;
        int endX;
    } cases[] = {
        {"sweep: the region's right edge", {EffectModulationSettings::Sweep, 0.2, 0.5, 2.0}, true, 198},
        {"sine: half the period", {EffectModulationSettings::Sine, 0.6, -0.4, 2.0}, true, 50},
        {"saw: the whole period", {EffectModulationSettings::Saw, 0.0, 1.0, 1.5}, true, 75},
        {"square: half the period", {EffectModulationSettings::Square, 0.5, 0.5, 3.0}, true, 75},
        {"triangle: half the period", {EffectModulationSettings::Triangle, 1.0, -1.0, 1.0}, true, 25},
        {"none: hidden", {EffectModulationSettings::None, 0.3, 0.3, 1.0}, false, 198},
        {"an unknown kind: hidden", {9, 0.3, 0.3, 1.0}, false, 198},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        OverlayRig rig;
        rig.shape (c.shape);
        auto& overlay = rig.overlay();

        EXPECT_EQ (overlay.getStartHandle().isVisible(), c.shown);
        EXPECT_EQ (overlay.getEndHandle().isVisible(), c.shown);
        EXPECT_EQ (overlay.getStartHandle().getBounds(),
                   juce::Rectangle<int> (-7, yOf (c.shape.start) - 9, 18, 18));
        EXPECT_EQ (overlay.getEndHandle().getBounds(),
                   juce::Rectangle<int> (c.endX - 9, yOf (c.shape.start + c.shape.amount) - 9, 18, 18));
        EXPECT_EQ (overlay.getModulationTypeSelector().getShownKind(), c.shape.kind);
    }

    // A sliver of a region keeps its end handle at its left edge.
    OverlayRig sliver ("REVERB1", 0.08);
    ASSERT_EQ (sliver.overlay().getWidth(), 4);
    EXPECT_EQ (sliver.overlay().getEndHandle().getBounds().getCentreX(), 2);
}

TEST (EffectRegionOverlay, HandleDragsChangeThePointAndEachIsOneStep)
{
    // (h - 10) / 2 = 55 pixels is half the value range; a half beat is 25 pixels.
    const struct
    {
        const char* label;
        bool endHandle;
        juce::Point<int> delta;
        ModShape before, after;
    } cases[] = {
        {"start down: the end value stays",
         false,
         {0, 55},
         {EffectModulationSettings::Sine, 0.6, 0.2, 2.0},
         {EffectModulationSettings::Sine, 0.1, 0.7, 2.0}},
        {"start up: the end value stays",
         false,
         {0, -22},
         {EffectModulationSettings::Sweep, 0.5, -0.5, 1.0},
         {EffectModulationSettings::Sweep, 0.7, -0.7, 1.0}},
        {"start down past the bottom: stops at 0, the end value stays",
         false,
         {0, 55},
         {EffectModulationSettings::Saw, 0.2, 0.3, 1.0},
         {EffectModulationSettings::Saw, 0.0, 0.5, 1.0}},
        {"start sideways: nothing",
         false,
         {40, 0},
         {EffectModulationSettings::Sine, 0.6, 0.2, 2.0},
         {EffectModulationSettings::Sine, 0.6, 0.2, 2.0}},
        {"sine end a half beat right: the period grows by a beat",
         true,
         {25, 0},
         {EffectModulationSettings::Sine, 0.4, 0.4, 2.0},
         {EffectModulationSettings::Sine, 0.4, 0.4, 3.0}},
        {"square end a beat left: the period shrinks by two",
         true,
         {-50, 0},
         {EffectModulationSettings::Square, 0.4, 0.4, 4.0},
         {EffectModulationSettings::Square, 0.4, 0.4, 2.0}},
        {"triangle end off the grid: snapped",
         true,
         {14, 0},
         {EffectModulationSettings::Triangle, 0.4, 0.4, 2.0},
         {EffectModulationSettings::Triangle, 0.4, 0.4, 3.0}},
        {"saw end a half beat right: the period grows by a half",
         true,
         {25, 0},
         {EffectModulationSettings::Saw, 0.4, 0.4, 2.0},
         {EffectModulationSettings::Saw, 0.4, 0.4, 2.5}},
        {"sweep end sideways and up: the amount only",
         true,
         {60, -22},
         {EffectModulationSettings::Sweep, 0.4, 0.1, 1.0},
         {EffectModulationSettings::Sweep, 0.4, 0.3, 1.0}},
        {"end up past the top: the end value stops at 1",
         true,
         {0, -55},
         {EffectModulationSettings::Sine, 0.5, 0.4, 2.0},
         {EffectModulationSettings::Sine, 0.5, 0.5, 2.0}},
        {"end down past the bottom: the end value stops at 0",
         true,
         {0, 110},
         {EffectModulationSettings::Sweep, 0.5, 0.4, 1.0},
         {EffectModulationSettings::Sweep, 0.5, -0.5, 1.0}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        OverlayRig rig;
        rig.shape (c.before);
        const auto before = rig.tree();
        auto& overlay = rig.overlay();

        dragHandle (c.endHandle ? overlay.getEndHandle() : overlay.getStartHandle(), c.delta);

        const auto& p = rig.point();
        EXPECT_EQ (p.getKind(), c.after.kind);
        EXPECT_NEAR (p.getStart(), c.after.start, 1.0e-9);
        EXPECT_NEAR (p.getAmount(), c.after.amount, 1.0e-9);
        EXPECT_NEAR (p.getPeriod(), c.after.period, 1.0e-9);

        // The handles follow at once.
        EXPECT_EQ (centreY (overlay.getStartHandle()), yOf (c.after.start));
        EXPECT_EQ (centreY (overlay.getEndHandle()), yOf (c.after.start + c.after.amount));

        if (rig.tree() != before)
            rig.expectOneStep (before, "drag handle");
    }

    // Two drags in a row are two steps: one undo takes back the second only.
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::Sine, 0.4, 0.4, 2.0});
    const auto original = rig.tree();
    dragHandle (rig.overlay().getEndHandle(), {25, 0});
    const auto afterFirst = rig.tree();
    dragHandle (rig.overlay().getStartHandle(), {0, 11});
    ASSERT_NE (rig.tree(), afterFirst);

    ASSERT_TRUE (rig.undoManager.undo());
    EXPECT_EQ (rig.tree(), afterFirst);
    ASSERT_TRUE (rig.undoManager.undo());
    EXPECT_EQ (rig.tree(), original);
}

TEST (EffectRegionOverlay, GesturesInARowAreUndoneOneByOne)
{
    // Without a step of their own, the overlay's edits would join whatever came before them.
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::Sweep, 0.5, 0.0, 1.0});
    auto& overlay = rig.overlay();
    std::vector<std::string> states{rig.tree()};

    dragHandle (overlay.getEndHandle(), {0, -22});
    states.push_back (rig.tree());

    const auto lineY =
        yOf (rig.point().getStart() + rig.point().getAmount() / 2.0); // the middle of the sweep
    overlay.mouseDown (eventAt (overlay, {100, lineY}));
    overlay.mouseDrag (eventAt (overlay, {100, lineY + 11}));
    overlay.mouseUp (eventAt (overlay, {100, lineY + 11}));
    states.push_back (rig.tree());

    const auto windows = juce::Desktop::getInstance().getNumComponents();
    click (overlay.getModulationTypeSelector());
    auto* menu = openedMenu (windows);
    ASSERT_NE (menu, nullptr);
    chooseMenuItem (*menu, 5); // Triangle
    states.push_back (rig.tree());

    click (overlay.getLinkedButton());
    states.push_back (rig.tree());

    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_NE (states[i], states[i - 1]) << "gesture " << i << " changed nothing";

    for (auto i = states.size() - 1; i > 0; --i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (rig.undoManager.undo());
        EXPECT_EQ (rig.tree(), states[i - 1]);
    }

    EXPECT_FALSE (rig.undoManager.canUndo());
}

TEST (EffectRegionOverlay, TheCurveDragsUpAndDownAsOneStepWithItsHover)
{
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::Sweep, 0.5, 0.0, 1.0}); // a flat line at y = 60
    auto& overlay = rig.overlay();
    const auto before = rig.tree();

    overlay.mouseMove (eventAt (overlay, {100, 61}));
    EXPECT_TRUE (overlay.isHovered());
    EXPECT_EQ (overlay.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    overlay.mouseDown (eventAt (overlay, {100, 61}));
    EXPECT_TRUE (overlay.isDraggingCurve());
    overlay.mouseDrag (eventAt (overlay, {100, 72}));
    overlay.mouseDrag (eventAt (overlay, {130, 83})); // 22 pixels down in all: 0.2 of the range

    EXPECT_NEAR (rig.point().getStart(), 0.3, 1.0e-9);
    EXPECT_NEAR (rig.point().getAmount(), 0.0, 1.0e-9);
    EXPECT_EQ (rig.point().getKind(), EffectModulationSettings::Sweep);

    // Away from the curve the hover stays while dragging.
    overlay.mouseMove (eventAt (overlay, {100, 20}));
    EXPECT_TRUE (overlay.isHovered());
    overlay.mouseUp (eventAt (overlay, {130, 83})); // on the moved line
    EXPECT_FALSE (overlay.isDraggingCurve());
    EXPECT_TRUE (overlay.isHovered());

    rig.expectOneStep (before, "drag curve");

    overlay.mouseExit (eventAt (overlay, {100, 20}));
    EXPECT_FALSE (overlay.isHovered());
    EXPECT_EQ (overlay.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // A press beside the curve starts nothing.
    overlay.mouseDown (eventAt (overlay, {100, 20}));
    overlay.mouseDrag (eventAt (overlay, {100, 40}));
    overlay.mouseUp (eventAt (overlay, {100, 40}));
    EXPECT_FALSE (overlay.isHovered());
    EXPECT_NEAR (rig.point().getStart(), 0.3, 1.0e-9);

    // A sine's end handle off the grid comes onto it when the curve moves.
    rig.shape ({EffectModulationSettings::Sine, 0.2, 0.0, 1.6});
    overlay.mouseDown (eventAt (overlay, {100, yOf (0.2)}));
    overlay.mouseDrag (eventAt (overlay, {100, yOf (0.2) - 11}));
    overlay.mouseUp (eventAt (overlay, {100, yOf (0.2) - 11}));
    EXPECT_NEAR (rig.point().getStart(), 0.3, 1.0e-9);
    EXPECT_NEAR (rig.point().getPeriod(), 2.0, 1.0e-9);
}

TEST (EffectRegionOverlay, ClicksBesideTheCurveAndOnTheNameReachTheLane)
{
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::Sweep, 0.5, 0.0, 1.0}); // y = 60 across
    auto& overlay = rig.overlay();
    auto* lane = rig.lane.get();
    ASSERT_TRUE (overlay.getEffectName().getBounds().contains (100, 52)) << "the name lies over the line";

    const struct
    {
        const char* label;
        juce::Point<int> at;
        juce::Component* expected;
    } cases[] = {
        {"on the curve", {100, 60}, &overlay},
        {"3 pixels above", {100, 57}, &overlay},
        {"3 pixels below, over the name", {100, 63}, &overlay},
        {"4 pixels below", {100, 64}, lane},
        {"on the name, beside the curve", {100, 52}, lane},
        {"empty region", {100, 100}, lane},
        {"kind selector", {150, 15}, &overlay.getModulationTypeSelector()},
        {"link button", {100, 15}, &overlay.getLinkedButton()},
        {"parameter selector", {40, 15}, &overlay.getParameterSelector()},
        {"start handle", {5, 55}, &overlay.getStartHandle()},
        {"end handle", {195, 66}, &overlay.getEndHandle()},
        {"between the link and the kind", {117, 15}, lane},
        {"beside the region", {300, 60}, lane},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (lane->getComponentAt (c.at), c.expected);
    }

    // The hidden handles of kind None keep their places in the hit area; the line is gone.
    rig.shape ({EffectModulationSettings::None, 0.5, 0.0, 1.0});
    EXPECT_EQ (lane->getComponentAt (juce::Point<int> (100, 60)), lane);
    EXPECT_EQ (lane->getComponentAt (juce::Point<int> (5, 55)), &overlay);
    EXPECT_EQ (lane->getComponentAt (juce::Point<int> (150, 15)), &overlay.getModulationTypeSelector());
}

TEST (EffectRegionOverlay, EachKindIsDrawnThroughItsPoints)
{
    // Start 0.1 (y 104), amount 0.6 (the top at y 38, the middle at y 71), a period of 2 beats
    // (100 pixels); the points keep clear of the header row, the name and the handles.
    const struct
    {
        const char* label;
        int kind;
        std::vector<juce::Point<int>> on, off;
    } cases[] = {
        {"sweep", EffectModulationSettings::Sweep, {{100, 71}, {150, 55}}, {{100, 100}, {50, 40}}},
        {"sine", EffectModulationSettings::Sine, {{25, 71}, {150, 38}, {100, 104}}, {{150, 100}, {100, 40}}},
        {"saw", EffectModulationSettings::Saw, {{50, 71}, {100, 80}, {150, 71}}, {{25, 40}, {75, 100}}},
        {"square",
         EffectModulationSettings::Square,
         {{25, 104}, {75, 38}, {50, 80}, {175, 38}},
         {{25, 40}, {75, 90}}},
        {"triangle",
         EffectModulationSettings::Triangle,
         {{25, 71}, {150, 38}, {100, 104}},
         {{100, 40}, {25, 100}}},
        {"none", EffectModulationSettings::None, {}, {{25, 71}, {150, 38}, {100, 104}, {50, 100}}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        OverlayRig rig;
        rig.shape ({c.kind, 0.1, 0.6, 2.0});
        LaneBackground background;
        background.setBounds (rig.lane->getBounds());
        background.addAndMakeVisible (*rig.lane);
        const auto picture = background.createComponentSnapshot (background.getLocalBounds(), true, 1.0f);
        const auto empty = picture.getPixelAt (170, 110);

        for (auto p : c.on)
            EXPECT_TRUE (isDrawnNear (picture, p, empty)) << "curve at " << p.toString();

        for (auto p : c.off)
            EXPECT_FALSE (isDrawnNear (picture, p, empty)) << "nothing at " << p.toString();

        background.removeChildComponent (rig.lane.get());
    }
}

TEST (EffectRegionOverlay, TheKindMenuChoosesAKindAsOneStep)
{
    OverlayRig rig;
    auto& overlay = rig.overlay();
    auto& selector = overlay.getModulationTypeSelector();

    juce::StringArray names;

    const auto kindMenu = EffectRegionOverlay::ModulationTypeSelector::createMenu();

    for (juce::PopupMenu::MenuItemIterator it (kindMenu); it.next();)
    {
        names.add (it.getItem().text);
        EXPECT_EQ (it.getItem().itemID, names.size());
        EXPECT_TRUE (it.getItem().isEnabled);
        EXPECT_FALSE (it.getItem().isTicked);
    }

    EXPECT_EQ (names.joinIntoString (","), "None,Sweep,Sine,Saw,Square,Triangle");

    // A new region's point: Sweep, amount 0. Sine gets a visible amount, in the same step.
    const auto before = rig.tree();
    const auto windows = juce::Desktop::getInstance().getNumComponents();
    click (selector);
    auto* menu = openedMenu (windows);
    ASSERT_NE (menu, nullptr);
    chooseMenuItem (*menu, 2);

    EXPECT_EQ (rig.point().getKind(), EffectModulationSettings::Sine);
    EXPECT_NEAR (rig.point().getAmount(), 0.2, 1.0e-9);
    EXPECT_EQ (selector.getShownKind(), EffectModulationSettings::Sine);
    EXPECT_TRUE (overlay.getEndHandle().isVisible());
    rig.expectOneStep (before, "modulation kind");

    // Dismissed, nothing changes.
    const auto chosen = rig.tree();
    click (selector);
    ASSERT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    svtest::deliverPendingMessages();
    EXPECT_EQ (rig.tree(), chosen);

    // The answer of a menu whose selector went meanwhile is dropped. The point is the effect's,
    // so it outlives the region that showed it.
    rig.region().setLinked (true);
    rig.settle();
    auto& second = rig.addRegion (4.0, 4.0);
    const auto sharedBefore = rig.effect().getModulation (0)->getKind();
    const auto windowsNow = juce::Desktop::getInstance().getNumComponents();
    click (dynamic_cast<EffectRegionOverlay*> (rig.lane->getComponentFor (second)->getChildComponent (0))
               ->getModulationTypeSelector());
    auto* lateMenu = openedMenu (windowsNow);
    ASSERT_NE (lateMenu, nullptr);
    rig.entry->getSequence().removeRegion (&second);
    chooseMenuItem (*lateMenu, 4);
    EXPECT_EQ (rig.effect().getModulation (0)->getKind(), sharedBefore);
}

TEST (EffectRegionOverlay, TheParameterMenuOffersEveryParameterAndTellsTheEffect)
{
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::Sine, 0.2, 0.3, 2.0});
    rig.region().getParameterPoint (1)->setStart (0.9);
    rig.settle();

    SelectionRecorder recorder;
    rig.effect().addListener (&recorder);
    auto& selector = rig.overlay().getParameterSelector();

    juce::StringArray labels;

    const auto parameterMenu = selector.createMenu();

    for (juce::PopupMenu::MenuItemIterator it (parameterMenu); it.next();)
        labels.add (it.getItem().text);

    EXPECT_EQ (labels.joinIntoString (","), "SIZE,MIX");

    // MIX: the effect hears of it once, and the overlay shows MIX's point.
    auto windows = juce::Desktop::getInstance().getNumComponents();
    click (selector);
    auto* menu = openedMenu (windows);
    ASSERT_NE (menu, nullptr);
    chooseMenuItem (*menu, 1);
    EXPECT_EQ (rig.effect().getSelectedParameter(), 1);
    EXPECT_EQ (recorder.selectionChanges, 1);
    EXPECT_EQ (centreY (rig.overlay().getStartHandle()), yOf (0.9));

    // The same parameter again tells nobody.
    windows = juce::Desktop::getInstance().getNumComponents();
    click (selector);
    menu = openedMenu (windows);
    ASSERT_NE (menu, nullptr);
    chooseMenuItem (*menu, 1);
    EXPECT_EQ (recorder.selectionChanges, 1);
    EXPECT_EQ (rig.undoManager.getNumActionsInCurrentTransaction(), 0) << "the choice is no edit";
    EXPECT_FALSE (rig.undoManager.canUndo());
    rig.effect().removeListener (&recorder);

    // Effects with one parameter, or none, offer no menu and no hover tint.
    const struct
    {
        const char* type;
        bool menu;
    } effects[] = {{"REVERB1", true}, {"PANNER", false}, {"COMPRESSOR_TWO", false}};

    for (const auto& e : effects)
    {
        SCOPED_TRACE (e.type);
        OverlayRig effectRig (e.type);
        auto& parameterSelector = effectRig.overlay().getParameterSelector();
        ASSERT_TRUE (parameterSelector.isVisible());

        const auto before = juce::Desktop::getInstance().getNumComponents();
        click (parameterSelector);
        EXPECT_EQ (openedMenu (before) != nullptr, e.menu);
        juce::PopupMenu::dismissAllActiveMenus();
        svtest::deliverPendingMessages();

        juce::Image plain (juce::Image::ARGB, 60, 18, true), highlighted (juce::Image::ARGB, 60, 18, true);
        {
            juce::Graphics g (plain);
            parameterSelector.paintButton (g, false, false);
        }
        {
            juce::Graphics g (highlighted);
            parameterSelector.paintButton (g, true, false);
        }
        EXPECT_EQ (plain.getPixelAt (3, 9) != highlighted.getPixelAt (3, 9), e.menu);
    }
}

TEST (EffectRegionOverlay, WithoutAPointTheOverlayIsBlankButKeepsItsHeaderRow)
{
    // Kind None: no handles and no curve.
    OverlayRig rig;
    rig.shape ({EffectModulationSettings::None, 0.4, 0.4, 1.0});
    auto& overlay = rig.overlay();
    EXPECT_FALSE (overlay.getStartHandle().isVisible());
    EXPECT_FALSE (overlay.getEndHandle().isVisible());
    EXPECT_TRUE (overlay.getModulationTypeSelector().isVisible());
    EXPECT_TRUE (overlay.getParameterSelector().isVisible());
    EXPECT_EQ (overlay.getModulationTypeSelector().getShownKind(), EffectModulationSettings::None);

    for (int x = 0; x < overlay.getWidth(); x += 7)
        for (int y = 0; y < overlay.getHeight(); ++y)
            ASSERT_FALSE (overlay.isOnCurve (x, y)) << x << ", " << y;

    // An effect without parameters: nothing to place or hit, the header row laid out.
    OverlayRig none ("COMPRESSOR_TWO");
    auto& blank = none.overlay();
    EXPECT_TRUE (blank.getStartHandle().getBounds().isEmpty());
    EXPECT_TRUE (blank.getEndHandle().getBounds().isEmpty());
    EXPECT_TRUE (blank.getModulationTypeSelector().isVisible());
    EXPECT_EQ (blank.getModulationTypeSelector().getBounds(), juce::Rectangle<int> (120, 10, 70, 18));
    EXPECT_FALSE (blank.isOnCurve (100, 60));
    blank.refreshControls();
    EXPECT_TRUE (blank.getEndHandle().getBounds().isEmpty());

    // A region without an effect: nothing to show, and no link to switch.
    EditorEffectRegion loose (juce::ValueTree ("effectregion"), &none.undoManager, nullptr);
    loose.setLength (4.0);
    auto* component = none.lane->makeComponentFor (loose);
    ASSERT_NE (component, nullptr);
    component->setFullBounds ({0, 0, 200, overlayLaneHeight}, none.lane->getLocalBounds());
    auto* looseOverlay = dynamic_cast<EffectRegionOverlay*> (component->getChildComponent (0));
    ASSERT_NE (looseOverlay, nullptr);
    EXPECT_TRUE (looseOverlay->getEffectName().getText().isEmpty());
    EXPECT_FALSE (looseOverlay->isOnCurve (100, 60));
    click (looseOverlay->getLinkedButton());
    EXPECT_FALSE (looseOverlay->getLinkedButton().getToggleState());
    EXPECT_FALSE (loose.isLinked());
}

TEST (EffectRegionOverlay, UnlinkingKeepsEachRegionsShapeAsOneStepAndRelinkingSharesAgain)
{
    OverlayRig rig;
    auto& second = rig.addRegion (4.0, 4.0);
    const ModShape firstOwn{EffectModulationSettings::Sine, 0.3, 0.4, 2.0};
    const ModShape secondOwn{EffectModulationSettings::Triangle, 0.8, -0.2, 1.0};
    rig.shape (firstOwn, 0);
    rig.shape (secondOwn, 1);
    ASSERT_EQ (&rig.region (1), &second);

    auto& first = rig.overlay (0);
    auto& other = rig.overlay (1);
    ASSERT_FALSE (first.getLinkedButton().getToggleState());

    // Linking shows the effect's shared point (a new one: Sweep, 0.5, 0) in both regions.
    const auto unlinked = rig.tree();
    click (first.getLinkedButton());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (rig.effect().isLinkedModulation());
    EXPECT_TRUE (other.getLinkedButton().getToggleState());
    EXPECT_EQ (other.getModulationTypeSelector().getShownKind(), EffectModulationSettings::Sweep);
    EXPECT_EQ (centreY (other.getStartHandle()), yOf (0.5));
    rig.expectOneStep (unlinked, "link modulation");

    // A drag in one region moves the shared shape in both.
    dragHandle (first.getEndHandle(), {0, -33}); // amount 0.3
    svtest::deliverPendingMessages();
    EXPECT_EQ (centreY (other.getEndHandle()), yOf (0.8));

    // Unlinking gives each region the shared shape, and both keep showing it.
    const auto linked = rig.tree();
    click (other.getLinkedButton());
    svtest::deliverPendingMessages();
    EXPECT_FALSE (rig.effect().isLinkedModulation());
    EXPECT_FALSE (first.getLinkedButton().getToggleState());

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto& own = *rig.region (i).getOwnModulationList().getEntry (0);
        EXPECT_EQ (own.getKind(), EffectModulationSettings::Sweep);
        EXPECT_NEAR (own.getStart(), 0.5, 1.0e-9);
        EXPECT_NEAR (own.getAmount(), 0.3, 1.0e-9);
        EXPECT_EQ (centreY (rig.overlay (i).getEndHandle()), yOf (0.8));
    }

    // One step takes the link back and both regions' own shapes with it.
    rig.expectOneStep (linked, "link modulation");
    ASSERT_TRUE (rig.undoManager.undo());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (rig.effect().isLinkedModulation());
    EXPECT_NEAR (rig.region (0).getOwnModulationList().getEntry (0)->getStart(), firstOwn.start, 1.0e-9);
    EXPECT_EQ (rig.region (1).getOwnModulationList().getEntry (0)->getKind(), secondOwn.kind);
    ASSERT_TRUE (rig.undoManager.redo());
    svtest::deliverPendingMessages();

    // Each region now edits its own shape; relinking shows the shared one again in both.
    dragHandle (first.getStartHandle(), {0, 33});
    EXPECT_NEAR (rig.region (0).getOwnModulationList().getEntry (0)->getStart(), 0.2, 1.0e-9);
    EXPECT_NEAR (rig.region (1).getOwnModulationList().getEntry (0)->getStart(), 0.5, 1.0e-9);

    click (first.getLinkedButton());
    svtest::deliverPendingMessages();
    EXPECT_TRUE (rig.effect().isLinkedModulation());

    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (centreY (rig.overlay (i).getStartHandle()), yOf (0.5)) << i;
}

TEST (EffectRegionOverlay, ChangesOfTheEffectRefreshTheOverlayLater)
{
    OverlayRig rig;
    rig.region().setLinked (true);
    rig.settle();
    auto& overlay = rig.overlay();
    ASSERT_EQ (centreY (overlay.getStartHandle()), yOf (0.5));

    // The shared point lives in the effect's tree, which only the effect's listeners watch.
    rig.effect().getModulation (0)->setStart (0.9);
    EXPECT_EQ (centreY (overlay.getStartHandle()), yOf (0.5)) << "not yet";
    svtest::deliverPendingMessages();
    EXPECT_EQ (centreY (overlay.getStartHandle()), yOf (0.9));

    // Another view selects a parameter and tells the listeners.
    rig.effect().getModulation (1)->setStart (0.1);
    svtest::deliverPendingMessages();
    rig.effect().setSelectedParameter (1);
    auto* effect = &rig.effect();
    effect->callListeners ([effect] (EditorEffect::Listener& l) { l.selectedParameterChanged (effect); });
    EXPECT_EQ (centreY (overlay.getStartHandle()), yOf (0.9)) << "not yet";
    svtest::deliverPendingMessages();
    EXPECT_EQ (centreY (overlay.getStartHandle()), yOf (0.1));
}

TEST (EffectRegionOverlay, AnEffectDeletedWhileShownTakesItsOverlaysAlong)
{
    // The entry tells the effect's listeners first, then deletes the lane's regions with their
    // components and overlays, then the effect; a refresh still pending must not run after.
    OverlayRig rig;
    rig.addRegion (4.0, 4.0);
    rig.region().setLinked (true); // both overlays now wait for a refresh
    ASSERT_EQ (rig.lane->getNumChildComponents(), 2);

    rig.entry.reset();
    svtest::deliverPendingMessages();
    EXPECT_EQ (rig.lane->getRegionSequence(), nullptr);
    EXPECT_EQ (rig.lane->getNumChildComponents(), 0);
}

TEST (EffectRegionOverlayScreenshot, ASineRegionWithItsHeaderRowAndANarrowRegion)
{
    // 12 beats over 600 pixels: a sine region of 6 beats and one of 2.2 beats (110 pixels), too
    // narrow for the kind selector and the link button.
    juce::UndoManager undoManager;
    HalfBeatOwner owner (&undoManager);
    OverlayTestTrack track;
    track.span = {0.0, 6.0};
    zel::DataViewController view;
    view.setRangeEnd (20.0);
    view.setVisibleRange (0.0, 6.0);
    zel::DataViewCursors cursors (view);
    EditorTrackEffect entry (createEffect (juce::ValueTree ("REVERB1"), &undoManager, {}, {}), &undoManager,
                             &track);
    track.span = {7.0, 9.2};
    entry.getSequence().addRegion (entry.getRegionFactory().createNewRegion (&undoManager), true);

    auto* sine = entry.getSequence().getRegionAt (1.0);
    auto* narrow = entry.getSequence().getRegionAt (8.0);
    ASSERT_TRUE (sine != nullptr && narrow != nullptr && sine != narrow);

    auto& sinePoint = *dynamic_cast<EditorEffectRegion*> (sine)->getParameterPoint (0);
    sinePoint.setKind (EffectModulationSettings::Sine);
    sinePoint.setStart (0.25);
    sinePoint.setAmount (0.5);
    sinePoint.setPeriod (2.0);
    auto& narrowPoint = *dynamic_cast<EditorEffectRegion*> (narrow)->getParameterPoint (0);
    narrowPoint.setKind (EffectModulationSettings::Triangle);
    narrowPoint.setStart (0.7);
    narrowPoint.setAmount (-0.4);
    narrowPoint.setPeriod (1.0);

    LaneBackground picture;
    picture.setBounds (0, 0, 600, 120);
    {
        RegionSequenceEditor lane (owner, view, cursors);
        picture.addAndMakeVisible (lane);
        lane.setBounds (picture.getLocalBounds());
        lane.setRegionSequence (&entry.getSequence());
        lane.getSelection().selectOnly (sine);
        svtest::deliverPendingMessages();

        const auto sineShot =
            writeOverlayPicture (picture, {0, 0, 310, 120}, "effect_region_overlay_sine.png");
        const auto narrowShot =
            writeOverlayPicture (picture, {340, 0, 130, 120}, "effect_region_overlay_narrow.png");

        // The header row stands out from the region's empty lower part; the sine runs through
        // its crests and troughs.
        const auto empty = meanBrightness (sineShot, {100, 95, 70, 18});
        EXPECT_GT (meanBrightness (sineShot, {220, 10, 70, 18}), empty + 0.05f) << "the kind selector";
        EXPECT_GT (meanBrightness (sineShot, {185, 10, 30, 18}), empty + 0.05f) << "the link button";
        EXPECT_GT (meanBrightness (sineShot, {10, 10, 60, 18}), empty + 0.05f) << "the parameter selector";

        const auto background = sineShot.getPixelAt (150, 112);
        EXPECT_TRUE (isDrawnNear (sineShot, {150, yOf (0.75)}, background)) << "the sine's second crest";
        EXPECT_TRUE (isDrawnNear (sineShot, {200, yOf (0.25)}, background)) << "its second trough";

        // The narrow region: the parameter selector on the left, nothing where the kind would be.
        const auto narrowEmpty = meanBrightness (narrowShot, {20, 95, 60, 18});
        EXPECT_GT (meanBrightness (narrowShot, {20, 10, 60, 18}), narrowEmpty + 0.05f)
            << "the parameter selector";
        EXPECT_LT (meanBrightness (narrowShot, {84, 12, 32, 14}), narrowEmpty + 0.02f) << "no kind selector";

        lane.setRegionSequence (nullptr);
    }
}
