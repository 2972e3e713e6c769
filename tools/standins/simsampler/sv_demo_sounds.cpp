/*
 * Synthesises five short sounds from formulas, without reading a file. Each sound is a function of
 * the time in seconds, which render() calls once per sample in rising time order and turns into
 * 16-bit values. The snare and the hat draw their noise from one seeded generator, so their order
 * and lengths are part of the result.
 */
#include "sv_demo_sounds.h"

#include <cmath>

namespace sv
{
namespace
{
constexpr double demoRate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

template <typename Voice> std::vector<std::int16_t> render (double seconds, Voice&& voice)
{
    // The length in samples, cut to a whole number: 0.4 seconds give 19200.
    std::vector<std::int16_t> samples ((size_t)(seconds * demoRate));

    for (size_t i = 0; i < samples.size(); ++i)
    {
        // Without the limit a voice returning 1.2 would give 39320, which does not fit 16 bits.
        const auto value = juce::jlimit (-1.0, 1.0, voice ((double)i / demoRate));
        samples[i] = (std::int16_t)std::lround (value * 32767.0);
    }

    return samples;
}
} // namespace

std::vector<DemoSound> makeDemoSounds()
{
    // The fixed seed makes each call give the same samples. Another draw before or inside the
    // snare would also change the hat.
    juce::Random random (97);
    std::vector<DemoSound> sounds;

    // A sine falling from 150 Hz to 50 Hz: its phase is the integral of that sweep.
    sounds.push_back (
        {"/Demo/Drums/Kick", render (0.4,
                                     [] (double t)
                                     {
                                         // The frequency at time t is 50 + 100 * exp (-30 t): 150
                                         // Hz at the start and about 55 Hz after 0.1 seconds.
                                         const double phase =
                                             twoPi * (50.0 * t + 100.0 * (1.0 - std::exp (-t * 30.0)) / 30.0);
                                         return 0.9 * std::sin (phase) * std::exp (-t * 8.0);
                                     })});

    sounds.push_back ({"/Demo/Drums/Snare", render (0.3,
                                                    [&random] (double t)
                                                    {
                                                        const double noise = random.nextDouble() * 2.0 - 1.0;
                                                        const double tone = std::sin (twoPi * 180.0 * t);
                                                        // The weights add up to 1, so the mix stays within
                                                        // the range render() accepts.
                                                        return (0.6 * noise + 0.4 * tone) *
                                                               std::exp (-t * 15.0);
                                                    })});

    // Lives outside the voice because it carries the last noise value from one sample to the next;
    // the first sample is compared with 0.
    double previous = 0.0;
    sounds.push_back ({"/Demo/Drums/Hat", render (0.12,
                                                  [&random, &previous] (double t)
                                                  {
                                                      // The difference of white noise: mostly high
                                                      // frequencies.
                                                      const double noise = random.nextDouble() * 2.0 - 1.0;
                                                      // Lies between -2 and 2, which the factor 0.4 brings
                                                      // down to 0.8 at most.
                                                      const double high = noise - previous;
                                                      previous = noise;
                                                      return 0.4 * high * std::exp (-t * 40.0);
                                                  })});

    sounds.push_back ({"/Demo/Synth/Bass", render (0.45,
                                                   [] (double t)
                                                   {
                                                       // Runs from 0 to 1 in each period, which the next
                                                       // line stretches to a sawtooth from -1 to 1.
                                                       const double cycle = std::fmod (55.0 * t, 1.0);
                                                       return 0.7 * (2.0 * cycle - 1.0) * std::exp (-t * 4.0);
                                                   })});

    sounds.push_back ({"/Demo/Synth/Pluck", render (0.35,
                                                    [] (double t)
                                                    {
                                                        // The two partials reach 1.3 at most, so the factor
                                                        // 0.6 keeps the peak below 0.78.
                                                        return 0.6 *
                                                               (std::sin (twoPi * 440.0 * t) +
                                                                0.3 * std::sin (twoPi * 880.0 * t)) *
                                                               std::exp (-t * 10.0);
                                                    })});
    return sounds;
}
} // namespace sv
