// The lane's editing tools besides the drag tool, through synthesised mouse events on a lane:
// split, slip, mute, volume, reverse, pitch and draw, each gesture one step of the history.

#include "region_lane_rig.h"
#include "track_selector_fixture.h"
#include <editor/audio_region_factory.h>
#include <editor_views/editor_editing_tools.h>
#include <ui/sv_icon_cursor.h>
#include <zel/gui/zel_ruler.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace editingtoolstest
{
using lanetest::leftButton;
using lanetest::makeMouseEvent;

const juce::ModifierKeys shiftLeft{juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier};

/** A source of `seconds` at 48 kHz; with a tempo of its own or without one. */
EditorAudio::Ptr makeSource (double seconds, double tempo)
{
    AudioProcessingSpec spec;
    spec.timebase = {48000.0, tempo};
    return EditorAudio::create (1, (int)(seconds * 48000.0), spec, AudioSourceKind::localFile);
}

/** The lane of the rig, showing its sequence. */
struct ToolFixture : public ::testing::Test, protected lanetest::LaneRig
{
    ToolFixture()
    {
        // The pitch tool's cursor is the first user of the shared icon set in some runs.
        selectortest::installShippedIcons();
        lane->setRegionSequence (&sequence);
    }

    /** An audio region playing the session's source from an offset (stored value). */
    AudioRegion& add (double position, double length, double storedOffset = 0.0)
    {
        auto& region = lanetest::addAudioRegion (sequence, session, position, length, item, storedOffset);
        lane->updateLayout();
        session.undoManager.clearUndoHistory();
        return region;
    }

    void use (int toolId)
    {
        lane->setTool (toolId, false);
        ASSERT_EQ (lane->getCurrentToolId(), toolId);
    }

    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        pressedAt = at;
        lane->mouseDown (makeMouseEvent (*lane, at, mods, at));
    }

    void dragTo (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        lane->mouseDrag (makeMouseEvent (*lane, at, mods, pressedAt));
    }

    void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        lane->mouseUp (makeMouseEvent (*lane, at, mods, pressedAt));
    }

    void click (juce::Point<float> at)
    {
        press (at);
        release (at);
    }

    void doubleClick (juce::Point<float> at) { lane->mouseDoubleClick (makeMouseEvent (*lane, at, leftButton, at)); }

    /** The last gesture was one step named `name`: undo gives back `before`, redo what followed. */
    void expectOneStep (const char* name, const std::string& before)
    {
        EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String (name));
        LaneRig::expectOneStep (before);
    }

    juce::Uuid item;
    juce::Point<float> pressedAt;
};

//==============================================================================
TEST (EditingToolCursors, EveryIconCursorHasAGlyphTheFontHas)
{
    // The mute tool's first glyph is missing from the embedded font and would draw nothing.
    const auto opaquePixels = [] (juce::juce_wchar glyph)
    {
        const auto image = makeIconCursorImage (glyph);
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    };

    for (auto glyph : {MuteToolOperation::cursorGlyph, (juce::juce_wchar)0xf0c4, (juce::juce_wchar)0xf07e,
                       (juce::juce_wchar)0xf027, (juce::juce_wchar)0xf060, (juce::juce_wchar)0xf040})
        EXPECT_GT (opaquePixels (glyph), 20) << std::hex << (int)glyph;
}

//==============================================================================
TEST_F (ToolFixture, TheSplitToolShowsItsPointWhileHoveringAndSplitsThere)
{
    add (0.0, 4.0);
    use (RegionSequenceEditor::splitToolId);
    auto& editCursor = cursors.getCursor (RegionSequenceEditor::editCursorId);

    lane->mouseMove (makeMouseEvent (*lane, {100.0f, 20.0f}));
    EXPECT_TRUE (editCursor.isVisible());
    EXPECT_NEAR (editCursor.getPosition(), 1.0, 1.0e-9);
    lane->mouseExit (makeMouseEvent (*lane, {100.0f, 20.0f}));
    EXPECT_FALSE (editCursor.isVisible());

    const auto before = tree();
    click ({100.0f, 20.0f});
    ASSERT_EQ (sequence.getNumRegions(), 2);
    EXPECT_EQ (sequence.getRegion (0)->getEnd(), 2.0);
    expectOneStep ("split region", before);

    // No region there: nothing changes.
    const auto afterSplit = tree();
    click ({300.0f, 20.0f});
    EXPECT_EQ (tree(), afterSplit);
}

TEST_F (ToolFixture, MuteAndReverseToggleOnAClick)
{
    session.audio = makeSource (2.0, 120.0); // 4 beats with its own tempo
    auto& region = add (0.0, 2.0, 0.5);
    ASSERT_NE (region.getSourceAudio(), nullptr);

    use (RegionSequenceEditor::muteToolId);
    auto before = tree();
    click ({50.0f, 20.0f});
    EXPECT_TRUE (region.isMuted());
    expectOneStep ("mute region", before);

    // Beats 0.5 ... 2.5 of the 4-beat source, reversed, are beats 1.5 ... 3.5 backwards.
    use (RegionSequenceEditor::reverseToolId);
    before = tree();
    click ({50.0f, 20.0f});
    EXPECT_TRUE (region.isReversed());
    EXPECT_NEAR (region.getStartOffset (false), 1.5, 1.0e-9);
    expectOneStep ("reverse", before);

    // Clicks beside the region change nothing.
    before = tree();
    click ({300.0f, 20.0f});
    use (RegionSequenceEditor::muteToolId);
    click ({300.0f, 20.0f});
    EXPECT_EQ (tree(), before);
}

TEST_F (ToolFixture, ReversingASourceWithoutATempoMirrorsInSeconds)
{
    // 4 s without a tempo; the region plays 0.25 ... 1.25 s of it (0.5 beat on, 2 beats long).
    session.audio = makeSource (4.0, 0.0);
    auto& region = add (0.0, 2.0, 0.25);
    use (RegionSequenceEditor::reverseToolId);

    click ({50.0f, 20.0f});

    EXPECT_NEAR (region.getStartOffset (false), 4.0 - 1.25, 1.0e-6);
}

TEST_F (ToolFixture, VolumeAndPitchFollowTheDragAndDoubleClicksReset)
{
    session.audio = makeSource (2.0, 120.0);
    auto& region = add (0.0, 4.0);

    use (RegionSequenceEditor::volumeToolId);
    auto before = tree();
    press ({50.0f, 20.0f});
    dragTo ({50.0f, 120.0f});
    release ({50.0f, 120.0f});
    EXPECT_NEAR (region.getVolumeDecibels(), -21.0, 1.0e-9);
    expectOneStep ("volume change", before);
    doubleClick ({50.0f, 20.0f});
    EXPECT_NEAR (region.getVolumeDecibels(), 0.0, 1.0e-9);

    const struct
    {
        float dy;
        juce::ModifierKeys mods;
        double semitones;
    } cases[] = {
        {-50.0f, leftButton, 2.0}, // 1.5 rounded
        {-50.0f, shiftLeft, 1.5},
        {30.0f, leftButton, -1.0},
        {-2000.0f, leftButton, 24.0},
    };

    use (RegionSequenceEditor::pitchToolId);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        region.setPitch (0.0);
        session.undoManager.clearUndoHistory();
        before = tree();
        press ({50.0f, 40.0f});
        dragTo ({50.0f, 40.0f + c.dy}, c.mods);
        release ({50.0f, 40.0f + c.dy}, c.mods);
        EXPECT_NEAR (region.getPitch(), c.semitones, 1.0e-9);
        expectOneStep ("adjust pitch", before);
    }

    doubleClick ({50.0f, 20.0f});
    EXPECT_EQ (region.getPitch(), 0.0);
}

TEST_F (ToolFixture, AReleaseWhereNoDragCameEndsTheGestureThere)
{
    // On a busy machine the release may be reported at a place no drag event reached: the
    // gesture ends there all the same, as if the last drag had come.
    session.audio = makeSource (2.0, 120.0);
    auto& region = add (0.0, 4.0);

    use (RegionSequenceEditor::volumeToolId);
    press ({50.0f, 20.0f});
    dragTo ({50.0f, 70.0f});
    release ({50.0f, 120.0f});
    EXPECT_NEAR (region.getVolumeDecibels(), -21.0, 1.0e-9) << "volume";

    use (RegionSequenceEditor::pitchToolId);
    press ({50.0f, 40.0f});
    dragTo ({50.0f, 15.0f});
    release ({50.0f, -10.0f});
    EXPECT_NEAR (region.getPitch(), 2.0, 1.0e-9) << "pitch";

    sequence.clear (true);
    lane->updateLayout();
    use (RegionSequenceEditor::drawToolId);
    press ({50.0f, 20.0f});
    dragTo ({75.0f, 20.0f});
    release ({100.0f, 20.0f});
    ASSERT_EQ (sequence.getNumRegions(), 1) << "draw";
    EXPECT_EQ (sequence.getRegion (0)->getPosition(), 1.0);
    EXPECT_EQ (sequence.getRegion (0)->getEnd(), 2.0);
}

//==============================================================================
TEST_F (ToolFixture, TheSlipToolMovesTheAudioInsideTheRegionWithinTheSource)
{
    const struct
    {
        const char* name;
        double sourceTempo;     // 0: none of its own
        double storedOffset;    // as stored: beats, or seconds without a tempo
        float dx;
        double expectedStored;
    } cases[] = {
        {"right by a beat", 120.0, 1.0, 50.0f, 0.0},
        {"past the source's start", 120.0, 1.0, 200.0f, 0.0},
        {"left by a beat", 120.0, 1.0, -50.0f, 2.0},
        {"past the source's end", 120.0, 1.0, -400.0f, 8.0 - 1.0 / 64.0},
        // Without a tempo the stored offset is seconds: a beat at 120 bpm is half a second.
        {"tempo-less left by a beat", 0.0, 0.5, -50.0f, 1.0},
        {"tempo-less past the end", 0.0, 0.5, -400.0f, (8.0 - 1.0 / 64.0) * 0.5},
        {"tempo-less past the start", 0.0, 0.5, 200.0f, 0.0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        session.audio = makeSource (4.0, c.sourceTempo); // 8 beats either way
        auto& region = add (2.0, 2.0, c.storedOffset);
        ASSERT_NE (region.getSourceAudio(), nullptr);
        use (RegionSequenceEditor::slipToolId);
        auto* tool = dynamic_cast<SlipToolOperation*> (&lane->getCurrentTool());
        ASSERT_NE (tool, nullptr);
        const auto before = tree();

        press ({150.0f, 20.0f});
        ASSERT_NE (tool->getCallOut(), nullptr);
        dragTo ({150.0f + c.dx, 20.0f});
        release ({150.0f + c.dx, 20.0f});

        EXPECT_EQ (tool->getCallOut(), nullptr);
        EXPECT_NEAR (region.getStartOffset (false), c.expectedStored, 1.0e-4);
        EXPECT_EQ (region.getPosition(), 2.0);
        expectOneStep ("slip region", before);
    }
}

TEST_F (ToolFixture, AnInterruptedSlipDeletesItsCallOut)
{
    session.audio = makeSource (4.0, 120.0);
    add (2.0, 2.0, 1.0);
    use (RegionSequenceEditor::slipToolId);
    press ({150.0f, 20.0f});
    dragTo ({170.0f, 20.0f});
    ASSERT_GT (lane->getNumChildComponents(), 1);

    lane.reset(); // the lane and its tools go mid-gesture
}

//==============================================================================
TEST_F (ToolFixture, TheDrawToolMakesARegionInTheHistoryAndCutsTheOthersAround)
{
    add (0.0, 4.0);
    use (RegionSequenceEditor::drawToolId);
    const auto before = tree();

    press ({50.0f, 20.0f});
    dragTo ({75.0f, 20.0f});
    dragTo ({100.0f, 20.0f});
    release ({100.0f, 20.0f});

    ASSERT_EQ (sequence.getNumRegions(), 3);
    std::vector<std::pair<double, double>> spans;

    for (int i = 0; i < sequence.getNumRegions(); ++i)
        spans.emplace_back (sequence.getRegion (i)->getPosition(), sequence.getRegion (i)->getEnd());

    std::sort (spans.begin(), spans.end());
    EXPECT_EQ (spans, (std::vector<std::pair<double, double>>{{0.0, 1.0}, {1.0, 2.0}, {2.0, 4.0}}));
    expectOneStep ("create region", before);

    // The drawn region writes through the lane's history: a later move undoes.
    auto* drawn = sequence.getRegionAt (1.5);
    ASSERT_NE (drawn, nullptr);
    session.undoManager.beginNewTransaction ("move");
    drawn->setPosition (6.0);
    ASSERT_TRUE (session.undoManager.undo());
    EXPECT_NE (sequence.getRegionAt (1.5), nullptr);
    EXPECT_EQ (sequence.getRegionAt (6.5), nullptr);
}

TEST_F (ToolFixture, AClickWithTheDrawToolMakesOneGridStep)
{
    use (RegionSequenceEditor::drawToolId);

    click ({160.0f, 20.0f}); // 3.2 beats

    ASSERT_EQ (sequence.getNumRegions(), 1);
    EXPECT_GE (sequence.getRegion (0)->getLength(), 1.0 / 64.0);
    EXPECT_LE (sequence.getRegion (0)->getPosition(), 3.2);
    EXPECT_GE (sequence.getRegion (0)->getEnd(), 3.2);
}

//==============================================================================
TEST_F (ToolFixture, AGestureAfterAnEarlierStepIsOneStepOfItsOwn)
{
    // The press begins a step whenever the history holds one already; whatever the tool
    // records before it names its own step must not be left behind as an empty step between.
    const struct
    {
        int tool;
        const char* name;
        std::function<void()> gesture;
    } cases[] = {
        {RegionSequenceEditor::splitToolId, "split region", [this] { click ({50.0f, 20.0f}); }},
        {RegionSequenceEditor::muteToolId, "mute region", [this] { click ({50.0f, 20.0f}); }},
        {RegionSequenceEditor::reverseToolId, "reverse", [this] { click ({50.0f, 20.0f}); }},
        {RegionSequenceEditor::volumeToolId, "volume change",
         [this]
         {
             press ({50.0f, 20.0f});
             dragTo ({50.0f, 70.0f});
             release ({50.0f, 70.0f});
         }},
        {RegionSequenceEditor::pitchToolId, "adjust pitch",
         [this]
         {
             press ({50.0f, 60.0f});
             dragTo ({50.0f, 10.0f});
             release ({50.0f, 10.0f});
         }},
        {RegionSequenceEditor::slipToolId, "slip region",
         [this]
         {
             press ({50.0f, 20.0f});
             dragTo ({25.0f, 20.0f});
             release ({25.0f, 20.0f});
         }},
        {RegionSequenceEditor::drawToolId, "create region",
         [this]
         {
             press ({250.0f, 20.0f});
             dragTo ({300.0f, 20.0f});
             release ({300.0f, 20.0f});
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        session.audio = makeSource (2.0, 120.0); // 4 beats with its own tempo
        auto& region = add (0.0, 2.0, 0.5);
        use (c.tool);
        const auto atFirst = tree();
        session.undoManager.beginNewTransaction ("earlier");
        region.setVolume (0.5);
        const auto before = tree();
        const auto steps = session.undoManager.getUndoDescriptions().size();

        c.gesture();

        ASSERT_NE (tree(), before) << "the gesture changed nothing";
        EXPECT_EQ (session.undoManager.getUndoDescriptions().size(), steps + 1);
        EXPECT_EQ (session.undoManager.getUndoDescription(), juce::String (c.name));

        // One undo takes the gesture back, the next the earlier step.
        session.undoManager.beginNewTransaction();
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (tree(), before);
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (tree(), atFirst);
    }
}

//==============================================================================
/** The tool lane with a ruler whose grid is one beat (50 pixels), coarser than the view's snap
    distance of 20 pixels (5 % of the 400 pixels shown).
*/
struct GridToolFixture : public ToolFixture
{
    GridToolFixture()
    {
        owner.rulerModel.setTempo (120.0);
        const auto& divisions = owner.rulerModel.getDivisions();

        for (size_t i = 0; i < divisions.size(); ++i)
            if (divisions[i].getName() == "1/4")
                owner.rulerModel.selectDivision ((int)i);

        ruler.setBounds (0, 0, 400, 20);
        view.setRuler (&ruler);
        view.addSnapLocationProvider (&ruler);
    }

    ~GridToolFixture() override { view.setRuler (nullptr); }

    zel::DataViewRuler ruler{view, owner.rulerModel};
};

TEST_F (GridToolFixture, ThePencilDrawsFromGridLineToGridLine)
{
    const struct
    {
        const char* name;
        float from, to;
        bool snapping;
        double start, end;
    } cases[] = {
        // A click makes one grid step around it, however far its lines are.
        {"a click late in a beat", 130.0f, 130.0f, true, 2.0, 3.0},
        {"a click early in a beat", 105.0f, 105.0f, true, 2.0, 3.0},
        {"a drag whose lines are far from both ends", 125.0f, 265.0f, true, 2.0, 6.0},
        {"the same drag leftwards", 265.0f, 125.0f, true, 2.0, 6.0},
        {"a drag from line to line", 100.0f, 200.0f, true, 2.0, 4.0},
        {"a drag without snapping", 125.0f, 265.0f, false, 2.5, 5.3},
    };

    use (RegionSequenceEditor::drawToolId);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequence.clear (true);
        view.setSnapEnabledByDefault (c.snapping);

        press ({c.from, 20.0f});
        dragTo ({c.to, 20.0f});
        release ({c.to, 20.0f});

        ASSERT_EQ (sequence.getNumRegions(), 1);
        EXPECT_NEAR (sequence.getRegion (0)->getPosition(), c.start, 1.0e-9);
        EXPECT_NEAR (sequence.getRegion (0)->getEnd(), c.end, 1.0e-9);
    }
}
} // namespace editingtoolstest
