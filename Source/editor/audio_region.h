#pragma once

#include "editor_audio.h"
#include "editor_audio_loader.h"
#include "editor_region.h"

#include <database/cloud_item_lite.h>

#include <atomic>

//==============================================================================
/**
    What a live audio region uses of its editor session: the undo manager, the item cache, the
    local-file test and the audio loader. The session implements it; it must outlive every region
    it is given to. Message thread only.
*/
class AudioRegionSession
{
public:
    virtual ~AudioRegionSession() = default;

    /** The session's undo manager; may be null. */
    virtual juce::UndoManager* getUndoManager() = 0;

    /** The item's record in the session's item cache; the empty record when it is unknown. */
    virtual CloudItemLite getItem (const juce::Uuid& uuid) = 0;

    /** True when the item's own file can be played from disk, so that preview audio is stale. */
    virtual bool hasLocalAudio (const juce::Uuid& uuid) = 0;

    /** EditorAudioLoader::requestAudio on the session's loader. */
    virtual void requestAudio (EditorAudioLoader::Client* client, const CloudItemLite& item,
                               const AudioProcessingSpec& spec, EditorAudioRange range) = 0;

    /** EditorAudioLoader::flush on the session's loader. */
    virtual void flush (const juce::Uuid& uuid) = 0;

    /** EditorAudioLoader::removeClient on the session's loader. */
    virtual void removeClient (EditorAudioLoader::Client* client) = 0;

    /** A region's audio is being stretched and its front can be played (see
        AudioRegion::getGrowingAudio()). Does nothing by default.
    */
    virtual void regionAudioInProgress() {}
};

//==============================================================================
/**
    A region that plays a slice of one library item: the item named by "sourceUuid", from
    "startOffset" within it, for the region's length, placed at the region's position.

    The region asks the session's audio loader for the item's audio already processed for the
    track (sample rate, tempo, pitch, direction), keeps what it gets, and mixes it into a track's
    buffer with its volume, quadratic fades and 10 ms linear ramps against clicks where it cuts
    into running audio. Every setting that changes the processing schedules a reload; changes
    within 20 ms make one request, and none at all while the held audio still matches
    (isAudioReady()).

    A region without a session (a detached copy) never asks for audio; it renders what it shared
    with the region it was copied from.

    Threads: live regions belong to the message thread (edits, the timer, the loader's answers).
    renderInto() runs on the render thread on detached copies, which are never edited; it takes
    no lock and allocates nothing. writeGeneratedAudio() may run on any thread.
*/
class AudioRegion : public EditorRegion,
                    public EditorAudioLoader::Client,
                    private juce::Timer,
                    private juce::ValueTree::Listener
{
public:
    /** The tempo a region made without a track counts in until it is told the track's. */
    static constexpr double defaultTempo = 60.0;

    /** How long settings may keep changing before the region asks for audio. */
    static constexpr int reloadDelayMs = 20;

    //==============================================================================
    /**
        Wraps a "region" tree, writes its missing defaults and asks for its audio.

        @param state           the region's tree
        @param session         null for a region that never loads audio; must outlive the region
        @param timing          the track's output sample rate and tempo (its tempo times its tempo
                               multiplier)
        @param trackTranspose  semitones that the track adds to the region's own pitch
    */
    AudioRegion (juce::ValueTree state, AudioRegionSession* session,
                 SessionTimebase timing = { 0.0, defaultTempo }, double trackTranspose = 0.0);

    /**
        A copy over a deep copy of the other's tree, with its timing, transpose, audio and spans.
        With a session the copy then asks for its own audio (the loader answers from its cache);
        without one (null) it is detached: no undo manager, no requests, and it renders the
        audio it shares with the original.
    */
    AudioRegion (const AudioRegion& other, AudioRegionSession* session);

    /** Stops the timer and withdraws from the loader; the audio is released. */
    ~AudioRegion() override;

    //==============================================================================
    void initialiseState() override;
    std::unique_ptr<EditorRegion> clone (bool detached) const override;

    /** Mixes the region into the destination at the destination's own timebase. */
    void renderInto (EditorAudio& destination) override;

    /** Long enough to keep, or still waiting for the audio that will give it its length. */
    bool isValid() const override;

    /** Keeps the end where asked by moving the start offset with the position; shrinking scales
        fades that no longer fit.
    */
    void resize (double newLength, bool keepEnd) override;

    /** Moves the start right by the amount, the end and the audio under it staying put. */
    void trimStart (double amount) override;

    /** Shortens the region at its end; the fade-out goes. */
    void trimEnd (double amount) override;


    //==============================================================================
    /** "sourceUuid"; the null uuid when absent or empty. */
    juce::Uuid getSourceUuid() const;

    /** Points the region at another item: the held audio goes and the new item's is requested. */
    void setSourceUuid (const juce::Uuid& uuid);

    /** The item's name in the session's item cache; empty without a session. */
    juce::String getSourceName() const;

    /** "startOffset"; in beats when asked and the source, having no tempo, stores seconds. */
    double getStartOffset (bool inBeats) const;

    /** Stores the offset (beats; as seconds for a source without a tempo) and reloads. */
    void setStartOffset (double beats);

    double getVolume() const;
    void setVolume (double gain);

    /** The volume in dB, −60 for silence, at most +24. */
    double getVolumeDecibels() const;

    /** Sets the volume from dB: at or below −60 dB the region is silent. */
    void setVolumeDecibels (double decibels);

    double getPitch() const;

    /** Stores the pitch clamped to −24 … +24 semitones and reloads, when it changes. */
    void setPitch (double semitones);

    /** The region's pitch plus the track's transposition. */
    double getTotalPitch() const;

    /** Takes the track's transposition; reloads when asked and it changed. */
    void setTrackTranspose (double semitones, bool reload);

    bool isReversed() const;
    void setReversed (bool shouldBeReversed);

    /** Fade lengths in beats. */
    double getFadeIn() const;
    void setFadeIn (double beats);
    double getFadeOut() const;
    void setFadeOut (double beats);

    /** Takes the track's sample rate and tempo; the processed audio goes when either changed. */
    void setTimingInfo (double sampleRate, double tempo);

    SessionTimebase getTiming() const noexcept { return timing; }

    //==============================================================================
    /** True when the held audio matches every current setting and covers the region. */
    bool isAudioReady() const;

    /** True while a request is out for a source, or is about to go out: a change that left the
        held audio unfitting asks again after a short delay, and the audio is on its way from then.
    */
    bool isWaitingForAudio() const;

    /** True when the audio is ready and was written to a file that still exists. */
    bool hasGeneratedFile() const;

    /** The kind of source of the held item audio; AudioSourceKind::noAudioYet when none. */
    int getSourceKind() const;

    /** Drops all audio and the written file, then reloads. */
    void resetAudio();

    /** The audio the region holds: processed for its settings, and the item's as loaded. */
    std::shared_ptr<EditorAudio> getProcessedAudio() const { return processedAudio; }
    std::shared_ptr<EditorAudio> getSourceAudio() const { return sourceAudio; }

    /** The stretch the region waits for, while it is being made: its front is the processed
        audio to come. Null unless the region still waits for that very answer. It is not the
        region's audio yet: the region stays waiting and not ready until the answer.
    */
    std::shared_ptr<const GrowingAudio> getGrowingAudio() const { return waitingForAudio ? growingAudio : nullptr; }

    /** True when the region's ready audio is the answer that this growing audio became: itself,
        or a copy of it scaled down.
    */
    bool isAudioGrownFrom (const GrowingAudio& growing) const { return grownFrom == &growing && isAudioReady(); }

    //==============================================================================
    /**
        A WAV file holding the region as it sounds (volume and fades, no pre-roll), written in
        the library's "_generated_" folder and reused while nothing changes. Empty when the audio
        is not ready, comes from a preview, or cannot be written. Message thread only.
    */
    juce::String getGeneratedAudioFile();

    /**
        Writes the region as it sounds to the file; returns the error text, empty on success.

        Off the message thread it first waits up to 3 s for a pending answer ("timed out waiting
        for audio", or "cancelled" when its thread is asked to exit). On the message thread it
        never waits, since the answer it would wait for arrives on that very thread: audio that
        is not ready gives "no valid audio" at once.
    */
    juce::String writeGeneratedAudio (const juce::File& file);

    /** The text without the characters file systems refuse, cut to 128 characters keeping a
        short extension.
    */
    static juce::String makeLegalFileName (const juce::String& text);

    //==============================================================================
    /** "AudioRegion_" and the source name. */
    juce::String getClientName() override;

    /** The loader's answer. Any non-zero code ends the wait; code 0 is checked against the
        current settings and asked again when it no longer fits.
    */
    void audioAvailable (const juce::String& message, int errorCode, const juce::Uuid& itemUuid,
                         std::shared_ptr<EditorAudio> processed, std::shared_ptr<EditorAudio> raw,
                         EditorAudioRange audioRange, EditorAudioRange entryRange) override;

    /** The stretch of the request still out, as it is made: kept (see getGrowingAudio()) and
        told to the session.
    */
    void audioInProgress (const juce::Uuid& itemUuid, std::shared_ptr<const GrowingAudio> growing) override;

    /** The span of the source the region needs, with 0.02 in front for the start ramp. */
    EditorAudioRange getRequiredSourceSpan() const;

private:
    //==============================================================================
    /** Everything rendering reads, taken at once so that it can be used without the region. */
    struct RenderValues
    {
        std::shared_ptr<EditorAudio> processed;
        SessionTimebase timing;
        double offsetInProcessed = 0.0; // source units, start offset minus the processed span start
        double volume = 1.0, fadeIn = 0.0, fadeOut = 0.0, length = 0.0;
        int startRamp = 0, endRamp = 0;
    };

    RenderValues getRenderValues() const;
    static void renderSamples (const RenderValues& values, juce::int64 regionSample, juce::int64 destSample,
                               juce::int64 count, EditorAudio& destination);
    static void computeGains (const RenderValues& values, juce::int64 firstSample, int count, float* gains);
    int getEdgeRampSamples (bool atEnd) const;

    void scheduleReload();
    void requestAudio();
    void releaseProcessedAudio();
    bool isProcessedFromPreview() const;
    bool isHeldPreviewStale() const;
    void writeProperty (const juce::Identifier& property, const juce::var& value);
    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    bool suppressReload = false;
    std::atomic<bool> waitingForAudio { false };
    SessionTimebase timing { 0.0, defaultTempo };
    double trackTranspose = 0.0;
    juce::String generatedFile;
    std::shared_ptr<EditorAudio> processedAudio;
    std::shared_ptr<EditorAudio> sourceAudio;
    std::shared_ptr<const GrowingAudio> growingAudio; // of the request out, until its answer
    const GrowingAudio* grownFrom = nullptr;          // what the held audio grew from: compared, never read
    EditorAudioRange requestedSpan, processedSpan;
    juce::Uuid loadedUuid;
    AudioRegionSession* session = nullptr;
    int loadDepth = 0;

    // Answers in a row that were asked again because they did not fit; a loader that keeps
    // answering with audio that never fits, asynchronously, would otherwise be asked for ever.
    int unfittingAnswers = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRegion)
};
