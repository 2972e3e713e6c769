#pragma once

// The lane the command, drag and tool tests work on, and their check that one gesture or command
// is one step of the history.

#include "region_lane_test_support.h"

#include <editor/audio_region_factory.h>

#include <gtest/gtest.h>
#include <zel/gui/zel_time_axis.h>

#include <memory>
#include <string>

namespace lanetest
{
/** A lane 400 x 80 pixels over 0 ... 4 s (8 beats at 120 bpm, 50 pixels a beat) of a 0 ... 20 s
    view, on a sequence with a factory, so that undo and redo rebuild the region objects.
*/
struct LaneRig
{
    LaneRig()
    {
        view.setRangeEnd (20.0);
        view.setVisibleRange (0.0, 4.0);
        lane = std::make_unique<RegionSequenceEditor> (owner, view, cursors);
        lane->setBounds (0, 0, 400, 80);
    }

    ~LaneRig() { lane.reset(); }

    std::string tree() const { return sequence.getState().toXmlString().toStdString(); }

    /** The last gesture or command is one step: undo gives back `before`, redo the lane after it. */
    void expectOneStep (const std::string& before)
    {
        const auto after = tree();
        session.undoManager.beginNewTransaction();
        ASSERT_TRUE (session.undoManager.undo());
        EXPECT_EQ (tree(), before);
        ASSERT_TRUE (session.undoManager.redo());
        EXPECT_EQ (tree(), after);
    }

    QuietRegionSession session;
    TestLaneOwner owner{&session.undoManager};
    AudioRegionFactory factory{&session, nullptr};
    RegionSequence sequence{&factory, &session.undoManager};
    zel::DataViewController view;
    zel::DataViewCursors cursors{view};
    std::unique_ptr<RegionSequenceEditor> lane;
};
} // namespace lanetest
