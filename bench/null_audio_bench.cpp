// How closely the Null Audio device keeps to the clock. The reported time is what a run of
// blocks took; "pace" is that time over the time the samples represent (1.0 is exact, below 1
// means running ahead), and "max_late_ms" the worst lateness of any block against its schedule.

#include <audio/sv_null_audio_device_type.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace
{
constexpr int numBlocksPerRun = 64;

/** Notes when each block arrives, into storage made beforehand. */
class ArrivalRecorder : public juce::AudioIODeviceCallback
{
public:
    ArrivalRecorder() : arrivals ((size_t)numBlocksPerRun, 0) {}

    void audioDeviceAboutToStart (juce::AudioIODevice*) override { numArrived = 0; }
    void audioDeviceStopped() override {}

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        const auto index = numArrived.load();

        if (index < numBlocksPerRun)
        {
            arrivals[(size_t)index] = juce::Time::getHighResolutionTicks();
            numArrived = index + 1;
        }
    }

    std::vector<juce::int64> arrivals;
    std::atomic<int> numArrived{0};
};

void nullAudioPacing (benchmark::State& state)
{
    const auto sampleRate = (double)state.range (0);
    const auto blockSize = (int)state.range (1);
    const auto ticksPerSecond = (double)juce::Time::getHighResolutionTicksPerSecond();
    const auto blockSeconds = blockSize / sampleRate;

    SvNullAudioDeviceType type;
    std::unique_ptr<juce::AudioIODevice> device (
        type.createDevice (SvNullAudioDeviceType::nullOutputName, {}));

    if (device->open ({}, juce::BigInteger (3), sampleRate, blockSize).isNotEmpty())
    {
        state.SkipWithError ("the device did not open");
        return;
    }

    ArrivalRecorder recorder;
    double paceSum = 0.0, maxLateSeconds = 0.0;

    for (auto _ : state)
    {
        device->start (&recorder);

        while (recorder.numArrived.load() < numBlocksPerRun)
            juce::Thread::sleep (5);

        device->stop();

        const auto& t = recorder.arrivals;
        const auto runSeconds = (double)(t.back() - t.front()) / ticksPerSecond;
        state.SetIterationTime (runSeconds);
        paceSum += runSeconds / ((numBlocksPerRun - 1) * blockSeconds);

        for (int i = 0; i < numBlocksPerRun; ++i)
        {
            const auto dueSeconds = i * blockSeconds;
            const auto arrivedSeconds = (double)(t[(size_t)i] - t.front()) / ticksPerSecond;
            maxLateSeconds = juce::jmax (maxLateSeconds, arrivedSeconds - dueSeconds);
        }
    }

    state.counters["pace"] = paceSum / (double)state.iterations();
    state.counters["max_late_ms"] = maxLateSeconds * 1000.0;
    state.SetItemsProcessed (state.iterations() * numBlocksPerRun);
}
} // namespace

BENCHMARK (nullAudioPacing)
    ->Args ({44100, 256})
    ->Args ({48000, 512})
    ->Args ({48000, 1024})
    ->Iterations (3)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
