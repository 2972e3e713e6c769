#include "compressor_two_effect.h"

#include "editor_audio.h"
#include "effect_factory_support.h"

#include <foundation/z_file_logger.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
const EffectIdentity& compressorIdentity()
{
    static const auto& identity = requireEffectIdentity ("COMPRESSOR_TWO");
    return identity;
}

/** The mean channel level the pre-gain brings the block to: -15 dBFS. */
constexpr double normalisedChannelRms = 0.17782794;

/** The detectors' side-chain shelf: 250 Hz, Q 1, -9 dB, so bass drives the limiting less. */
constexpr double sideChainShelfHz = 250.0;
constexpr float sideChainShelfGain = 0.3548134f;

/** The presence layer: a wide bell at 1.5 kHz, boosted before the compression, cut on the dry path. */
constexpr double presenceHz = 1500.0;
constexpr double presenceQ = 0.5;
constexpr float presenceBoostDecibels = 6.0f;
constexpr float presenceCutDecibels = -8.0f;
} // namespace

//==============================================================================
/**
    The "Compressor" debug channel, one for every compressor of the process: the first
    compressor made creates it and the last one deleted deletes it. The pointer and the count
    of compressors are only touched under the spin lock.
*/
class CompressorLogger : public SvDebugLogger
{
public:
    CompressorLogger() : SvDebugLogger ("Compressor") {}

    static CompressorLogger* acquire()
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        // A channel left behind is replaced, so the new one reads the option afresh.
        if (users++ == 0)
            shared = std::make_unique<CompressorLogger>();

        return shared.get();
    }

    static void release()
    {
        const juce::SpinLock::ScopedLockType sl (lock);

        if (--users == 0)
            shared.reset();
    }

private:
    static inline juce::SpinLock lock;
    static inline std::unique_ptr<CompressorLogger> shared; // created and deleted under the lock
    static inline int users = 0;
};

//==============================================================================
CompressorTwoEffect::CompressorTwoEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, compressorIdentity().numAutomatableParameters),
      compressionAmount ("compressionAmount", "Compression Amount", state, undoManager, "", true),
      speed ("speed", "Speed", state, undoManager, "ms", true),
      presence ("presence", "Presence", state, undoManager, "", true)
{
    logger = CompressorLogger::acquire();
}

CompressorTwoEffect::~CompressorTwoEffect()
{
    logger = nullptr;
    CompressorLogger::release();
}

//==============================================================================
float CompressorTwoEffect::thresholdDecibels (float amount) noexcept
{
    return (1.0f - amount * amount) * 50.0f - 60.0f;
}

float CompressorTwoEffect::speedMilliseconds (float s) noexcept
{
    return s * s * 60.0f + 1.0f;
}

double CompressorTwoEffect::sumOfChannelRms (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.hasBeenCleared() || numSamples <= 0)
        return 0.0;

    double sum = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);
        double squares = 0.0;

        for (int i = 0; i < numSamples; ++i)
            squares += (double)samples[i] * (double)samples[i];

        sum += std::sqrt (squares / numSamples);
    }

    return sum;
}

void CompressorTwoEffect::clipToTwo (juce::AudioBuffer<float>& buffer) noexcept
{
    // Writing through the pointers clears the "is clear" flag.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::clip (buffer.getWritePointer (c), buffer.getReadPointer (c), -2.0f, 2.0f,
                                           buffer.getNumSamples());
}

void CompressorTwoEffect::softLimitPeaks (juce::AudioBuffer<float>& buffer, float* e, float release,
                                          double sampleRate) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto decay = (float)(1.0 / (((double)release / 1000.0 + 0.005) * sampleRate));
    constexpr auto halfPi = juce::MathConstants<float>::halfPi;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // Without a sample at or above full scale the envelope is 1 throughout and nothing is bent:
        // one vectorised scan spares the three passes over the channel.
        const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c), numSamples);

        if (range.getStart() > -1.0f && range.getEnd() < 1.0f)
            continue;

        auto* x = buffer.getWritePointer (c);

        for (int k = 0; k < numSamples; ++k)
        {
            const auto magnitude = std::abs (x[k]);
            e[k] = magnitude >= 1.0f ? magnitude : 0.0f;
        }

        // Forwards, then backwards: each peak holds the envelope up on both sides, falling by the
        // decay per sample, never below full scale.
        auto held = 0.0f;

        for (int k = 0; k < numSamples; ++k)
        {
            if (held < e[k])
            {
                held = e[k] - decay;
            }
            else
            {
                e[k] = std::max (held, 1.0f);

                if (held >= 1.0f)
                    held -= decay;
            }
        }

        held = 0.0f;

        for (int k = numSamples - 1; k >= 0; --k)
        {
            if (held < e[k])
            {
                held = e[k] - decay;
            }
            else
            {
                e[k] = std::max (held, 1.0f);

                if (held > 1.0f)
                    held -= decay;
            }
        }

        for (int k = 0; k < numSamples; ++k)
        {
            if (!(e[k] > 1.0f))
                continue;

            const auto m = std::min (2.0f * (e[k] - 1.0f), 1.5f);
            const auto l = x[k] / e[k];
            const auto s1 = std::sin (juce::jlimit (-1.0f, 1.0f, l) * halfPi);

            if (m < 1.0f)
            {
                x[k] = s1 * m + (1.0f - m) * l;
            }
            else if (m > 1.0f)
            {
                const auto s2 = std::sin (juce::jlimit (-1.0f, 1.0f, s1) * halfPi);
                x[k] = s2 * (m - 1.0f) + (2.0f - m) * s1;
            }
            else
            {
                x[k] = s1;
            }
        }
    }
}

//==============================================================================
bool CompressorTwoEffect::isLogging() const noexcept
{
    return logger != nullptr && logger->isWritingToFile();
}

void CompressorTwoEffect::logMagnitudes (const char* tag, const juce::AudioBuffer<float>& buffer)
{
    if (!isLogging() || buffer.getNumChannels() < 1)
        return;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto magnitude = 0.0f;

        if (!buffer.hasBeenCleared())
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c),
                                                                           buffer.getNumSamples());
            magnitude = std::max (std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        logger->log (juce::String (tag) + " magnitude for channel " + juce::String (c) + ": " +
                     juce::String (magnitude));
    }
}

void CompressorTwoEffect::applyAutoMakeupGain (juce::AudioBuffer<float>& buffer, double targetRmsSum)
{
    const auto sum = sumOfChannelRms (buffer);

    if (!(sum > 0.0))
        return;

    const auto gain = (float)(targetRmsSum / sum);

    if (isLogging())
        logger->log ("autoMakeupGain " + juce::String (gain));

    buffer.applyGain (0, buffer.getNumSamples(), gain);
}

void CompressorTwoEffect::preparePass (int numChannels, int numSamples, double sampleRate, float timeMs)
{
    if ((int)limiters.size() < numChannels)
        limiters.resize ((size_t)numChannels);

    if ((int)presenceBoostFilters.size() < numChannels)
    {
        presenceBoostFilters.resize ((size_t)numChannels);
        presenceCutFilters.resize ((size_t)numChannels);
    }

    if ((int)envelope.size() < numSamples)
        envelope.resize ((size_t)numSamples);

    const auto shelf = juce::IIRCoefficients::makeLowShelf (sampleRate, sideChainShelfHz, 1.0, sideChainShelfGain);
    const auto boost = juce::IIRCoefficients::makePeakFilter (sampleRate, presenceHz, presenceQ,
                                                              juce::Decibels::decibelsToGain (presenceBoostDecibels));
    const auto cut = juce::IIRCoefficients::makePeakFilter (sampleRate, presenceHz, presenceQ,
                                                            juce::Decibels::decibelsToGain (presenceCutDecibels));

    for (int c = 0; c < numChannels; ++c)
    {
        // A limiter made anew: its sum starts at 0 and its filter without state.
        auto& limiter = limiters[(size_t)c].emplace();
        limiter.setHalfLife (timeMs, (float)sampleRate);
        limiter.setPreFilter (shelf);
        limiter.setPreFilterEnabled (true);

        presenceBoostFilters[(size_t)c].setCoefficients (boost);
        presenceBoostFilters[(size_t)c].reset();
        presenceCutFilters[(size_t)c].setCoefficients (cut);
        presenceCutFilters[(size_t)c].reset();
    }
}

void CompressorTwoEffect::process (EditorAudio& audio, int, const EditorEffectRegion&)
{
    auto& block = audio.getSamplesForWriting();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto sampleRate = audio.getSpec().timebase.sampleRate;

    // The time constants divide by the rate; without one there is nothing to compress to.
    if (numChannels <= 0 || numSamples <= 0 || !(sampleRate > 0.0))
        return;

    const juce::ScopedNoDenormals noDenormals;

    // Every text is made only while the channel writes: a literal turned into a juce::String
    // already allocates.
    if (isLogging())
        logger->log ("apply");

    logMagnitudes ("1", block);

    const auto timeMs = speedMilliseconds ((float)speed.getNormalisedValue());
    preparePass (numChannels, numSamples, sampleRate, timeMs);

    // A block flagged clear holds zeros; reading before writing keeps its flag.
    for (int c = 0; c < numChannels && !block.hasBeenCleared(); ++c)
    {
        const auto* input = block.getReadPointer (c);
        auto scrubbed = 0;

        for (int i = 0; i < numSamples; ++i)
        {
            if (!std::isfinite (input[i]))
            {
                block.getWritePointer (c)[i] = 0.0f;
                ++scrubbed;
            }
        }

        if (scrubbed > 0)
        {
            const auto message = "CompressorTwoEffect " + juce::String (scrubbed) + " incomming nans detected in c" +
                                 juce::String (c);
            LogEvent ({}, Criticality::warning, message, "editor_effect_compressor2", 261).post();

            if (isLogging())
                logger->log (message);
        }
    }

    logMagnitudes ("2", block);

    const auto thresholdDb = thresholdDecibels ((float)compressionAmount.getNormalisedValue());
    const auto thresholdPower = thresholdDb > -100.0f ? std::pow (10.0f, thresholdDb / 10.0f) : 0.0f;
    const auto inputRmsSum = sumOfChannelRms (block);

    if (inputRmsSum <= 0.001)
        return;

    const auto preGain = (float)(normalisedChannelRms / (inputRmsSum / numChannels));

    if (isLogging())
        logger->log ("autoMakeupGain " + juce::String (preGain));

    block.applyGain (0, numSamples, preGain);
    logMagnitudes ("3", block);

    const auto presenceOn = presence.getNormalisedValue() > 0.5;

    if (presenceOn)
    {
        dry.makeCopyOf (block, true);
        logMagnitudes ("4dry", dry);

        for (int c = 0; c < numChannels; ++c)
            presenceBoostFilters[(size_t)c].processSamples (block.getWritePointer (c), numSamples);

        logMagnitudes ("5dry", dry);
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto& limiter = *limiters[(size_t)c];
        auto* samples = block.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] = limiter.processSample (samples[i], thresholdPower);
    }

    logMagnitudes ("6", block);

    if (presenceOn)
    {
        const auto parallelDb = thresholdDb + 4.0f;
        const auto parallelGain = parallelDb > -100.0f ? std::pow (10.0f, parallelDb / 20.0f) : 0.0f;

        for (int c = 0; c < numChannels; ++c)
        {
            presenceCutFilters[(size_t)c].processSamples (dry.getWritePointer (c), numSamples);

            // Adds (or copies into a block flagged clear) unless the gain or the dry path is silent.
            block.addFrom (c, 0, dry, c, 0, numSamples, parallelGain);
        }

        logMagnitudes ("7presence", block);
    }

    applyAutoMakeupGain (block, inputRmsSum);
    logMagnitudes ("8", block);

    clipToTwo (block);
    logMagnitudes ("9", block);

    softLimitPeaks (block, envelope.data(), timeMs, sampleRate);
    logMagnitudes ("10", block);
}

//==============================================================================
bool CompressorTwoEffect::crossfadesAtRegionEdges() const
{
    return compressorIdentity().crossfadesAtRegionEdges;
}
juce::String CompressorTwoEffect::getName() const
{
    return compressorIdentity().name;
}
juce::Identifier CompressorTwoEffect::getType() const
{
    return compressorIdentity().type;
}
juce::Colour CompressorTwoEffect::getColour() const
{
    return compressorIdentity().getColour();
}
juce::String CompressorTwoEffect::getParameterName (int index) const
{
    return compressorIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> CompressorTwoEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    return std::make_unique<CompressorTwoEffect> (state.createCopy(), undoManagerToUse);
}
