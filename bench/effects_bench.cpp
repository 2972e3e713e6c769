// The loop editor's effects on one second of stereo audio at 48 kHz, beside plain JUCE processing
// of the same buffer. The CPU time of a row is the time the effect needs per second of audio;
// "x_realtime" is how many seconds of audio it processes per second.
//
// Every row runs on two signals: "noise" (a second of seeded white noise at half scale) and
// "burst_then_silence" (0.1 s of the noise, then silence), whose decaying tail would slow down
// filters that let their state fall into denormal numbers. The effects guard against that
// themselves; the JUCE rows run as a plain caller would run them, without a guard.
//
// Add an effect with one registerEffectRow call in main().

#include <editor/editor_audio.h>
#include <editor/eq_effect.h>
#include <editor/power_limiter.h>

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>
#include <string>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchChannels = 2;
constexpr int benchSamples = 48000;
constexpr int benchBurstSamples = 4800;

/** Processes the audio in place; made once per row and signal, called once per iteration. */
using EffectRowProcess = std::function<void (EditorAudio&)>;

enum class BenchSignal
{
    noise,
    burstThenSilence
};

juce::AudioBuffer<float> makeBenchSignal (BenchSignal signal)
{
    juce::Random random (4243);
    juce::AudioBuffer<float> buffer (benchChannels, benchSamples);
    buffer.clear();

    const auto length = signal == BenchSignal::noise ? benchSamples : benchBurstSamples;

    for (int channel = 0; channel < benchChannels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);

    return buffer;
}

void runEffectRow (benchmark::State& state, const std::function<EffectRowProcess()>& makeProcess,
                   BenchSignal signal)
{
    const auto input = makeBenchSignal (signal);
    const AudioProcessingSpec spec{{benchSampleRate, 120.0}, 0.0, false};
    auto audio = EditorAudio::create (benchChannels, benchSamples, spec, AudioSourceKind::localFile);
    auto process = makeProcess();

    for (auto _ : state)
    {
        state.PauseTiming();
        auto& samples = audio->getSamplesForWriting();

        for (int channel = 0; channel < benchChannels; ++channel)
            samples.copyFrom (channel, 0, input, channel, 0, benchSamples);

        state.ResumeTiming();

        process (*audio);
        benchmark::DoNotOptimize (audio->getSamples().getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["x_realtime"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
}

/** Registers one row on both signals: "<name>/noise" and "<name>/burst_then_silence". */
void registerEffectRow (const std::string& name, std::function<EffectRowProcess()> makeProcess)
{
    for (const auto& [suffix, signal] : {std::pair{"/noise", BenchSignal::noise},
                                         std::pair{"/burst_then_silence", BenchSignal::burstThenSilence}})
    {
        benchmark::RegisterBenchmark ((name + suffix).c_str(),
                                      [makeProcess, signal = signal] (benchmark::State& state)
                                      { runEffectRow (state, makeProcess, signal); })
            ->Unit (benchmark::kMicrosecond);
    }
}

//==============================================================================
/** An effect and the region it renders, kept alive by the row's process. */
template <typename Effect> struct BenchEffectRender
{
    explicit BenchEffectRender (juce::ValueTree tree)
        : effect (std::move (tree), nullptr),
          region (juce::ValueTree ("effectregion").setProperty ("length", 2.0, nullptr), nullptr, &effect)
    {
    }

    Effect effect;
    EditorEffectRegion region;
};

EffectRowProcess makeFourBandEq()
{
    auto render = std::make_shared<BenchEffectRender<EqEffect>> (juce::ValueTree ("Eq"));
    auto& eq = render->effect;

    struct BandSetting
    {
        int type;
        float hz, db, q;
    };

    const BandSetting settings[] = {
        {EqBandFilter::lowCut, 80.0f, 0.0f, 0.707f},
        {EqBandFilter::bell, 500.0f, 4.0f, 1.0f},
        {EqBandFilter::highShelf, 6000.0f, -3.0f, 0.707f},
        {EqBandFilter::highCut, 15000.0f, 0.0f, 0.707f},
    };

    for (int band = 0; band < EqEffect::numBands; ++band)
    {
        const auto& s = settings[band];
        eq.getFrequency (band).setNormalisedValue (eq.getFrequency (band).toNormalised (s.hz));
        eq.getGain (band).setNormalisedValue (eq.getGain (band).toNormalised (s.db));
        eq.getQ (band).setNormalisedValue (eq.getQ (band).toNormalised (s.q));
        eq.getBandType (band).getValueObject() = s.type * 0.25;
        eq.getBandEnabled (band).getValueObject() = true;
    }

    eq.getMasterGain().setNormalisedValue (eq.getMasterGain().toNormalised (-1.0f));

    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

EffectRowProcess makeStereoLimiter()
{
    auto limiters = std::make_shared<std::array<PowerLimiter, benchChannels>>();

    for (auto& limiter : *limiters)
        limiter.setHalfLife (10.0f, (float)benchSampleRate);

    return [limiters] (EditorAudio& audio)
    {
        juce::ScopedNoDenormals noDenormals;
        auto& buffer = audio.getSamplesForWriting();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto& limiter = (*limiters)[(size_t)channel];
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] = limiter.processSample (samples[i], 0.01f);
        }
    };
}

EffectRowProcess makeFourJuceIirFilters()
{
    using Filter = juce::dsp::IIR::Filter<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    auto filters = std::make_shared<std::vector<Filter>>();
    const Coefficients::Ptr designs[] = {
        Coefficients::makeHighPass (benchSampleRate, 80.0f, 0.707f),
        Coefficients::makePeakFilter (benchSampleRate, 500.0f, 1.0f, juce::Decibels::decibelsToGain (4.0f)),
        Coefficients::makeHighShelf (benchSampleRate, 6000.0f, 0.707f,
                                     juce::Decibels::decibelsToGain (-3.0f)),
        Coefficients::makeLowPass (benchSampleRate, 15000.0f, 0.707f),
    };

    const juce::dsp::ProcessSpec spec{benchSampleRate, (juce::uint32)benchSamples, 1};

    for (int channel = 0; channel < benchChannels; ++channel)
    {
        for (const auto& design : designs)
        {
            filters->emplace_back (design);
            filters->back().prepare (spec);
        }
    }

    return [filters] (EditorAudio& audio)
    {
        auto& buffer = audio.getSamplesForWriting();

        for (auto& filter : *filters)
            filter.reset();

        juce::dsp::AudioBlock<float> block (buffer);

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto channelBlock = block.getSingleChannelBlock (channel);

            for (size_t i = 0; i < 4; ++i)
                (*filters)[channel * 4 + i].process (
                    juce::dsp::ProcessContextReplacing<float> (channelBlock));
        }
    };
}

EffectRowProcess makeGainLoop()
{
    return [] (EditorAudio& audio)
    {
        auto& buffer = audio.getSamplesForWriting();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                samples[i] *= 0.8912509f;
        }
    };
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    registerEffectRow ("eq/four_bands", makeFourBandEq);
    registerEffectRow ("limiter/stereo", makeStereoLimiter);
    registerEffectRow ("juce/four_iir_filters", makeFourJuceIirFilters);
    registerEffectRow ("juce/gain_loop", makeGainLoop);

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
