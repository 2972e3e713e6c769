/*
 * Lowers the sample rate of audio blocks by powers of two, pushing them through stages that each
 * filter and decimate in one step. initProcessing() must run before process() returns samples;
 * process() then hands each stage's output to the next, from the last stage built down to stage 0.
 * A stage writes into its own buffer and keeps its filter state between calls, so the returned
 * block is a view that the next call overwrites. The polynomial helpers serve to work out the
 * delay of the all-pass stage when it is constructed.
 */
#include "sv_downsampling.h"

namespace SvAnalysis
{
namespace
{
using DownsamplingPolynomial = std::vector<double>;

// Convolves two coefficient lists whose index is the power of z^-1: {1, 2} times {1, 3} gives {1,
// 5, 6}. Neither list may be empty; with two empty ones the unsigned size would wrap around.
DownsamplingPolynomial multiplyDownsamplingPolynomials (const DownsamplingPolynomial& a,
                                                        const DownsamplingPolynomial& b)
{
    DownsamplingPolynomial product (a.size() + b.size() - 1, 0.0);

    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            product[i + j] += a[i] * b[j];

    return product;
}

// Taking a by value lets it grow without touching the caller's list. Zeros at its end are higher
// powers with no weight: {1, 2} plus {3, 4, 5} gives {4, 6, 5}.
DownsamplingPolynomial addDownsamplingPolynomials (DownsamplingPolynomial a, const DownsamplingPolynomial& b)
{
    if (a.size() < b.size())
        a.resize (b.size(), 0.0);

    for (std::size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];

    return a;
}

/** Multiplies a branch's sections into one numerator and denominator in z^-1. */
template <typename SampleType>
void multiplyDownsamplingBranch (
    const juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<SampleType>>& sections,
    DownsamplingPolynomial& numerator, DownsamplingPolynomial& denominator)
{
    numerator = {1.0};
    denominator = {1.0};

    for (auto* section : sections)
    {
        // A section is stored without its leading denominator term, which is 1 after
        // normalisation: three values are b0, b1, a1 and five are b0, b1, b2, a1, a2. Each
        // denominator factor below therefore gets its 1.0 back.
        const auto& q = section->coefficients;
        const bool firstOrder = q.size() == 3 || q.size() == 4;

        if (firstOrder)
        {
            numerator = multiplyDownsamplingPolynomials (numerator, {(double)q[0], (double)q[1]});
            denominator = multiplyDownsamplingPolynomials (denominator, {1.0, (double)q[2]});
        }
        else
        {
            numerator =
                multiplyDownsamplingPolynomials (numerator, {(double)q[0], (double)q[1], (double)q[2]});
            denominator = multiplyDownsamplingPolynomials (denominator, {1.0, (double)q[3], (double)q[4]});
        }
    }
}

/** The phase delay near 0 Hz of the polyphase structure, taken from its equivalent transfer
    function: the sum of the two branches' all-pass products. */
template <typename SampleType>
float computePolyphaseLatency (
    const typename juce::dsp::FilterDesign<SampleType>::IIRPolyphaseAllpassStructure& structure)
{
    DownsamplingPolynomial n1, d1, n2, d2;
    multiplyDownsamplingBranch (structure.directPath, n1, d1);
    multiplyDownsamplingBranch (structure.delayedPath, n2, d2);

    // n1/d1 + n2/d2 over the common denominator d1 d2. The factor of one half that process()
    // applies is left out, because a positive gain does not alter the phase.
    auto numerator = addDownsamplingPolynomials (multiplyDownsamplingPolynomials (n1, d2),
                                                 multiplyDownsamplingPolynomials (n2, d1));
    auto denominator = multiplyDownsamplingPolynomials (d1, d2);

    // JUCE infers the filter order from the total number of coefficients, so both lists need the
    // same length: order 4 means 5 numerator and 4 remaining denominator values, 9 in all.
    const auto order = juce::jmax (numerator.size(), denominator.size()) - 1;
    numerator.resize (order + 1, 0.0);
    denominator.resize (order + 1, 0.0);
    const auto a0 = denominator[0];

    // JUCE's layout: b0..bn, then a1..an, everything divided by a0.
    juce::dsp::IIR::Coefficients<SampleType> equivalent;
    equivalent.coefficients.clearQuick();

    for (auto b : numerator)
        equivalent.coefficients.add ((SampleType)(b / a0));

    for (std::size_t i = 1; i <= order; ++i)
        equivalent.coefficients.add ((SampleType)(denominator[i] / a0));

    // At a sample rate of 1 the frequency is in cycles per sample, so the quotient below is a
    // delay in samples: a phase of -0.001885 at 0.0001 means 3 samples.
    constexpr double probeFrequency = 0.0001;
    const auto phase = equivalent.getPhaseForFrequency (probeFrequency, 1.0);
    return (float)(-phase / (juce::MathConstants<double>::twoPi * probeFrequency));
}
} // namespace

//==============================================================================
template <typename SampleType>
Downsampling<SampleType>::DownsamplingStage::DownsamplingStage (std::uint64_t numChannelsToUse,
                                                                std::uint64_t factorToUse)
    : numChannels (numChannelsToUse), factor (factorToUse)
{
}

// Integer division: 1025 samples at factor 2 give room for 512 outputs. The buffer is not cleared
// here, so the chain calls reset() once all its stages are sized.
template <typename SampleType>
void Downsampling<SampleType>::DownsamplingStage::initProcessing (std::size_t maxSamples)
{
    buffer.setSize ((int)numChannels, (int)(maxSamples / factor), false, false, false);
}

template <typename SampleType> void Downsampling<SampleType>::DownsamplingStage::reset()
{
    buffer.clear();
}

// A remainder is lost: 7 samples at factor 2 give 3 outputs, and the seventh never reaches the
// filter. Blocks join up seamlessly when their length is a multiple of the chain's total factor.
// With assertions off, an oversized block is cut to the buffer's length.
template <typename SampleType>
std::size_t Downsampling<SampleType>::DownsamplingStage::getNumOutputs (
    const juce::dsp::AudioBlock<const SampleType>& input) const noexcept
{
    const auto wanted = input.getNumSamples() / factor;
    jassert (wanted <= (std::size_t)buffer.getNumSamples()); // block larger than initProcessing allowed for
    return juce::jmin (wanted, (std::size_t)buffer.getNumSamples());
}

template <typename SampleType>
std::size_t Downsampling<SampleType>::DownsamplingStage::getNumChannelsUsed (
    const juce::dsp::AudioBlock<const SampleType>& input) const noexcept
{
    jassert (input.getNumChannels() <= numChannels);
    return juce::jmin (input.getNumChannels(), (std::size_t)numChannels);
}

// Returns a view, so the stage keeps ownership of the samples. Both counts must already be limited
// to the buffer's size, as getNumChannelsUsed() and getNumOutputs() do.
template <typename SampleType>
juce::dsp::AudioBlock<SampleType>
Downsampling<SampleType>::DownsamplingStage::getOutputBlock (std::size_t numChannelsUsed,
                                                             std::size_t numOutputs)
{
    return juce::dsp::AudioBlock<SampleType> (buffer)
        .getSubsetChannelBlock (0, numChannelsUsed)
        .getSubBlock (0, numOutputs);
}

//==============================================================================
template <typename SampleType>
Downsampling<SampleType>::Downsampling (std::uint64_t numChannelsToUse, std::uint64_t numStages,
                                        FilterType type)
    : numChannels (numChannelsToUse)
{
    if (numStages == 0)
    {
        // The copying stage keeps the list from being empty, so process() needs no special case,
        // and factor stays at 1.
        stages.push_back (std::make_unique<DownsamplingDummy<SampleType>> (numChannels));
        return;
    }

    for (std::uint64_t n = 0; n < numStages; ++n)
    {
        // Stage 0 runs last, at the lowest rate, where aliasing lands closest to what the models
        // look at: it gets the narrowest transition band and the deepest stop band.
        const auto transitionWidth = (SampleType)(n == 0 ? 0.06 : 0.12);
        // Gives -75 dB for stage 0, -65 dB for stage 1 and -55 dB for stage 2.
        const auto stopbandDb = (SampleType)(-75.0 + 10.0 * (double)n);

        if (type == halfBandFIREquiripple)
            stages.push_back (std::make_unique<Downsampling2TimesEquirippleFIR<SampleType>> (
                numChannels, transitionWidth, stopbandDb));
        else
            stages.push_back (std::make_unique<Downsampling2TimesPolyphaseIIR<SampleType>> (
                numChannels, transitionWidth, stopbandDb));

        factor *= 2;
    }
}

template <typename SampleType> Downsampling<SampleType>::~Downsampling() = default;

template <typename SampleType> void Downsampling<SampleType>::initProcessing (std::size_t maxInputSamples)
{
    std::size_t size = maxInputSamples;

    for (auto& stage : stages)
    {
        stage->initProcessing (size);
        size *= 2;
    }

    // reset() does nothing until this flag is set, so the order matters. If sizing a stage throws
    // during the first call, the flag stays false and process() goes on returning an empty block.
    isReady = true;
    reset();
}

template <typename SampleType> void Downsampling<SampleType>::reset()
{
    if (!isReady)
        return;

    for (auto& stage : stages)
        stage->reset();
}

template <typename SampleType>
juce::dsp::AudioBlock<SampleType>
Downsampling<SampleType>::process (const juce::dsp::AudioBlock<const SampleType>& input)
{
    if (!isReady)
        return {};

    juce::dsp::AudioBlock<const SampleType> block = input;
    juce::dsp::AudioBlock<SampleType> output;

    // Three halving stages turn 1024 samples into 512, 256 and then 128. Passing the output on
    // needs no copy, since the stages have separate buffers.
    for (auto it = stages.rbegin(); it != stages.rend(); ++it)
    {
        output = (*it)->process (block);
        block = output;
    }

    return output;
}

template <typename SampleType> float Downsampling<SampleType>::getLatencyInSamples() const
{
    float latency = 0.0f;
    std::uint64_t cumulativeFactor = 1;

    // A halving stage reports its delay at its own input rate, which for stage n is 2^(n+1) times
    // the chain's output rate. Delays of 20 samples in stage 0 and 12 in stage 1 become 20 / 2 +
    // 12 / 4 = 13 output samples.
    for (auto& stage : stages)
    {
        cumulativeFactor *= stage->getFactor();
        latency += stage->getLatencyInSamples() / (float)cumulativeFactor;
    }

    return latency;
}

//==============================================================================
template <typename SampleType>
DownsamplingDummy<SampleType>::DownsamplingDummy (std::uint64_t numChannelsToUse)
    : Downsampling<SampleType>::DownsamplingStage (numChannelsToUse, 1)
{
}

template <typename SampleType> float DownsamplingDummy<SampleType>::getLatencyInSamples() const
{
    return 0.0f;
}

template <typename SampleType>
juce::dsp::AudioBlock<SampleType>
DownsamplingDummy<SampleType>::process (const juce::dsp::AudioBlock<const SampleType>& input)
{
    const auto numChannelsUsed = this->getNumChannelsUsed (input);
    const auto numSamples = this->getNumOutputs (input);
    auto output = this->getOutputBlock (numChannelsUsed, numSamples);
    output.copyFrom (input.getSubBlock (0, numSamples).getSubsetChannelBlock (0, numChannelsUsed));
    return output;
}

//==============================================================================
template <typename SampleType>
Downsampling2TimesEquirippleFIR<SampleType>::Downsampling2TimesEquirippleFIR (
    std::uint64_t numChannelsToUse, SampleType normalisedTransitionWidth, SampleType stopbandAmplitudedB)
    : Downsampling<SampleType>::DownsamplingStage (numChannelsToUse, 2)
{
    auto design = juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (
        normalisedTransitionWidth, stopbandAmplitudedB);
    coefficients.assign (design->coefficients.begin(), design->coefficients.end());

    // The filter state is allocated here, so process() needs no memory. With 11 taps a channel
    // gets 11 slots in firLine and 11 / 4 + 1 = 3 in the ring that feeds the centre tap.
    const auto n = coefficients.size();
    firLine.assign (numChannelsToUse * n, SampleType());
    halfBandLine.assign (numChannelsToUse * (n / 4 + 1), SampleType());
    positions.assign (numChannelsToUse, 0);
}

template <typename SampleType> float Downsampling2TimesEquirippleFIR<SampleType>::getLatencyInSamples() const
{
    return (float)(coefficients.size() - 1) / 2.0f;
}

template <typename SampleType> void Downsampling2TimesEquirippleFIR<SampleType>::reset()
{
    Downsampling<SampleType>::DownsamplingStage::reset();
    std::fill (firLine.begin(), firLine.end(), SampleType());
    std::fill (halfBandLine.begin(), halfBandLine.end(), SampleType());
    std::fill (positions.begin(), positions.end(), 0);
}

template <typename SampleType>
juce::dsp::AudioBlock<SampleType>
Downsampling2TimesEquirippleFIR<SampleType>::process (const juce::dsp::AudioBlock<const SampleType>& input)
{
    const auto numChannelsUsed = this->getNumChannelsUsed (input);
    const auto numOutputs = this->getNumOutputs (input);
    auto output = this->getOutputBlock (numChannelsUsed, numOutputs);

    const auto n = coefficients.size();
    const auto nh = n / 2;
    const auto nq = nh / 2;
    const auto* h = coefficients.data();

    for (std::size_t channel = 0; channel < numChannelsUsed; ++channel)
    {
        const auto* x = input.getChannelPointer (channel);
        auto* y = output.getChannelPointer (channel);
        auto* buf = firLine.data() + channel * n;
        auto* buf2 = halfBandLine.data() + channel * (nq + 1);
        auto pos = positions[channel];

        for (std::size_t i = 0; i < numOutputs; ++i)
        {
            // The newest even sample enters at the end. As the line moves two slots per output,
            // even samples occupy every other slot and the slots between them stay zero.
            buf[n - 1] = x[2 * i];

            // Half-band symmetry: only the even taps below the centre are non-zero, and each
            // serves a mirrored pair of samples.
            SampleType out{};

            for (std::size_t k = 0; k < nh; k += 2)
                out += (buf[k] + buf[n - 1 - k]) * h[k];

            // The slot is read before it is overwritten, so the value is nq + 1 outputs old. With
            // 11 taps that is x[2i - 5], matching the centre tap's delay of 5; writing first would
            // pick up x[2i + 1] instead.
            out += buf2[pos] * h[nh];
            buf2[pos] = x[2 * i + 1];

            y[i] = out;

            // Running upwards moves each value on before its slot is reused.
            for (std::size_t k = 0; k + 2 < n; ++k)
                buf[k] = buf[k + 2];

            pos = pos == 0 ? nq : pos - 1;
        }

        positions[channel] = pos;
    }

    return output;
}

//==============================================================================
template <typename SampleType>
Downsampling2TimesPolyphaseIIR<SampleType>::Downsampling2TimesPolyphaseIIR (
    std::uint64_t numChannelsToUse, SampleType normalisedTransitionWidth, SampleType stopbandAmplitudedB)
    : Downsampling<SampleType>::DownsamplingStage (numChannelsToUse, 2)
{
    const auto structure =
        juce::dsp::FilterDesign<SampleType>::designIIRLowpassHalfBandPolyphaseAllpassMethod (
            normalisedTransitionWidth, stopbandAmplitudedB);

    // Taken from the complete structure, so the delay section skipped below is included.
    latency = computePolyphaseLatency<SampleType> (structure);

    for (auto* section : structure.directPath)
        allpassCoefficients.push_back (section->coefficients[0]);

    // The delayed branch's first section is the structure's one-sample delay, which the
    // even/odd split of the input already provides.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        allpassCoefficients.push_back (structure.delayedPath[i]->coefficients[0]);

    const auto m = allpassCoefficients.size();
    // Of 5 coefficients, 3 go to the direct branch and 2 to the delayed one. The split comes from
    // the total alone, so it relies on the direct branch having as many as the delayed one or one
    // more.
    numDirect = m - m / 2;
    allpassStates.assign (numChannelsToUse * m, SampleType());
    delayedSamples.assign (numChannelsToUse, SampleType());
}

template <typename SampleType> float Downsampling2TimesPolyphaseIIR<SampleType>::getLatencyInSamples() const
{
    return latency;
}

template <typename SampleType> void Downsampling2TimesPolyphaseIIR<SampleType>::reset()
{
    Downsampling<SampleType>::DownsamplingStage::reset();
    std::fill (allpassStates.begin(), allpassStates.end(), SampleType());
    std::fill (delayedSamples.begin(), delayedSamples.end(), SampleType());
}

template <typename SampleType>
juce::dsp::AudioBlock<SampleType>
Downsampling2TimesPolyphaseIIR<SampleType>::process (const juce::dsp::AudioBlock<const SampleType>& input)
{
    const auto numChannelsUsed = this->getNumChannelsUsed (input);
    const auto numOutputs = this->getNumOutputs (input);
    auto output = this->getOutputBlock (numChannelsUsed, numOutputs);

    const auto m = allpassCoefficients.size();
    const auto* a = allpassCoefficients.data();

    for (std::size_t channel = 0; channel < numChannelsUsed; ++channel)
    {
        const auto* x = input.getChannelPointer (channel);
        auto* y = output.getChannelPointer (channel);
        auto* v = allpassStates.data() + channel * m;
        auto d = delayedSamples[channel];

        for (std::size_t i = 0; i < numOutputs; ++i)
        {
            auto direct = x[2 * i];

            // Each section is a first-order all-pass with one state value. For a coefficient of
            // 0.5, a zero state and inputs 1 and 1 it yields 0.5 and 1.25, then settles towards 1,
            // its gain at 0 Hz.
            for (std::size_t t = 0; t < numDirect; ++t)
            {
                const auto w = a[t] * direct + v[t];
                v[t] = direct - a[t] * w;
                direct = w;
            }

            auto delayed = x[2 * i + 1];

            for (std::size_t t = numDirect; t < m; ++t)
            {
                const auto w = a[t] * delayed + v[t];
                v[t] = delayed - a[t] * w;
                delayed = w;
            }

            // d is the delayed branch's result from the previous pair, which supplies the
            // one-sample delay: x[2i] is paired with x[2i - 1], not x[2i + 1]. Both branches have
            // gain 1 at 0 Hz, so halving the sum keeps the level.
            y[i] = (d + direct) * (SampleType)0.5;
            d = delayed;
        }

        delayedSamples[channel] = d;
    }

    return output;
}

// The template members are defined in this source file, so other sources can link just the types
// instantiated here; a further sample type needs its own four lines.
template class Downsampling<float>;
template class DownsamplingDummy<float>;
template class Downsampling2TimesEquirippleFIR<float>;
template class Downsampling2TimesPolyphaseIIR<float>;
} // namespace SvAnalysis
