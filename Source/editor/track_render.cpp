/*
 * Renders a track's regions and effects into one full-length buffer, cuts a single pass of the
 * loop out of it and adds that pass, repeated, to a mix. renderInto() moves renderStage from 1
 * (full render kept) through 2 (loop cut) to 3 (mixed), and a call that finds stage 3 reuses
 * whichever buffers are still there. The methods that write wav files need stage 3 and return an
 * empty File when they cannot deliver. Volume is applied only on the way into the mix, so a file
 * written from the loop does not carry it.
 */
#include "editor_track.h"

#include <editor/editor_track_effect.h>
#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <cmath>

namespace
{
/** Samples at the track's timebase, or false for a position no render can reach (not finite,
    or so far out that it would not fit the sample counter).
*/
bool trackRenderSamples (const SessionTimebase& timing, double beats, juce::int64& samples)
{
    // At 120 bpm and 48000 Hz, 4 beats last 2 s and give 96000 samples. With a tempo of 0 or
    // below, beats is taken as seconds.
    const auto exact = timing.sampleRate * (timing.tempo > 0.0 ? beats * 60.0 / timing.tempo : beats);

    // The finite test is needed because a NaN would pass the size comparison. On false, samples
    // keeps its old value.
    if (! std::isfinite (exact) || std::abs (exact) > 1.0e15)
        return false;

    samples = beatsToSamples (timing, beats);
    return true;
}

void trackRenderRefuse (const juce::String& what)
{
    LogEvent ({}, Criticality::warning, "EditorTrack::renderInto refused " + what, "editor_track", __LINE__).post();
}

/** Creates the folder when it is missing; logs and returns false when it cannot be made. */
bool trackRenderEnsureFolder (const juce::File& folder)
{
    // The empty File is tested apart, so that it ends in the logged failure below instead of
    // counting as a folder.
    if (folder != juce::File() && folder.isDirectory())
        return true;

    const auto result = folder == juce::File() ? juce::Result::fail ("no library folder") : folder.createDirectory();

    if (result.wasOk())
        return true;

    LogEvent ({}, Criticality::error, "failed to create folder", "editor_track", __LINE__)
        .withFilename (folder.getFullPathName())
        .withAdditionalData (result.getErrorMessage())
        .post();
    return false;
}
} // namespace

//==============================================================================
float EditorTrack::getMixGain (double decibels) noexcept
{
    // -20 dB gives 0.1 and 0 dB gives 1. At -100 dB or less, or for a NaN, the result is exactly
    // 0, which renderInto() tests for to skip the mixing.
    return decibels > -100.0 ? (float) std::pow (10.0, decibels * 0.05) : 0.0f;
}

void EditorTrack::renderInto (EditorAudio& mix)
{
    const auto muted = getMute();

    if (awaitingNewSource || sourceAudio == nullptr || sequence == nullptr || sequence->getNumRegions() == 0)
        return;

    const auto timing = getRenderFormat();
    const auto rate = timing.sampleRate;
    const auto numChannels = mix.getNumChannels();

    // Negated so that a rate that is not a number is turned away as well.
    if (! (rate > 0.0) || numChannels <= 0)
        return;

    juce::int64 total = 0, loopStart = 0, loopEnd = 0, offset = 0;

    if (! trackRenderSamples (timing, getContentRange().getEnd(), total)
        || ! trackRenderSamples (timing, getLoopStart(), loopStart)
        || ! trackRenderSamples (timing, getLoopEnd(), loopEnd)
        || ! trackRenderSamples (timing, getLoopOffset(), offset))
    {
        trackRenderRefuse ("a position that is not a number of samples");
        return;
    }

    const auto loopLength = loopEnd - loopStart;

    // A loop that does not end after it starts has nothing to play.
    if (total < 1 || loopLength < 1)
        return;

    // Both lengths are narrowed to int when the buffers are created, so the limit has to be
    // checked before that.
    const auto limit = (juce::int64) std::ceil (maxRenderSeconds * rate);

    if (total > limit || loopLength > limit)
    {
        trackRenderRefuse ("a length beyond 900 s");
        return;
    }

    const auto kind = (AudioSourceKind) getMaxSourceKind();
    const AudioProcessingSpec spec { timing, getTranspose(), false };

    // Any stage but 3 starts over from the regions, even when an earlier call left a full render
    // behind.
    if (fullRender == nullptr || renderStage != 3)
    {
        auto render = EditorAudio::create (numChannels, (int) total, spec, kind);

        for (int i = 0; i < sequence->getNumRegions(); ++i)
            sequence->getRegion (i)->renderInto (*render);

        // The effects run in list order on the whole content, after every region is in and before
        // the loop is cut.
        for (auto* entry : effects)
            entry->render (*render);

        // The new render takes over only once it is complete. The loop and its normalised copy
        // were derived from the old one and go with it; normalisedSource comes from sourceAudio
        // and stays.
        fullRender = std::move (render);
        loopRender = nullptr;
        normalisedLoop = nullptr;
        renderStage = 1;
    }

    if (loopRender == nullptr)
    {
        auto loop = EditorAudio::create (numChannels, (int) loopLength, spec, kind);
        const auto& full = fullRender->getSamples();
        const auto fullLength = (juce::int64) full.getNumSamples();
        const auto readable = std::min (total, fullLength);

        for (int channel = 0; channel < std::min (numChannels, full.getNumChannels()); ++channel)
        {
            const auto* source = full.getReadPointer (channel);
            auto* destination = loop->getSamplesForWriting().getWritePointer (channel);
            auto index = offset;

            for (juce::int64 m = 0; m < loopLength; ++m)
            {
                // The pass starts at the offset and wraps to the loop start: with a loop of 100 to
                // 104 and an offset of 102 it reads 102, 103, 100, 101. An offset at or past the
                // loop end begins at the loop start.
                const auto read = index < loopEnd ? index : loopStart;

                if (read >= readable)
                    break;

                // Markers before beat 0 (only a file can hold them) read the silence before it.
                destination[m] = read >= 0 ? source[read] : 0.0f;
                index = read + 1;
            }
        }

        loopRender = std::move (loop);
        renderStage = 2;
    }

    // Muting takes effect only here, after both renders are made: a muted track keeps its loop but
    // adds nothing and stays at stage 2.
    if (muted || renderStage < 2)
        return;

    const auto gain = getMixGain (getVolume());
    const auto mixLength = mix.getNumSamples();
    const auto pass = (int) std::min ((juce::int64) loopRender->getNumSamples(), loopLength);
    auto& mixSamples = mix.getSamplesForWriting();

    if (gain != 0.0f && pass > 0)
    {
        for (int channel = 0; channel < std::min (numChannels, loopRender->getNumChannels()); ++channel)
        {
            const auto* source = loopRender->getSamples().getReadPointer (channel);
            auto* destination = mixSamples.getWritePointer (channel);

            // A pass of 4 samples in a mix of 10 is added at 0, 4 and 8, the last time with 2
            // samples. The test for pass > 0 above is what keeps n advancing.
            for (int n = 0; n < mixLength; n += pass)
                juce::FloatVectorOperations::addWithMultiply (destination + n, source, gain, std::min (pass, mixLength - n));
        }
    }

    // Also reached with a gain of 0, so a track turned all the way down can still be written to a
    // file.
    renderStage = 3;
}

//==============================================================================
juce::File EditorTrack::getGeneratedFolder()
{
    // A relative or empty setting gives the empty File, which trackRenderEnsureFolder() then
    // reports.
    const auto location = zel::getAppOptions()->getValue (SettingsKeys::libraryLocation).toString();
    return juce::File::isAbsolutePath (location) ? juce::File (location).getChildFile ("_generated_") : juce::File();
}

juce::String EditorTrack::getGeneratedBaseName() const
{
    // Only the last extension goes: "beat.v2.wav" becomes "beat.v2", while ".wav" leaves nothing
    // and falls back to "editor".
    auto name = juce::File::createLegalFileName (getSourceName());

    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    return name.isEmpty() ? juce::String ("editor") : name;
}

// Only builds the path, such as "beat_processed_normalize.wav" with both flags set; the file may
// already exist, which the caller has to settle.
juce::File EditorTrack::makeGeneratedFile (const juce::File& folder, bool processed, bool normalise)
{
    const auto target = folder == juce::File() ? getGeneratedFolder() : folder;

    if (! trackRenderEnsureFolder (target))
        return {};

    auto name = getGeneratedBaseName();

    if (processed)
        name << "_processed";

    if (normalise)
        name << "_normalize";

    return target.getChildFile (name + ".wav");
}

juce::File EditorTrack::makeEditFile()
{
    const auto folder = getGeneratedFolder();

    if (! trackRenderEnsureFolder (folder))
        return {};

    // Picks a name not yet taken, with a number in brackets when needed, so earlier edit files are
    // kept.
    return folder.getChildFile (getGeneratedBaseName() + "_edit_.wav").getNonexistentSibling (true);
}

juce::File EditorTrack::getOrWriteToSpecifiedFolder (const juce::File& folder, bool processed, bool normalise,
                                                     const juce::String& fileName, bool overwrite)
{
    if (renderStage != 3)
        return {};

    EditorAudio::Ptr audio;

    if (! normalise)
    {
        audio = processed ? loopRender : sourceAudio;

        if (audio == nullptr)
        {
            LogEvent ({}, Criticality::warning, "EditorTrack::getOrWriteToSpecifiedFolder null audio", "editor_track", __LINE__).post();
            return {};
        }
    }
    else
    {
        // A reference to the member, so the normalised copy made below is kept for later calls.
        auto& cached = processed ? normalisedLoop : normalisedSource;

        if (cached == nullptr)
        {
            const auto base = processed ? loopRender : sourceAudio;

            if (base == nullptr)
            {
                LogEvent ({}, Criticality::warning, "EditorTrack::getOrWriteToSpecifiedFolder null nonNormalised audio",
                          "editor_track", __LINE__)
                    .post();
                return {};
            }

            cached = base->makeNormalisedCopy();
        }

        audio = cached;
    }

    // A file name counts only together with a folder, and its extension is replaced: "take.aif"
    // becomes "take.wav".
    auto target = fileName.isNotEmpty() && folder != juce::File()
                      ? folder.getChildFile (fileName).withFileExtension ("wav")
                      : makeGeneratedFile (folder, processed, normalise);

    if (target == juce::File())
        return {};

    const auto written = audio->getFile();

    // Audio that already lives in the target file is not written again, even with overwrite set.
    if (written != juce::File() && written.existsAsFile() && written == target)
        return target;

    if (target.exists() && ! overwrite)
        target = target.getNonexistentSibling (true);

    return audio->writeToWavFile (target, overwrite).wasOk() ? target : juce::File();
}

juce::File EditorTrack::getOrWriteEditFile()
{
    // Only a loop whose source kind is localFile gets an edit file.
    if (renderStage != 3 || loopRender == nullptr || loopRender->getSourceKind() != AudioSourceKind::localFile)
        return {};

    const auto written = loopRender->getFile();

    // While the loop names an existing file, that file is handed out again instead of a new
    // numbered one.
    if (written != juce::File() && written.exists() && ! written.isDirectory())
        return written;

    const auto target = makeEditFile();

    if (target == juce::File())
        return {};

    return loopRender->writeToWavFile (target, false).wasOk() ? target : juce::File();
}
