/*
 * Renders each voice as a stack of phases that step once per sample, with the goals worked out
 * once a block and the gains ramped between blocks. Row changes pass through setParameter, which
 * refreshes the step ratios processVoice reads. startVoice has to come first: it sets the
 * increment scale, the pitch pointer and the negative mix gain that marks a first block. Gains,
 * phases and pending corrections live in the voice's state, while the phase relation lives in the
 * module, so the voice rendered last sets it for the next one to start.
 */
#include <modules/filter_super_osc.h>

#include <modules/oscillator_support.h>

#include <engine/edition.h>
#include <engine/random.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>

namespace OndrelEngine
{
namespace
{
using PT = ParameterType;
using PK = ParameterKind;

/** The largest increment: each saw wraps at most once per sample. */
constexpr float maxIncrement = 0.3501f;

/** A phase in -0.5..0.5 from one draw of the engine's generator, or of the 15-bit one. */
float drawPhase (bool small) noexcept
{
    // Both scales bring the draw to 0..1 before centring it: 0 gives -0.5 and 32767 gives 0.5. The
    // constant below is 2^-31, matching the 31 bits the mask keeps.
    if (small)
        return static_cast<float> (drawRandom15()) * (1.0f / 32767.0f) - 0.5f;

    return static_cast<float> (drawEngineRandom() & 0x7fffffffu) * 4.656613e-10f - 0.5f;
}
} // namespace

// clang-format off
const Param FilterSuperOsc::table[] = {
    moduleTypeRow ("FilterSuperOsc"),
    voiceBypassParam,
    voiceModRoutingsParam,
    {"Oscillators", nullptr, 1, 4, 7, 0u, 1, PT::Integer, 0, nullptr, nullptr},
    {"Tune", nullptr, -36, 0.5, 36, 0u, 1, PT::Normalized, PK::Decimals2, nullptr, nullptr},
    {"Detune", "%", 0, 0.25, 100, 0u, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Mix", "%", 0, 0.5, 100, ParameterFlags::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    {"Sub", "%", 0, 0, 100, ParameterFlags::Modulated, 1, PT::Normalized, PK::Decimals0, nullptr, nullptr},
    endOfParams,
};
// clang-format on

FilterSuperOsc::FilterSuperOsc (void* owner) noexcept
    : VoiceFilterBase (owner), playEdition (getEdition() == Edition::play)
{
    // One slot per table row, in table order; the first field sits at index 3, as oscillatorsRow
    // does.
    void* const storage[] = {nullptr, nullptr, nullptr, &oscillators, &tune, &detune, &mix, &sub};
    bindParameters (table, storage);
}

FilterSuperOsc::~FilterSuperOsc()
{
    freeTexts();
}

bool FilterSuperOsc::setParameter (int32_t row, const ValueRef& ref)
{
    // A refused value returns before the ratios are touched.
    if (!VoiceFilterBase::setParameter (row, ref))
        return false;

    if (row == oscillatorsRow || row == detuneRow)
        setRatios();

    return true;
}

void FilterSuperOsc::setRatios() noexcept
{
    // Steps between neighbouring saws for each count (the spread comes on top); ratios beyond
    // the count keep their values.
    static constexpr float steps[maxOscillators + 1][maxOscillators - 1] = {
        {},
        {},
        {1.0f},
        {0.9935f, 1.0065426f},
        {0.9923f, 1.01f, 0.997782f},
        {0.9923f, 1.011f, 0.9941f, 1.0017203f},
        {0.9923f, 1.011f, 1.0f, 0.9941f, 1.0037038f},
        {1.0f, 0.9923f, 1.011f, 1.0f, 0.9941f, 1.0037038f},
    };

    // A count of 4 fills ratios[0..2] from row 4; a count of 1 fills nothing, as a single saw has
    // no neighbour.
    const int32_t count = limitRowInteger (oscillators, 1, maxOscillators);

    for (int32_t i = 0; i + 1 < count; ++i)
        ratios[i] = steps[count][i];
}

void FilterSuperOsc::prepare (EngineContext&, int, int, int) noexcept
{
    relation = 0.33f;
}

int32_t FilterSuperOsc::getVoiceStateBytes() const noexcept
{
    return static_cast<int32_t> (sizeof (VoiceData));
}

void FilterSuperOsc::startVoice (void*& slotState, Voice& voice, float samplePeriod) noexcept
{
    baseIncrement = oscillatorLowestNote * samplePeriod;
    auto* state = static_cast<VoiceData*> (takeVoiceState (slotState, voice, getVoiceStateBytes()));

    if (state == nullptr)
        return;

    resetSums (state->sums);
    // Kept as a pointer, so each block reads the pitch as it stands then.
    state->pitch = &voice.getControlBlock (1).pitch;
    state->mixGain = -1.0f;
}

void FilterSuperOsc::processVoice (void* slotState, VoiceWorkBuffers& work, int frames,
                                   int& channels) noexcept
{
    auto* state = stateToProcess<VoiceData> (slotState);

    if (state == nullptr)
        return;

    auto& s = *state;
    const int32_t count = limitRowInteger (oscillators, 1, maxOscillators);
    const float f0 = tunedIncrement (*s.pitch, s.sums[tuneTarget], tune, baseIncrement);

    const float spreadDepth = clampUnit (static_cast<float> (detune) + s.sums[detuneTarget]);
    // Full detune gives 0.9439, the default 0.25 about 0.9965; squaring the depth makes low
    // settings finer.
    const float spread = 1.0f - 0.0561258f * spreadDepth * spreadDepth;
    const float mixGoal = squaredGain (static_cast<float> (mix) * s.sums[mixTarget]);
    const float subGoal = squaredGain (static_cast<float> (sub) * s.sums[subTarget]);
    resetSums (s.sums);

    if (s.mixGain < 0.0f)
    {
        s.mixGain = mixGoal;
        s.subGain = subGoal;

        // All seven are drawn whatever the count, so saws added while the voice sounds have a
        // phase too. Saw 0 comes after because it needs saw 1: relation 0.33 and phase 0.4 make
        // 2.23, which wraps to 0.23 and gives -0.27. The 1.5 keeps the argument of fmod from going
        // negative.
        for (int i = 1; i < maxOscillators; ++i)
            s.phases[i] = drawPhase (playEdition);

        // With detune, saw 0 takes the relation the last rendered voice left, so that every note
        // starts with the same beating.
        s.phases[0] = spreadDepth == 0.0f ? drawPhase (playEdition)
                                          : std::fmod (relation + s.phases[1] + 1.5f, 1.0f) - 0.5f;
        s.subBits = playEdition ? static_cast<uint32_t> (drawRandom15()) : drawEngineRandom() & 0x7fffffffu;
    }

    float increments[maxOscillators];
    // Starting at spread^-(count - 1) and multiplying by spread² per saw centres the stack on f0:
    // four saws get the powers -3, -1, 1 and 3, times their ratios.
    increments[0] = belowOr (f0 * std::pow (spread, -static_cast<float> (count - 1)), maxIncrement);
    float offset = increments[0];

    for (int i = 0; i + 1 < count; ++i)
    {
        increments[i + 1] = increments[i] * ratios[i] * spread * spread;
        offset += increments[i + 1];
    }

    // Each saw's sub square adds ±0.25; the offset takes out the mean the corrections add.
    offset *= -1.5f;
    // Every square starts as low (-0.25) and each set bit lifts its own to +0.25. The loop below
    // then only adjusts this sum when a bit flips.
    float subLevel = -static_cast<float> (count) * 0.25f;

    for (int i = 0; i < count; ++i)
        if ((s.subBits >> i) & 1u)
            subLevel += 0.5f;

    const float mixStep = (mixGoal - s.mixGain) / 64.0f;
    const float subStep = (subGoal - s.subGain) / 64.0f;
    frames = std::clamp (frames, 0, VoiceWorkBuffers::maxFrames);
    float* left = work.channels[0];
    float* right = channels >= 2 ? work.channels[1] : nullptr;
    float m = s.mixGain;
    float sg = s.subGain;
    float c0 = s.corrections[0];
    float c1 = s.corrections[1];

    for (int n = 0; n < frames; ++n)
    {
        float sum = offset;
        float c2 = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            float q = s.phases[i] + increments[i];

            if (q >= 0.5f)
            {
                // The saw wraps: its drop (with the sub square's edge) is spread over this and the
                // next two samples.
                s.subBits ^= 1u << i;
                float drop;

                // A square going low falls by 0.5 together with the saw, so the drops add; one
                // going high works against the saw's drop. Flipping once per wrap is what puts the
                // square an octave below.
                if (((s.subBits >> i) & 1u) == 0)
                {
                    subLevel -= 0.5f;
                    drop = m + 0.5f * sg;
                }
                else
                {
                    subLevel += 0.5f;
                    drop = m - 0.5f * sg;
                }

                // The part of a sample passed since the wrap. For k = 0.5 the three samples
                // receive 1.0625, 0.5 and -0.0625 of the drop. Their total is drop × (2 - k), on
                // average 1.5 drops per wrap, which is where the factor -1.5 of the offset comes
                // from.
                const float k = (q - 0.5f) / increments[i];
                const float r = 0.25f * drop * (k * k - k);
                c0 += drop - r;
                c1 += drop - k * drop;
                c2 += r;
                q -= 1.0f;
            }

            s.phases[i] = q;
            sum += q;
        }

        // The corrections already contain the gains through drop, so c0 is added unscaled.
        const float out = sum * m + c0 + sg * subLevel;
        left[n] += out;

        if (right != nullptr)
            right[n] += out;

        m += mixStep;
        sg += subStep;
        // Moves the pending corrections one sample nearer; what is left after the last frame is
        // stored for the next block.
        c0 = c1;
        c1 = c2;
    }

    s.mixGain = m;
    s.subGain = sg;
    s.corrections[0] = c0;
    s.corrections[1] = c1;
    relation = s.phases[0] - s.phases[1];
}
} // namespace OndrelEngine
