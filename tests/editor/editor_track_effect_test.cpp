/*
 * Tests EditorTrackEffect, which pairs an effect with a lane of regions and renders the effect
 * into the audio inside those regions. An effect that adds exactly 1 makes the blend measurable:
 * output minus dry input is the weight of the processed signal, and the recorded calls show which
 * section was cut. Regions are given in beats; at 120 BPM and 44100 Hz a beat is 22050 samples,
 * and the blend at a region's edge is 441 samples long. The later tests cover the state tree,
 * cloning, undo, damaged stored trees and the order of deletion.
 */
#include <editor/editor_effect_region.h>
#include <editor/editor_track_effect.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
/** One call of the test effect's process(): where the section began, its pre-roll and length. */
struct TrackEffectTestCall
{
    float firstSample;
    int preRoll;
    int numSamples;
};

/** Adds exactly 1 to every sample it processes, so that the output minus the dry audio is the
    weight the processed audio got in the blend.
*/
class AddOneEffect : public EditorEffect
{
public:
    // The call list belongs to the test and may be null, in which case nothing is recorded. It
    // must outlive the effect and its clones.
    AddOneEffect (juce::ValueTree&& tree, juce::UndoManager* um, bool crossfadesToUse, std::vector<TrackEffectTestCall>* callsToUse)
        : EditorEffect (std::move (tree), um, 1), crossfades (crossfadesToUse), calls (callsToUse)
    {
    }

    void process (EditorAudio& audio, int preRollSamples, const EditorEffectRegion&) override
    {
        auto& samples = audio.getSamplesForWriting();

        // This is recorded before the loop below adds 1, so the first sample is still the value
        // handed in and tells where the section was cut.
        if (calls != nullptr)
            calls->push_back ({ samples.getSample (0, 0), preRollSamples, samples.getNumSamples() });

        for (int channel = 0; channel < samples.getNumChannels(); ++channel)
            for (int i = 0; i < samples.getNumSamples(); ++i)
                samples.setSample (channel, i, samples.getSample (channel, i) + 1.0f);
    }

    bool crossfadesAtRegionEdges() const override { return crossfades; }
    juce::String getName() const override { return "Add One"; }
    juce::Identifier getType() const override { return "ADDONE"; }
    juce::Colour getColour() const override { return juce::Colour (0xff336699); }
    juce::String getParameterName (int) const override { return "Amount"; }
    // The state is copied, so edits of the clone do not reach this effect, but both write their
    // calls to the same list.
    std::unique_ptr<EditorEffect> clone (juce::UndoManager* um) const override
    {
        return std::make_unique<AddOneEffect> (state.createCopy(), um, crossfades, calls);
    }

    // The write goes through the effect's own undo manager, so it becomes an undo step just when
    // the effect was given one.
    void setAmount (double amount) { state.setProperty ("amount", amount, undoManager); }

private:
    bool crossfades = true;
    std::vector<TrackEffectTestCall>* calls = nullptr;
};

// Supplies the one thing a new effect asks of its track here: the span that its first region
// should cover.
struct TrackEffectTestTrack : public EffectLaneTrack
{
    juce::Range<double> span;
    juce::Range<double> getEffectRegionSpan() const override { return span; }
};

constexpr double trackEffectRate = 44100.0;

/** Distinct dry samples, so that the first sample of a section tells where it was cut. */
float trackEffectDry (int channel, int sample)
{
    // Neighbouring samples differ by 1.0e-6, well above the float spacing near 0.25 to 0.5, so a
    // section cut one sample off is noticed. The second channel is negated, which reveals swapped
    // channels.
    const auto value = 0.25f + (float) sample * 1.0e-6f;
    return channel == 0 ? value : -value;
}

EditorAudio::Ptr makeTrackEffectAudio (int numSamples, double tempo)
{
    // The tempo goes into the audio's own format, from which render converts region positions to
    // samples. A tempo of 0 makes positions count as seconds.
    auto audio = EditorAudio::create (2, numSamples, AudioProcessingSpec { { trackEffectRate, tempo } }, AudioSourceKind::localFile);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            audio->getSamplesForWriting().setSample (channel, i, trackEffectDry (channel, i));

    return audio;
}

juce::ValueTree makeEffectRegionTree (double position, double length)
{
    juce::ValueTree region (RegionIds::effectregion);
    region.setProperty (RegionIds::playbackPosition, position, nullptr);
    region.setProperty (RegionIds::length, length, nullptr);
    return region;
}

/** A lane holding the regions exactly as given, bypassing the checks of interactive edits, as a
    session file can.
*/
std::unique_ptr<RegionSequence> makeStoredLane (const std::vector<std::pair<double, double>>& regions)
{
    juce::ValueTree lane (RegionIds::sequence);

    for (auto [position, length] : regions)
        lane.appendChild (makeEffectRegionTree (position, length), nullptr);

    // The lane gets neither an undo manager nor a track here; its contents come entirely from the
    // tree passed to setState.
    auto sequence = std::make_unique<RegionSequence> (nullptr, nullptr);
    sequence->setState (lane);
    return sequence;
}

constexpr double trackEffectNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double trackEffectInf = std::numeric_limits<double>::infinity();
// A beat at 120 BPM lasts half a second, so there are 2 beats per second. Multiplying by this
// places a region on an exact sample.
constexpr double trackEffectBeatsPerSample = 2.0 / trackEffectRate; // at 120 BPM

// One lane and one audio length with the calls and weights they should give. In calls the section
// start includes the pre-roll, so for a region at sample 88200 it is 88200 - 441 = 87759 and the
// length is 88200 + 441 = 88641.
struct RenderCase
{
    const char* name;
    double tempo;
    int numSamples;
    std::vector<std::pair<double, double>> regions; // position, length
    bool crossfades;
    bool muted;
    std::vector<std::array<int, 3>> calls;          // section start, pre-roll, length
    std::vector<std::pair<int, double>> weights;    // sample, weight of the processed audio
};

TEST (EditorTrackEffectTest, RendersRegionsWithBlendsAtTheirEdges)
{
    // The fade-in ends just before the region starts: sample 87759 has weight 1/441 and 88199 has
    // 1. The fade-out lies inside the region, from 440/441 at 175959 to 0 at 176399. A start near
    // the beginning shortens the pre-roll to what exists, and a region cut by the end of the audio
    // keeps full weight to its last sample.
    const std::vector<RenderCase> cases {
        { "beats 4 to 8 at 120 BPM", 120.0, 220500, { { 4.0, 4.0 } }, true, false,
          { { 87759, 441, 88641 } },
          { { 87758, 0.0 }, { 87759, 1.0 / 441 }, { 87979, 221.0 / 441 }, { 88199, 1.0 }, { 88200, 1.0 },
            { 175958, 1.0 }, { 175959, 440.0 / 441 }, { 176178, 221.0 / 441 }, { 176399, 0.0 }, { 176400, 0.0 } } },
        { "seconds without a tempo", 0.0, 220500, { { 2.0, 2.0 } }, true, false,
          { { 87759, 441, 88641 } },
          { { 87758, 0.0 }, { 87759, 1.0 / 441 }, { 88199, 1.0 }, { 175959, 440.0 / 441 }, { 176399, 0.0 } } },
        { "starts at sample 100: pre-roll 100 from the dry audio", 120.0, 44100, { { 100 * trackEffectBeatsPerSample, 1.0 } }, true, false,
          { { 0, 100, 22150 } },
          { { 0, 1.0 / 100 }, { 49, 50.0 / 100 }, { 99, 1.0 }, { 21708, 1.0 }, { 21709, 440.0 / 441 }, { 22149, 0.0 } } },
        { "no crossfade switches hard without pre-roll", 120.0, 220500, { { 4.0, 4.0 } }, false, false,
          { { 88200, 0, 88200 } },
          { { 88199, 0.0 }, { 88200, 1.0 }, { 176399, 1.0 }, { 176400, 0.0 } } },
        { "past the end is cut at the end", 120.0, 132300, { { 4.0, 8.0 } }, true, false,
          { { 87759, 441, 44541 } },
          { { 87759, 1.0 / 441 }, { 88199, 1.0 }, { 132299, 1.0 } } },
        { "pre-roll at the end processes nothing", 120.0, 132300, { { (132300 + 441) * trackEffectBeatsPerSample, 1.0 } }, true, false,
          {}, { { 131858, 0.0 }, { 132299, 0.0 } } },
        { "a region after the end processes nothing of its pre-roll", 120.0, 132300, { { (132300 + 100) * trackEffectBeatsPerSample, 1.0 } },
          true, false, {}, { { 131958, 0.0 }, { 132299, 0.0 } } },
        { "muted", 120.0, 220500, { { 4.0, 4.0 } }, true, true, {}, { { 87759, 0.0 }, { 100000, 0.0 } } },
        { "no regions", 120.0, 220500, {}, true, false, {}, { { 0, 0.0 }, { 100000, 0.0 } } },
        { "regions not a number, infinite, empty, negative or far away are skipped", 120.0, 220500,
          { { trackEffectNaN, 4.0 }, { 4.0, trackEffectNaN }, { trackEffectInf, 4.0 }, { 4.0, trackEffectInf }, { -trackEffectInf, 4.0 }, { 4.0, 0.0 }, { 4.0, -2.0 },
            { 1.0e300, 4.0 }, { -1.0e300, 4.0 }, { -8.0, 4.0 } },
          true, false, {}, { { 0, 0.0 }, { 100000, 0.0 }, { 220499, 0.0 } } },
        { "a negative start is cut at the start", 120.0, 220500, { { -2.0, 4.0 } }, true, false,
          { { 0, 0, 44100 } },
          { { 0, 1.0 }, { 43658, 1.0 }, { 43659, 440.0 / 441 }, { 44099, 0.0 } } },
        { "a huge length is cut at the end", 120.0, 132300, { { 4.0, 1.0e300 } }, true, false,
          { { 87759, 441, 44541 } },
          { { 88199, 1.0 }, { 132299, 1.0 } } },
        { "regions closer than the blend keep the dry audio between them", 120.0, 220500,
          { { 4.0, 1.0 }, { 5.0 + 300 * trackEffectBeatsPerSample, 1.0 } }, true, false,
          { { 87759, 441, 22491 }, { 110109, 441, 22491 } },
          { { 110108, 141.0 / 441 }, { 110250, 142.0 / 441 }, { 110400, 292.0 / 441 }, { 110549, 1.0 } } },
        { "a region inside another leaves the outer one's tail", 120.0, 220500, { { 4.0, 4.0 }, { 5.0, 1.0 } }, true, false,
          { { 87759, 441, 88641 }, { 109809, 441, 22491 } },
          { { 150000, 1.0 }, { 175958, 1.0 }, { 176399, 0.0 } } },
        { "regions render in start order", 120.0, 220500, { { 6.0, 1.0 }, { 4.0, 1.0 } }, true, false,
          { { 87759, 441, 22491 }, { 131859, 441, 22491 } },
          { { 88200, 1.0 }, { 120000, 0.0 }, { 132300, 1.0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Declared before the effect that keeps its address, so the list is still there when the
        // entry is destroyed.
        std::vector<TrackEffectTestCall> calls;
        auto effect = std::make_unique<AddOneEffect> (juce::ValueTree ("ADDONE"), nullptr, c.crossfades, &calls);
        // Muting has to happen before the effect is moved into the entry, after which this pointer
        // is empty.
        effect->setMuted (c.muted);
        EditorTrackEffect entry (std::move (effect), makeStoredLane (c.regions), nullptr, nullptr);

        auto audio = makeTrackEffectAudio (c.numSamples, c.tempo);
        entry.render (*audio);

        // An ASSERT, because the loop below indexes both lists by the same number and would read
        // past the shorter one.
        ASSERT_EQ (calls.size(), c.calls.size());

        for (size_t i = 0; i < calls.size(); ++i)
        {
            // The expected value is pure dry audio even where an earlier region has already been
            // blended in. With one region inside another, the inner section starts at 109809,
            // where the outer effect is at full weight, so sections must be cut from the untouched
            // input and not from the output.
            EXPECT_FLOAT_EQ (calls[i].firstSample, trackEffectDry (0, c.calls[i][0])) << "call " << i;
            EXPECT_EQ (calls[i].preRoll, c.calls[i][1]) << "call " << i;
            EXPECT_EQ (calls[i].numSamples, c.calls[i][2]) << "call " << i;
        }

        ASSERT_EQ (audio->getNumSamples(), c.numSamples);

        for (auto [sample, weight] : c.weights)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_NEAR (audio->getSamples().getSample (channel, sample) - trackEffectDry (channel, sample), weight, 1.0e-5)
                    << "sample " << sample << " channel " << channel;

        // Every output sample lies between the dry and the processed one: no dropout to
        // silence, nothing left over from elsewhere.
        for (int channel = 0; channel < 2; ++channel)
        {
            int outside = 0;

            for (int i = 0; i < c.numSamples; ++i)
            {
                const auto w = audio->getSamples().getSample (channel, i) - trackEffectDry (channel, i);

                // The condition is written as a negated "inside" because comparisons with NaN are
                // false: a NaN sample thus counts as outside instead of slipping through.
                if (! (w >= -1.0e-5f && w <= 1.0f + 1.0e-5f))
                    ++outside;
            }

            // Reported once per channel; a check per sample could print hundreds of thousands of
            // failures.
            EXPECT_EQ (outside, 0) << "channel " << channel;
        }
    }
}

TEST (EditorTrackEffectTest, RenderKeepsWorkingAsTheAudioChangesLength)
{
    // The working buffers are kept between calls; a shorter call after a longer one must not
    // see the longer one's samples.
    EditorTrackEffect entry (std::make_unique<AddOneEffect> (juce::ValueTree ("ADDONE"), nullptr, true, nullptr),
                             makeStoredLane ({ { 0.0, 1.0 } }), nullptr, nullptr);

    // The lengths go down and up again, so the buffers are reused both when they are larger than
    // needed and when they have to hold more than in the call before.
    for (int numSamples : { 44100, 1000, 30000 })
    {
        SCOPED_TRACE (numSamples);
        auto audio = makeTrackEffectAudio (numSamples, 120.0);
        entry.render (*audio);

        // The region is beat 0 to 1, samples 0 to 22049. With 1000 samples it is cut at the end,
        // so the last sample is still fully processed; with 30000 or 44100 the last sample lies
        // behind the region and stays dry.
        const auto processedEnd = std::min (numSamples, 22050);
        EXPECT_NEAR (audio->getSamples().getSample (0, processedEnd / 2) - trackEffectDry (0, processedEnd / 2), 1.0, 1.0e-5);
        EXPECT_NEAR (audio->getSamples().getSample (1, numSamples - 1) - trackEffectDry (1, numSamples - 1),
                     numSamples > 22050 ? 0.0 : 1.0, 1.0e-5);
    }
}

TEST (EditorTrackEffectTest, CrossfadeCopyBlendsAndStaysInsideBothBuffers)
{
    struct Case
    {
        const char* name;
        int sourceStart, destinationStart, count, fade;
        std::vector<std::pair<int, float>> expected; // destination sample, value (source = 1, destination = 0)
    };

    // The weight at step n of the copy is (n + 1) / fade, capped at 1, so a fade of four gives
    // 0.25, 0.5, 0.75, 1. Steps that fall before either buffer are skipped but still advance the
    // fade: with a destination start of -2, sample 0 is step 2 and gets 0.75. The copy ends at the
    // first of count, source end and destination end.
    const std::vector<Case> cases {
        { "fade of four", 0, 2, 6, 4, { { 1, 0.0f }, { 2, 0.25f }, { 3, 0.5f }, { 5, 1.0f }, { 7, 1.0f }, { 8, 0.0f } } },
        { "fade longer than the count", 0, 0, 2, 4, { { 0, 0.25f }, { 1, 0.5f }, { 2, 0.0f } } },
        { "no fade", 0, 0, 3, 0, { { 0, 1.0f }, { 2, 1.0f }, { 3, 0.0f } } },
        { "destination before its start", 0, -2, 6, 4, { { 0, 0.75f }, { 1, 1.0f }, { 3, 1.0f }, { 4, 0.0f } } },
        { "source before its start", -3, 0, 5, 0, { { 0, 0.0f }, { 2, 0.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 0.0f } } },
        { "past both ends", 6, 8, 100, 0, { { 7, 0.0f }, { 8, 1.0f }, { 9, 1.0f } } },
        { "starting past the end", 20, 0, 5, 0, { { 0, 0.0f } } },
        { "negative count", 0, 0, -5, 2, { { 0, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const AudioProcessingSpec spec { { trackEffectRate, 120.0 } };
        auto source = EditorAudio::create (2, 8, spec, AudioSourceKind::localFile);
        // The source has 2 channels and 8 samples, the destination 1 and 10, so the copy has to
        // respect the smaller channel count and two different lengths.
        auto destination = EditorAudio::create (1, 10, spec, AudioSourceKind::localFile);

        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (source->getSamplesForWriting().getWritePointer (channel), 1.0f, 8);

        source->crossfadeCopy (*destination, c.sourceStart, c.destinationStart, c.count, c.fade);

        for (auto [sample, value] : c.expected)
            EXPECT_FLOAT_EQ (destination->getSamples().getSample (0, sample), value) << "sample " << sample;
    }
}

//==============================================================================
TEST (EditorTrackEffectTest, NewEffectLaysOutItsTreeAndCoversTheTrack)
{
    juce::UndoManager undo;
    TrackEffectTestTrack track;
    track.span = { 1.0, 9.0 };

    auto effect = std::make_unique<AddOneEffect> (juce::ValueTree ("ADDONE"), &undo, true, nullptr);
    // Kept because the unique_ptr is empty after the move; the entry owns the effect from then on
    // and the pointer stays good as long as the entry lives.
    auto* effectPointer = effect.get();
    EditorTrackEffect entry (std::move (effect), &undo, &track);

    const auto state = entry.getState();
    ASSERT_TRUE (state.hasType ("sequencedEffect"));
    ASSERT_EQ (state.getNumChildren(), 2);
    // ValueTree's == compares nodes, so the entry's tree holds the effect's and the lane's live
    // states, not copies of them. The effect comes first and the lane second.
    EXPECT_EQ (state.getChild (0), effectPointer->getState());
    EXPECT_EQ (state.getChild (1), entry.getSequence().getState());

    ASSERT_EQ (entry.getSequence().getNumRegions(), 1);
    auto* region = dynamic_cast<EditorEffectRegion*> (entry.getSequence().getRegion (0));
    ASSERT_NE (region, nullptr);
    // The track's span of 1 to 9 becomes position 1 and length 8. The new region also takes the
    // effect's colour and points back at its entry and effect.
    EXPECT_DOUBLE_EQ (region->getPosition(), 1.0);
    EXPECT_DOUBLE_EQ (region->getLength(), 8.0);
    EXPECT_EQ (region->getColour(), std::optional (juce::Colour (0xff336699)));
    EXPECT_EQ (region->getTrackEffect(), &entry);
    EXPECT_EQ (region->getEffect(), effectPointer);
}

TEST (EditorTrackEffectTest, CloneWithoutUndoRecordsNothingAndOwnsItsRegions)
{
    juce::UndoManager undo;
    TrackEffectTestTrack track;
    track.span = { 0.0, 8.0 };

    EditorTrackEffect entry (std::make_unique<AddOneEffect> (juce::ValueTree ("ADDONE"), &undo, true, nullptr), &undo, &track);
    undo.clearUndoHistory();

    for (bool withoutUndo : { true, false })
    {
        SCOPED_TRACE (withoutUndo ? "without undo" : "with undo");
        undo.beginNewTransaction();
        // Clearing the history right before the clone means that a step found afterwards can only
        // have come from cloning.
        undo.clearUndoHistory();

        auto copy = entry.clone (withoutUndo);
        ASSERT_NE (copy, nullptr);
        ASSERT_NE (copy->getEffect(), nullptr);
        EXPECT_NE (copy->getEffect(), entry.getEffect());
        // The undo manager has to be replaced in the entry, the effect and the lane alike; one
        // left over would record edits of a copy that is meant to stay out of the history.
        EXPECT_EQ (copy->getUndoManager(), withoutUndo ? nullptr : &undo);
        EXPECT_EQ (copy->getEffect()->getUndoManager(), withoutUndo ? nullptr : &undo);
        EXPECT_EQ (copy->getSequence().getUndoManager(), withoutUndo ? nullptr : &undo);

        if (withoutUndo)
        {
            EXPECT_FALSE (undo.canUndo());
        }

        ASSERT_EQ (copy->getSequence().getNumRegions(), 1);
        auto* region = dynamic_cast<EditorEffectRegion*> (copy->getSequence().getRegion (0));
        ASSERT_NE (region, nullptr);
        EXPECT_EQ (region->getTrackEffect(), copy.get());
        EXPECT_EQ (region->getEffect(), copy->getEffect());
        // Different nodes, although the contents match. A shared node would let moving the copy's
        // region move the original's as well.
        EXPECT_NE (region->getState(), entry.getSequence().getRegion (0)->getState());

        // A region the copy's lane makes later belongs to the copy as well.
        copy->getSequence().addNewRegion();
        ASSERT_EQ (copy->getSequence().getNumRegions(), 2);
        EXPECT_EQ (dynamic_cast<EditorEffectRegion*> (copy->getSequence().getRegion (1))->getTrackEffect(), copy.get());

        undo.beginNewTransaction();
        // Adding a region may itself have left an undo step. It is cleared so that canUndo below
        // answers for the two edits alone.
        undo.clearUndoHistory();
        static_cast<AddOneEffect*> (copy->getEffect())->setAmount (0.5);
        region->setPosition (2.0);
        EXPECT_EQ (undo.canUndo(), ! withoutUndo);

        // The original is untouched by edits of the copy.
        EXPECT_FALSE (entry.getEffect()->getState().hasProperty ("amount"));
        // The copy's region now stands at 2.0; the original's must still be at 0.0, and its effect
        // must have gained no "amount".
        EXPECT_DOUBLE_EQ (entry.getSequence().getRegion (0)->getPosition(), 0.0);
        EXPECT_EQ (dynamic_cast<EditorEffectRegion*> (entry.getSequence().getRegion (0))->getTrackEffect(), &entry);
    }
}

TEST (EditorTrackEffectTest, StoredTreeWithoutLaneGainsOne)
{
    juce::UndoManager undo;
    juce::ValueTree stored ("sequencedEffect");
    stored.appendChild (juce::ValueTree ("PANNER"), nullptr);

    EditorTrackEffect entry (stored, &undo, nullptr);

    ASSERT_NE (entry.getEffect(), nullptr);
    EXPECT_EQ (entry.getEffect()->getType(), juce::Identifier ("PANNER"));
    // The entry works on the given tree itself instead of copying it, which is why the lane it
    // adds can be seen in stored.
    EXPECT_EQ (entry.getState(), stored);
    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_TRUE (stored.getChild (1).hasType ("sequence"));
    EXPECT_EQ (stored.getChild (1), entry.getSequence().getState());
    // A lane added to a stored effect starts empty, unlike that of a newly made effect, which
    // receives a region over the track's span.
    EXPECT_EQ (entry.getSequence().getNumRegions(), 0);

    // Adding the lane went through the undo manager, so one undo takes it out of the tree and
    // leaves the effect's node alone.
    undo.undo();
    EXPECT_EQ (stored.getNumChildren(), 1);
}

TEST (EditorTrackEffectTest, StoredUnknownTypeBecomesAPannerThatPassesAudio)
{
    juce::ValueTree stored ("sequencedEffect");
    juce::ValueTree unknown ("FROM_A_NEWER_VERSION");
    // A setting of its own lets the end of the test tell that the stored node kept its contents
    // and not just its type.
    unknown.setProperty ("setting", 7, nullptr);
    stored.appendChild (unknown, nullptr);
    juce::ValueTree lane (RegionIds::sequence);
    lane.appendChild (makeEffectRegionTree (0.0, 8.0), nullptr);
    stored.appendChild (lane, nullptr);

    EditorTrackEffect entry (stored, nullptr, nullptr);

    ASSERT_NE (entry.getEffect(), nullptr);
    EXPECT_EQ (entry.getEffect()->getType(), juce::Identifier ("PANNER"));
    ASSERT_EQ (entry.getSequence().getNumRegions(), 1);
    EXPECT_EQ (dynamic_cast<EditorEffectRegion*> (entry.getSequence().getRegion (0))->getTrackEffect(), &entry);

    auto audio = makeTrackEffectAudio (44100, 120.0);
    entry.render (*audio);

    for (int channel = 0; channel < 2; ++channel)
        for (int i : { 0, 440, 441, 20000, 44099 })
            EXPECT_NEAR (audio->getSamples().getSample (channel, i), trackEffectDry (channel, i), 1.0e-6) << i;

    // The substitute does not overwrite the stored node, so saving the session again keeps an
    // effect this program cannot run.
    EXPECT_TRUE (stored.getChild (0).hasType ("FROM_A_NEWER_VERSION"));
    EXPECT_EQ ((int) stored.getChild (0).getProperty ("setting"), 7);
}

TEST (EditorTrackEffectTest, StoredTreeWithoutEffectRendersNothing)
{
    juce::ValueTree stored ("sequencedEffect");
    juce::ValueTree lane (RegionIds::sequence);
    lane.appendChild (makeEffectRegionTree (0.0, 8.0), nullptr);
    stored.appendChild (lane, nullptr);

    // The lane has a region but there is no effect to apply. The constructor leaves the effect
    // null, and render must cope with that and leave the audio as it was.
    EditorTrackEffect entry (stored, nullptr, nullptr);
    EXPECT_EQ (entry.getEffect(), nullptr);

    auto audio = makeTrackEffectAudio (1000, 120.0);
    entry.render (*audio);
    EXPECT_FLOAT_EQ (audio->getSamples().getSample (0, 500), trackEffectDry (0, 500));
}

TEST (EditorTrackEffectTest, DeletingTellsTheEffectsListenersFirst)
{
    struct Listener : public EditorEffect::Listener
    {
        void effectDeleted (EditorEffect* effect) override
        {
            deleted = effect;
            // The type is read inside the callback because getType is virtual: it still answers
            // "ADDONE" while the AddOneEffect is whole, but would no longer reach that class once
            // destruction had got down to the EditorEffect base.
            typeWhenDeleted = effect->getType().toString();
        }

        void presetSaved (EditorEffect*) override {}
        void effectParametersChanged (EditorEffect*) override {}

        EditorEffect* deleted = nullptr;
        juce::String typeWhenDeleted;
    } listener;

    auto entry = std::make_unique<EditorTrackEffect> (
        std::make_unique<AddOneEffect> (juce::ValueTree ("ADDONE"), nullptr, true, nullptr), nullptr, nullptr);
    auto* effect = entry->getEffect();
    effect->addListener (&listener);

    entry.reset();
    // The effect no longer exists here, so its pointer is compared as an address and must not be
    // dereferenced; the type was copied into a string for that reason.
    EXPECT_EQ (listener.deleted, effect);
    EXPECT_EQ (listener.typeWhenDeleted, "ADDONE");
}
} // namespace
