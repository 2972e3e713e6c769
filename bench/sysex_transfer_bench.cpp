// Upload and download of a 10 MB sample file (5,242,880 samples) to the in-process simulated
// sampler over a pair of loopback MIDI ports, with the application's link, worker and device, at
// the worker's own 5 ms tick and at a 1 ms tick (the difference is the time the tick costs).
// Reference: the same loopback carrying the same frames, ready-made, without the protocol (no
// request waits for a reply): the transport's ceiling.
//
// Counters: payload bytes per second (bytes_per_second), wire bytes per payload byte (wire_ratio:
// every SysEx byte both ways, i.e. packing, frames, headers, padding and replies), requests per
// transfer, and the seconds the same wire bytes would take at MIDI's 31,250 baud (midi_s: 10 bits
// a byte).

#include <elektron/sv_rpc_device.h>
#include <midi/sv_midi_ports.h>
#include <simsampler/sv_loopback_midi_device.h>
#include <simsampler/sv_simulated_sampler.h>

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <condition_variable>
#include <cstdlib>
#include <thread>

namespace
{
using namespace elektron::midi_rpc;

constexpr int benchSamples = 5242880;
constexpr double midiBytesPerSecond = 31250.0 / 10.0;

/** The message loop on a thread of its own, as the link's port lists need it, while the
    benchmark's thread makes the synchronous calls (as the application's device thread does).
*/
class MessageThread
{
public:
    MessageThread()
    {
        std::promise<void> started;
        auto ready = started.get_future();
        thread = std::thread (
            [&started]
            {
                juce::MessageManager::getInstance();
                started.set_value();
                juce::MessageManager::getInstance()->runDispatchLoop();
            });
        ready.wait();
    }

    ~MessageThread()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
    }

private:
    std::thread thread;
};

/** Keeps the protocol's log lines (one per transfer and per connection) out of the figures' output. */
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

MessageThread& messageThread()
{
    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
    static MessageThread running;
    return running;
}

juce::File benchFolder()
{
    static const juce::File folder = []
    {
        auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("sysex_transfer_bench", "", false);
        made.getChildFile ("midi").createDirectory();
        ::setenv ("SONIVAULT_MIDI_LOOPBACK_DIR", made.getChildFile ("midi").getFullPathName().toRawUTF8(), 1);
        return made;
    }();
    return folder;
}

/** The simulated sampler and a device on it, connected and checked. */
struct Rig
{
    explicit Rig (int tickMs)
    {
        messageThread();
        sv::SimulatedSampler::Options options;
        options.portName = "Bench" + juce::String (tickMs);
        options.storageFolder = benchFolder().getChildFile ("storage" + juce::String (tickMs));
        options.loopbackFolder = benchFolder().getChildFile ("midi");
        juce::String error;

        if (!sampler.start (options, error))
            throw std::runtime_error (error.toStdString());

        const juce::MidiDeviceInfo input{options.portName, options.portName + ".in"};
        const juce::MidiDeviceInfo output{options.portName, options.portName + ".out"};
        device = std::make_unique<RpcDevice> (
            std::make_unique<RpcWorker> (std::make_unique<MidiCommunicator> (input, output), nullptr,
                                         "Elektron API Worker Thread", RpcWorkerTiming{tickMs, 5000}));

        while (device->isConnectionCheckRunning())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~Rig()
    {
        device->disconnect();
        device.reset();
        sampler.stop();
    }

    juce::uint64 wireBytes() const { return sampler.getWireBytesReceived() + sampler.getWireBytesSent(); }

    sv::SimulatedSampler sampler;
    std::unique_ptr<RpcDevice> device;
};

const std::vector<std::int16_t>& benchSamplesToSend()
{
    static const auto samples = []
    {
        std::vector<std::int16_t> made ((size_t)benchSamples);

        for (size_t i = 0; i < made.size(); ++i)
            made[i] = (std::int16_t) (i * 7919);

        return made;
    }();
    return samples;
}

void reportWire (benchmark::State& state, juce::uint64 wire, int requests, double payloadBytes)
{
    const auto iterations = (double)state.iterations();
    state.SetBytesProcessed ((std::int64_t) (payloadBytes * iterations));
    state.counters["wire_ratio"] = (double)wire / (payloadBytes * iterations);
    state.counters["requests"] = (double)requests / iterations;
    state.counters["midi_s"] = (double)wire / iterations / midiBytesPerSecond;
}

void BM_SampleUpload (benchmark::State& state)
{
    Rig rig ((int)state.range (0));
    const auto& samples = benchSamplesToSend();
    const auto wireBefore = rig.wireBytes();
    const auto requestsBefore = rig.sampler.getNumRequestsReceived();

    for (auto _ : state)
    {
        const auto result =
            rig.device->writeAudioFile ("/bench", samples, benchSamples, 48000, 127, 0, benchSamples - 1, {});

        if (!result.success)
            state.SkipWithError (("upload failed: " + result.errorMessage).toRawUTF8());
    }

    reportWire (state, rig.wireBytes() - wireBefore, rig.sampler.getNumRequestsReceived() - requestsBefore,
                64.0 + 2.0 * benchSamples);
}

void BM_SampleDownload (benchmark::State& state)
{
    Rig rig ((int)state.range (0));

    if (!rig.device
             ->writeAudioFile ("/bench", benchSamplesToSend(), benchSamples, 48000, 127, 0, benchSamples - 1,
                               {})
             .success)
    {
        state.SkipWithError ("upload failed");
        return;
    }

    const auto wireBefore = rig.wireBytes();
    const auto requestsBefore = rig.sampler.getNumRequestsReceived();

    for (auto _ : state)
    {
        std::vector<std::int16_t> samples;
        int count = 0, rate = 0, loopType = 0, loopStart = 0, loopEnd = 0;
        const auto result =
            rig.device->readAudioFile ("/bench", samples, count, rate, loopType, loopStart, loopEnd, {});

        if (!result.success || count != benchSamples)
            state.SkipWithError (("download failed: " + result.errorMessage).toRawUTF8());
    }

    reportWire (state, rig.wireBytes() - wireBefore, rig.sampler.getNumRequestsReceived() - requestsBefore,
                64.0 + 2.0 * benchSamples);
}

/** The frames a 10 MB transfer puts on the wire in its heavy direction: the write requests of an
    upload (0), or the read replies of a download (1), each chunk of 32768 bytes.
*/
std::vector<juce::MidiMessage> readyMadeFrames (bool replies)
{
    std::vector<std::uint8_t> file (64 + 2 * (size_t)benchSamples, 0x5a);
    std::vector<juce::MidiMessage> frames;

    for (size_t offset = 0; offset < file.size(); offset += 32768)
    {
        const auto chunk = (std::uint32_t)std::min<size_t> (32768, file.size() - offset);
        std::vector<std::uint8_t> frame;

        if (replies)
        {
            elektron::MidiRpcReadFileResponse::Data record;
            record.ok = 1;
            record.handle = 1;
            record.length = chunk;
            record.offset = (std::uint32_t)offset;
            record.data.assign (file.begin() + (std::ptrdiff_t)offset,
                                file.begin() + (std::ptrdiff_t) (offset + chunk));
            frame = elektron::makeFrame (elektron::MidiRpcFsSampleReadFileV2Response (record));
        }
        else
        {
            frame = elektron::makeFrame (elektron::MidiRpcFsSampleWriteFileV2Request (
                1, (std::uint32_t)offset, file.data() + offset, (int)chunk));
        }

        frames.emplace_back (frame.data(), (int)frame.size());
    }

    return frames;
}

/** Counts bytes as they arrive, from whichever thread delivers them. */
struct ArrivalCounter : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        add (message.getRawDataSize());
    }

    void add (size_t bytes)
    {
        const std::lock_guard<std::mutex> hold (lock);
        arrived += bytes;
        changed.notify_all();
    }

    void waitFor (size_t total)
    {
        std::unique_lock<std::mutex> hold (lock);
        changed.wait (hold, [&] { return arrived >= total; });
    }

    std::mutex lock;
    std::condition_variable changed;
    size_t arrived = 0;
};

void BM_LoopbackFramesReference (benchmark::State& state)
{
    messageThread();
    const bool fromDevice = state.range (0) == 1;
    const auto frames = readyMadeFrames (fromDevice);
    size_t frameBytes = 0;

    for (const auto& frame : frames)
        frameBytes += (size_t)frame.getRawDataSize();

    ArrivalCounter counter;
    sv::LoopbackMidiDevice device;
    juce::String error;
    const auto name = juce::String ("Reference") + (fromDevice ? "In" : "Out");

    if (!device.start (
            benchFolder().getChildFile ("midi"), name,
            [&counter] (const sv::LoopbackMidiDevice::Bytes& frame) { counter.add (frame.size()); }, error))
    {
        state.SkipWithError (error.toRawUTF8());
        return;
    }

    auto output = fromDevice ? nullptr : sv::MidiPorts::openOutput (name + ".out");
    auto input = fromDevice ? sv::MidiPorts::openInput (name + ".in", &counter) : nullptr;

    if (input != nullptr)
        input->start();

    while (fromDevice && device.getNumConnections (sv::LoopbackMidiDevice::Port::input) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    size_t expected = 0;

    for (auto _ : state)
    {
        size_t sent = 0;

        for (size_t i = 0; i < frames.size(); ++i)
        {
            const auto& frame = frames[i];
            sent += (size_t)frame.getRawDataSize();

            if (!fromDevice)
            {
                output->sendMessageNow (frame);
                continue;
            }

            // The device end drops a reader that falls 4 MiB behind: it sends in windows of 32
            // frames (about 1.2 MB), each once the last has arrived.
            device.send (sv::LoopbackMidiDevice::Bytes (frame.getRawData(),
                                                        frame.getRawData() + frame.getRawDataSize()));

            if (i % 32 == 31)
                counter.waitFor (expected + sent);
        }

        expected += frameBytes;
        counter.waitFor (expected);
    }

    if (input != nullptr)
        input->stop();

    const double payload = 64.0 + 2.0 * benchSamples;
    state.SetBytesProcessed ((std::int64_t) (payload * (double)state.iterations()));
    state.counters["wire_ratio"] = (double)frameBytes / payload;
    state.counters["midi_s"] = (double)frameBytes / midiBytesPerSecond;
    device.stop();
}
} // namespace

BENCHMARK (BM_SampleUpload)
    ->ArgName ("tick_ms")
    ->Arg (5)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (BM_SampleDownload)
    ->ArgName ("tick_ms")
    ->Arg (5)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK (BM_LoopbackFramesReference)
    ->ArgName ("from_device")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
