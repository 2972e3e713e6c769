/*
 * Runs audio in place through one two-pole filter per channel, with the drive, mode and resonance
 * fixed for the call and a cutoff that may move. A call first sets up every channel's filter and
 * starts the cutoff's modulation, then takes one of two loops: channel by channel while the cutoff
 * stands still, or frame by frame while it is modulated. The effect's name, type, colour and
 * parameter names all come from one shared identity entry.
 */
#include "filter_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

#include <cmath>

namespace
{
const EffectIdentity& filterIdentity()
{
    static const auto& identity = requireEffectIdentity ("FILTER_SIMPLE");
    return identity;
}
} // namespace

// The values are built on the base class's state and undoManager, because stateToUse has already
// been moved from when they are initialised.
FilterEffect::FilterEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, filterIdentity().numAutomatableParameters),
      cutoff ("cutoff", "Cutoff", state, undoManager, "Hz", true, {20.0f, 16000.0f, 1.0f, 0.25f}),
      mode ("mode", "Mode", state, undoManager, juce::StringArray{"LPF", "BPF", "HPF"}),
      drive ("drive", "Drive", state, undoManager, "", true),
      resonance ("resonance", "Resonance", state, undoManager, "", true)
{
}

FilterEffect::~FilterEffect() = default;

float FilterEffect::getDriveGain (float d)
{
    // Maps 0.2..1 onto 0..1, and the clamp keeps lower positions at unity gain. For example, d =
    // 0.6 gives t = 0.5, so 9 dB or a factor of about 2.82.
    const auto t = juce::jlimit (0.0f, 1.0f, (d - 0.2f) * 1.25f);
    return juce::Decibels::decibelsToGain (18.0f * t);
}

float FilterEffect::getDriveCeiling (float d)
{
    // The clamp reaches 1 at d = 0.2, which is where getDriveGain() starts to rise. For example, d
    // = 0.1 gives 3 dB, a ceiling of about 1.41.
    return juce::Decibels::decibelsToGain (6.0f * (1.0f - juce::jlimit (0.0f, 1.0f, 5.0f * d)));
}

void FilterEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto fs = audio.getSpec().timebase.sampleRate;

    // NaN would pass the fs <= 0.0 test, so the finite check has to catch it before the rate is
    // divided by below.
    if (numChannels <= 0 || numSamples <= 0 || ! std::isfinite (fs) || fs <= 0.0)
        return;

    const juce::ScopedNoDenormals noDenormals;

    while ((int) filters.size() < numChannels)
        filters.push_back (std::make_unique<ZFilter_SVF_TwoPole_TanDrive> ("Filter_SVF_TwoPole (LPF)"));

    // Any index but band-pass and high-pass is low-pass.
    const auto modeIndex = mode.getIndex();
    const auto bandPass = modeIndex == 1 ? 1.0f : 0.0f;
    const auto highPass = modeIndex == 2 ? 1.0f : 0.0f;
    const auto lowPass = modeIndex != 1 && modeIndex != 2 ? 1.0f : 0.0f;

    // Must come before isModulated() and getNextRealValue(), which read what it sets up. Only the
    // cutoff is started, so the other parameters are read once per call.
    cutoff.startModulation (region.getParameterPoint (0), region.getLength(), numSamples);
    const auto modulated = cutoff.isModulated();
    const auto res = resonance.getRealValue();
    const auto d = drive.getRealValue();
    const auto driveGain = getDriveGain (d);
    const auto ceiling = getDriveCeiling (d);

    // Sets the mode gains, drive and ceiling on every filter, because the modulated loop copies
    // only g, k and normaliser from the first one.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& filter = *filters[(size_t) c];
        filter.reset();
        filter.sampleRate = (float) fs;
        filter.inverseSampleRate = 1.0f / (float) fs;
        filter.lowPassGain = lowPass;
        filter.bandPassGain = bandPass;
        filter.highPassGain = highPass;
        filter.drive = driveGain;
        filter.ceiling = ceiling;
        filter.setCutoffAndResonance (cutoff.getRealValue(), res);
    }

    auto* const* channels = buffer.getArrayOfWritePointers();

    if (! modulated)
    {
        // Fixed coefficients give the same samples whether they are set once or per sample.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& filter = *filters[(size_t) c];
            auto* samples = channels[c];

            for (int i = 0; i < numSamples; ++i)
                samples[i] = filter.processSample (samples[i]);
        }

        return;
    }

    auto& first = *filters[0];

    // Frames are the outer loop because getNextRealValue() steps the cutoff on. With channels
    // outside, the second channel would continue the curve where the first ended instead of
    // repeating it.
    for (int i = 0; i < numSamples; ++i)
    {
        // Every channel gets the same coefficients: work them out once per sample.
        first.setCutoffAndResonance (cutoff.getNextRealValue(), res);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& filter = *filters[(size_t) c];
            filter.g = first.g;
            filter.k = first.k;
            filter.normaliser = first.normaliser;
            channels[c][i] = filter.processSample (channels[c][i]);
        }
    }
}

bool FilterEffect::crossfadesAtRegionEdges() const
{
    return filterIdentity().crossfadesAtRegionEdges;
}
juce::String FilterEffect::getName() const
{
    return filterIdentity().name;
}
juce::Identifier FilterEffect::getType() const
{
    return filterIdentity().type;
}
juce::Colour FilterEffect::getColour() const
{
    return filterIdentity().getColour();
}
juce::String FilterEffect::getParameterName (int index) const
{
    return filterIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> FilterEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    // The deep copy keeps edits to either tree from reaching the other. The clone starts without
    // filters and makes them in its first process() call.
    return std::make_unique<FilterEffect> (state.createCopy(), undoManagerToUse);
}
