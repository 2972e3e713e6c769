#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace SvAnalysis
{
/**
    Lowers the sample rate of a block of audio by a power of two with a cascade of half-band
    low-pass decimators, each halving the rate.

    Some analysis models run at a low rate; this chain brings the input there while keeping the
    aliased energy below the stop-band attenuation of each stage. The filter state carries across
    process() calls, so consecutive blocks form one continuous signal. A chain belongs to one
    analysis thread and has no locks; process() allocates nothing once initProcessing() has run.
*/
template <typename SampleType> class Downsampling
{
public:
    /** Chooses the stage class the chain is built from. */
    enum FilterType
    {
        halfBandFIREquiripple = 0,
        halfBandPolyphaseIIR = 1
    };

    /** The abstract base of all stages: owns the stage's output samples. */
    class DownsamplingStage
    {
    public:
        /** Builds a stage for numChannels channels that divides the rate by factor. */
        DownsamplingStage (std::uint64_t numChannels, std::uint64_t factor);

        virtual ~DownsamplingStage() = default;

        /** The stage's delay in samples at its input rate. */
        virtual float getLatencyInSamples() const = 0;

        /** Sizes the output buffer for inputs of up to maxSamples samples. A buffer of the same
            size is kept as it is; throws std::bad_alloc when the memory cannot be had. */
        virtual void initProcessing (std::size_t maxSamples);

        /** Clears the output buffer and the filter state, as if the signal started with silence. */
        virtual void reset();

        /** Filters and decimates the input. The result points into this stage's buffer, has the
            input's channel count and input samples / factor samples (integer division), and stays
            valid until the next process(), reset() or initProcessing(). Allocates nothing. */
        virtual juce::dsp::AudioBlock<SampleType>
        process (const juce::dsp::AudioBlock<const SampleType>& input) = 0;

        /** The rate divisor: 2 for a halving stage, 1 for the dummy. */
        std::uint64_t getFactor() const noexcept { return factor; }

    protected:
        /** The number of outputs the input yields, limited to what the buffer holds. */
        std::size_t getNumOutputs (const juce::dsp::AudioBlock<const SampleType>& input) const noexcept;

        /** The number of input channels that are processed, never more than the stage has. */
        std::size_t getNumChannelsUsed (const juce::dsp::AudioBlock<const SampleType>& input) const noexcept;

        /** The first numChannelsUsed channels and numOutputs samples of the buffer. */
        juce::dsp::AudioBlock<SampleType> getOutputBlock (std::size_t numChannelsUsed,
                                                          std::size_t numOutputs);

        juce::AudioBuffer<SampleType> buffer;
        std::uint64_t numChannels;
        std::uint64_t factor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownsamplingStage)
    };

    /** Builds a chain of numStages halving stages of the given type for numChannels channels;
        numStages 0 gives a single stage that copies its input. */
    Downsampling (std::uint64_t numChannels, std::uint64_t numStages, FilterType type);

    ~Downsampling();

    /** Sizes every stage for input blocks of up to maxInputSamples samples, then marks the chain
        ready and resets it. Throws std::bad_alloc when the memory cannot be had. */
    void initProcessing (std::size_t maxInputSamples);

    /** Clears every stage's state once the chain is ready; does nothing before. */
    void reset();

    /** Decimates the input block (at most as many channels as the chain and samples as given to
        initProcessing) and returns input samples / getFactor() samples per channel at the input
        rate / getFactor(). Before initProcessing() the result is an empty block. Allocates nothing. */
    juce::dsp::AudioBlock<SampleType> process (const juce::dsp::AudioBlock<const SampleType>& input);

    /** The chain's delay in output samples. */
    float getLatencyInSamples() const;

    /** The total decimation factor, 2 to the number of halving stages. */
    std::uint64_t getFactor() const noexcept { return factor; }

    /** The channel count the stages are built for. */
    std::uint64_t getNumChannels() const noexcept { return numChannels; }

private:
    std::uint64_t factor = 1;
    std::uint64_t numChannels;
    /** In construction order: stage 0 is applied last, at the lowest rate. */
    std::vector<std::unique_ptr<DownsamplingStage>> stages;
    bool isReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downsampling)
};

/** A stage that copies its input unchanged, for a chain without halvings. */
template <typename SampleType> class DownsamplingDummy : public Downsampling<SampleType>::DownsamplingStage
{
public:
    /** Builds a copying stage for numChannels channels. */
    explicit DownsamplingDummy (std::uint64_t numChannels);

    /** Always 0. */
    float getLatencyInSamples() const override;

    /** Copies the input into the stage's buffer. */
    juce::dsp::AudioBlock<SampleType> process (const juce::dsp::AudioBlock<const SampleType>& input) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownsamplingDummy)
};

/** A halving stage with a linear-phase equiripple half-band FIR filter. */
template <typename SampleType>
class Downsampling2TimesEquirippleFIR : public Downsampling<SampleType>::DownsamplingStage
{
public:
    /** Designs the filter for the normalised transition width and the stop-band attenuation
        in dB (negative). */
    Downsampling2TimesEquirippleFIR (std::uint64_t numChannels, SampleType normalisedTransitionWidth,
                                     SampleType stopbandAmplitudedB);

    /** (N - 1) / 2 for N coefficients: the centre of the symmetric filter. */
    float getLatencyInSamples() const override;

    /** Also clears the FIR and centre-tap lines. */
    void reset() override;

    /** Filters and keeps every second sample; about N/4 multiplications per output. */
    juce::dsp::AudioBlock<SampleType> process (const juce::dsp::AudioBlock<const SampleType>& input) override;

private:
    std::vector<SampleType> coefficients;
    /** numChannels lines of N even input samples. */
    std::vector<SampleType> firLine;
    /** numChannels circular lines of N/4 + 1 odd input samples, which feed the centre tap. */
    std::vector<SampleType> halfBandLine;
    std::vector<std::uint64_t> positions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downsampling2TimesEquirippleFIR)
};

/** A halving stage with a polyphase all-pass IIR half-band filter: cheap, not linear-phase. */
template <typename SampleType>
class Downsampling2TimesPolyphaseIIR : public Downsampling<SampleType>::DownsamplingStage
{
public:
    /** Designs the filter for the normalised transition width and the stop-band attenuation
        in dB (negative), and computes its low-frequency delay. */
    Downsampling2TimesPolyphaseIIR (std::uint64_t numChannels, SampleType normalisedTransitionWidth,
                                    SampleType stopbandAmplitudedB);

    /** The filter's phase delay near 0 Hz, in input samples. */
    float getLatencyInSamples() const override;

    /** Also clears the all-pass states and the delayed-branch samples. */
    void reset() override;

    /** Runs the even samples through the direct branch and the odd ones through the delayed
        branch and averages the two. */
    juce::dsp::AudioBlock<SampleType> process (const juce::dsp::AudioBlock<const SampleType>& input) override;

private:
    /** The direct branch's coefficients first, then the delayed branch's. */
    std::vector<SampleType> allpassCoefficients;
    std::size_t numDirect = 0;
    std::vector<SampleType> allpassStates;
    std::vector<SampleType> delayedSamples;
    float latency = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downsampling2TimesPolyphaseIIR)
};
} // namespace SvAnalysis
