#include "editor_audio.h"

#include "growing_audio.h"
#include "time_stretch.h"

#include <foundation/sv_log_event.h>

#include <cmath>
#include <limits>

//==============================================================================
namespace
{
float editorAudioPeakOf (const juce::AudioBuffer<float>& buffer)
{
    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()));

    return peak;
}

juce::Result editorAudioWriteFailure (const juce::File& file, const char* reason)
{
    return juce::Result::fail ("Error writing " + file.getFullPathName() + ", " + reason);
}
} // namespace

//==============================================================================
EditorAudio::EditorAudio (const AudioProcessingSpec& specToUse, AudioSourceKind kind)
    : spec (specToUse), sourceKind (kind)
{
}

EditorAudio::~EditorAudio() = default;

EditorAudio::Ptr EditorAudio::create (int numChannels, int numSamples, const AudioProcessingSpec& spec,
                                      AudioSourceKind sourceKind)
{
    auto audio = std::make_shared<EditorAudio> (spec, sourceKind);
    audio->samples.setSize (std::max (0, numChannels), std::max (0, numSamples));
    audio->samples.clear();
    return audio;
}

//==============================================================================
EditorAudio::Ptr EditorAudio::makeEmptyCopy() const
{
    return create (samples.getNumChannels(), samples.getNumSamples(), spec, sourceKind);
}

EditorAudio::Ptr EditorAudio::copyRange (int startSample, int numSamples) const
{
    const auto total = (juce::int64) samples.getNumSamples();
    const auto first = juce::jlimit ((juce::int64) 0, total, (juce::int64) startSample);
    const auto end = juce::jlimit (first, total, (juce::int64) startSample + (juce::int64) std::max (0, numSamples));
    const auto count = (int) (end - first);

    auto copy = create (samples.getNumChannels(), count, spec, sourceKind);

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        copy->samples.copyFrom (channel, 0, samples, channel, (int) first, count);

    return copy;
}

EditorAudio::Ptr EditorAudio::makeGainCopy (float gain) const
{
    auto copy = std::make_shared<EditorAudio> (spec, sourceKind);
    copy->samples.makeCopyOf (samples);
    copy->samples.applyGain (gain);
    return copy;
}

EditorAudio::Ptr EditorAudio::makeNormalisedCopy() const
{
    const auto peak = editorAudioPeakOf (samples);

    // Silence has no level to bring up: its copy stays silent rather than filled with the
    // not-a-number that 0 * (1 / 0) gives.
    return makeGainCopy (peak > 0.0f ? 1.0f / peak : 1.0f);
}

EditorAudio::Ptr EditorAudio::makeReversedCopy() const
{
    auto reversedSpec = spec;
    reversedSpec.reversed = ! spec.reversed;

    auto copy = std::make_shared<EditorAudio> (reversedSpec, sourceKind);
    copy->samples.makeCopyOf (samples);
    copy->samples.reverse (0, copy->samples.getNumSamples());
    return copy;
}

EditorAudio::Ptr EditorAudio::getReversed() const
{
    // The loader's processing jobs and the editor's regions may ask at the same time; both must
    // get the one copy.
    std::call_once (reversedCopyFlag, [this] { reversedCopy = makeReversedCopy(); });
    return reversedCopy;
}

//==============================================================================
EditorAudio::Ptr EditorAudio::resample (const Ptr& audio, double newSampleRate)
{
    if (audio == nullptr || audio->spec.timebase.sampleRate == newSampleRate)
        return audio;

    const auto oldSampleRate = audio->spec.timebase.sampleRate;
    auto newSpec = audio->spec;
    newSpec.timebase.sampleRate = newSampleRate;

    const auto numChannels = audio->samples.getNumChannels();

    if (numChannels == 0 || ! (oldSampleRate > 0.0) || ! (newSampleRate > 0.0))
        return create (numChannels, 0, newSpec, audio->sourceKind);

    const auto numSourceSamples = audio->samples.getNumSamples();
    const auto newLength = std::floor ((double) numSourceSamples * newSampleRate / oldSampleRate);

    if (newLength > (double) std::numeric_limits<int>::max())
        return create (numChannels, 0, newSpec, audio->sourceKind);

    const auto numNewSamples = (int) newLength;
    auto result = create (numChannels, numNewSamples, newSpec, audio->sourceKind);
    const auto speedRatio = oldSampleRate / newSampleRate;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        juce::CatmullRomInterpolator interpolator;

        // The source length is given so that the last output samples, which may need a sample or
        // two past the end, read silence rather than memory beyond the buffer.
        interpolator.process (speedRatio, audio->samples.getReadPointer (channel),
                              result->samples.getWritePointer (channel), numNewSamples, numSourceSamples, 0);
    }

    return result;
}

EditorAudio::Ptr EditorAudio::stretch (const Ptr& audio, const AudioProcessingSpec& target, double pitchShift)
{
    return stretchGrowing (audio, target, pitchShift, {});
}

EditorAudio::Ptr EditorAudio::stretchGrowing (const Ptr& audio, const AudioProcessingSpec& target, double pitchShift,
                                              const GrowthListener& onGrowing)
{
    if (audio == nullptr)
        return nullptr;

    const auto sourceTempo = audio->spec.timebase.tempo;
    const auto targetTempo = target.timebase.tempo;
    const auto tempoMissing = ! (sourceTempo > 0.0) || ! (targetTempo > 0.0);

    if (pitchShift == audio->spec.pitchshift && (tempoMissing || sourceTempo == targetTempo))
        return audio;

    auto newSpec = audio->spec;
    newSpec.timebase = target.timebase;
    newSpec.pitchshift = pitchShift;

    auto result = std::make_shared<EditorAudio> (newSpec, audio->sourceKind);
    std::shared_ptr<GrowingAudio> growing;
    bool told = false;

    // The growing object is made at the first report, when the stretch has sized its output; it is
    // handed out once the lead is final (or the stretch is shorter than the lead).
    auto onProgress = [&] (int numFramesFinal)
    {
        if (growing == nullptr)
            growing = std::make_shared<GrowingAudio> (result);

        growing->publish (numFramesFinal);

        if (!told && (numFramesFinal >= growingLeadFrames || numFramesFinal == result->samples.getNumSamples()))
        {
            told = true;
            onGrowing (growing);
        }
    };

    // Without a tempo on one side only the pitch changes.
    float peak = 0.0f;
    juce::String error;

    if (onGrowing)
    {
        error = stretchAudioProgressively (&audio->samples, tempoMissing ? 100.0 : sourceTempo, result->samples,
                                           tempoMissing ? 100.0 : targetTempo, audio->spec.timebase.sampleRate,
                                           pitchShift - audio->spec.pitchshift, onProgress, peak);
    }
    else
    {
        error = stretchAudio (&audio->samples, tempoMissing ? 100.0 : sourceTempo, result->samples,
                              tempoMissing ? 100.0 : targetTempo, audio->spec.timebase.sampleRate,
                              pitchShift - audio->spec.pitchshift);
    }

    if (error.isNotEmpty())
    {
        // A short or silent block would play as if it were the item; no audio is the honest
        // answer, and the loader tells its clients so.
        SV_LOG_EVENT ({}, Criticality::warning, "stretching editor audio failed: " + error)
            .withAdditionalData ("from " + audio->spec.toString() + " to " + newSpec.toString())
            .post();
        return nullptr;
    }

    if (growing != nullptr)
        growing->markComplete();

    // The front handed out early stays as it was; the scaled answer is a copy, as stretchAudio()
    // would have scaled it.
    if (onGrowing && peak > 1.0f)
        return result->makeGainCopy (1.0f / peak);

    return result;
}

EditorAudio::Ptr EditorAudio::process (const Ptr& audio, const AudioProcessingSpec& target)
{
    return process (audio, target, {});
}

EditorAudio::Ptr EditorAudio::process (const Ptr& audio, const AudioProcessingSpec& target,
                                       const GrowthListener& onGrowing)
{
    if (audio == nullptr || audio->spec == target)
        return audio;

    auto resampled = resample (audio, target.timebase.sampleRate);

    // A stretch reversed afterwards is not the front of the result; it is not handed out.
    const auto reversedAfter = resampled != nullptr && resampled->spec.reversed != target.reversed;
    auto stretched = stretchGrowing (resampled, target, target.pitchshift, reversedAfter ? GrowthListener() : onGrowing);

    if (stretched == nullptr || stretched->spec.reversed == target.reversed)
        return stretched;

    return stretched->makeReversedCopy();
}

//==============================================================================
double EditorAudio::getLengthInBeats() const
{
    const auto seconds = getLengthInSeconds();
    return spec.timebase.tempo > 0.0 ? spec.timebase.tempo * seconds / 60.0 : seconds;
}

double EditorAudio::getLengthInSeconds() const
{
    if (samples.getNumChannels() == 0 || samples.getNumSamples() == 0 || ! (spec.timebase.sampleRate > 0.0))
        return 0.0;

    return (double) samples.getNumSamples() / spec.timebase.sampleRate;
}

//==============================================================================
juce::Result EditorAudio::writeToWavFile (const juce::File& target, bool overwrite)
{
    if (target.exists() && ! overwrite)
        return editorAudioWriteFailure (target, "already exists.");

    if (samples.getNumChannels() == 0 || samples.getNumSamples() == 0)
        return editorAudioWriteFailure (target, "nothing tro write.");

    // Written beside the target and moved over it at the end, so that a write that fails
    // part-way leaves an existing file as it was.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), 16384);

    if (! stream->openedOk())
        return editorAudioWriteFailure (target, "can't create output stream.");

    stream->setPosition (0);
    stream->truncate();

    auto* const rawStream = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        rawStream, spec.timebase.sampleRate, (unsigned int) samples.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
        return editorAudioWriteFailure (target, "can't create formate writer.");

    stream.release(); // the writer owns it now

    const auto peak = editorAudioPeakOf (samples);
    auto written = false;

    if (peak > 1.0f)
    {
        juce::AudioBuffer<float> scaled;
        scaled.makeCopyOf (samples);
        scaled.applyGain (1.0f / peak);
        written = writer->writeFromAudioSampleBuffer (scaled, 0, scaled.getNumSamples());
    }
    else
    {
        written = writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
    }

    written = written && writer->flush() && rawStream->getStatus().wasOk();
    writer.reset();

    if (! written || ! temporary.overwriteTargetFileWithTemporary())
        return editorAudioWriteFailure (target, "error writing to file.");

    const std::lock_guard<std::mutex> lock (fileLock);
    file = target;
    return juce::Result::ok();
}

juce::File EditorAudio::getFile() const
{
    const std::lock_guard<std::mutex> lock (fileLock);
    return file;
}

//==============================================================================
void EditorAudio::crossfadeCopy (EditorAudio& destination, int sourceStart, int destinationStart,
                                 int numSamples, int fadeLength) const noexcept
{
    auto& target = destination.samples;

    // The caller's ranges are cut to both buffers here, so a region that reaches before the
    // start or past the end of either never reads or writes outside it. The fade keeps its
    // slope: a range cut at its start resumes the blend where the cut left it.
    auto offset = (juce::int64) 0;

    if (sourceStart < 0)
        offset = std::max (offset, -(juce::int64) sourceStart);

    if (destinationStart < 0)
        offset = std::max (offset, -(juce::int64) destinationStart);

    const auto sourceFirst = (juce::int64) sourceStart + offset;
    const auto targetFirst = (juce::int64) destinationStart + offset;
    auto end = (juce::int64) std::max (0, numSamples);
    end = std::min (end, (juce::int64) samples.getNumSamples() - sourceFirst + offset);
    end = std::min (end, (juce::int64) target.getNumSamples() - targetFirst + offset);

    if (end <= offset)
        return;

    const auto fade = (juce::int64) std::max (0, fadeLength);
    const auto fadeEnd = std::min (fade, end);
    const auto channels = std::min (samples.getNumChannels(), target.getNumChannels());

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto* source = samples.getReadPointer (channel, (int) sourceFirst);
        auto* dest = target.getWritePointer (channel, (int) targetFirst);

        auto k = offset;

        for (; k < fadeEnd; ++k)
        {
            const auto weight = (float) ((double) (k + 1) / (double) fade);
            const auto j = k - offset;
            dest[j] = (1.0f - weight) * dest[j] + weight * source[j];
        }

        if (end > k)
            juce::FloatVectorOperations::copy (dest + (k - offset), source + (k - offset), (int) (end - k));
    }
}
