#pragma once

#include "sv_key_detector.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

class SvLogger;

namespace SvAnalysis
{
/** What a key analysis found. */
struct PitchResult
{
    int tonic = 0;                  ///< 0 = C up to 11 = B
    bool conclusive = false;        ///< the best key stands out clearly enough to be used
    int mode = 0;                   ///< 0 undetermined, 1 major, 2 minor
    float probability = 0.0f;       ///< of the best key
    float tuningFrequency = 440.0f; ///< Hz
};

//==============================================================================
/**
    Decides whether a sample is tonal and, if so, which key it is in.

    Reads up to 15 s of non-silent audio, judges from a harmonic/percussive pre-analysis of at
    most 4 s whether the sound is harmonic, and only then runs the key detector; the spread of
    the detector's key strengths decides whether the best key is conclusive and whether its mode
    can be told.

    One analyser per key tagger, used by one analysis thread at a time; no locks of its own.
*/
class PitchAnalyser
{
public:
    PitchAnalyser();
    ~PitchAnalyser();

    /** Stores the logger (not owned; must outlive the analyser) and enables logging. */
    void setLogger (SvLogger& newLogger);

    /** @returns an error text, empty when the analysis ran to an answer (which may be that the
                 sound is not tonal or that no key is conclusive); getResult() holds the answer.
    */
    juce::String analyse (const juce::String& path);

    const PitchResult& getResult() const noexcept { return result; }

    /** True for exactly one of the 21 root note names "A", "A#", "Ab", ..., "Gb" (with case). */
    static bool isRootNoteName (const juce::String& text);

    /** "C", "C#", ..., "B" by tonic index 0 to 11. */
    static juce::String getTonicName (int tonic);

    /** "", "Major", "Minor" by mode 0 to 2. */
    static juce::String getModeName (int mode);

    static constexpr const char* version = "1.10";

    //==============================================================================
    /**
        Reads up to 15 s of the file's non-silent audio, mixed to mono, into `mono`.

        The file is read from its start in chunks of about a quarter second (a power of two); a
        chunk whose samples all stay within -64 dB is skipped, so leading silence and pauses do not
        count against the 15 s. Reading also ends where the file's data does, whatever length its
        header claims (see hasHandedOutAllItsAudio()). `sampleRate` receives the file's rate.

        @returns an error text, empty on success: "Error! - file not found:" + name for an empty
                 path or a folder, "Error! - can't read file: " + name when no format decodes it,
                 "Error allocating buffers!" when the buffers cannot be had.
    */
    juce::String loadForPitch (const juce::String& path, juce::AudioBuffer<float>& mono, double& sampleRate);

    /**
        The pre-analysis: splits at most the first 4 s (reduced to at most 18 kHz) into harmonic and
        percussive parts by median filtering of its spectrogram, and answers true when the harmonic
        level exceeds 0.75 times the percussive one. An empty buffer, or one too short for a
        spectrum, is not tonal.

        @throws SpecException when the spectrum holds a value that is not a number.
    */
    bool isTonal (const juce::AudioBuffer<float>& mono, double sampleRate);

    /**
        Turns a key detection into the result: the best key's tonic and probability, the tuning,
        and from the spread of the evaluated keys' probabilities whether the key is conclusive and
        whether its mode can be told. Logs the statistics. `loadedSeconds` is how long the analysed
        audio was; 0.1 s or less is never conclusive.
    */
    void applyKeyDetection (const KeyDetection& detection, double loadedSeconds);

    //==============================================================================
    /** The range (max - min) of the evaluated keys' probabilities must reach this to be conclusive.
        Our probabilities are correlations of the sound's mean chroma with key profiles, from -1 to
        1. Chosen on synthesised material: triads, seventh chords and scales of harmonic tones over
        13 keys give ranges of 0.58 to 0.93, power chords (no third) 0.42 to 0.67, drum loops and
        snare hits 0.23 to 0.53. White noise reaches 0.36 to 0.75, so a noise the pre-analysis
        lets through may still come out conclusive.
    */
    static constexpr float minimumProbabilityRange = 0.55f;

    /** The best probability must lie more than this many standard deviations above the mean to be
        conclusive. Chords and scales give 1.68 to 2.29, which this keeps; drums and noise spread
        over 1.47 to 2.25, so this rule alone does not tell them apart: the range does.
    */
    static constexpr float minimumPeakDeviations = 1.6f;

    /** The best key's probability over that of the key with the same tonic and the other mode must
        exceed this for the mode to be given. Major and minor triads give 1.24 to 3.4, seventh
        chords and scales 1.6 and more; power chords, which have no mode, give 1.13 to 1.24, so
        most of them are left without a mode.
    */
    static constexpr float minimumModeRatio = 1.2f;

    //==============================================================================
    /** sqrt (sum of squares / (channels * samples)); 0 for an empty buffer. */
    static float getRms (const juce::AudioBuffer<float>& buffer) noexcept;

    /** True when every one of the first numSamples samples (at most the buffer's length) of every
        channel has a magnitude of at most limit; true for numSamples < 0 or an empty buffer.
    */
    static bool isWithinMagnitude (const juce::AudioBuffer<float>& buffer, int numSamples,
                                   float limit) noexcept;

    /** When set, silent chunks are kept by loadForPitch() too. Off by default. */
    bool keepSilentChunks = false;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    PitchResult result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchAnalyser)
};
} // namespace SvAnalysis
