#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace SvAnalysis
{
/** One key the detector weighed, with how well the sound fits it. */
struct KeyEstimate
{
    juce::String name; ///< "C major" ... "B minor"
    int tonic = 0;     ///< 0 = C up to 11 = B
    bool minor = false;
    float probability = 0.0f; ///< the key strength, a correlation from -1 to 1
};

/** What a key detection ends with. */
struct KeyDetection
{
    KeyEstimate best;                   ///< the strongest of the evaluated keys
    std::vector<KeyEstimate> evaluated; ///< all 24 keys: C to B major, then C to B minor
    float tuningFrequency = 440.0f;     ///< Hz; the detector assumes standard tuning
    int numFrames = 0;                  ///< chroma frames the strengths are drawn from
};

//==============================================================================
/**
    Finds the key of a sound from its chroma: each frame of the input becomes a 36-bin pitch-class
    profile, the profiles of all frames are averaged, and the average is correlated with a major
    and a minor key profile in each of the 12 transpositions. The 24 correlations are the key
    strengths; the strongest is the key.

    Using the average over the whole sound, rather than a vote of per-frame keys, lets a sound
    whose frames each show only part of the scale (an arpeggio, a scale run) still give one clear
    key, and a short sample of only a few frames is judged on all of them at once.

    Samples are buffered into the detector's own frames of getPreferredBlockLength() samples; the
    caller may feed blocks of any length. finish() processes what is left, padded with silence, so
    a sound shorter than one frame is still judged.

    Analysis works at the detector's own reduced rate: the input rate must be at least
    getMinimumSampleRate(). One detector belongs to one analysis; different detectors may run on
    different threads at the same time.
*/
class KeyDetector
{
public:
    /** Error codes of create(). */
    enum ErrorCode
    {
        noError = 0,
        unsupportedSampleRate = 1,
        unsupportedChannelCount = 2,
        creationFailed = 3
    };

    /** Makes a detector for the rate and channel count (1 to 32; channels are averaged). On
        failure returns null and sets errorCode; on success errorCode is noError.
    */
    static std::unique_ptr<KeyDetector> create (int sampleRate, int numChannels, int& errorCode);

    ~KeyDetector();

    /** The lowest rate whose reduced rate still holds the highest analysed pitch. */
    static int getMinimumSampleRate() noexcept;

    /** Samples per detector frame at the input rate; the caller's blocks may be of any length. */
    int getPreferredBlockLength() const noexcept;

    /** Takes numSamples samples of each channel. Allocates nothing. */
    void process (const float* const* channelData, int numSamples);

    /** Processes the buffered rest and gives the key strengths of the whole input. The detector is
        used up afterwards: further calls to process() or finish() are ignored and give an empty
        result.
    */
    KeyDetection finish();

    /** "C major" ... "B minor". */
    static juce::String getKeyName (int tonic, bool minor);

private:
    struct Impl;
    explicit KeyDetector (std::unique_ptr<Impl>);
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyDetector)
};
} // namespace SvAnalysis
