/*
 * Keeps one audio region's settings in a ValueTree, obtains processed audio to match them from the
 * session, and mixes that audio with fades and gain into a buffer or a wav file. Setters write the
 * tree and schedule a delayed request; its answer comes back through audioAvailable, where
 * isAudioReady decides whether it still fits or must be asked for again. Positions, lengths and
 * fades are in beats, while the start offset is in the source's own unit: beats if the source has
 * a tempo, seconds if not. Rendering works from a RenderValues snapshot, so writeGeneratedAudio
 * can read the region under a lock and render without one.
 */
#include "audio_region.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double audioRegionPreRoll = 0.02; // source units asked for in front of the start offset
// Depth, not a total: loadDepth passes one only when an answer arrives while an earlier one is
// still being handled. The tenth nested answer is logged and no further request follows.
constexpr int audioRegionMaxNestedAnswers = 9;
// Counts successful answers that isAudioReady turned down since the last fit, new source or timer
// request. The tenth ends the retries.
constexpr int audioRegionMaxUnfittingAnswers = 9;
// Size in floats of the gain array that renderSamples keeps on the stack.
constexpr int audioRegionGainChunk = 256;

bool audioHasTempo (const EditorAudio& audio)
{
    return audio.getSpec().timebase.tempo > 0.0;
}

void logAudioLoadingLoop (const juce::Uuid& uuid)
{
    LogEvent ({}, Criticality::warning, "an audio loading loop occurred", "editor_audio_region", 723)
        .withUuid (uuid)
        .post();
}
} // namespace

//==============================================================================
AudioRegion::AudioRegion (juce::ValueTree regionState, AudioRegionSession* regionSession, SessionTimebase trackTiming,
                          double transpose)
    : EditorRegion (std::move (regionState), regionSession != nullptr ? regionSession->getUndoManager() : nullptr),
      timing (trackTiming),
      trackTranspose (transpose),
      session (regionSession)
{
    // The listener goes on first, so the defaults written next are seen by
    // valueTreePropertyChanged; initialiseState therefore suppresses reloads, and one direct
    // request follows instead of a delayed one.
    state.addListener (this);
    AudioRegion::initialiseState();
    requestAudio();
}

// The state is a deep copy, so edits to one region don't reach the other, while the audio buffers
// are shared through their pointers. The listener is attached to the new tree, not the original's.
AudioRegion::AudioRegion (const AudioRegion& other, AudioRegionSession* regionSession)
    : EditorRegion (other.state.createCopy(), regionSession != nullptr ? regionSession->getUndoManager() : nullptr),
      timing (other.timing),
      trackTranspose (other.trackTranspose),
      processedAudio (other.processedAudio),
      sourceAudio (other.sourceAudio),
      requestedSpan (other.requestedSpan),
      processedSpan (other.processedSpan),
      session (regionSession)
{
    colour = other.colour;
    state.addListener (this);
    requestAudio();
}

AudioRegion::~AudioRegion()
{
    // The timer and the tree can both call back into this object, so they are cut off before the
    // audio is let go.
    stopTimer();
    state.removeListener (this);

    if (session != nullptr)
        session->removeClient (this);

    processedAudio.reset();
    sourceAudio.reset();
}

//==============================================================================
void AudioRegion::initialiseState()
{
    const juce::ScopedValueSetter<bool> quiet (suppressReload, true);
    EditorRegion::initialiseState();

    const std::pair<const juce::Identifier*, juce::var> defaults[] = {
        { &AudioRegionIds::volume, 1.0 },       { &AudioRegionIds::fadeInSeconds, 0.0 },
        { &AudioRegionIds::fadeOutSeconds, 0.0 }, { &AudioRegionIds::pitch, 0.0 },
        { &AudioRegionIds::startOffset, 0.0 },
    };

    // Only missing properties are filled in, so a region restored from a saved state keeps its own
    // values.
    for (const auto& [property, value] : defaults)
        if (! state.hasProperty (*property))
            writeDefault (*property, value);
}

std::unique_ptr<EditorRegion> AudioRegion::clone (bool detached) const
{
    // A detached copy has no session and hence no undo manager; requestAudio and scheduleReload
    // return at once for it, so it lives on the audio it was given.
    return std::make_unique<AudioRegion> (*this, detached ? nullptr : session);
}

bool AudioRegion::isValid() const
{
    // A new region has no length until its source arrives, so one that is still waiting counts as
    // valid whatever its length.
    return getLength() >= minimumValidLength || isWaitingForAudio();
}

void AudioRegion::resize (double newLength, bool keepEnd)
{
    const auto difference = newLength - getLength();

    // Moving the left edge shifts offset and position by the same amount, so the material stays
    // where it was in time. Position 8 and length 4 resized to 3 gives a difference of -1: the
    // offset grows by 1, the position becomes 9 and the end stays at 12. Reloads are held back
    // because the length is still the old one here.
    if (keepEnd)
    {
        const juce::ScopedValueSetter<bool> quiet (suppressReload, true);
        setStartOffset (getStartOffset (true) - difference);
        setPosition (getPosition() - difference);
    }

    const auto fades = getFadeIn() + getFadeOut();

    // Fades that no longer fit shrink in proportion. Fades of 2 and 1 in a new length of 1.5 are
    // scaled by 0.5 to 1 and 0.5, which fill the region exactly.
    if (difference < 0.0 && fades > newLength && newLength >= minimumValidLength)
    {
        const auto scale = newLength / fades;
        writeProperty (AudioRegionIds::fadeInSeconds, getFadeIn() * scale);
        writeProperty (AudioRegionIds::fadeOutSeconds, getFadeOut() * scale);
    }

    setLength (newLength);
    scheduleReload();
}

void AudioRegion::trimStart (double amount)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // amounts.
    if (! (amount > 0.0))
        return;

    // The end and the new offset are read before anything is written. The length is then taken
    // from the position as actually stored, so the end holds even if that differs from the sum.
    // Position 4, length 4 and amount 1 give position 5 and length 3.
    const auto end = getEnd();
    const auto newOffset = getStartOffset (true) + amount;
    setPosition (getPosition() + amount);
    setLength (end - getPosition());
    const auto newLength = getLength();

    // A cut edge loses its fade. With a fade-in of zero and an offset above zero,
    // getEdgeRampSamples supplies a short ramp instead, which softens the cut.
    writeProperty (AudioRegionIds::fadeInSeconds, 0.0);

    if (getFadeOut() > newLength)
        writeProperty (AudioRegionIds::fadeOutSeconds, newLength);

    setStartOffset (newOffset);
    scheduleReload();
}

void AudioRegion::trimEnd (double amount)
{
    if (! (amount > 0.0))
        return;

    const auto newLength = getLength() - amount;
    // The fade-out goes with the cut-off end, and the fade-in is limited to what is left. The
    // offset stays, since the start doesn't move.
    writeProperty (AudioRegionIds::fadeOutSeconds, 0.0);

    if (getFadeIn() > newLength)
        writeProperty (AudioRegionIds::fadeInSeconds, std::max (newLength, 0.0));

    setLength (newLength);
    scheduleReload();
}

//==============================================================================
juce::Uuid AudioRegion::getSourceUuid() const
{
    const auto text = state.getProperty (AudioRegionIds::sourceUuid).toString();
    // A null uuid means that the region has no source: nothing is requested and it never counts as
    // waiting.
    return text.isEmpty() ? juce::Uuid::null() : juce::Uuid (text);
}

void AudioRegion::setSourceUuid (const juce::Uuid& uuid)
{
    if (uuid == getSourceUuid())
        return;

    // Dropping the wait makes audioAvailable ignore a late answer for the old source. If a new
    // request has already set the flag again, the uuid comparison there rejects the old audio
    // instead.
    waitingForAudio = false;
    unfittingAnswers = 0;
    releaseProcessedAudio();
    sourceAudio.reset();

    {
        // The listener would start the delayed request on this write; it is kept quiet because the
        // request is made directly below.
        const juce::ScopedValueSetter<bool> quiet (suppressReload, true);
        writeProperty (AudioRegionIds::sourceUuid, uuid.toDashedString());
    }

    if (! uuid.isNull())
        requestAudio();
}

juce::String AudioRegion::getSourceName() const
{
    return session != nullptr ? session->getItem (getSourceUuid()).name : juce::String();
}

double AudioRegion::getStartOffset (bool inBeats) const
{
    const double value = state.getProperty (AudioRegionIds::startOffset, 0.0);

    // Converts stored seconds for a source without a tempo: 1.5 at a session tempo of 120 gives 3
    // beats. Until the source is loaded its unit is unknown, and the stored number is returned as
    // it is.
    if (inBeats && value != 0.0 && sourceAudio != nullptr && ! audioHasTempo (*sourceAudio) && timing.tempo > 0.0)
        return value * timing.tempo / 60.0;

    return value;
}

void AudioRegion::setStartOffset (double beats)
{
    // Quantising happens in beats, before the conversion, so the grid is musical even where
    // seconds are stored: 3 beats at tempo 120 are written as 1.5.
    auto value = quantise (beats);

    if (value != 0.0 && sourceAudio != nullptr && ! audioHasTempo (*sourceAudio) && timing.tempo > 0.0)
        value = value * 60.0 / timing.tempo;

    writeProperty (AudioRegionIds::startOffset, value);
    scheduleReload();
}

double AudioRegion::getVolume() const
{
    return state.getProperty (AudioRegionIds::volume, 1.0);
}

void AudioRegion::setVolume (double gain)
{
    writeProperty (AudioRegionIds::volume, gain);
}

double AudioRegion::getVolumeDecibels() const
{
    const auto gain = getVolume();

    // The logarithm of zero is minus infinity, so silence reads as the floor of -60. A gain of 0.5
    // reads as about -6.02.
    if (! (gain > 0.0))
        return -60.0;

    return juce::jlimit (-60.0, 24.0, 20.0 * std::log10 (gain));
}

void AudioRegion::setVolumeDecibels (double decibels)
{
    decibels = std::min (decibels, 24.0);
    // The floor is stored as a gain of exactly 0, not 0.001, so -60 means true silence and reads
    // back as -60.
    setVolume (decibels <= -60.0 ? 0.0 : std::pow (10.0, decibels / 20.0));
}

double AudioRegion::getPitch() const
{
    return state.getProperty (AudioRegionIds::pitch, 0.0);
}

void AudioRegion::setPitch (double semitones)
{
    const auto clamped = juce::jlimit (-24.0, 24.0, semitones);

    // Compared after clamping, so asking for 30 when the pitch is already 24 writes nothing and
    // adds no undo step.
    if (clamped == getPitch())
        return;

    writeProperty (AudioRegionIds::pitch, clamped);
    scheduleReload();
}

double AudioRegion::getTotalPitch() const
{
    // The sum is not clamped again: a pitch of 24 on a track transposed by 12 asks for 36.
    // isAudioReady compares this total, so a change in either part makes the loaded audio unfit.
    return getPitch() + trackTranspose;
}

void AudioRegion::setTrackTranspose (double semitones, bool reload)
{
    if (semitones == trackTranspose)
        return;

    trackTranspose = semitones;

    // The transpose isn't kept in the tree, so no listener notices it; a caller that passes false
    // has to bring about the request some other way.
    if (reload)
        scheduleReload();
}

bool AudioRegion::isReversed() const
{
    return state.getProperty (AudioRegionIds::reversed, false);
}

void AudioRegion::setReversed (bool shouldBeReversed)
{
    writeProperty (AudioRegionIds::reversed, shouldBeReversed);
    // The listener has usually started the timer already; starting it again only restarts the
    // delay, so one request results.
    scheduleReload();
}

double AudioRegion::getFadeIn() const
{
    return state.getProperty (AudioRegionIds::fadeInSeconds, 0.0);
}

void AudioRegion::setFadeIn (double beats)
{
    // The stored number is in beats, whatever the property is called; computeGains converts it as
    // beats. Fades and volume are applied while rendering, so changing them needs no new audio.
    writeProperty (AudioRegionIds::fadeInSeconds, beats);
}

double AudioRegion::getFadeOut() const
{
    return state.getProperty (AudioRegionIds::fadeOutSeconds, 0.0);
}

void AudioRegion::setFadeOut (double beats)
{
    writeProperty (AudioRegionIds::fadeOutSeconds, beats);
}

void AudioRegion::setTimingInfo (double sampleRate, double tempo)
{
    if (sampleRate == timing.sampleRate && tempo == timing.tempo)
        return;

    // Audio made for the old timing is dropped at once, but sourceAudio stays, because offset
    // conversion and the edge ramps still depend on it.
    releaseProcessedAudio();
    timing = { sampleRate, tempo };
    scheduleReload();
}

//==============================================================================
bool AudioRegion::isAudioReady() const
{
    // The audio must belong to the current source and match the sample rate, direction and total
    // pitch exactly. Tempos are compared only when both are above zero, since a source without one
    // isn't tied to the session's.
    if (processedAudio == nullptr || loadedUuid != getSourceUuid())
        return false;

    const auto& spec = processedAudio->getSpec();

    if (spec.timebase.sampleRate != timing.sampleRate)
        return false;

    if (timing.tempo > 0.0 && spec.timebase.tempo > 0.0 && spec.timebase.tempo != timing.tempo)
        return false;

    if (spec.reversed != isReversed() || spec.pitchshift != getTotalPitch())
        return false;

    // The requested span counts as covered even where the answer held less. If 0 to 10 was asked
    // for and the source ends at 8, the region is still ready; otherwise it would ask for the
    // missing part again and again.
    auto covered = requestedSpan;

    if (processedSpan.to - processedSpan.from > 0.0)
        covered = { std::min (requestedSpan.from, processedSpan.from), std::max (requestedSpan.to, processedSpan.to) };

    const auto required = getRequiredSourceSpan();

    if (! (covered.from <= required.from && required.to <= covered.to))
        return false;

    return ! isHeldPreviewStale();
}

bool AudioRegion::isWaitingForAudio() const
{
    // The delayed request counts too: otherwise, in the moment between a tempo change and the
    // request for audio in the new tempo, the session would see no track loading and mix
    // without this region's audio.
    return (waitingForAudio || isTimerRunning()) && ! getSourceUuid().isNull();
}

bool AudioRegion::hasGeneratedFile() const
{
    // The disk is checked too, as the file may have been deleted since its path was stored.
    return isAudioReady() && generatedFile.isNotEmpty() && juce::File (generatedFile).existsAsFile();
}

int AudioRegion::getSourceKind() const
{
    return sourceAudio != nullptr ? (int) sourceAudio->getSourceKind() : (int) AudioSourceKind::noAudioYet;
}

void AudioRegion::resetAudio()
{
    growingAudio.reset();
    grownFrom = nullptr;
    processedAudio.reset();
    sourceAudio.reset();
    generatedFile.clear();
    processedSpan = {};
    // With the processed audio gone isAudioReady is false, so this starts the timer whenever there
    // is a session and reloads aren't suppressed.
    scheduleReload();
}

EditorAudioRange AudioRegion::getRequiredSourceSpan() const
{
    const auto offset = getStartOffset (false);
    auto length = getLength();

    // A source without a tempo counts its offset in seconds, so the length (in beats) must be
    // asked for in seconds too, or a slow session would ask for too little audio.
    if (sourceAudio != nullptr && ! audioHasTempo (*sourceAudio) && timing.tempo > 0.0)
        length = length * 60.0 / timing.tempo;

    // The start is held at the beginning of the source, and the end can't fall before the start.
    // For a source without a tempo, offset 2 and 4 beats at tempo 120 (2 seconds) give 1.98 to 4.
    const auto start = std::max (offset - audioRegionPreRoll, 0.0);
    return { start, std::max (offset + length, start) };
}

//==============================================================================
juce::String AudioRegion::getClientName()
{
    return "AudioRegion_" + getSourceName();
}

void AudioRegion::audioAvailable (const juce::String&, int errorCode, const juce::Uuid& itemUuid,
                                  std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                                  EditorAudioRange audioRange, EditorAudioRange entryRange)
{
    if (! waitingForAudio)
        return;

    // Must be matched by the decrement at the end, so nothing in between may return early; a
    // missed one would bring the nesting limit closer for good.
    ++loadDepth;
    waitingForAudio = false;
    const auto* grewFrom = growingAudio.get();
    growingAudio.reset();
    const auto uuid = getSourceUuid();

    if (itemUuid == uuid)
    {
        loadedUuid = itemUuid;
        processedAudio = std::move (processed);
        grownFrom = errorCode == 0 ? grewFrom : nullptr;
        sourceAudio = std::move (raw);
        processedSpan = audioRange;
        requestedSpan = entryRange;
        generatedFile.clear();

        // A region without a length takes that of its whole source: 30 seconds at a source tempo
        // of 100 become 50 beats. With no tempo on either side the number of seconds is used
        // unchanged. The write is kept quiet so that it doesn't start a reload before the answer
        // has been checked.
        if (sourceAudio != nullptr && ! state.hasProperty (RegionIds::length))
        {
            const juce::ScopedValueSetter<bool> quiet (suppressReload, true);
            const auto seconds = sourceAudio->getLengthInSeconds();
            const auto sourceTempo = sourceAudio->getSpec().timebase.tempo;

            if (sourceTempo > 0.0)
                setLength (seconds * sourceTempo / 60.0);
            else
                setLength (timing.tempo > 0.0 ? seconds * timing.tempo / 60.0 : seconds);
        }

        notifyNeedsRepaint();

        notifyRegionChanged();
    }

    if (loadDepth > audioRegionMaxNestedAnswers)
    {
        logAudioLoadingLoop (uuid);
    }
    else if (errorCode == 0)
    {
        // A success is checked against the settings as they are now: they may have changed
        // while the answer was on its way, or the item's own file may have arrived since the
        // preview was loaded. Any failure code simply ends the wait: asking again would only
        // make the loader read a broken file over and over.
        if (isAudioReady())
        {
            unfittingAnswers = 0;
        }
        else if (! uuid.isNull())
        {
            if (++unfittingAnswers > audioRegionMaxUnfittingAnswers)
            {
                logAudioLoadingLoop (uuid);
            }
            else
            {
                // Must come before the new request: the held audio is a preview although the
                // item's local file is now there.
                if (isHeldPreviewStale() && session != nullptr)
                    session->flush (uuid);

                requestAudio();
            }
        }
    }

    notifyNeedsRepaint();

    --loadDepth;
}

//==============================================================================
juce::String AudioRegion::getGeneratedAudioFile()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (! isAudioReady() || isProcessedFromPreview())
        return {};

    if (generatedFile.isNotEmpty() && juce::File (generatedFile).existsAsFile())
        return generatedFile;

    const auto location = zel::getAppOptions()->getValue (SettingsKeys::libraryLocation).toString();
    // An empty or relative location gives an empty File, which is reported below as a missing
    // library folder rather than resolved against the working directory.
    const auto folder = juce::File::isAbsolutePath (location) ? juce::File (location).getChildFile ("_generated_")
                                                              : juce::File();

    if (folder == juce::File() || ! folder.isDirectory())
    {
        const auto result = folder == juce::File() ? juce::Result::fail ("no library folder") : folder.createDirectory();

        if (result.failed())
        {
            LogEvent ({}, Criticality::error, "failed to create folder", "editor_audio_region", 372)
                .withFilename (folder.getFullPathName())
                .withAdditionalData (result.getErrorMessage())
                .post();
            return {};
        }
    }

    auto name = makeLegalFileName (getSourceName());

    // Drops the source's extension: "kick.loop.wav" becomes "kick.loop", and the file
    // "kick.loop_region_.wav", or "kick.loop_region_(2).wav" if that exists. A name of just ".wav"
    // ends up empty and takes the fallback.
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    if (name.isEmpty())
        name = "editor";

    name += "_region_";
    auto file = folder.getChildFile (name + ".wav");

    // A free name is needed because writeGeneratedAudio refuses to overwrite an existing file.
    for (int suffix = 2; file.exists(); ++suffix)
        file = folder.getChildFile (name + "(" + juce::String (suffix) + ").wav");

    if (writeGeneratedAudio (file).isNotEmpty())
        return {};

    return file.getFullPathName();
}

juce::String AudioRegion::writeGeneratedAudio (const juce::File& file)
{
    // Returns an empty string on success and an error text otherwise. The work has three stages:
    // read the region under the lock, render and write without it, then store the path under the
    // lock again. The snapshot shares ownership of the audio, so it stays alive even if the region
    // releases it meanwhile.
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    RenderValues values;
    juce::int64 numSamples = 0;

    {
        // Off the message thread the region is read under the message-manager lock, and the
        // wait polls without holding it, so that the answer can arrive meanwhile.
        std::unique_ptr<juce::MessageManagerLock> lock;
        auto* thread = juce::Thread::getCurrentThread();

        const auto lockRegion = [&]
        {
            if (onMessageThread)
                return true;

            // Given the thread, the lock attempt is abandoned when that thread is asked to exit,
            // so stopping it can't deadlock against the message thread.
            lock = std::make_unique<juce::MessageManagerLock> (thread);
            return lock->lockWasGained();
        };

        if (! lockRegion())
            return "cancelled";

        generatedFile.clear();

        if (file.getFullPathName().isNotEmpty() && file.exists())
            return "file already exists";

        // The message thread doesn't wait here: blocking it would hold up the timer whose request
        // the region may be waiting for.
        if (! onMessageThread)
        {
            const auto startedMs = juce::Time::getMillisecondCounter();

            while (isWaitingForAudio())
            {
                lock.reset();

                // The unsigned subtraction stays correct when the millisecond counter wraps round
                // to zero.
                if (juce::Time::getMillisecondCounter() - startedMs > 3000)
                    return "timed out waiting for audio";

                if (thread != nullptr && thread->threadShouldExit())
                    return "cancelled";

                juce::Thread::sleep (20);

                if (! lockRegion())
                    return "cancelled";
            }
        }

        if (! isAudioReady() || isProcessedFromPreview())
            return "no valid audio";

        values = getRenderValues();
        values.startRamp = 0; // the file starts at the region's start: no pre-roll
        numSamples = beatsToSamples (timing, getLength());
    }

    // The upper limit guards the narrowing to int in the buffer's creation below.
    if (numSamples <= 0 || numSamples > std::numeric_limits<int>::max())
        return "no valid audio";

    auto audio = EditorAudio::create (values.processed->getNumChannels(), (int) numSamples,
                                      values.processed->getSpec(), values.processed->getSourceKind());
    renderSamples (values, 0, 0, numSamples, *audio);

    const auto result = audio->writeToWavFile (file, false);

    if (result.failed())
        return result.getErrorMessage();

    if (onMessageThread)
    {
        generatedFile = file.getFullPathName();
    }
    else
    {
        const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

        // If the lock isn't gained the file is still complete and success is returned; only the
        // remembered path is missing, so a later call writes a new file.
        if (lock.lockWasGained())
            generatedFile = file.getFullPathName();
    }

    return {};
}

juce::String AudioRegion::makeLegalFileName (const juce::String& text)
{
    auto legal = text.removeCharacters ("\"@,;:<>*^|?\\/");
    const auto length = legal.length();

    // Long names are cut to 128 characters, keeping an extension of up to 12 including its dot. A
    // 200-character name ending in ".wav" keeps its first 124 characters plus the extension.
    if (length <= 128)
        return legal;

    const auto dot = legal.lastIndexOfChar ('.');

    if (dot >= 0 && length - dot <= 12)
        return legal.substring (0, 128 - (length - dot)) + legal.substring (dot);

    return legal.substring (0, 128);
}

//==============================================================================
void AudioRegion::renderInto (EditorAudio& destination)
{
    const auto values = getRenderValues();

    if (values.processed == nullptr || values.processed->getNumSamples() == 0
        || values.processed->getNumChannels() == 0 || ! (values.length > 0.0) || isMuted())
        return;

    const auto& destinationTiming = destination.getSpec().timebase;
    const juce::int64 ramp = values.startRamp;
    const auto start = beatsToSamples (destinationTiming, getPosition());
    const auto length = beatsToSamples (destinationTiming, values.length);

    // When the ramp would begin before the buffer does, rendering starts partway in. With start
    // 100 and a ramp of 441, region sample -100 lands on destination sample 0 and the first 341
    // ramp samples are skipped. A negative start skips into the region itself in the same way.
    if (start - ramp < 0)
        renderSamples (values, -start, 0, length + start, destination);
    else
        renderSamples (values, -ramp, start - ramp, length + ramp, destination);
}

AudioRegion::RenderValues AudioRegion::getRenderValues() const
{
    RenderValues values;
    values.processed = processedAudio;
    values.timing = timing;
    // The processed audio begins at processedSpan.from, not at the source's start: offset 2 with a
    // span from 1.98 puts the region's start 0.02 into the buffer.
    values.offsetInProcessed = getStartOffset (false) - processedSpan.from;
    values.volume = getVolume();
    values.fadeIn = getFadeIn();
    values.fadeOut = getFadeOut();
    values.length = getLength();
    values.startRamp = getEdgeRampSamples (false);
    values.endRamp = getEdgeRampSamples (true);
    return values;
}

void AudioRegion::renderSamples (const RenderValues& values, juce::int64 regionSample, juce::int64 destSample,
                                 juce::int64 count, EditorAudio& destination)
{
    if (values.processed == nullptr)
        return;

    const auto& source = values.processed->getSamples();
    const auto& processedTiming = values.processed->getSpec().timebase;
    const auto offset = processedTiming.sampleRate > 0.0 ? beatsToSamples (processedTiming, values.offsetInProcessed)
                                                         : juce::int64 (0);
    auto sourceIndex = offset + regionSample;

    // Nothing exists before the first source sample, so all positions move forward together and
    // stay aligned. Offset 100 and region sample -441 give index -341: the count drops by 341, the
    // region sample becomes -100 and the destination moves on by 341.
    if (sourceIndex < 0)
    {
        count += sourceIndex;
        regionSample -= sourceIndex;
        destSample -= sourceIndex;
        sourceIndex = 0;
    }

    auto& buffer = destination.getSamplesForWriting();
    const juce::int64 destinationLength = buffer.getNumSamples();
    count = std::min (count, (juce::int64) source.getNumSamples() - sourceIndex);
    count = std::min (count, destinationLength - destSample);

    if (count <= 0 || destSample < 0 || destSample >= destinationLength || buffer.getNumChannels() == 0)
        return;

    // The gains go through a small buffer on the stack, a chunk at a time: this runs on the render
    // thread, where nothing may be allocated.
    float gains[audioRegionGainChunk];
    const auto sourceChannels = source.getNumChannels();

    for (juce::int64 done = 0; done < count; done += audioRegionGainChunk)
    {
        const auto chunk = (int) std::min<juce::int64> (audioRegionGainChunk, count - done);
        computeGains (values, regionSample + done, chunk, gains);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            // Destination channels beyond the source's last one repeat that last one, so a mono
            // source is heard on both sides of a stereo buffer.
            const auto* in = source.getReadPointer (std::min (channel, sourceChannels - 1), (int) (sourceIndex + done));
            auto* out = buffer.getWritePointer (channel, (int) (destSample + done));
            // Adds to what is already there, which lets several regions be mixed into one buffer.
            juce::FloatVectorOperations::addWithMultiply (out, in, gains, chunk);
        }
    }
}

void AudioRegion::computeGains (const RenderValues& values, juce::int64 firstSample, int count, float* gains)
{
    const auto v = values.volume;
    const auto ri = (double) values.startRamp;
    const auto ro = (double) values.endRamp;
    const auto fi = (double) beatsToSamples (values.timing, values.fadeIn);
    const auto fo = (double) beatsToSamples (values.timing, values.fadeOut);
    const auto w = (double) beatsToSamples (values.timing, values.length);

    for (int k = 0; k < count; ++k)
    {
        const auto s = (double) (firstSample + k);
        const auto r = w - s;
        double gain;

        // The order of the branches also rules out division by zero: a negative s gets past the
        // first test only if ri is above zero, and the same holds for ro, fi and fo in theirs.
        // Edge ramps are linear, fades are squared: halfway through a fade-in the gain is a
        // quarter of the volume. Where fades overlap, the fade-in wins.
        if (s < -ri || s >= w)
            gain = 0.0;
        else if (s < 0.0)
            gain = v * (ri + s) / ri;
        else if (s > w - ro)
            gain = v * r / ro;
        else if (s < fi)
            gain = v * (s / fi) * (s / fi);
        else if (s > w - fo)
            gain = v * (r / fo) * (r / fo);
        else
            gain = v;

        gains[k] = (float) gain;
    }
}

int AudioRegion::getEdgeRampSamples (bool atEnd) const
{
    if (sourceAudio == nullptr || ! (timing.sampleRate > 0.0))
        return 0;

    // Ten milliseconds, but at most half the source. The tiny addend tips an exact half upwards,
    // so 220.5 at 22050 Hz becomes 221.
    const auto ramp = std::min (juce::roundToInt (timing.sampleRate * 0.01 + 1.5e-8), sourceAudio->getNumSamples() / 2);
    const auto offset = getStartOffset (false);

    // Needed only where the region starts inside the source with no fade of its own; at offset
    // zero there is no earlier material to ramp over.
    if (! atEnd)
        return getFadeIn() == 0.0 && offset > 0.0 ? ramp : 0;

    if (getFadeOut() != 0.0)
        return 0;

    // Whether the source goes on after the region's end, compared in the source's own units
    // (beats at its tempo, or seconds), with a margin of one sample at 22050 Hz.
    const auto sourceTempo = sourceAudio->getSpec().timebase.tempo;
    const auto margin = sourceTempo > 0.0 ? (1.0 / 22050.0) * sourceTempo / 60.0 : 1.0 / 22050.0;
    auto length = getLength();

    if (sourceTempo <= 0.0 && timing.tempo > 0.0)
        length = length * 60.0 / timing.tempo;

    // A source of 8 seconds with offset 2 and 8 beats at tempo 120 (4 seconds) goes on past 6, so
    // the end gets a ramp. A region that reaches the source's end gets none.
    return sourceAudio->getLengthInBeats() - margin > offset + length ? ramp : 0;
}

//==============================================================================
void AudioRegion::scheduleReload()
{
    if (suppressReload || session == nullptr || isAudioReady())
        return;

    // Restarting a running timer puts the request off again, so a drag that changes the region
    // many times leads to one request once it pauses. Edits that the loaded audio still covers
    // have already returned above.
    startTimer (reloadDelayMs);
}

void AudioRegion::requestAudio()
{
    if (session == nullptr)
        return;

    const auto uuid = getSourceUuid();

    if (uuid.isNull() || isAudioReady())
        return;

    releaseProcessedAudio();
    const auto item = session->getItem (uuid);
    // Set before the session is called: if the answer came during that call, audioAvailable would
    // discard it with the flag still false.
    waitingForAudio = true;

    AudioProcessingSpec spec;
    spec.timebase = timing;
    spec.pitchshift = getTotalPitch();
    spec.reversed = isReversed();
    session->requestAudio (this, item, spec, getRequiredSourceSpan());

    notifyNeedsRepaint();
}

void AudioRegion::audioInProgress (const juce::Uuid& itemUuid, std::shared_ptr<const GrowingAudio> growing)
{
    if (! waitingForAudio || itemUuid != getSourceUuid())
        return;

    // Held only while waiting: audioAvailable and releaseProcessedAudio both let it go.
    growingAudio = std::move (growing);

    if (session != nullptr)
        session->regionAudioInProgress();
}

void AudioRegion::releaseProcessedAudio()
{
    // sourceAudio is deliberately left alone, so offsets can still be converted while new
    // processed audio is on its way.
    growingAudio.reset();
    grownFrom = nullptr;
    processedAudio.reset();
    generatedFile.clear();
}

bool AudioRegion::isProcessedFromPreview() const
{
    // Every source kind other than a local file counts as a preview here.
    return processedAudio != nullptr && processedAudio->getSourceKind() != AudioSourceKind::localFile;
}

bool AudioRegion::isHeldPreviewStale() const
{
    return session != nullptr && isProcessedFromPreview() && session->hasLocalAudio (getSourceUuid());
}

void AudioRegion::writeProperty (const juce::Identifier& property, const juce::var& value)
{
    // With the undo manager passed in, each setter's write can be undone; a region without a
    // session has none, and its writes are plain.
    state.setProperty (property, value, undoManager);
}

void AudioRegion::timerCallback()
{
    // JUCE timers repeat, so stopping makes this a single shot. The count of unfitting answers
    // starts afresh because the settings have changed since the last request.
    stopTimer();
    unfittingAnswers = 0;
    requestAudio();
}

void AudioRegion::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears about changes in child nodes; only the region's own properties
    // matter here.
    if (tree != state)
        return;

    // Cleared for every property, since volume and fades are rendered into the file even though
    // they need no new source audio.
    generatedFile.clear();

    // Undo and redo write these properties behind the setters' backs, so the tree, not the
    // setter, is what asks for audio that fits again.
    if (property == AudioRegionIds::sourceUuid || property == AudioRegionIds::startOffset
        || property == AudioRegionIds::pitch || property == AudioRegionIds::reversed || property == RegionIds::length)
        scheduleReload();
}
