/*
 * Runs audio through a chain of equaliser bands and a master gain, with settings that live in the
 * effect's state tree. The constructor binds a set of value objects per band to that tree;
 * process() reads them, converts them to filter parameters and lets each enabled band filter what
 * the bands before it left in the buffer. State changes are passed on to listeners.
 */
#include "eq_effect.h"

#include "editor_audio.h"

#include <cmath>

namespace
{
const EffectIdentity& getEqIdentity()
{
    static const auto* identity = findEffectIdentity ("Eq");
    jassert (identity != nullptr);
    return *identity;
}

float eqDecibelsToFactor (float decibels) noexcept
{
    // 0 dB gives exactly 1 and -36 dB about 0.016; -100 dB or less, and not a number, give 0.
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}
} // namespace

const juce::StringArray& EqEffect::getTypeNames()
{
    // The order must follow EqBandFilter::Type, because process() hands the chosen index over as
    // the band type.
    static const juce::StringArray names{"Bell", "LowShelf", "HighShelf", "LowCut", "HighCut"};
    return names;
}

EqEffect::EqEffect (juce::ValueTree&& stateToTakeOver, juce::UndoManager* undoManagerToUse)
    : EditorEffect (std::move (stateToTakeOver), undoManagerToUse, 0)
{
    // The skew of 0.3 gives low frequencies more travel: position 0.5 maps to 20 + 19980 * 0.5 ^
    // (1 / 0.3), about 2002 Hz. The unskewed gain range has 0 dB there.
    const juce::NormalisableRange<float> frequencyRange (20.0f, 20000.0f, 0.0f, 0.3f);
    const juce::NormalisableRange<float> gainRange (-36.0f, 36.0f, 0.0f, 1.0f);
    const juce::NormalisableRange<float> qRange (0.1f, 6.0f, 0.0f, 0.3f);

    for (int n = 1; n <= numBands; ++n)
    {
        // Ids count from 1 and the vectors from 0, so "freq_1" is frequencies[0]. The ids name
        // child trees in the state; changing one leaves its stored value unread.
        const auto number = juce::String (n);
        frequencies.push_back (std::make_unique<RangeMappedEffectValue> (
            "freq_" + number, "Freq " + number, state, undoManager, "Hz", true, frequencyRange));
        gains.push_back (std::make_unique<RangeMappedEffectValue> ("gain_" + number, "Gain " + number, state,
                                                                   undoManager, "db", true, gainRange));
        qs.push_back (std::make_unique<RangeMappedEffectValue> ("q_" + number, "q " + number, state,
                                                                undoManager, "", true, qRange));
        types.push_back (std::make_unique<EffectSelectionValue> ("type_" + number, "Type " + number, state,
                                                                 undoManager, getTypeNames()));
        enabledSwitches.push_back (std::make_unique<EffectToggleValue> (
            "bandEnabled_" + number, "BandEnabled " + number, state, undoManager));
    }

    masterGain =
        std::make_unique<RangeMappedEffectValue> ("gain_", "Gain", state, undoManager, "db", true, gainRange);
    bands.resize ((size_t)numBands);
}

EqEffect::~EqEffect() = default;

//==============================================================================
void EqEffect::process (EditorAudio& audio, int, const EditorEffectRegion&)
{
    juce::ScopedNoDenormals noDenormals;

    auto& buffer = audio.getSamplesForWriting();
    const auto sampleRate = audio.getSpec().timebase.sampleRate;
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    if (sampleRate > 0.0 && std::isfinite (sampleRate))
    {
        for (int i = 0; i < numBands; ++i)
        {
            auto& band = bands[(size_t)i];
            // prepare() clears the filters, so audio split over two calls would restart them at
            // the join.
            band.prepare (sampleRate, numSamples, numChannels);

            auto frequency = (double)frequencies[(size_t)i]->getRealValue();
            // std::min would let not a number through, hence the explicit test. The upper limit
            // keeps the design below half the rate: at 8000 Hz, 20000 becomes 3920.
            frequency =
                (frequency < 20.0 || std::isnan (frequency)) ? 20.0 : std::min (frequency, 0.49 * sampleRate);

            EqBandFilter::Parameters parameters;
            parameters.on = enabledSwitches[(size_t)i]->isOn();
            parameters.frequency = frequency;
            parameters.gain = (double)eqDecibelsToFactor (gains[(size_t)i]->getRealValue());
            parameters.q = (double)qs[(size_t)i]->getRealValue();
            parameters.type = types[(size_t)i]->getIndex();
            band.setParameters (parameters);

            // Writing through the buffer's pointers marks it as not clear.
            band.processBuffer (buffer);
        }
    }

    // The master gain applies even when the rate check skips the bands.
    lastMasterGainFactor = eqDecibelsToFactor (masterGain->getRealValue());

    // Skipped at exactly unity and on a clear buffer; a factor of 0 clears the buffer.
    buffer.applyGain (lastMasterGainFactor);
}

bool EqEffect::crossfadesAtRegionEdges() const
{
    return getEqIdentity().crossfadesAtRegionEdges;
}

juce::String EqEffect::getName() const
{
    return getEqIdentity().name;
}

juce::Identifier EqEffect::getType() const
{
    return getEqIdentity().type;
}

juce::Colour EqEffect::getColour() const
{
    return getEqIdentity().getColour();
}

std::unique_ptr<EditorEffect> EqEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    // The deep copy gives the clone its own tree, so later edits here do not reach it.
    return std::make_unique<EqEffect> (state.createCopy(), undoManagerToUse);
}

juce::String EqEffect::getParameterName (int index) const
{
    return getEqIdentity().getParameterName (index);
}

void EqEffect::stateChanged (juce::ValueTree&, const juce::Identifier&)
{
    eqListeners.call ([] (EqListener& listener) { listener.eqChanged(); });
}

//==============================================================================
void EqEffect::addEqListener (EqListener* listener)
{
    if (listener != nullptr)
        eqListeners.add (listener);
}

void EqEffect::removeEqListener (EqListener* listener)
{
    // The list holds plain pointers, so a listener must be removed before it is destroyed.
    eqListeners.remove (listener);
}
