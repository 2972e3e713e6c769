/*
 * Measures how far a band's quickly smoothed level jumps above a slowly following one.
 * processBlock() cuts the block to fit the scratch buffer; processPiece() mixes, filters and
 * rectifies each piece, derives both envelopes from it and subtracts them. Filter states, hold
 * slots and the slow envelope carry over between pieces, so blocks must arrive in stream order.
 * update() clears that state but leaves maxResult standing.
 */
#include "sv_band_transient_detector.h"

#include <cmath>

namespace
{
// Second-order Butterworth sections in double precision; a frequency outside (0, Nyquist)
// leaves the filter passing samples unchanged.
void setTransientHighPass (juce::IIRFilter& filter, double sampleRate, double frequency)
{
    if (frequency <= 0.0 || frequency >= sampleRate * 0.5)
    {
        filter.makeInactive();
        return;
    }

    // The tangent pre-warps the frequency for the bilinear transform, so the -3 dB point lands on
    // it. At a quarter of the sample rate k is 1 and norm about 0.293.
    const auto k = std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
    filter.setCoefficients (
        juce::IIRCoefficients (norm, -2.0 * norm, norm, 1.0, 2.0 * (k * k - 1.0) * norm,
                               (1.0 - juce::MathConstants<double>::sqrt2 * k + k * k) * norm));
}

void setTransientLowPass (juce::IIRFilter& filter, double sampleRate, double frequency)
{
    if (frequency <= 0.0 || frequency >= sampleRate * 0.5)
    {
        filter.makeInactive();
        return;
    }

    // At 0 Hz numerator and denominator both sum to 4 * norm, so a steady level passes with gain
    // 1; smoothing therefore keeps the level that is compared with the slow envelope.
    const auto q = 1.0 / std::tan (juce::MathConstants<double>::pi * frequency / sampleRate);
    const auto norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * q + q * q);
    filter.setCoefficients (
        juce::IIRCoefficients (norm, 2.0 * norm, norm, 1.0, 2.0 * (1.0 - q * q) * norm,
                               (1.0 - juce::MathConstants<double>::sqrt2 * q + q * q) * norm));
}

/** The per-sample coefficient that leaves 24 dB of a step after numSamples samples. */
float coefficientFor24dB (int numSamples)
{
    if (numSamples <= 1)
        return 1.0f;

    // For 2 samples the coefficient is about 0.749: each step leaves 0.251 of the distance, two
    // leave 0.063, which is -24 dB.
    return 1.0f - std::pow (10.0f, -24.0f / (20.0f * (float)numSamples));
}
} // namespace

BandTransientDetector::BandTransientDetector() = default;

void BandTransientDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    maxBlockSize = spec.maximumBlockSize;
    numChannels = spec.numChannels;

    if (scratch.getNumChannels() != 2 || scratch.getNumSamples() != (int)maxBlockSize)
        scratch.setSize (2, (int)maxBlockSize);

    scratch.clear();
    update();
}

void BandTransientDetector::update()
{
    if (!(sampleRate > 0.0))
        return;

    setTransientHighPass (highPass, sampleRate, highPassHz);
    setTransientLowPass (lowPass, sampleRate, lowPassHz);
    // The shorter time becomes a cut-off: 5 ms gives 200 Hz.
    setTransientLowPass (smoothing, sampleRate, 1000.0 / juce::jmin (timeAMs, timeBMs));

    const auto longSamples = juce::roundToInt (sampleRate * juce::jmax (timeAMs, timeBMs) * 0.001);
    const auto holdSamples = juce::roundToInt (sampleRate * holdMs * 0.001);
    // A hold of 100 ms at 48000 Hz is 4800 samples, so 600 per slot. The minimum of 1 keeps the
    // loop in applySlowEnvelope() advancing.
    slotLength = juce::jmax (1, juce::roundToInt (holdSamples * 0.125));

    fallCoefficient = coefficientFor24dB (slotLength);
    riseCoefficient = coefficientFor24dB (longSamples);

    slotRemaining = 0;
    slotIndex = 0;
    heldMax = 0.0f;
    envelope = 0.0f;
    slots.fill (0.0f);

    highPass.reset();
    lowPass.reset();
    smoothing.reset();
}

float BandTransientDetector::processBlock (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    // This is 0 until prepare() has sized the buffer, and the loop below could not advance by such
    // a step.
    const auto pieceSize = (std::size_t)scratch.getNumSamples();

    if (block.getNumChannels() == 0 || block.getNumSamples() == 0 || pieceSize == 0)
        return 0.0f;

    // Every step runs sample by sample and the result is a maximum, so pieces give the same
    // answer as one pass over the whole block.
    float result = 0.0f;

    for (std::size_t start = 0; start < block.getNumSamples(); start += pieceSize)
    {
        const auto length = juce::jmin (pieceSize, block.getNumSamples() - start);
        result = juce::jmax (result, processPiece (block.getSubBlock (start, length)));
    }

    maxResult = juce::jmax (maxResult, result);
    return result;
}

float BandTransientDetector::processPiece (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    const auto m = (int)block.getNumSamples();
    const auto ch = block.getNumChannels();
    auto* signal = scratch.getWritePointer (0);
    auto* slow = scratch.getWritePointer (1);

    juce::FloatVectorOperations::copy (signal, block.getChannelPointer (0), m);

    if (ch > 1)
    {
        for (std::size_t c = 1; c < ch; ++c)
            juce::FloatVectorOperations::add (signal, block.getChannelPointer (c), m);

        juce::FloatVectorOperations::multiply (signal, 1.0f / (float)ch, m);
    }

    highPass.processSamples (signal, m);
    lowPass.processSamples (signal, m);
    juce::FloatVectorOperations::abs (signal, signal, m);

    // Copied before smoothing overwrites the signal, so the slow envelope holds the peaks of the
    // unsmoothed band.
    juce::FloatVectorOperations::copy (slow, signal, m);
    applySlowEnvelope (slow, m);

    smoothing.processSamples (signal, m);

    const auto floor = thresholdDb > -100.0 ? std::pow (10.0f, (float)thresholdDb * 0.05f) : 0.0f;
    // With the floor at -48 dB, the fast envelope must pass about 0.004 before any excess counts.
    juce::FloatVectorOperations::max (slow, slow, floor, m);

    juce::FloatVectorOperations::subtract (signal, signal, slow, m);
    const auto largestExcess = juce::FloatVectorOperations::findMaximum (signal, m);
    return largestExcess > 0.0f ? largestExcess : 0.0f;
}

void BandTransientDetector::applySlowEnvelope (float* values, int numValues) noexcept
{
    auto slotMax = slots[(std::size_t)slotIndex];
    int i = 0;

    while (i < numValues)
    {
        // The new slot replaces the oldest, and only here can heldMax drop during processing. With
        // 600-sample slots a peak stays held for 4201 to 4800 samples, depending on its place in
        // the slot.
        if (slotRemaining == 0)
        {
            slots[(std::size_t)slotIndex] = slotMax;
            slotIndex = (slotIndex + 1) % (int)slots.size();
            slots[(std::size_t)slotIndex] = 0.0f;
            slotRemaining = slotLength;
            heldMax = juce::jmax (0.0f, *std::max_element (slots.begin(), slots.end()));
            slotMax = 0.0f;
        }

        const auto runEnd = i + juce::jmin (slotRemaining, numValues - i);
        slotRemaining -= runEnd - i;

        for (; i < runEnd; ++i)
        {
            const auto v = values[i];

            // A value below heldMax is still noted for its slot, since it may become the maximum
            // once the larger peak expires.
            if (v > slotMax)
            {
                slotMax = v;

                if (v >= heldMax)
                    heldMax = v;
            }

            // The rise over the longer time lags behind a sudden onset, which lets the fast
            // envelope overtake; the fall takes about one slot.
            envelope += (heldMax - envelope) * (envelope >= heldMax ? fallCoefficient : riseCoefficient);
            values[i] = envelope;
        }
    }

    // Stores the unfinished slot's maximum for the next call to resume from.
    slots[(std::size_t)slotIndex] = slotMax;
}
