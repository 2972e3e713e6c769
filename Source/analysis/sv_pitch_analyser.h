#pragma once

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

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    PitchResult result;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchAnalyser)
};
} // namespace SvAnalysis
