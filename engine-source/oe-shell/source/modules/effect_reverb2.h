#pragma once

#include <modules/reverb2_network.h>

#include <engine/audio/float_buffer.h>
#include <engine/audio_bus.h>
#include <engine/effect.h>
#include <engine/engine_context.h>

#include <cstdint>
#include <memory>

namespace OndrelEngine
{

/** One reverb character: the input diffuser, the network and its sixteen lines and taps. */
struct Reverb2Mode
{
    int16_t diffusion;     ///< the Diffusion row's percent that selecting the mode stores
    int16_t c1, c2;        ///< diffuser coefficient percentages
    int16_t diffuser[4];   ///< diffuser lengths
    int16_t diffuserScale; ///< diffuser length scale, 1/10000
    int16_t network;       ///< network type 0..7
    int16_t negative;      ///< nonzero: negative feedback
    int16_t coefficient;   ///< network coefficient, percent
    int16_t lengths[16];   ///< line lengths in samples at 44.1 kHz and Size 100 %
    int16_t leftGains[16]; ///< tap gains, used unscaled
    int16_t rightGains[16];
};

/** The 43 modes, indexed by the "Mode" row. */
extern const Reverb2Mode reverb2ModeTable[43];

//==============================================================================
/** "EffectReverb2": the bus reverb of 43 modes. The stereo input is summed to mono, pre-delayed
    (50 ms crossfades between delays), shaped by a mid-band resonator and a two-pole high cut,
    diffused by four allpasses and fed to the mode's network; the wet stereo result is
    high-passed, width-adjusted and mixed onto the dry signal in place.

    Every buffer is sized at prepare for the largest Size and Pre Delay; a change of Mode or Size
    fades the wet signal out, rebuilds the lines in one block and fades back in.

    The play edition has its own rows ("playTable") and a plainer reverb: the mono sum passes up to
    four allpass diffusers into eight feedback delay lines whose differences are added onto the
    two channels. */
class EffectReverb2 : public Effect
{
public:
    explicit EffectReverb2 (void* parent) noexcept;
    ~EffectReverb2() override { freeTexts(); }

    bool setParameter (int32_t row, const ValueRef& ref) override;
    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    static const Param table[];
    static const Param playTable[];
    static constexpr int32_t numModes = 43;

    /** The scale of the mode lengths: 0.25 × 8^Size times the rate factor (a whole multiple of
        44 kHz from there up, so 44.1 and 48 kHz share their lengths). */
    static double lengthScale (double sampleRate, double size) noexcept;

    // Rows.
    int32_t mode = 0;
    double preDelay = 0.0, time = 0.5, size = 0.66667, lowCut = 0.25, midGain = 0.5, midFreq = 0.75,
           highCut = 0.75, lowFreq = 0.5, lowMult = 0.5, highDamp = 1.0, diffusion = 0.65, modulation = 0.0,
           width = 0.6667, dry = 1.0, wet = 0.629960525, mix = 0.5, inputTrim = 1.0;

    // The selected mode.
    Reverb2Network network;
    float diffuserC1 = 0.0f, diffuserC2 = 0.0f;
    int32_t diffuserLengths[4]{};
    int32_t diffuserScale = 0;
    bool negativeFeedback = false;

    // Rebuilds: pending while the counts differ.
    uint32_t rebuildRequests = 1;
    uint32_t rebuildsApplied = 0;

    // Diffuser: four allpasses over one ring, five cursors spaced by their lengths.
    std::unique_ptr<float[]> ring;
    int32_t ringSize = 0;
    int32_t cursors[5]{};
    int32_t stageLengths[4]{1, 1, 1, 1};

    // Pre-delay and its crossfade.
    FloatBuffer preDelayBuffer;
    int32_t oldHead = 0, newHead = 0;
    float fade = 0.0f;
    int32_t modulationLength = 0;

    // Filters.
    float midState1 = 0.0f, midState2 = 0.0f, midPrevious = 0.0f, midCoefficient = 0.0f, midBoost = 0.0f;
    float highCut1 = 1.0f, highCut2 = 1.0f, highState1 = 0.0f, highState2 = 0.0f;
    float lowCutCoefficient = 0.0f, lowCutLeft = 0.0f, lowCutRight = 0.0f;

    ValueRamp inputGain, widthRamp, dryRamp, wetRamp;
    float dryGain = 1.0f, wetGain = 1.0f;

    int32_t tailCounter = -1;
    int32_t tailLength = 0;

    /** The play edition's rows and state. */
    struct PlayReverb
    {
        static constexpr int32_t numLines = 8;

        double size = 0.5;
        double lineScales[7] = {0.86333, 0.75, 0.63, 0.51667, 0.37333, 0.23667, 0.23667};
        double feedback = 0.5;
        double diffusion = 0.1672;
        double diffuserScales[3] = {0.6059, 0.4073, 0.2847};
        double diffuserFeedback = 0.5;
        int32_t diffuserScaleOn = 0;

        /** Each line delays by its own length, up to 0.4 s at the prepared rate. */
        ReverbLine lines[numLines];
        float outputs[numLines]{};
        std::unique_ptr<float[]> diffuserMemory;
        int32_t diffuserCapacity = 0;
        AllPassStage diffusers[4];
    };

    PlayReverb play;
    const bool playEdition;

private:
    bool setPlayParameter (int32_t row) noexcept;
    void preparePlay() noexcept;
    void rebuildPlay() noexcept;
    void processPlay (AudioBus& bus, int32_t n) noexcept;

    void loadMode() noexcept;
    void updateDecay() noexcept;
    void updateFilters() noexcept;
    void updateMidBand() noexcept;
    void updateModulation() noexcept;
    void updateTaps() noexcept;
    void updateInputGain() noexcept;
    void updateWet() noexcept;
    void updateDry() noexcept;
    void rebuild() noexcept;
    void nextPreDelayFade() noexcept;
    int32_t preDelaySamples() const noexcept;
    bool rebuildPending() const noexcept { return rebuildRequests != rebuildsApplied; }

    float workLeft[Reverb2Network::maxBlock]{};
    float workRight[Reverb2Network::maxBlock]{};
    float spare[EngineContext::engineBlockSize]{};
};

} // namespace OndrelEngine
