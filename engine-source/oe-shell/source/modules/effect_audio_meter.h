#pragma once

#include <engine/audio_bus.h>
#include <engine/effect.h>

#include <cstdint>

namespace OndrelEngine
{

/** "EffectAudioMeter": measures its bus once per block into the values of the meter a script
    control attached to it, and never changes the audio: per-channel peak levels, a stereo
    correlation with a peak level, or the octave-band levels of the mono sum from a decimating
    half-band analyser. Without an attached meter it neither reads nor marks the bus. While a
    silent bus lets the values fall, it keeps the bus marked as carrying signal; once they are
    all but gone it clears them and leaves the bus alone. */
class EffectAudioMeter : public Effect
{
public:
    explicit EffectAudioMeter (void* parent) noexcept;
    ~EffectAudioMeter() override { freeTexts(); }

    void prepare (EngineContext& engineContext) override;
    void process (AudioBus& bus, int32_t frames) override;

    enum Mode : int32_t
    {
        peakLevel = 0,
        correlation,
        spectrum
    };

    static constexpr int32_t modeRow = 3;
    static constexpr int maxBands = 14;
    /** The bands published: band 0 (below the lowest split) and the nine octaves above it. */
    static constexpr int publishedBands = 10;

    static const Param table[];

    int32_t mode = peakLevel;

    /** One octave of the analyser: two first-order allpass branches acting on every second
        input (their sum is twice the lower half band, their difference twice the upper), the
        held previous input and the band's peak. */
    struct Band
    {
        float p1, p2, q1, q2, held, peak;
    };

    /** The sum of the published values ("Correlation": the running peak). */
    float levelSum = 0.0f;
    Band bands[maxBands]{};
    /** The top band (fs/4 to fs/2): 9 up to 64 kHz, 10 up to 128 kHz, 11 above. */
    int32_t topBand = 9;
    int32_t sampleCounter = 0;
    int32_t period = 256;
    float lastLowOutput = 0.0f;

private:
    void measurePeaks (const AudioBus& bus, int n, double decay) noexcept;
    void measureCorrelation (const AudioBus& bus, int n, double decay) noexcept;
    void measureSpectrum (const AudioBus& bus, int n) noexcept;
};

} // namespace OndrelEngine
