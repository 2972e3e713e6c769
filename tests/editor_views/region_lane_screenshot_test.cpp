// Pictures of a region lane under its ruler, for a person to look at after the run: three
// regions of a generated loop (selected, muted, with fades) on a 1/16 grid, once in the full
// editor and once in the compact one. A few pixels are checked so that a broken picture fails.

#include <common/sv_message_pump.h>
#include <common/sv_test_picture.h>

#include "region_lane_test_support.h"
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

namespace
{
/** The lane's parent in the editor: the track background under a ruler and the lane. */
struct LanePicture : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (SvColours::editorTrackBg); }
};

juce::Image writeLanePicture (juce::Component& component, const juce::String& name)
{
    const auto shot = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    svtest::writeTestPicture (shot, name);
    return shot;
}
} // namespace

TEST (RegionLaneScreenshot, ThreeRegionsOnASixteenthGridFullAndCompact)
{
    lanetest::QuietRegionSession session;
    session.audio = lanetest::makeBeatLoop (4.0);
    const juce::Uuid item;

    lanetest::TestLaneOwner owner (&session.undoManager);
    owner.rulerModel.setTempo (120.0);
    owner.rulerModel.selectDivision (4); // 1/16

    zel::DataViewController view;
    view.useFineMinimumLength();
    view.setRangeEnd (6.0);
    view.setVisibleRange (0.0, 6.0); // 12 beats over 800 pixels

    zel::DataViewCursors cursors (view);
    zel::DataViewRuler ruler (view, owner.rulerModel);
    view.setRuler (&ruler);

    RegionSequence sequence (nullptr, &session.undoManager);
    auto& selected = lanetest::addAudioRegion (sequence, session, 0.0, 4.0, item);
    auto& muted = lanetest::addAudioRegion (sequence, session, 4.0, 4.0, item);
    auto& faded = lanetest::addAudioRegion (sequence, session, 8.0, 4.0, item);
    muted.setMuted (true);
    faded.setFadeIn (1.0);
    faded.setFadeOut (1.5);
    faded.setVolume (0.5);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([&]
                                            {
                                                return selected.getSourceAudio() != nullptr &&
                                                       muted.getSourceAudio() != nullptr &&
                                                       faded.getSourceAudio() != nullptr;
                                            }));

    LanePicture picture;
    picture.setBounds (0, 0, 800, 180);
    RegionSequenceEditor lane (owner, view, cursors);
    picture.addAndMakeVisible (ruler);
    picture.addAndMakeVisible (lane);
    ruler.setBounds (0, 0, 800, 20);
    lane.setBounds (0, 20, 800, 160);
    ruler.refresh();
    lane.setRegionSequence (&sequence);
    lane.getSelection().selectOnly (&selected);
    svtest::deliverPendingMessages();
    lane.getComponentFor (faded)->setHovered (true);

    const auto full = writeLanePicture (picture, "region_lane_three_regions.png");

    // The grid in use, and the muted region's waveform fainter than the selected one's.
    EXPECT_EQ (ruler.getSnapLocations().name, "1/16");
    EXPECT_GT (ruler.getSnapLocations().locations.size(), 40);

    auto brightest = [&full] (int x0, int x1)
    {
        float best = 0.0f;

        for (int x = x0; x < x1; ++x)
            for (int y = 30; y < 170; ++y)
                best = juce::jmax (best, full.getPixelAt (x, y).getBrightness());

        return best;
    };

    EXPECT_GT (brightest (20, 60), brightest (290, 330) + 0.1f) << "muted regions are drawn faint";

    // Compact: no envelope or handles, only the regions and their waveforms.
    owner.compact = true;

    for (auto* region : {static_cast<EditorRegion*> (&selected), static_cast<EditorRegion*> (&muted),
                         static_cast<EditorRegion*> (&faded)})
        lane.getComponentFor (*region)->repaint();

    const auto compact = writeLanePicture (picture, "region_lane_three_regions_compact.png");

    // The darkened space above the faded region's gain line (at -6 dB, y = 37) is gone in
    // compact mode.
    const auto above = juce::Point<int> (650, 26);
    EXPECT_LT (full.getPixelAt (above.x, above.y).getBrightness(),
               compact.getPixelAt (above.x, above.y).getBrightness());

    lane.setRegionSequence (nullptr);
    view.setRuler (nullptr);
}
