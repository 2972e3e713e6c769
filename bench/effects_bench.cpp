// The loop editor's effects on one second of stereo audio at 48 kHz, beside plain JUCE processing
// of the same buffer. The CPU time of a row is the time the effect needs per second of audio;
// "x_realtime" is how many seconds of audio it processes per second.
//
// Every row runs on two signals: "noise" (seeded white noise at half scale) and
// "burst_then_silence" (0.1 s of the noise, then silence), whose decaying tail would slow down
// filters that let their state fall into denormal numbers. The effects guard against that
// themselves; the JUCE rows run as a plain caller would run them, without a guard.
//
// The track effect entry rows render 30 s at a time; their CPU time per second of audio is
// the row's time divided by 30 (or 1 / x_realtime).
//
// Add an effect with one registerEffectRow call in main().

#include <editor/compressor_two_effect.h>
#include <editor/convolution_effect.h>
#include <editor/delay_effect.h>
#include <editor/editor_audio.h>
#include <editor/editor_effect_region.h>
#include <editor/editor_track_effect.h>
#include <editor/eq_effect.h>
#include <editor/filter_effect.h>
#include <editor/grain_stretch_effect.h>
#include <editor/panner_effect.h>
#include <editor/power_limiter.h>
#include <editor/reverb_effect.h>
#include <editor/stop_reverse_effect.h>
#include <editor/vinyl_stop_effect.h>

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <functional>
#include <string>
#include <thread>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int benchChannels = 2;
// Samples per channel in one second, so it has to change together with benchSampleRate. Several
// JUCE rows also pass it to prepare() as their largest block. They are registered at the default
// of one second, and running one of them longer means preparing it for a longer block, as
// makeJuceCompressorAndLimiter does.
constexpr int benchSamples = 48000;
constexpr int benchBurstSamples = 4800;

/** Processes the audio in place; made once per row and signal, called once per iteration. */
using EffectRowProcess = std::function<void (EditorAudio&)>;

enum class BenchSignal
{
    noise,
    burstThenSilence
};

// The fixed seed gives each run the same samples, so timings from different runs compare like with
// like. Channels are filled one after the other from a single random sequence, which makes left
// and right differ. nextFloat() lies in [0, 1), so the values lie in [-0.5, 0.5).
juce::AudioBuffer<float> makeBenchSignal (BenchSignal signal, int numSamples)
{
    juce::Random random (4243);
    juce::AudioBuffer<float> buffer (benchChannels, numSamples);
    buffer.clear();

    // The burst keeps its 4800 samples however long the row is: a 30 s row has 0.1 s of noise
    // followed by 29.9 s of zeros. The buffer was cleared above because the loop below writes no
    // further than this length, which must not exceed numSamples.
    const auto length = signal == BenchSignal::noise ? numSamples : benchBurstSamples;

    for (int channel = 0; channel < benchChannels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample (channel, i, random.nextFloat() - 0.5f);

    return buffer;
}

// Runs one row. The input, the audio object and the effect are made before the timed loop, so
// building, parameter setting and convolution warm-up stay out of the result. The benchmark
// library may call this function several times while it settles the iteration count, and each call
// builds a new process through makeProcess.
void runEffectRow (benchmark::State& state, const std::function<EffectRowProcess()>& makeProcess,
                   BenchSignal signal, int seconds)
{
    // For a 30 s row this is 48000 * 30 = 1,440,000 samples per channel, handed to the process as
    // a single block.
    const auto numSamples = benchSamples * seconds;
    const auto input = makeBenchSignal (signal, numSamples);
    const AudioProcessingSpec spec{{benchSampleRate, 120.0}, 0.0, false};
    auto audio = EditorAudio::create (benchChannels, numSamples, spec, AudioSourceKind::localFile);
    auto process = makeProcess();

    for (auto _ : state)
    {
        // The process overwrites its input, so the original signal is copied back before each
        // pass. Without that, the second pass would work on the output of the first, and gains or
        // tails would build up from pass to pass. The copy is kept off the clock.
        state.PauseTiming();
        auto& samples = audio->getSamplesForWriting();

        for (int channel = 0; channel < benchChannels; ++channel)
            samples.copyFrom (channel, 0, input, channel, 0, numSamples);

        state.ResumeTiming();

        process (*audio);
        // Nothing reads the rendered audio. These two calls make the compiler treat the samples as
        // used and memory as observed, so it can't drop the work being timed.
        benchmark::DoNotOptimize (audio->getSamples().getReadPointer (0));
        benchmark::ClobberMemory();
    }

    // The library multiplies this value by the iteration count and divides by the measured time.
    // Ten passes over 30 s that take 1.5 s of CPU time give 30 * 10 / 1.5 = 200.
    state.counters["x_realtime"] = benchmark::Counter ((double) seconds, benchmark::Counter::kIsIterationInvariantRate);
}

/** Registers one row on both signals: "<name>/noise" and "<name>/burst_then_silence", each
    that many seconds long.
*/
void registerEffectRow (const std::string& name, std::function<EffectRowProcess()> makeProcess, int seconds = 1)
{
    // std::pair deduces const char* for both suffixes, which gives the two entries one type and
    // lets them form a list although the texts differ in length.
    for (const auto& [suffix, signal] : {std::pair{"/noise", BenchSignal::noise},
                                         std::pair{"/burst_then_silence", BenchSignal::burstThenSilence}})
    {
        // The lambda runs long after this function has returned, so it holds makeProcess and
        // seconds by value. signal is a structured binding, which C++17 doesn't let a lambda
        // capture by its plain name, hence the copy under the same name.
        benchmark::RegisterBenchmark ((name + suffix).c_str(),
                                      [makeProcess, signal = signal, seconds] (benchmark::State& state)
                                      { runEffectRow (state, makeProcess, signal, seconds); })
            ->Unit (benchmark::kMicrosecond);
    }
}

//==============================================================================
/** An effect and the region it renders, kept alive by the row's process. */
template <typename Effect> struct BenchEffectRender
{
    // The region is 2 beats long, which at the 120 BPM of the processing spec is exactly the one
    // second that a default row renders. Both objects get a null undo manager.
    explicit BenchEffectRender (juce::ValueTree tree)
        : effect (std::move (tree), nullptr),
          region (juce::ValueTree ("effectregion").setProperty ("length", 2.0, nullptr), nullptr, &effect)
    {
    }

    // Declared before the region, which takes its address: members are built in this order and
    // destroyed in reverse, so the effect outlives the region that points to it. The address also
    // means the pair has to stay where it is, which the factories ensure by holding it in a
    // shared_ptr.
    Effect effect;
    EditorEffectRegion region;
};

// Builds the EQ with the same four bands as makeFourJuceIirFilters, so a change to one set of
// bands belongs in the other too. The master gain set here has no counterpart in the JUCE chain.
EffectRowProcess makeFourBandEq()
{
    auto render = std::make_shared<BenchEffectRender<EqEffect>> (juce::ValueTree ("Eq"));
    auto& eq = render->effect;

    struct BandSetting
    {
        int type;
        float hz, db, q;
    };

    // Indexed by band in the loop below, so it needs an entry for each of EqEffect::numBands
    // bands.
    const BandSetting settings[] = {
        {EqBandFilter::lowCut, 80.0f, 0.0f, 0.707f},
        {EqBandFilter::bell, 500.0f, 4.0f, 1.0f},
        {EqBandFilter::highShelf, 6000.0f, -3.0f, 0.707f},
        {EqBandFilter::highCut, 15000.0f, 0.0f, 0.707f},
    };

    for (int band = 0; band < EqEffect::numBands; ++band)
    {
        const auto& s = settings[band];
        // Settings are written in hertz, decibels and Q, and each parameter converts them to its
        // own normalised position before taking them.
        eq.getFrequency (band).setNormalisedValue (eq.getFrequency (band).toNormalised (s.hz));
        eq.getGain (band).setNormalisedValue (eq.getGain (band).toNormalised (s.db));
        eq.getQ (band).setNormalisedValue (eq.getQ (band).toNormalised (s.q));
        // The type goes in as a normalised value, a quarter per step: type 2 is stored as 0.5.
        eq.getBandType (band).getValueObject() = s.type * 0.25;
        eq.getBandEnabled (band).getValueObject() = true;
    }

    eq.getMasterGain().setNormalisedValue (eq.getMasterGain().toNormalised (-1.0f));

    // std::function needs a copyable callable, so the lambda holds the effect through a
    // shared_ptr. Copies of the process share one effect, which lives until the last copy is gone.
    // The other factories rely on the same pattern.
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

// Uses one limiter per channel, so that neither channel's level affects the other. The limiters
// aren't reset between calls: each pass starts from the state the previous one left. The buffer
// may have no more than benchChannels channels, the size of the array.
EffectRowProcess makeStereoLimiter()
{
    auto limiters = std::make_shared<std::array<PowerLimiter, benchChannels>>();

    for (auto& limiter : *limiters)
        limiter.setHalfLife (10.0f, (float)benchSampleRate);

    return [limiters] (EditorAudio& audio)
    {
        // The limiter is called sample by sample here, without an effect's process() around it, so
        // this row sets its own guard against denormals for the silent signal.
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

    // Holds eight mono filters in channel order: the four designs for the left channel at 0 to 3,
    // then the four for the right at 4 to 7. The filters of one design share its coefficients,
    // while each keeps its own state.
    auto filters = std::make_shared<std::vector<Filter>>();
    const Coefficients::Ptr designs[] = {
        Coefficients::makeHighPass (benchSampleRate, 80.0f, 0.707f),
        Coefficients::makePeakFilter (benchSampleRate, 500.0f, 1.0f, juce::Decibels::decibelsToGain (4.0f)),
        Coefficients::makeHighShelf (benchSampleRate, 6000.0f, 0.707f,
                                     juce::Decibels::decibelsToGain (-3.0f)),
        Coefficients::makeLowPass (benchSampleRate, 15000.0f, 0.707f),
    };

    // The channel count is 1 because juce::dsp::IIR::Filter is mono. This is also why the process
    // cuts the stereo block into single channels.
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

        // Clears the filter state left by the previous pass, so each iteration starts from the
        // same point.
        for (auto& filter : *filters)
            filter.reset();

        juce::dsp::AudioBlock<float> block (buffer);

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            auto channelBlock = block.getSingleChannelBlock (channel);

            // The literal 4 is the number of designs and must follow that array. Channel 1 with i
            // = 2 picks filter 1 * 4 + 2 = 6, the right channel's high shelf. The filters run in
            // series, each replacing the channel's samples with its output.
            for (size_t i = 0; i < 4; ++i)
                (*filters)[channel * 4 + i].process (
                    juce::dsp::ProcessContextReplacing<float> (channelBlock));
        }
    };
}

// A stateless multiply per sample, which needs neither setup nor a reset. It gives a low reference
// for what merely walking through the buffer costs.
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

//==============================================================================
/** The tone box's impulse: 0.5 s of decaying noise, written once to a file of its own. */
juce::AudioBuffer<float> makeBenchImpulse()
{
    juce::Random random (7);
    juce::AudioBuffer<float> impulse (benchChannels, (int) (benchSampleRate * 0.5));

    // The envelope falls from 1 at the start to e^-4 (about 0.018) halfway and nearly e^-8 (about
    // 0.0003) at the last of the 24000 samples. The seed is fixed, so the file for the tone box
    // and the buffer given to juce::dsp::Convolution come from the same noise.
    for (int channel = 0; channel < benchChannels; ++channel)
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            impulse.setSample (channel, i, (random.nextFloat() - 0.5f) * std::exp (-8.0f * (float) i / (float) impulse.getNumSamples()));

    return impulse;
}

juce::File getBenchImpulseFile()
{
    // A function-local static: the first call writes the file, and later calls return the same
    // path without writing again. The tone box rows therefore share one impulse, and main() can
    // find it again to delete it.
    static const auto file = []
    {
        auto target = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("sonivault_effects_bench_impulse", ".wav");
        const auto impulse = makeBenchImpulse();
        juce::WavAudioFormat wav;

        if (auto stream = target.createOutputStream())
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), benchSampleRate, (unsigned int) benchChannels, 24, {}, 0));

            if (writer != nullptr)
            {
                // From here the writer owns the stream and deletes it, so the unique_ptr has to
                // let go or the stream would be deleted twice. When no writer could be made, the
                // unique_ptr still holds the stream and frees it.
                stream.release();
                // The writer is destroyed at the end of the enclosing block, which completes the
                // WAV file and closes it before the path is returned.
                writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
            }
        }

        return target;
    }();

    return file;
}

/** The convolution hands its impulse over on a background thread; a few untimed calls with
    pauses let it arrive before the row is timed.
*/
void warmUpBenchConvolution (const EffectRowProcess& process)
{
    // The scratch audio is 4800 samples, a tenth of a second. Five rounds with their pauses take
    // at least half a second per call, which adds to a run's total duration but not to its
    // timings, because the factories call this before the timed loop.
    const AudioProcessingSpec spec{{benchSampleRate, 120.0}, 0.0, false};
    auto scratch = EditorAudio::create (benchChannels, benchSamples / 10, spec, AudioSourceKind::localFile);

    for (int round = 0; round < 5; ++round)
    {
        process (*scratch);
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}

// Returns a factory rather than a process. Registering a row therefore costs nothing, and the
// effect, its impulse and the warm-up wait come into being when the row actually runs. Rows left
// out by a command line filter never pay for them.
std::function<EffectRowProcess()> makeToneBox (int waveshape, bool driveModulated)
{
    return [waveshape, driveModulated]
    {
        auto render = std::make_shared<BenchEffectRender<ConvolutionEffect>> (juce::ValueTree ("Convolution"));
        auto& toneBox = render->effect;
        toneBox.getState().setProperty ("waveshape", waveshape, nullptr);
        toneBox.setImpulseFile (getBenchImpulseFile());
        toneBox.drive.setNormalisedValue (0.6);
        toneBox.mix.setNormalisedValue (0.8);
        toneBox.tone.setNormalisedValue (0.5);
        toneBox.gain.setNormalisedValue (0.5);

        if (driveModulated)
        {
            // Parameter point 0 is the one that moves the drive. If the region has no such point,
            // the row runs without modulation.
            if (auto* modulation = render->region.getParameterPoint (0))
            {
                modulation->setKind (EffectModulationSettings::Sine);
                modulation->setPeriod (0.25);
                modulation->setAmount (0.3);
            }
        }

        EffectRowProcess process = [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
        // Comes after all settings, so the warm-up passes already run with the impulse, waveshape
        // and modulation that will be timed.
        warmUpBenchConvolution (process);
        return process;
    };
}

// Uses the 2-beat region of BenchEffectRender and mid positions for both parameters. As with the
// other effect rows here, the effect object is kept from pass to pass and nothing in the process
// resets it from outside.
EffectRowProcess makeGrainStretch()
{
    auto render = std::make_shared<BenchEffectRender<GrainStretchEffect>> (juce::ValueTree ("GRAINSTRETCH"));
    render->effect.stretch.setNormalisedValue (0.5);
    render->effect.grainFreq.setNormalisedValue (0.5);
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

EffectRowProcess makePanner()
{
    auto render = std::make_shared<BenchEffectRender<PannerEffect>> (juce::ValueTree ("PANNER"));
    render->effect.pan.setNormalisedValue (0.3);
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

EffectRowProcess makeReverb()
{
    auto render = std::make_shared<BenchEffectRender<ReverbEffect>> (juce::ValueTree ("REVERB1"));
    render->effect.size.setNormalisedValue (0.7);
    render->effect.mix.setNormalisedValue (0.5);
    render->effect.tone.setNormalisedValue (0.4);
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

// The reverb is reset before each block, so the tail of one iteration doesn't run into the next.
// processStereo takes two separate channel pointers, so the buffer must have at least two
// channels.
EffectRowProcess makeJuceReverb()
{
    auto reverb = std::make_shared<juce::Reverb>();
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.7f;
    parameters.wetLevel = 0.5f;
    parameters.dryLevel = 0.5f;
    reverb->setParameters (parameters);
    reverb->setSampleRate (benchSampleRate);

    return [reverb] (EditorAudio& audio)
    {
        auto& buffer = audio.getSamplesForWriting();
        reverb->reset();
        reverb->processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
    };
}

EffectRowProcess makeJuceConvolution()
{
    auto convolution = std::make_shared<juce::dsp::Convolution>();
    convolution->prepare ({ benchSampleRate, (juce::uint32) benchSamples, (juce::uint32) benchChannels });
    // Loading happens on a background thread, so this call returns before the impulse is in use.
    // The impulse comes straight from memory, without the file the tone box reads.
    convolution->loadImpulseResponse (makeBenchImpulse(), benchSampleRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);

    EffectRowProcess process = [convolution] (EditorAudio& audio)
    {
        juce::dsp::AudioBlock<float> block (audio.getSamplesForWriting());
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
    };

    // Also waits for the impulse: the convolution only reports its size once installed.
    for (int round = 0; round < 50 && convolution->getCurrentIRSize() == 0; ++round)
    {
        warmUpBenchConvolution (process);
    }

    return process;
}

/** An effect entry over 30 s at 120 BPM (60 beats) in one region, or in numRegions regions
    that fill 80 % of their share; every region is a call of its own, which clears the
    effect's lines and filters first.
*/
std::function<EffectRowProcess()> makeEffectEntry (std::function<std::unique_ptr<EditorEffect>()> makeEffect,
                                                   int numRegions)
{
    return [makeEffect, numRegions]
    {
        juce::ValueTree laneTree ("sequence");
        // Positions and lengths are in beats. With 120 regions, step is 0.5 and length 0.4, so
        // each region lasts 0.2 s and is followed by a 0.05 s gap. With 32 regions they are 1.875
        // and 1.5. A single region covers all 60 beats without a gap.
        const auto step = 60.0 / numRegions;
        const auto length = numRegions == 1 ? 60.0 : step * 0.8;

        for (int i = 0; i < numRegions; ++i)
        {
            juce::ValueTree region ("effectregion");
            region.setProperty ("playbackPosition", step * i, nullptr);
            region.setProperty ("length", length, nullptr);
            laneTree.appendChild (region, nullptr);
        }

        auto lane = std::make_unique<RegionSequence> (nullptr, nullptr);
        lane->setState (laneTree);
        // The entry takes over both the new effect and the lane, so makeEffect has to supply a
        // fresh effect on each call. The 60 beats assume a row of 30 s, the seconds value these
        // rows are registered with.
        auto entry = std::make_shared<EditorTrackEffect> (makeEffect(), std::move (lane), nullptr, nullptr);
        return EffectRowProcess ([entry] (EditorAudio& audio) { entry->render (audio); });
    };
}

// Uses the same amount and speed as makeCompressor but leaves presence at its default, which
// makeCompressor sets explicitly.
std::unique_ptr<EditorEffect> makeBenchCompressorEffect()
{
    auto compressor = std::make_unique<CompressorTwoEffect> (juce::ValueTree ("COMPRESSOR_TWO"), nullptr);
    compressor->compressionAmount.setNormalisedValue (0.6);
    compressor->speed.setNormalisedValue (0.5);
    return compressor;
}

std::unique_ptr<EditorEffect> makeBenchPannerEffect()
{
    auto panner = std::make_unique<PannerEffect> (juce::ValueTree ("PANNER"), nullptr);
    panner->pan.setNormalisedValue (0.3);
    return panner;
}

//==============================================================================
// The compressor and the two gesture effects, beside juce::dsp::Compressor followed by
// juce::dsp::Limiter and a plain copy of the block (what every gesture pass starts with).

EffectRowProcess makeCompressor (bool presenceOn)
{
    auto render = std::make_shared<BenchEffectRender<CompressorTwoEffect>> (juce::ValueTree ("COMPRESSOR_TWO"));
    render->effect.compressionAmount.setNormalisedValue (0.6);
    render->effect.speed.setNormalisedValue (0.5);
    render->effect.presence.setNormalisedValue (presenceOn ? 1.0 : 0.0);
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

// Runs the effect with its default settings over the 2-beat region.
EffectRowProcess makeStopAndReverse()
{
    auto render = std::make_shared<BenchEffectRender<StopAndReverseEffect>> (juce::ValueTree ("STOPREVERSE"));
    return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
}

std::function<EffectRowProcess()> makeTapeStop (float brakeSeconds)
{
    return [brakeSeconds]
    {
        auto render = std::make_shared<BenchEffectRender<VinylStopEffect>> (juce::ValueTree ("TAPESTOP"));
        // The brake time is given in seconds and converted to the parameter's own scale. The 5 s
        // setting is longer than the one second the row renders, the 0.5 s setting is half of it.
        render->effect.brakeTime.setNormalisedValue (render->effect.brakeTime.toNormalised (brakeSeconds));
        return EffectRowProcess ([render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); });
    };
}

/** juce::dsp::Compressor (threshold -22.5 dB, ratio 20, attack 1 ms, release 16 ms, as the
    compressor at amount 0.6 and speed 0.5 would ask), then juce::dsp::Limiter at -0.1 dB; both
    reset for each block, as every compressor pass starts afresh.
*/
EffectRowProcess makeJuceCompressorAndLimiter()
{
    struct Chain
    {
        juce::dsp::Compressor<float> compressor;
        juce::dsp::Limiter<float> limiter;
        // Longest block the two processors have been prepared for, 0 before the first call. It
        // lets one factory serve both the 1 s and the 30 s row.
        juce::uint32 preparedFor = 0;
    };

    auto chain = std::make_shared<Chain>();
    chain->compressor.setThreshold (-22.5f);
    chain->compressor.setRatio (20.0f);
    chain->compressor.setAttack (1.0f);
    chain->compressor.setRelease (16.0f);
    chain->limiter.setThreshold (-0.1f);
    chain->limiter.setRelease (16.0f);

    return [chain] (EditorAudio& audio)
    {
        auto& buffer = audio.getSamplesForWriting();
        const auto length = (juce::uint32) buffer.getNumSamples();

        // The block length isn't known until the first call, so preparing waits until then. A 1 s
        // row prepares for 48000 samples and a 30 s row for 1,440,000. Later blocks of the same or
        // a shorter length skip this step.
        if (chain->preparedFor < length)
        {
            const juce::dsp::ProcessSpec spec { benchSampleRate, length, (juce::uint32) buffer.getNumChannels() };
            chain->compressor.prepare (spec);
            chain->limiter.prepare (spec);
            chain->preparedFor = length;
        }

        chain->compressor.reset();
        chain->limiter.reset();
        juce::dsp::AudioBlock<float> block (buffer);
        const juce::dsp::ProcessContextReplacing<float> context (block);
        // Both processors work in place on the same block, so the limiter receives the
        // compressor's output. Swapping the two lines would limit first and compress afterwards.
        chain->compressor.process (context);
        chain->limiter.process (context);
    };
}

/** Copies the block into a buffer kept from call to call. */
EffectRowProcess makeBlockCopy()
{
    auto copy = std::make_shared<juce::AudioBuffer<float>>();
    return [copy] (EditorAudio& audio)
    {
        // The true argument asks JUCE to keep the existing allocation when it is big enough. After
        // the first call a pass is then a plain copy without a memory request.
        copy->makeCopyOf (audio.getSamples(), true);
        benchmark::DoNotOptimize (copy->getReadPointer (0));
    };
}

// The delay and the filter, beside a juce::dsp::DelayLine in a feedback loop and
// juce::dsp::StateVariableTPTFilter.

/** Sets every modulation entry of a region to None but the one given (-1 for none), which
    gets a Sine of a quarter beat and the amount.
*/
void setBenchModulation (EditorEffectRegion& region, int numParameters, int modulated, double amount)
{
    // Writes to each entry instead of relying on the region's defaults, so a row moves no
    // parameter but the one it names. Passing -1 matches no index and turns them all to None.
    // Period and amount are also set on the None entries, and missing points are skipped.
    for (int p = 0; p < numParameters; ++p)
    {
        if (auto* point = region.getParameterPoint (p))
        {
            point->setKind (p == modulated ? EffectModulationSettings::Sine : EffectModulationSettings::None);
            point->setPeriod (0.25);
            point->setAmount (amount);
        }
    }
}

/** The delay at 250 ms free or 1/4 synced (0.5 s at 120 BPM), feedback 0.5, mix 0.5; its time
    moved by a Sine when asked.
*/
std::function<EffectRowProcess()> makeDelay (bool pingPong, bool synced, bool timeModulated)
{
    return [pingPong, synced, timeModulated]
    {
        auto render = std::make_shared<BenchEffectRender<DelayEffect>> (juce::ValueTree ("DELAY"));
        auto& delay = render->effect;
        delay.delayMode.getValueObject() = pingPong ? 1.0 : 0.0;
        delay.delaySync.getValueObject() = synced ? 1.0 : 0.0;
        // One parameter holds the time for both modes. Synced, its normalised position selects a
        // note length; free, it stands for seconds, which timeRange converts. That is why the two
        // cases compute the value differently.
        delay.time.setNormalisedValue (synced ? 7.0 / 12.0 : delay.timeRange.convertTo0to1 (0.25f));
        delay.feedback.setNormalisedValue (0.5);
        delay.mix.setNormalisedValue (0.5);
        delay.cutoffLowPass.setNormalisedValue (delay.cutoffLowPass.toNormalised (6000.0f));
        delay.cutoffHighPass.setNormalisedValue (delay.cutoffHighPass.toNormalised (120.0f));
        // Covers parameters 0 to 2, with the delay time at index 0.
        setBenchModulation (render->region, 3, timeModulated ? 0 : -1, 0.05);
        return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
    };
}

/** The same echo built on juce::dsp::DelayLine: 250 ms, feedback 0.5, dry and wet at full. */
EffectRowProcess makeJuceDelayLine()
{
    auto line = std::make_shared<juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>> (
        (int) benchSampleRate);
    line->prepare ({benchSampleRate, (juce::uint32) benchSamples, (juce::uint32) benchChannels});
    // 0.25 * 48000 = 12000 samples, within the maximum of 48000 given to the constructor.
    line->setDelay (0.25f * (float) benchSampleRate);

    return [line] (EditorAudio& audio)
    {
        auto& buffer = audio.getSamplesForWriting();
        // Empties the line, so echoes from the end of the previous pass don't sound at the start
        // of this one.
        line->reset();

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                // The order of these three steps matters. The delayed sample is read first because
                // the feedback needs it, and the input is pushed before the output overwrites it.
                // A click of 1 at sample 0 comes back as 1 at sample 12000 and 0.5 at 24000. With
                // the last two steps swapped, the line would receive the input plus 1.5 times the
                // delayed sample, and the echoes would grow.
                const auto delayed = line->popSample (channel);
                line->pushSample (channel, samples[i] + 0.5f * delayed);
                samples[i] += delayed;
            }
        }
    };
}

/** The filter in a mode at 1 kHz, resonance 0.5, drive 0.3; its cutoff moved by a Sine when asked. */
std::function<EffectRowProcess()> makeFilter (int mode, bool cutoffModulated)
{
    return [mode, cutoffModulated]
    {
        auto render = std::make_shared<BenchEffectRender<FilterEffect>> (juce::ValueTree ("FILTER_SIMPLE"));
        auto& filter = render->effect;
        // Modes 0, 1 and 2 become 0, 0.5 and 1. The names in registerDelayAndFilterRows follow the
        // same order.
        filter.mode.getValueObject() = mode * 0.5;
        filter.cutoff.setNormalisedValue (filter.cutoff.toNormalised (1000.0f));
        filter.resonance.setNormalisedValue (0.5);
        filter.drive.setNormalisedValue (0.3);
        // Parameter 0 is the cutoff, the one entry this row sets.
        setBenchModulation (render->region, 1, cutoffModulated ? 0 : -1, 0.2);
        return [render] (EditorAudio& audio) { render->effect.process (audio, 0, render->region); };
    };
}

/** juce::dsp::StateVariableTPTFilter, low-pass at 1 kHz, Q 5.1 (the filter's resonance 0.5). */
EffectRowProcess makeJuceStateVariableFilter()
{
    auto filter = std::make_shared<juce::dsp::StateVariableTPTFilter<float>>();
    filter->prepare ({benchSampleRate, (juce::uint32) benchSamples, (juce::uint32) benchChannels});
    filter->setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter->setCutoffFrequency (1000.0f);
    filter->setResonance (5.1f);

    return [filter] (EditorAudio& audio)
    {
        // Clears the state of the previous pass, so the ringing of a high-Q filter doesn't carry
        // over into the next block.
        filter->reset();
        juce::dsp::AudioBlock<float> block (audio.getSamplesForWriting());
        filter->process (juce::dsp::ProcessContextReplacing<float> (block));
    };
}


std::unique_ptr<EditorEffect> makeBenchStopAndReverseEffect()
{
    return std::make_unique<StopAndReverseEffect> (juce::ValueTree ("STOPREVERSE"), nullptr);
}

std::unique_ptr<EditorEffect> makeBenchTapeStopEffect()
{
    auto tapeStop = std::make_unique<VinylStopEffect> (juce::ValueTree ("TAPESTOP"), nullptr);
    tapeStop->brakeTime.setNormalisedValue (tapeStop->brakeTime.toNormalised (0.5f));
    return tapeStop;
}

/** The compressor's, the gesture effects' and their references' rows, at 1 s and at 30 s
    (the effects in 1 and in 120 regions of an entry; the references over the whole 30 s).
*/
void registerCompressorAndGestureRows()
{
    // makeCompressor builds an effect as soon as it is called, so a lambda puts the call off until
    // the row runs. makeTapeStop and makeEffectEntry return factories themselves and can be called
    // right here.
    registerEffectRow ("compressor/presence_off", [] { return makeCompressor (false); });
    registerEffectRow ("compressor/presence_on", [] { return makeCompressor (true); });
    registerEffectRow ("stop_reverse", makeStopAndReverse);
    registerEffectRow ("tape_stop/brake_0.5s", makeTapeStop (0.5f));
    registerEffectRow ("tape_stop/brake_5s", makeTapeStop (5.0f));
    registerEffectRow ("juce/compressor_then_limiter", makeJuceCompressorAndLimiter);
    registerEffectRow ("juce/block_copy", makeBlockCopy);

    for (int numRegions : {1, 120})
    {
        // Gives names such as "entry/compressor_30s_1_region" and
        // "entry/compressor_30s_120_regions". The final 30 in the calls below must match the
        // length of the lanes makeEffectEntry builds, since x_realtime is worked out from it.
        const auto suffix = "_30s_" + std::to_string (numRegions) + (numRegions == 1 ? "_region" : "_regions");
        registerEffectRow ("entry/compressor" + suffix, makeEffectEntry (makeBenchCompressorEffect, numRegions), 30);
        registerEffectRow ("entry/stop_reverse" + suffix, makeEffectEntry (makeBenchStopAndReverseEffect, numRegions), 30);
        registerEffectRow ("entry/tape_stop_0.5s" + suffix, makeEffectEntry (makeBenchTapeStopEffect, numRegions), 30);
    }

    registerEffectRow ("juce/compressor_then_limiter_30s", makeJuceCompressorAndLimiter, 30);
    registerEffectRow ("juce/block_copy_30s", makeBlockCopy, 30);
}

// Unlike makeDelay, this sets just time, feedback and mix. Mode, sync, cutoffs and the regions'
// modulation stay at their defaults, so its rows aren't the 1 s delay rows simply made longer.
std::unique_ptr<EditorEffect> makeEntryDelay()
{
    auto delay = std::make_unique<DelayEffect> (juce::ValueTree ("DELAY"), nullptr);
    delay->time.setNormalisedValue (delay->timeRange.convertTo0to1 (0.25f));
    delay->feedback.setNormalisedValue (0.5);
    delay->mix.setNormalisedValue (0.5);
    return delay;
}

std::unique_ptr<EditorEffect> makeEntryFilter()
{
    auto filter = std::make_unique<FilterEffect> (juce::ValueTree ("FILTER_SIMPLE"), nullptr);
    filter->cutoff.setNormalisedValue (filter->cutoff.toNormalised (1000.0f));
    filter->resonance.setNormalisedValue (0.5);
    return filter;
}

void registerDelayAndFilterRows()
{
    for (bool pingPong : {false, true})
    {
        const std::string mode = pingPong ? "delay/ping" : "delay/stereo";
        registerEffectRow (mode + "_free_250ms", makeDelay (pingPong, false, false));
        registerEffectRow (mode + "_sync_quarter", makeDelay (pingPong, true, false));
        registerEffectRow (mode + "_free_250ms_time_sine", makeDelay (pingPong, false, true));
    }

    registerEffectRow ("juce/delay_line_feedback_250ms", makeJuceDelayLine);

    // The position in this array is the mode number given to makeFilter, so the order of the names
    // can't change on its own.
    const char* filterModes[] = {"lpf", "bpf", "hpf"};

    for (int mode = 0; mode < 3; ++mode)
    {
        registerEffectRow (std::string ("filter/") + filterModes[mode], makeFilter (mode, false));
        registerEffectRow (std::string ("filter/") + filterModes[mode] + "_cutoff_sine", makeFilter (mode, true));
    }

    registerEffectRow ("juce/state_variable_tpt_lpf", makeJuceStateVariableFilter);
    registerEffectRow ("entry/delay_30s_1_region", makeEffectEntry (makeEntryDelay, 1), 30);
    registerEffectRow ("entry/delay_30s_120_regions", makeEffectEntry (makeEntryDelay, 120), 30);
    registerEffectRow ("entry/filter_30s_1_region", makeEffectEntry (makeEntryFilter, 1), 30);
    registerEffectRow ("entry/filter_30s_120_regions", makeEffectEntry (makeEntryFilter, 120), 30);
}
} // namespace

int main (int argc, char** argv)
{
    // Comes first so that the JUCE runtime exists before any row builds an effect. The processes
    // live inside runEffectRow and are gone before main() returns and this object is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;

    registerEffectRow ("eq/four_bands", makeFourBandEq);
    registerEffectRow ("limiter/stereo", makeStereoLimiter);
    registerEffectRow ("juce/four_iir_filters", makeFourJuceIirFilters);
    registerEffectRow ("juce/gain_loop", makeGainLoop);

    // The index of a name is the waveshape number written into the tone box's state, so reordering
    // the list would put wrong labels on the rows. The loop's limit of 6 must match the number of
    // names.
    const juce::String waveshapeNames[] = { "saturation", "wavefolder", "hard_clip", "half_wave_rect",
                                            "full_wave_rect", "square_root" };

    for (int mode = 0; mode < 6; ++mode)
    {
        registerEffectRow (("tonebox/" + waveshapeNames[mode]).toStdString(), makeToneBox (mode, false));
        registerEffectRow (("tonebox/" + waveshapeNames[mode] + "_drive_modulated").toStdString(), makeToneBox (mode, true));
    }

    registerEffectRow ("grain_stretch/stretch_50", makeGrainStretch);
    registerEffectRow ("panner/pan_0.3", makePanner);
    registerEffectRow ("reverb/size_0.7_mix_0.5", makeReverb);
    registerEffectRow ("juce/reverb", makeJuceReverb);
    registerEffectRow ("juce/convolution_0.5s", makeJuceConvolution);
    registerEffectRow ("entry/panner_30s_1_region", makeEffectEntry (makeBenchPannerEffect, 1), 30);
    registerEffectRow ("entry/panner_30s_32_regions", makeEffectEntry (makeBenchPannerEffect, 32), 30);
    registerCompressorAndGestureRows();
    registerDelayAndFilterRows();

    // Takes the library's own flags out of argv, so whatever remains after the program name is
    // unknown and ends the run. Returning early leaves no impulse file behind, because registering
    // the rows doesn't write one.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Deleted after the rows have run, since each tone box row reads it. If a filter left those
    // rows out, this is the first call: it writes the file and then removes it.
    getBenchImpulseFile().deleteFile();
    return 0;
}
