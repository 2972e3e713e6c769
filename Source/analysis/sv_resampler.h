#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace SvAnalysis
{
/**
    A sample-rate converter as the analysis uses it. Set both rates, then call process() per block.
    An instance belongs to one analysis job and needs no lock.
*/
class IResampler
{
public:
    /** Implementations release the filter state they own. */
    virtual ~IResampler() = default;

    /**
        Sets the output sample rate. The analysis passes 1024 as blockSize; implementations set up
        their filters only once blockSize is not 0.
    */
    virtual void setOutputRate (double rate, int blockSize) = 0;

    /** An operation without arguments for converters that need one; none of ours does, so it is empty. */
    virtual void reset() {}

    /** Sets the input sample rate. */
    virtual void setInputRate (double rate) = 0;

    /** Produces up to numOutputSamples samples per channel of output from input. */
    virtual void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                          int numOutputSamples) = 0;
};
} // namespace SvAnalysis
