#include "editor_track_effect.h"

#include "effect_factory.h"
#include "editor_effect_region.h"

#include <cmath>

//==============================================================================
EditorTrackEffect::EditorTrackEffect (std::unique_ptr<EditorEffect> effectToUse, juce::UndoManager* undoManagerToUse,
                                      EffectLaneTrack* trackToUse)
    : undoManager (undoManagerToUse), track (trackToUse), effect (std::move (effectToUse)), regionFactory (this, track)
{
    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);

    if (effect != nullptr)
        state.appendChild (effect->getState(), undoManager);

    state.appendChild (sequence->getState(), undoManager);

    // A new effect works on the whole track until the user changes its regions.
    sequence->addRegion (regionFactory.createNewRegion (undoManager), true);
    sequence->sendChangeMessage();
}

EditorTrackEffect::EditorTrackEffect (const juce::ValueTree& storedState, juce::UndoManager* undoManagerToUse,
                                      EffectLaneTrack* trackToUse)
    : state (storedState), undoManager (undoManagerToUse), track (trackToUse), regionFactory (this, track)
{
    if (! state.isValid())
        state = juce::ValueTree (TrackEffectIds::sequencedEffect);

    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);

    const auto laneTree = state.getChildWithName (RegionIds::sequence);

    for (auto child : state)
    {
        if (child != laneTree)
        {
            effect = createEffect (child, undoManager, {}, {});
            break;
        }
    }

    if (laneTree.isValid())
    {
        sequence->setState (laneTree);
    }
    else
    {
        sequence->clear (true);
        state.appendChild (sequence->getState(), undoManager);
    }
}

EditorTrackEffect::EditorTrackEffect (std::unique_ptr<EditorEffect> effectToUse, std::unique_ptr<RegionSequence> lane,
                                      juce::UndoManager* undoManagerToUse, EffectLaneTrack* trackToUse)
    : undoManager (undoManagerToUse), track (trackToUse), effect (std::move (effectToUse)), regionFactory (this, track)
{
    sequence = std::make_unique<RegionSequence> (&regionFactory, undoManager);

    if (effect != nullptr)
        state.appendChild (effect->getState(), nullptr);

    if (lane != nullptr)
    {
        // The lane was made with another entry's factory, and a sequence keeps its factory for
        // life. Its tree is taken over instead and the region objects rebuilt from it through
        // this entry's factory, so that every region (and every one undo brings back later)
        // belongs to this entry.
        const auto laneTree = lane->getState();
        lane.reset();
        sequence->setState (laneTree);
    }

    state.appendChild (sequence->getState(), nullptr);
    adoptRegions();
}

EditorTrackEffect::~EditorTrackEffect()
{
    if (effect != nullptr)
        effect->callListeners ([this] (EditorEffect::Listener& l) { l.effectDeleted (effect.get()); });

    sequence.reset();
    effect.reset();
}

//==============================================================================
std::unique_ptr<EditorTrackEffect> EditorTrackEffect::clone (bool withoutUndo) const
{
    auto* undoManagerToUse = withoutUndo ? nullptr : undoManager;
    auto effectCopy = effect != nullptr ? effect->clone (undoManagerToUse) : nullptr;
    auto laneCopy = sequence->clone (withoutUndo);

    return std::make_unique<EditorTrackEffect> (std::move (effectCopy), std::move (laneCopy), undoManagerToUse, track);
}

void EditorTrackEffect::adoptRegions()
{
    for (int i = 0; i < sequence->getNumRegions(); ++i)
        if (auto* region = dynamic_cast<EditorEffectRegion*> (sequence->getRegion (i)))
            region->setOwner (this, effect.get());
}

//==============================================================================
namespace
{
/** Where a region's section lies in the audio, in samples. */
struct TrackEffectSpan
{
    int start = 0;
    int length = 0;
};

/** The samples a region covers, cut to the audio; false for a region that covers none of it
    (no sample rate, its length not positive, a position or length that is not a number, or a
    start at or past the end of the audio). A region that starts after the end gets no pre-roll
    processed either: the effect would otherwise be handed a buffer that is all pre-roll.
*/
bool trackEffectSpanOf (const EditorRegion& region, double sampleRate, double tempo, int numSamples,
                        TrackEffectSpan& span)
{
    // Without a sample rate every region starts at 0 with no length: nothing to process.
    if (! (sampleRate > 0.0))
        return false;

    const auto secondsPerUnit = (tempo > 0.0 && std::isfinite (tempo)) ? 60.0 / tempo : 1.0;
    const auto startSamples = region.getPosition() * secondsPerUnit * sampleRate;
    const auto lengthSamples = region.getLength() * secondsPerUnit * sampleRate;
    constexpr double rounding = 0.000000015;

    if (! std::isfinite (startSamples) || ! std::isfinite (lengthSamples) || ! (lengthSamples > 0.0))
        return false;

    const auto limit = (double) numSamples;

    if (startSamples >= limit)
        return false;

    const auto endSamples = startSamples + lengthSamples;

    if (! (endSamples > 0.0))
        return false;

    // Samples are rounded as they are for a region inside the audio; only what lies before the
    // start or well past the end is cut away, so that huge values never reach an int.
    if (startSamples < 0.0)
    {
        span.start = 0;
        span.length = (int) std::llround (std::min (endSamples, limit) + rounding);
    }
    else
    {
        span.start = (int) std::llround (startSamples + rounding);
        span.length = (int) std::llround (std::min (lengthSamples, limit) + rounding);
    }

    return span.length > 0;
}

/** A buffer of the audio's format holding exactly the given number of samples; the one kept
    from an earlier call is reused whenever its format matches, and keeps its memory when the
    length shrinks.
*/
EditorAudio& trackEffectScratchFor (EditorAudio::Ptr& scratch, const EditorAudio& audio, int numSamples)
{
    if (scratch == nullptr || scratch->getSpec() != audio.getSpec() || scratch->getSourceKind() != audio.getSourceKind())
        scratch = EditorAudio::create (audio.getNumChannels(), numSamples, audio.getSpec(), audio.getSourceKind());
    else
        scratch->getSamplesForWriting().setSize (audio.getNumChannels(), numSamples, false, false, true);

    return *scratch;
}
} // namespace

void EditorTrackEffect::render (EditorAudio& audio)
{
    if (effect == nullptr || effect->isMuted())
        return;

    const auto& spec = audio.getSpec();
    const auto sampleRate = std::isfinite (spec.timebase.sampleRate) ? spec.timebase.sampleRate : 0.0;
    const auto tempo = spec.timebase.tempo;
    const auto numSamples = audio.getNumSamples();
    const auto numChannels = audio.getNumChannels();

    if (numSamples <= 0 || numChannels <= 0)
        return;

    const auto fade = (effect->crossfadesAtRegionEdges() && sampleRate > 0.0)
                          ? (int) std::llround (sampleRate * crossfadeSeconds + 0.000000015)
                          : 0;

    // The lane's order (by start, regions that start together in list order), worked out on a
    // kept list rather than by sorting the lane, which would write its tree.
    orderScratch.clear();

    for (int i = 0; i < sequence->getNumRegions(); ++i)
    {
        auto* region = sequence->getRegion (i);

        if (dynamic_cast<EditorEffectRegion*> (region) == nullptr)
            continue;

        auto insertAt = orderScratch.size();

        while (insertAt > 0 && region->compareTo (*orderScratch[insertAt - 1]) < 0)
            --insertAt;

        orderScratch.insert (orderScratch.begin() + (std::ptrdiff_t) insertAt, region);
    }

    if (orderScratch.empty())
        return;

    auto& out = trackEffectScratchFor (mixScratch, audio, numSamples);
    out.getSamplesForWriting().clear();

    juce::int64 written = 0;
    juce::int64 fadeBackFrom = 0;

    for (auto* region : orderScratch)
    {
        TrackEffectSpan span;

        if (! trackEffectSpanOf (*region, sampleRate, tempo, numSamples, span))
            continue;

        const auto preRoll = std::min (fade, span.start);
        const auto sectionStart = (juce::int64) span.start - preRoll;
        const auto sectionLength = std::min ((juce::int64) span.length + preRoll, (juce::int64) numSamples - sectionStart);

        if (sectionLength <= 0)
            continue;

        auto& section = trackEffectScratchFor (sectionScratch, audio, (int) sectionLength);

        for (int channel = 0; channel < numChannels; ++channel)
            section.getSamplesForWriting().copyFrom (channel, 0, audio.getSamples(), channel, (int) sectionStart,
                                                     (int) sectionLength);

        effect->process (section, preRoll, *dynamic_cast<EditorEffectRegion*> (region));

        // Whatever of the pre-roll the previous section did not reach must hold the dry audio
        // before the blend starts, else the new region would blend in from silence.
        if (written < sectionStart + preRoll)
            audio.crossfadeCopy (out, (int) fadeBackFrom, (int) fadeBackFrom, (int) (sectionStart + preRoll - fadeBackFrom),
                                 (int) (written - fadeBackFrom));

        section.crossfadeCopy (out, 0, (int) sectionStart, (int) sectionLength, preRoll);

        // A region lying inside the one before leaves the longer one's tail to blend out.
        written = std::max (written, sectionStart + sectionLength);
        fadeBackFrom = std::max (written - fade, (juce::int64) 0);
    }

    if (written < numSamples)
        audio.crossfadeCopy (out, (int) fadeBackFrom, (int) fadeBackFrom, (int) (numSamples - fadeBackFrom),
                             (int) (written - fadeBackFrom));

    for (int channel = 0; channel < numChannels; ++channel)
        audio.getSamplesForWriting().copyFrom (channel, 0, out.getSamples(), channel, 0, numSamples);
}
