/*
 * Turns each region's samples into echoes by running every channel against a circular line that is
 * written downwards from its top slot. A call to process() first has prepareForBlock() size and
 * silence the lines and set the filters, then starts the three automation curves, then runs the
 * sample loop, and last records how much it wrote so that the next call can clear just that. The
 * line length, write positions and dirty counts are shared by these steps and only agree when they
 * run in this order. The time conversion is shared by the audio loop and the public getter, and
 * name, type and colour come from one identity record.
 */
#include "delay_effect.h"

#include "editor_audio.h"
#include "editor_effect_region.h"
#include "effect_factory_support.h"

#include <algorithm>
#include <cmath>

namespace
{
const EffectIdentity& delayIdentity()
{
    // Looked up on the first call and kept as a reference. The constructor needs it for the base
    // class, before any member of the effect exists.
    static const auto& identity = requireEffectIdentity ("DELAY");
    return identity;
}

std::vector<double> makeSyncBeats()
{
    std::vector<double> beats;

    // A beat is a quarter note, so a whole note counts four: 3/16 gives 3 * 4 / 16 = 0.75 beats.
    // The order must stay that of getNoteValues(), because getNoteIndex() picks from both tables.
    for (const auto& [numerator, denominator] : DelayEffect::getNoteValues())
        beats.push_back ((numerator * 4.0) / denominator);

    return beats;
}

/** The note value a normalised synced time stands for: round (12 v), half away from zero. */
int getNoteIndex (float normalisedTime)
{
    const auto v = juce::jlimit (0.0f, 1.0f, normalisedTime);
    const auto last = (int) DelayEffect::getNoteValues().size() - 1;
    // With 13 values the last index is 12, so v = 0.5 gives 6 (3/16) and v = 0.125 gives 1.5,
    // which rounds up to 2 (1/24).
    return juce::jlimit (0, last, (int) std::round (last * (double) v));
}

/** Seconds per beat at a tempo, 0 when the tempo cannot give one. */
double getSecondsPerBeat (double tempo)
{
    // Zero serves as the mark for "no tempo": getTimeSecondsAt() tests for it and falls back to
    // the free time.
    return std::isfinite (tempo) && tempo > 0.0 ? 60.0 / tempo : 0.0;
}
} // namespace

// The base class takes the tree first, so the parameters are built on its member `state` and not
// on the argument, which has been moved from.
DelayEffect::DelayEffect (juce::ValueTree&& stateToUse, juce::UndoManager* um)
    : EditorEffect (std::move (stateToUse), um, delayIdentity().numAutomatableParameters),
      cutoffLowPass ("cutoffLowPass", "Cutoff LPF", state, undoManager, "Hz", true,
                     {20.0f, 16000.0f, 1.0f, 0.25f}),
      cutoffHighPass ("cutoffHighPass", "Cutoff HPF", state, undoManager, "Hz", true,
                      {20.0f, 16000.0f, 1.0f, 0.25f}),
      delayMode ("delayMode", "Delay Mode", state, undoManager, juce::StringArray{"Stereo", "Ping"}),
      delaySync ("delaySync", "BPM Sync", state, undoManager, juce::StringArray{"Free", "Sync"}),
      time ("time", "Time", state, undoManager, "", true),
      feedback ("feedback", "Feedback", state, undoManager, "", true),
      mix ("mix", "Mix", state, undoManager, "", true),
      syncBeats (makeSyncBeats())
{
    static const juce::Identifier valueProperty { "value" };
    // Named locals are needed because referTo() takes the tree by non-const reference. A missing
    // "value" property reads as 0, which means free time and stereo.
    auto syncTree = state.getChildWithName (delaySync.getId());
    auto modeTree = state.getChildWithName (delayMode.getId());
    syncPosition.referTo (syncTree, valueProperty, nullptr, 0.0);
    modePosition.referTo (modeTree, valueProperty, nullptr, 0.0);
}

DelayEffect::~DelayEffect() = default;

const std::array<std::pair<int, int>, 13>& DelayEffect::getNoteValues()
{
    static const std::array<std::pair<int, int>, 13> noteValues{{{1, 64},
                                                                 {1, 32},
                                                                 {1, 24},
                                                                 {1, 16},
                                                                 {1, 12},
                                                                 {1, 8},
                                                                 {3, 16},
                                                                 {1, 4},
                                                                 {3, 8},
                                                                 {2, 4},
                                                                 {5, 8},
                                                                 {3, 4},
                                                                 {1, 1}}};
    return noteValues;
}

bool DelayEffect::isTempoSynced() const
{
    return limitEffectPosition (syncPosition.get()) != 0.0;
}

double DelayEffect::getTimeSecondsAt (float normalisedTime, double secondsPerBeat, bool synced) const
{
    // At 120 beats per minute a beat lasts 0.5 s, so v = 0.5 gives 0.75 beats, or 0.375 s.
    if (synced && std::isfinite (secondsPerBeat) && secondsPerBeat > 0.0)
        return secondsPerBeat * syncBeats[(size_t) getNoteIndex (normalisedTime)];

    return timeRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedTime));
}

double DelayEffect::getDelayTimeSeconds (float normalisedTime, double secondsPerBeat) const
{
    return getTimeSecondsAt (normalisedTime, secondsPerBeat, isTempoSynced());
}

juce::String DelayEffect::getTimeText() const
{
    const auto v = (float) time.getNormalisedValue();

    if (isTempoSynced())
    {
        // For v = 0.25 the index is 3 and the text "1/16"; the free branch below gives 0.01 + 0.99
        // * 0.25^4 s, shown as "13.9ms".
        const auto& [numerator, denominator] = getNoteValues()[(size_t) getNoteIndex (v)];
        return juce::String (numerator) + "/" + juce::String (denominator);
    }

    return juce::String (1000.0 * timeRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, v)), 1) + "ms";
}

void DelayEffect::prepareForBlock (double sampleRate, int numChannels)
{
    // A power of two lets positions wrap with a bit mask. At 48000 Hz six seconds are 288000
    // samples, which rounds up to 524288 slots.
    const auto length = juce::nextPowerOfTwo ((int) std::ceil (6.0 * sampleRate));

    // At another length the old contents lie elsewhere in the line: clear all of it.
    if (length != lineLength)
        std::fill (dirtySlots.begin(), dirtySlots.end(), -1);

    lineLength = length;

    // Existing channels keep their dirty counts, while new ones start at -1 so that their first
    // use clears the whole line.
    if ((int) lines.size() < numChannels)
    {
        lines.resize ((size_t) numChannels);
        writePositions.resize ((size_t) numChannels);
        dirtySlots.resize ((size_t) numChannels, -1);
    }

    // Both filter lists grow together, so testing the size of one is enough.
    while ((int) lowPasses.size() < numChannels)
    {
        lowPasses.push_back (std::make_unique<ZFilter_SVF_TwoPole_TanDrive> ("Filter_SVF_TwoPole (LPF)"));
        highPasses.push_back (std::make_unique<ZFilter_SVF_TwoPole_TanDrive> ("Filter_SVF_TwoPole (LPF)"));
    }

    const auto lowCutoff = cutoffLowPass.getRealValue();
    const auto highCutoff = cutoffHighPass.getRealValue();

    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = lines[(size_t) c];
        auto& dirty = dirtySlots[(size_t) c];

        // A line may stay longer than lineLength after a higher rate; only its first lineLength
        // slots are then in use, so wrapping must go by lineLength and not by the vector's size.
        // Growing keeps old samples, hence the full clear.
        if ((int) line.size() < lineLength)
        {
            line.resize ((size_t) lineLength);
            dirty = -1;
        }

        // The line starts silent as a new one would. A call that starts at the top and writes n
        // slots leaves slots top - n .. top - 1 dirty; the rest are still 0.
        if (dirty < 0 || dirty >= lineLength - 1)
            std::fill_n (line.begin(), lineLength, 0.0f);
        else
            std::fill_n (line.begin() + (lineLength - 1 - dirty), dirty, 0.0f);

        dirty = 0;
        // Writing steps down before it stores, so the first sample lands in the slot below the
        // top. The clearing range above relies on this start.
        writePositions[(size_t) c] = lineLength - 1;

        for (auto* filter : {lowPasses[(size_t) c].get(), highPasses[(size_t) c].get()})
        {
            filter->reset();
            filter->sampleRate = (float) sampleRate;
            filter->inverseSampleRate = 1.0f / (float) sampleRate;
            filter->drive = 1.0f;
            filter->ceiling = 2.0f;
        }

        auto& lowPass = *lowPasses[(size_t) c];
        // One filter class does both jobs: the three output gains select which response is heard.
        lowPass.lowPassGain = 1.0f;
        lowPass.bandPassGain = 0.0f;
        lowPass.highPassGain = 0.0f;
        lowPass.setCutoffAndResonance (lowCutoff, 0.0f);

        auto& highPass = *highPasses[(size_t) c];
        highPass.lowPassGain = 0.0f;
        highPass.bandPassGain = 0.0f;
        highPass.highPassGain = 1.0f;
        highPass.setCutoffAndResonance (highCutoff, 0.0f);
    }
}

// Channels beyond numChannels keep their earlier counts. After a stereo call followed by a mono
// one, the second line still holds old echoes, and its count lets the next stereo call clear them.
void DelayEffect::noteWrittenSlots (int numChannels, int numSamples) noexcept
{
    // In either mode each line of the block's channels gets one slot a sample, going down from
    // the top; past a whole line every slot is dirty.
    for (int c = 0; c < numChannels; ++c)
        dirtySlots[(size_t) c] = numSamples < lineLength - 1 ? numSamples : -1;
}

void DelayEffect::process (EditorAudio& audio, int, const EditorEffectRegion& region)
{
    auto& buffer = audio.getSamplesForWriting();
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto fs = audio.getSpec().timebase.sampleRate;

    // Leaving before prepareForBlock() keeps the dirty counts of the last call valid, and past
    // this point lines[0] is sure to exist.
    if (numChannels <= 0 || numSamples <= 0 || ! std::isfinite (fs) || fs <= 0.0)
        return;

    // Decaying repeats shrink towards denormal floats, which can be very slow to compute with;
    // they are flushed to zero until process() returns.
    const juce::ScopedNoDenormals noDenormals;
    prepareForBlock (fs, numChannels);

    const auto regionLength = region.getLength();
    // The point indices 0, 1 and 2 fix the automation order as time, feedback, mix.
    time.startModulation (region.getParameterPoint (0), regionLength, numSamples);
    feedback.startModulation (region.getParameterPoint (1), regionLength, numSamples);
    mix.startModulation (region.getParameterPoint (2), regionLength, numSamples);

    // The cross-feed writes a second line, which a one-channel block does not have.
    const auto pingPong = limitEffectPosition (modePosition.get()) == 1.0 && numChannels > 1;
    const auto secondsPerBeat = getSecondsPerBeat (audio.getSpec().timebase.tempo);
    const auto mask = lineLength - 1;

    auto delayInSamples = [&] (float v)
    {
        // Beyond any line the delay only matters modulo its length; the limit keeps the
        // rounding below in range for the slowest tempos.
        return juce::jlimit (0.0, 1.0e12, getDelayTimeSeconds (v, secondsPerBeat) * fs);
    };

    // These starting values hold for the whole block unless the parameter is modulated; the loop
    // then replaces them at each sample.
    auto d = delayInSamples ((float) time.getNormalisedValue());
    auto t = (float) feedback.getNormalisedValue();
    auto m = (float) mix.getNormalisedValue();
    // Both signals are at full level at m = 0.5, and moving away from there fades only one: m =
    // 0.25 gives wet 0.5 and dry 1, m = 0.75 gives wet 1 and dry 0.5.
    auto wet = juce::jmin (2.0f * m, 1.0f);
    auto dry = juce::jmin (2.0f - 2.0f * m, 1.0f);

    auto* const* channels = buffer.getArrayOfWritePointers();
    // These pointers stay valid because nothing resizes the lines during the loop.
    auto* line0 = lines[0].data();
    auto* line1 = pingPong ? lines[1].data() : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        if (time.isModulated())
            d = delayInSamples (time.getNextRealValue());

        if (feedback.isModulated())
            t = feedback.getNextRealValue();

        if (mix.isModulated())
        {
            m = mix.getNextRealValue();
            wet = juce::jmin (2.0f * m, 1.0f);
            dry = juce::jmin (2.0f - 2.0f * m, 1.0f);
        }

        // The mask takes the delay modulo the line. At 48000 Hz a 24 s delay is 1152000 samples
        // and wraps to 103424 in a line of 524288.
        const auto a = (int) (std::llround (d) & (long long) mask);

        // Channel 0 must run first in ping-pong mode: it moves both write positions and stores
        // into slots that channel 1 then uses.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& sample = channels[c][i];
            const auto x = sample;
            auto* line = lines[(size_t) c].data();
            auto& position = writePositions[(size_t) c];

            // Read before this sample's write, so the echo arrives a + 1 samples later.
            const auto delayed = line[(a + position) & mask];
            const auto entering = highPasses[(size_t) c]->processSample (lowPasses[(size_t) c]->processSample (x));
            sample = delayed * wet + x * dry;

            if (! pingPong)
            {
                position = (position - 1) & mask;
                // The input enters at full level and only the echo is scaled, so with t = 0.5 a
                // single click returns at 1, 0.5, 0.25 and so on.
                line[position] = delayed * t + entering;
            }
            else if (c == 0)
            {
                position = (position - 1) & mask;
                // Assigning discards what the slot held a whole line ago; the right channel adds
                // its share to the same slot later in this sample.
                line0[position] = entering;
                // Moving the right position here means channel 1 reads after the step, so an echo
                // crosses from left to right in a samples.
                auto& rightPosition = writePositions[1];
                rightPosition = (rightPosition - 1) & mask;
                line1[rightPosition] = delayed;
            }
            else
            {
                // The crossing to the right is unscaled, so both passes' feedback is applied here.
                // With t = 0.5 a left click is heard left at 1, right at 1, left at 0.25, right at
                // 0.25.
                line0[writePositions[0]] += delayed * t * t + entering;
            }
        }
    }

    // prepareForBlock() has set the counts to 0, so a return added between the loop and this call
    // would leave old echoes in the next region.
    noteWrittenSlots (numChannels, numSamples);
}

bool DelayEffect::crossfadesAtRegionEdges() const
{
    return delayIdentity().crossfadesAtRegionEdges;
}
juce::String DelayEffect::getName() const
{
    return delayIdentity().name;
}
juce::Identifier DelayEffect::getType() const
{
    return delayIdentity().type;
}
juce::Colour DelayEffect::getColour() const
{
    return delayIdentity().getColour();
}
juce::String DelayEffect::getParameterName (int index) const
{
    return delayIdentity().getParameterName (index);
}

std::unique_ptr<EditorEffect> DelayEffect::clone (juce::UndoManager* undoManagerToUse) const
{
    // createCopy() copies the tree deeply, so later edits to one effect do not reach the other.
    // Lines and filters are not carried over; the clone grows its own on its first process() call.
    return std::make_unique<DelayEffect> (state.createCopy(), undoManagerToUse);
}
