// Pictures of the compressor's, stop-and-reverse's and tape stop's editors, each in its frame in
// the effects dock, written to the test output folder for a person to look at; each test checks
// what its picture must show.

#include "effect_editors_test_support.h"

#include <common/sv_test_picture.h>

#include <editor/compressor_two_effect.h>
#include <editor/vinyl_stop_effect.h>
#include <ui/image_checks.h>

#include <gtest/gtest.h>

namespace gestureeditorpicture
{
using effecteditortest::countColour;
using effecteditortest::installEffectPictures;

// Members are built in the order declared and destroyed in reverse: the track needs the session's
// address, and the services point at the session's undo manager and the bus, so both must be
// declared before the services.
struct GestureEditorPictureFixture : public ::testing::Test
{
    GestureEditorPictureFixture()
    {
        session.tracks = {&track};
        services.undoManager = &session.undoManager;
        services.messageBus = &bus;
        // The pictures for all three editors are installed before the test body creates its first
        // dock.
        installEffectPictures ("editor_effects/compressor_two");
        installEffectPictures ("editor_effects/stop_reverse");
        installEffectPictures ("editor_effects/vinyl_stop");
    }

    docktest::DockTestSession session;
    EditorTrack track{&session};
    SimpleMessageManager bus;
    AppServices services;
    docktest::RecordingLoopEditor editor;
};

const juce::Colour compressorRed (0xffff443f), stopReverseGrey (0xff8fa1af), tapeStopLilac (0xff9b9bd4),
    panelLabel (0xffcdcdcd);
} // namespace gestureeditorpicture

using namespace gestureeditorpicture;

TEST_F (GestureEditorPictureFixture, EachEditorInItsFrame)
{
    // The editor width also serves as the key that selects the checks further down (319 and 180),
    // so a width changed here must be changed there as well.
    const struct
    {
        const char* type;
        const char* file;
        int editorWidth;
    } cases[] = {{"COMPRESSOR_TWO", "effects_dock_compressor.png", 319},
                 {"STOPREVERSE", "effects_dock_stop_reverse.png", 180},
                 {"TAPESTOP", "effects_dock_tape_stop.png", 288}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto* effect = docktest::addNamedEffect (track, c.type, "_default");
        ASSERT_NE (effect, nullptr);

        // The cast gives null for the other effect types, so each block runs for its own effect
        // only. Stop-and-reverse matches neither and is pictured as it was added.
        if (auto* compressor = dynamic_cast<CompressorTwoEffect*> (effect))
        {
            compressor->compressionAmount.setNormalisedValue (0.7);
            compressor->speed.setNormalisedValue (0.3);
            compressor->presence.setNormalisedValue (1.0);
        }

        if (auto* tapeStop = dynamic_cast<VinylStopEffect*> (effect))
            tapeStop->brakeTime.setNormalisedValue (0.6);

        {
            // The dock lives in a block of its own so that it is gone before the effect it shows
            // is removed from the track at the end of the pass.
            EffectsDock dock (services, editor, track);
            dock.setSize (500, 214);
            dock.selectEffectEntry (track.getEffectEntry (0));
            auto* frame = dock.getSlot (0);
            ASSERT_NE (frame, nullptr);
            ASSERT_EQ (frame->getWidth(), EffectEditorContainer::getPreferredWidthForEditor (c.editorWidth));

            const auto picture = svtest::writeTestPicture (dock, c.file);
            ASSERT_TRUE (picture.isValid());

            // The editor's area inside the frame, in the dock's pixels.
            const auto area = dock.getLocalArea (frame, frame->getLocalBounds()).withTrimmedTop (21).reduced (3);

            if (c.editorWidth == 319)
            {
                // The amount knob's arc in the compressor's red, up to 0.7 of its sweep; the
                // presence lamp lit; the labels in the panel's light grey.
                const auto scale = area.getWidth() / 319.0f;
                // Maps a rectangle in the editor's own 319-wide layout to the picture. At scale 1
                // it only shifts by the area's corner; for a wider or narrower area it also scales
                // position and size.
                const auto at = [&] (int x, int y, int w, int h)
                {
                    return juce::Rectangle<float> ((float)x, (float)y, (float)w, (float)h) * scale +
                           area.getPosition().toFloat();
                };
                // The counts are low floors, not exact figures: this region holds 140 * 144 =
                // 20160 pixels and over 150 near the red are enough, so smoothed edges do not
                // decide the result.
                EXPECT_GT (countColour (picture, at (167, 36, 140, 144).toNearestInt(), compressorRed, 30), 150);
                EXPECT_GT (countColour (picture, at (12, 174, 37, 35).toNearestInt(), compressorRed, 30), 40);
                EXPECT_GT (countColour (picture, area, panelLabel, 30), 100);
            }
            else
            {
                // Every width other than 180 that reaches this branch is checked for the lilac, so
                // a further editor in the table would need its own accent here.
                const auto accent = c.editorWidth == 180 ? stopReverseGrey : tapeStopLilac;
                EXPECT_GT (countColour (picture, area, accent, 25), 150);
                EXPECT_GT (countColour (picture, area, panelLabel, 30), 100);
            }
        }

        // The next pass adds its effect to the same track and reads entry 0, so this one must be
        // removed first.
        track.removeEffectStateAt (0);
    }
}
