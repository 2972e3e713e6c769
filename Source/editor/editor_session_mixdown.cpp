#include "editor_session.h"
#include "editor_track.h"

#include <editor/audio_region.h>
#include <editor/growing_audio.h>
#include <editor/session_mix_job.h>

namespace
{
/** A detached copy of one session track, taken for a mix job. What the job asks is answered
    from the copy, except whether the track is used, which is the live track's state when the
    copy was taken (a copy never loads).
*/
class SessionTrackMixCopy : public SessionMixJob::Track
{
public:
    SessionTrackMixCopy (std::unique_ptr<EditorTrack> copyToRender, bool wasUsed)
        : copy (std::move (copyToRender)), used (wasUsed)
    {
    }

    juce::Uuid getSourceUuid() const override { return copy->getSourceUuid(); }
    bool isUsed() const override { return used; }
    bool isMuted() const override { return copy->getMute(); }
    int getMaxSourceKind() const override { return copy->getMaxSourceKind(); }
    void renderInto (EditorAudio& mix) override { copy->renderInto (mix); }

    const EditorTrack& getCopy() const noexcept { return *copy; }

private:
    std::unique_ptr<EditorTrack> copy;
    const bool used;
};

/** The length of a track's loop in session beats (the tempo multiplier applied); never negative. */
double getSessionLoopLength (const EditorTrack& track)
{
    const double start = track.getLoopStart (true);
    const double length = juce::jmax (track.getLoopEnd (true), start) - start;
    return std::isfinite (length) ? length : 0.0;
}
} // namespace

//==============================================================================
juce::Range<double> EditorSession::getMixRange() const
{
    double length = 0.0;

    for (auto* track : tracks)
        if (isTrackUsed (*track) && isTrackAudible (track))
            length = juce::jmax (length, getSessionLoopLength (*track));

    return {0.0, length};
}

ProvisionalMix EditorSession::getProvisionalMix() const
{
    const EditorTrack* loading = nullptr;
    int loadingIndex = -1;
    std::vector<juce::Uuid> uuids;

    for (int i = 0; i < tracks.size(); ++i)
    {
        const auto* track = tracks.getUnchecked (i);
        uuids.push_back (track->getSourceUuid());

        if (track->getSourceUuid().isNull())
            continue;

        // A second track with a source may sound in the mix as well.
        if (loading != nullptr)
            return {};

        loading = track;
        loadingIndex = i;
    }

    if (loading == nullptr || loading->getSourceAudio() == nullptr || loading->getMute()
        || EditorTrack::getMixGain (loading->getVolume()) == 0.0f || loading->getNumEffects() != 0 || loading->getTempoMultiplier() != 1.0
        || loading->getLoopStart() != 0.0 || loading->getLoopOffset() != 0.0
        || (hasSoloedTracks() && !isTrackIndexSoloed (loadingIndex))
        || loading->getSequence().getNumRegions() != 1)
        return {};

    const auto* region = dynamic_cast<const AudioRegion*> (loading->getSequence().getRegion (0));

    if (region == nullptr)
        return {};

    auto growing = region->getGrowingAudio();

    // The region renders its audio at gain 1 from frame 0 on, with no ramp at either end, only
    // while it starts at 0, at full volume, without fades, over the whole source (a region
    // not given a length yet gets the whole source when its audio comes).
    if (growing == nullptr || region->getPosition() != 0.0 || region->getStartOffset (false) != 0.0
        || region->getVolume() != 1.0 || region->getFadeIn() != 0.0 || region->getFadeOut() != 0.0
        || region->isMuted()
        || (region->getLength() != 0.0 && region->getLength() < loading->getSourceLengthInBeats()))
        return {};

    const auto& audio = growing->getAudio();

    if (audio.getSpec().timebase.sampleRate != timebase.sampleRate)
        return {};

    // The mix is as long as the track's loop: longer than the audio it ends in silence, which
    // the front does not hold.
    const auto mixLength = beatsToSamples (timebase, getSessionLoopLength (*loading));
    const auto numFrames = (int) juce::jmin ((juce::int64) audio.getNumSamples(), mixLength);

    if (numFrames <= 0)
        return {};

    return {growing, numFrames, EditorTrack::getMixGain (loading->getVolume()), SessionMixJob::makeKey (uuids)};
}

ProvisionalContinuation EditorSession::getContinuationOf (const GrowingAudio& growing) const
{
    int withSource = 0;
    const AudioRegion* grown = nullptr;

    for (const auto* track : tracks)
    {
        if (track->getSourceUuid().isNull())
            continue;

        ++withSource;

        if (track->getSequence().getNumRegions() == 1)
            if (const auto* region = dynamic_cast<const AudioRegion*> (track->getSequence().getRegion (0)))
                if (region->isAudioGrownFrom (growing))
                    grown = region;
    }

    if (withSource != 1 || grown == nullptr)
        return ProvisionalContinuation::none;

    return grown->getProcessedAudio().get() == &growing.getAudio() ? ProvisionalContinuation::sameFrames
                                                                    : ProvisionalContinuation::scaledFrames;
}

std::unique_ptr<SessionMixJob> EditorSession::createMixJob()
{
    mixNotified = false;

    auto job = std::make_unique<SessionMixJob> (getMixRange().getEnd(), timebase);

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getUnchecked (i);
        auto copy = track->createCopy();

        // Solo is applied to the copy only: the live tracks keep the mute the user gave them,
        // and nothing of it reaches the undo history.
        if (hasSoloedTracks())
            copy->setMute (!isTrackIndexSoloed (i));

        job->addTrack (std::make_unique<SessionTrackMixCopy> (std::move (copy), isTrackUsed (*track)));
        track->setRenderStage (3);
    }

    return job;
}

bool EditorSession::acceptMixJob (SessionMixJob* job)
{
    if (job == nullptr)
        return false;

    mix = job->getResult();
    mixAtGain.reset();
    normalisedMix.reset();
    mixGain = 0.0f;

    bool allUnchanged = true;

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getUnchecked (i);
        auto* rendered = dynamic_cast<SessionTrackMixCopy*> (job->getTrack (i));

        if (track->getRenderStage() == 3 && rendered != nullptr)
            track->adoptRenders (rendered->getCopy());
        else
            allUnchanged = false;
    }

    if (!allUnchanged)
        return false;

    callListeners (&Listener::mixdownReady);
    return true;
}

bool EditorSession::isMixReady() const
{
    if (mix == nullptr)
        return false;

    for (auto* track : tracks)
        if (track->getRenderStage() != 3)
            return false;

    return true;
}

void EditorSession::clearRenderedAudio()
{
    for (auto* track : tracks)
        track->invalidateRender (0);

    restartLoadingTimer();
}

EditorAudio::Ptr EditorSession::getMixWithGain (float gain)
{
    if (mix == nullptr)
        return {};

    if (gain == 1.0f)
        return mix;

    if (mixAtGain == nullptr || gain != mixGain)
    {
        mixAtGain = mix->makeGainCopy (gain);
        mixGain = gain;
    }

    return mixAtGain;
}

EditorAudio::Ptr EditorSession::getNormalisedMix()
{
    if (mix == nullptr)
        return {};

    if (normalisedMix == nullptr)
        normalisedMix = mix->makeNormalisedCopy();

    return normalisedMix;
}

juce::String EditorSession::getExportBaseName() const
{
    juce::String chosen;
    bool hasChosen = false;

    for (auto* track : tracks)
    {
        if (!isTrackAudible (track) || track->getSourceUuid().isNull())
            continue;

        const auto record = getItemRecord (track);

        if (record.uuid.isNull())
            continue;

        if (hasChosen)
            return "multitrack";

        const int dot = record.name.lastIndexOfChar ('.');
        chosen = dot < 0 ? record.name : record.name.substring (0, dot);
        hasChosen = true;
    }

    // An item named only by its extension (".wav") leaves no name: a file called ".wav" would
    // be hidden, so it counts as no name.
    return chosen.isNotEmpty() ? chosen : juce::String ("audio");
}
