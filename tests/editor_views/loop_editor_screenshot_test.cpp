// Pictures of the loop editor body for a person to look at after the run: a loaded track with an
// effect whose automation lane is shown in the full editor, and the same track in the compact
// one. A few pixels are checked so that a broken picture fails.

#include <editor/editor_session_test_support.h>

#include <common/sv_message_pump.h>
#include <common/sv_test_picture.h>
#include <editor/editor_track_effect.h>
#include <editor/effect_factory.h>
#include <editor_views/sv_loop_editor_component.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
class LoopEditorScreenshot : public sessiontest::LibrarySessionTestBase
{
protected:
    void TearDown() override
    {
        editor.reset();
        LibrarySessionTestBase::TearDown();
    }

    juce::Image writePicture (const juce::String& name)
    {
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        svtest::writeTestPicture (shot, name);
        return shot;
    }

    /** Pixels of a part of the picture that differ from the track background. */
    static int countDrawn (const juce::Image& picture, juce::Rectangle<int> area)
    {
        int drawn = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (picture.getPixelAt (x, y) != SvColours::editorTrackBg)
                    ++drawn;

        return drawn;
    }

    juce::ApplicationCommandManager commands;
    std::unique_ptr<LoopEditorComponent> editor;
};
} // namespace

TEST_F (LoopEditorScreenshot, FullWithAnEffectLaneAndCompact)
{
    session->setTempo (120.0);
    const auto record = addLibraryLoop ("Picture Loop.wav");
    editor = std::make_unique<LoopEditorComponent> (*session);
    editor->setCommandManager (&commands);
    editor->setDockServices (makeServices());
    editor->setBounds (0, 0, 800, 160);

    session->setTrackSource (&track (0), record);
    ASSERT_TRUE (waitUntilLoaded());
    ASSERT_GT (track (0).getSequence().getNumRegions(), 0);
    track (0).setLoopEnd (4.0);
    track (0).setLoopOffset (1.0);
    track (0).addEffect (createEffect (juce::ValueTree ("FILTER"), &undoManager, "FILTER", {}).release());

    editor->setCompact (false);
    ASSERT_TRUE (editor->showEffects());
    svtest::deliverPendingMessages();
    editor->setSampleRate (44100.0);
    editor->setPlayPosition (44100); // a second past the offset: beat 3
    editor->refreshNow();
    editor->getPlayCursor().refreshLine();

    ASSERT_TRUE (editor->getEffectLane().isVisible());
    ASSERT_TRUE (editor->getRuler().isVisible() && editor->getMarkerBar().isVisible());
    EXPECT_TRUE (editor->getMainLane().areRegionsDimmed());

    const auto full = writePicture ("loop_editor_full_effect_lane.png");
    EXPECT_GT (countDrawn (full, editor->getRuler().getBounds()), 400) << "the ruler's ticks and labels";
    EXPECT_GT (countDrawn (full, editor->getMarkerBar().getBounds()), 400) << "the markers";
    EXPECT_GT (countDrawn (full, editor->getEffectLane().getBounds()), 2000) << "the lanes";
    EXPECT_EQ (juce::roundToInt (editor->getPlayCursor().getDrawnX()),
               juce::roundToInt (editor->getPlayCursor().timeToX (1.5))) << "the play cursor at beat 3";

    editor->hideEffects();
    editor->setCompact (true);
    svtest::deliverPendingMessages();
    ASSERT_FALSE (editor->getRuler().isVisible());
    ASSERT_FALSE (editor->getEffectLane().isVisible());

    const auto compact = writePicture ("loop_editor_compact.png");
    EXPECT_GT (countDrawn (compact, editor->getMainLane().getBounds()), 2000) << "the regions fill the body";
    EXPECT_NE (full.getPixelAt (400, 8), compact.getPixelAt (400, 8)) << "no ruler on top";
}
