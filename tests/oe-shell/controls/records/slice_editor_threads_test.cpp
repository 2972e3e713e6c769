#include <controls/slice_editor_rules.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The script thread edits an editor's records through the rules while the message thread paints
// them and the user deletes slices. Each side holds the records' lock for a whole edit or paint,
// as the script objects and the component do; the thread sanitizer's build reports any access
// outside it, and every paint checks that it sees whole edits only.

using namespace SliceEditor;
namespace rules = SliceEditorRules;

namespace
{
constexpr int width = 800;

/** Reads what a paint reads and names the first thing that is not as a whole edit leaves it;
    empty when all is. The caller holds the lock. */
std::string faultAsPainted (const Records& records)
{
    const auto mapping = rules::mappingOf (records, width);
    const Slice* previous = nullptr;

    for (const auto& slice : records.slices)
    {
        if (previous != nullptr && slice->value < previous->value)
            return "slices out of order";

        if (slice->pixelX != mapping.pixelForSample (slice->value))
            return "a slice's pixel x is not its value's";

        if (slice->pixelWidth != mapping.pixelsForLength (slice->length))
            return "a slice's pixel width is not its length's";

        for (const auto& [lane, value] : slice->modulationValues)
            if (!records.contains (lane) || !(value >= 0.0 && value <= 1.0))
                return "a slice holds a value of a lane that went, or no value";

        for (const auto& lane : records.modulations)
            if (lane->valueIn (*slice) < 0.0)
                return "a lane's value below 0";

        rules::isSliceVisible (slice->value, slice->length, mapping);
        previous = slice.get();
    }

    const Marker* previousMarker = nullptr;

    for (const auto& marker : records.markers)
    {
        if (previousMarker != nullptr && marker->value < previousMarker->value)
            return "markers out of order";

        if (marker->pixelX != mapping.pixelForSample (marker->value))
            return "a marker's pixel x is not its value's";

        if (marker->boundSlice != nullptr && !records.contains (marker->boundSlice))
            return "a marker bound to a slice that went";

        rules::isMarkerVisible (marker->value, !marker->overlayColourLeft.empty(), !marker->overlayColourRight.empty(),
                                mapping);
        previousMarker = marker.get();
    }

    for (const auto& measure : records.grid.measures)
    {
        for (size_t i = 0; i < measure->ticks.size(); ++i)
        {
            const auto& tick = measure->ticks[i];

            if (i > 0 && tick.position <= measure->ticks[i - 1].position)
                return "ticks out of order";

            if (tick.position > records.audioLengthInSamples || tick.pixelX != mapping.pixelForSample (tick.position))
                return "a tick past the audio or away from its position";

            if (tick.label.empty())
                return "a tick without a label";
        }
    }

    return {};
}

/** What the script thread does, edit by edit, each under the lock as the script objects hold it. */
struct ScriptSide
{
    Records& records;
    int added = 0, erased = 0;

    /** The first edit that left the records other than whole, with what it left. */
    std::string fault;

    /** Runs the edit under the lock and checks, before letting go of it, what a paint would
        read next. */
    template <typename Edit>
    void locked (const char* what, Edit&& edit)
    {
        const std::lock_guard<std::mutex> lock (records.modelLock);
        edit();

        if (const auto left = faultAsPainted (records); !left.empty() && fault.empty())
            fault = std::string (what) + ": " + left;
    }

    void run (int round)
    {
        const auto i = (uint32_t) round;
        Slice* slice = nullptr;
        Marker* marker = nullptr;
        Modulation* lane = nullptr;

        locked ("a lane added", [&] {
            records.modulations.push_back (records.makeModulation());
            lane = records.modulations.back().get();
            lane->visible = true;
        });

        locked ("a slice added", [&] {
            slice = &rules::insertSlice (records, (i * 997u) % records.audioLengthInSamples, width);
            ++added;

            for (auto& [eachLane, value] : slice->modulationValues)
                value = (double) (i % 11) / 10.0;
        });

        locked ("a marker added", [&] {
            records.markers.push_back (records.makeMarker());
            marker = records.markers.back().get();
            marker->value = (i * 313u) % records.audioLengthInSamples;
            marker->canPassPeers = i % 2 == 0;
            marker->overlayColourLeft = i % 4 == 0 ? "40000000" : "";
            rules::sortMarkers (records, width);
        });

        if (i % 3 == 0)
            locked ("a marker bound", [&] {
                // The user may have deleted the slice since; the script's object then refuses.
                if (records.contains (slice))
                    rules::bindMarker (records, *marker, *slice, width);
            });

        locked ("a marker moved", [&] { rules::setMarkerValue (records, *marker, (i * 7919u) % 30000u, width); });

        locked ("a slice moved", [&] {
            if (records.contains (slice))
                rules::setSliceValue (records, *slice, (i * 4001u) % 30000u, false, width);
        });

        locked ("the audio length changed", [&] {
            records.audioLengthInSamples = 20000 + (i % 7) * 1000;
            records.audioLengthInBeats = 4 + i % 3;
            rules::audioLengthChanged (records, width);
        });

        locked ("the zoom changed", [&] {
            records.zoom.start = (double) (i % 4) / 10.0;
            records.zoom.end = 0.6 + (double) (i % 5) / 10.0;
            rules::updatePixelPositions (records, width);
        });

        if (i % 5 == 0)
            locked ("a measure added", [&] {
                auto& measures = records.grid.measures;
                measures.push_back (records.makeMeasure());
                measures.back()->fractionOfBar = 1.0 / (double) (1 + i % 4);
                std::stable_sort (measures.begin(), measures.end(),
                                  [] (const auto& a, const auto& b) { return a->fractionOfBar > b->fractionOfBar; });
                rules::rebuildTicks (records, width);
            });

        if (i % 7 == 0)
            locked ("a measure's fraction changed", [&] {
                if (records.grid.measures.empty())
                    return;

                auto& measure = *records.grid.measures.back();
                measure.fractionOfBar = i % 2 == 0 ? 0.5 : 2.0; // coarser than the one before, at times
                rules::rebuildTicks (records, measure, width);
            });

        if (i % 10 == 9)
            locked ("a measure removed", [&] {
                if (!records.grid.measures.empty())
                    records.eraseMeasure (records.grid.measures.front().get());
            });

        if (i % 10 != 0)
            locked ("a lane removed", [&] { records.eraseModulation (lane); });

        if (i % 2 == 0)
            locked ("a marker removed", [&] { records.eraseMarker (marker); });

        // A removal by the script leaves the lengths to the next sort, as the script's
        // removeSlice does.
        if (i % 3 == 1)
            locked ("a slice removed", [&] {
                if (records.contains (slice))
                {
                    records.eraseSlice (slice);
                    ++erased;
                }
            });

        // The slices the user deleted are freed here, once their objects would be detached.
        std::vector<std::unique_ptr<Slice>> retired;
        locked ("retired slices taken", [&] { retired = records.takeRetiredSlices(); });
        retired.clear();
    }
};
} // namespace

TEST (SliceEditorThreads, ScriptEditsWhileTheMessageThreadPaintsAndDeletes)
{
    Records records;
    records.audioLengthInSamples = 20000;

    std::atomic<bool> scriptDone {false};
    ScriptSide script {records};

    std::thread scriptThread ([&] {
        for (int round = 0; round < 200; ++round)
            script.run (round);

        scriptDone = true;
    });

    std::string fault;
    int paints = 0, deleted = 0;

    while ((!scriptDone || paints < 50) && fault.empty())
    {
        std::this_thread::yield(); // the message thread has other work between paints

        const std::lock_guard<std::mutex> lock (records.modelLock);
        fault = faultAsPainted (records);
        ++paints;

        // Every few paints the pointer hovers at x 10 and the user deletes the first slice that
        // no marker holds, as the Delete key does.
        if (paints % 4 == 0)
        {
            for (auto& slice : records.slices)
                slice->hovered = rules::hitsLine (slice->pixelX, 6, 0, 10);

            for (auto& slice : records.slices)
            {
                const auto held = std::any_of (records.markers.begin(), records.markers.end(),
                                               [&] (const auto& m) { return m->isBoundTo (slice.get()); });

                if (!held)
                {
                    slice->selected = true;
                    records.retireSlice (slice.get());
                    rules::sortSlices (records, width);
                    ++deleted;
                    break;
                }
            }
        }
    }

    scriptThread.join();

    EXPECT_EQ (script.fault, "");
    EXPECT_EQ (fault, "") << "seen by a paint";
    EXPECT_EQ (faultAsPainted (records), "");
    EXPECT_EQ ((int) records.slices.size(), script.added - script.erased - deleted);
}
