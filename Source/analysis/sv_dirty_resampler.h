#pragma once

#include "sv_resampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace SvAnalysis
{
/**
    The quick sample-rate converter used before key analysis: a cascade of second-order Butterworth
    low-pass filters against aliasing, then linear interpolation. Speed matters more than quality
    here; the pre-analysis only needs a spectrogram of the reduced audio.

    When downsampling, the input is filtered first (at the input rate) and then interpolated; when
    upsampling or at equal rates, the output is interpolated first and then filtered. The filter
    state carries across process() calls, so consecutive blocks form one continuous signal.

    The cut-off is half the lower rate minus 4000 Hz, which only makes sense while the lower rate
    is above 8000 Hz. The filters are set up once both rates are known and a block size that is not
    0 has been given.

    One converter belongs to one analysis job on one thread; the filters' own locks only guard a
    change of coefficients against processing.
*/
class DirtyResampler : public IResampler
{
public:
    /** One channel, two filter stages, no rates yet. */
    DirtyResampler();
    ~DirtyResampler() override;

    //==============================================================================
    /** Stores the block size and, when the rate changed or the filters are not set up yet, the
        rate; then sets up the filters. With a block size of 0 the filters stay as they are.
    */
    void setOutputRate (double rate, int blockSize) override;

    /** Stores the rate when it changed and sets up the filters. */
    void setInputRate (double rate) override;

    /**
        Writes numOutputSamples samples into each of the first min (input, output, filtered)
        channels of output; further channels are left alone.

        Downsampling takes getNumInputSamples (numOutputSamples) samples of the input (fewer when
        the input is shorter). The input itself is never changed: it is filtered in a work buffer
        sized when the filters are set up. When the input runs out, its last sample is written once
        and the rest of that output channel keeps what it held.

        Allocates nothing as long as each call needs no more input than the block size given to
        setOutputRate() implies.
    */
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  int numOutputSamples) override;

    //==============================================================================
    /** Input samples filtered for numOutputSamples outputs when downsampling: numOutputSamples *
        ratio rounded to the nearest integer, exact halves to the even one.
    */
    int getNumInputSamples (int numOutputSamples) const noexcept;

    /** Input rate / output rate once the filters are set up, 1 before. */
    double getRatio() const noexcept { return ratio; }

    /** True when the input rate is above the output rate (known once the filters are set up). */
    bool isDownsampling() const noexcept { return downsampling; }

    /** Half the lower rate minus 4000 Hz, 0 before the filters are set up. */
    double getCutOffFrequency() const noexcept { return cutOffFrequency; }

    double getInputRate() const noexcept { return inputRate; }
    double getOutputRate() const noexcept { return outputRate; }
    int getBlockSize() const noexcept { return blockSize; }

    int getNumChannels() const noexcept { return channels; }
    int getNumStagesPerChannel() const noexcept { return stagesPerChannel; }

    /** The filter of a channel and stage; both indices must be in range. */
    const juce::IIRFilter& getFilter (int channel, int stage) const;

private:
    //==============================================================================
    int channels = 1, stagesPerChannel = 2;
    double outputRate = 0.0, inputRate = 0.0;
    double ratio = 1.0;
    double cutOffFrequency = 0.0;
    int blockSize = 0;
    bool downsampling = false;
    bool filtersSetUp = false;

    std::vector<std::unique_ptr<juce::IIRFilter>> filters;

    /** The input copied for filtering when downsampling, so the caller's buffer stays intact. */
    juce::AudioBuffer<float> work;

    void updateFilters();
    void filterChannel (int channel, float* samples, int numSamples) noexcept;
    static void interpolate (const float* source, int sourceLength, float* destination, int numOutputs,
                             double step) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirtyResampler)
};
} // namespace SvAnalysis
