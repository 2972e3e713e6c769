#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

//==============================================================================
/**
    One channel of one equaliser band: a biquad in transposed direct form II, single precision.

    A new filter is fresh: it has no coefficients yet and leaves samples untouched until its
    first `setCoefficients` makes it running.
*/
class ChannelBiquad
{
public:
    ChannelBiquad() = default;

    /** Hands the filter a new set of coefficients. A fresh filter clears its state and starts
        running; every filter applies the new set from its next sample.
    */
    void setCoefficients (const juce::IIRCoefficients& newCoefficients) noexcept;

    /** Filters the samples in place with the current coefficients. Allocates nothing. */
    void processSamples (float* samples, int numSamples) noexcept;

    /** Clears the filter state and makes the last coefficients handed over the current ones. */
    void reset() noexcept;

    /** True until the filter receives its first coefficients. */
    bool isFresh() const noexcept { return fresh; }

    const juce::IIRCoefficients& getCurrentCoefficients() const noexcept { return current; }

private:
    juce::IIRCoefficients target{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    juce::IIRCoefficients current{0.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    float s1 = 0.0f, s2 = 0.0f;
    bool fresh = true;
};

//==============================================================================
/**
    The filter of one equaliser band: a second-order section of one of five shapes, one
    `ChannelBiquad` per channel.

    The band is driven once per processing call: `prepare`, then `setParameters`, then
    `processBuffer`. It looks at its recompute flag once every 32 samples and designs new
    coefficients only when the flag is set. Used only by the thread that runs the processing
    call; it takes no lock.
*/
class EqBandFilter
{
public:
    /** The band shapes, in the order of the equaliser's type options. */
    enum Type : int
    {
        bell = 0,
        lowShelf = 1,
        highShelf = 2,
        lowCut = 3,
        highCut = 4
    };

    /** What a processing call hands the band. */
    struct Parameters
    {
        bool on = false;
        double frequency = 200.0; ///< Hz
        double gain = 1.0;        ///< linear factor; not used by the two cut types
        double q = 0.707;
        int type = bell; ///< a `Type`; any other index designs a bell
    };

    /** The number of samples between two looks at the recompute flag. */
    static constexpr int checkInterval = 32;

    EqBandFilter() = default;
    EqBandFilter (EqBandFilter&&) noexcept = default;
    EqBandFilter& operator= (EqBandFilter&&) noexcept = default;

    //==============================================================================
    /** Starts a processing call: stores the format, drops surplus channel filters, clears the
        state of the others, appends fresh filters up to the channel count and sets the
        recompute flag, so that the call's coefficients are designed before its first sample.
        Allocates only when the channel count grows.
    */
    void prepare (double sampleRate, int blockLength, int numChannels);

    /** Stores the values; a type that differs from the stored one sets the recompute flag. */
    void setParameters (const Parameters& newParameters) noexcept;

    /** The coefficients of the band's current type, sample rate, frequency, Q and gain. The
        frequency must lie above 0 and below half the sample rate; the caller limits it.
    */
    juce::IIRCoefficients makeCoefficients() const noexcept;

    /** The coefficients of a band shape, as the audio path designs them. */
    static juce::IIRCoefficients makeCoefficients (int type, double sampleRate, double frequency, double q,
                                                   double gain) noexcept;

    //==============================================================================
    /** Filters a view of the audio in place: the channel sample pointers, their count and a
        range of samples. Channels beyond the prepared count are left alone. Allocates nothing.
    */
    void process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    /** When the band is on, filters every channel and sample of the buffer. */
    void processBuffer (juce::AudioBuffer<float>& buffer) noexcept;

    //==============================================================================
    bool isOn() const noexcept { return on; }
    int getType() const noexcept { return type; }
    int getNumChannels() const noexcept { return numChannels; }
    const ChannelBiquad& getChannelFilter (int index) const { return channelFilters[(size_t)index]; }

private:
    int blockLength = 0;
    int numChannels = 0;
    double sampleRate = 44100.0;
    int samplesUntilCheck = 0;
    int type = bell;
    bool needsRecompute = false;
    bool on = false;
    double gain = 1.0;
    double frequency = 200.0;
    double q = 0.707;
    std::vector<ChannelBiquad> channelFilters;

    JUCE_LEAK_DETECTOR (EqBandFilter)
};

//==============================================================================
/** The magnitude of a set of biquad coefficients at a frequency: |H| at 2π frequency / rate. */
double getBiquadMagnitude (const juce::IIRCoefficients& coefficients, double frequency,
                           double sampleRate) noexcept;

/** The magnitude response that the equaliser's graph draws for one band, designed at 44100 Hz
    whatever the rate of the edited audio. The design is chosen by the type name ("LowShelf",
    "HighShelf", "LowCut", "HighCut", anything else a bell). Value i is the magnitude at the
    frequency 10 ^ (i * step / graphWidth * 3 + 1.30103), so the graph's width spans 20 Hz to
    20 kHz on a logarithmic scale.
*/
std::vector<double> computeEqBandResponse (const juce::String& typeName, double frequency, double q,
                                           double gain, int count, int step, float graphWidth);
