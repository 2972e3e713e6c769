#include "sv_null_audio_device_type.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double defaultSampleRate = 44100.0;
constexpr int defaultBufferSize = 512;
constexpr int numOutputChannels = 2;

// Behind by this many blocks (or a tenth of a second, whichever is longer) the schedule is
// abandoned: delivering every missed block at once would be the flat-out running this device
// exists to avoid.
constexpr double maxBlocksBehind = 4.0;
constexpr double minSecondsBehind = 0.1;
} // namespace

//==============================================================================
SvNullAudioDevice::SvNullAudioDevice()
    : juce::AudioIODevice (SvNullAudioDeviceType::nullOutputName, SvNullAudioDeviceType::nullTypeName),
      juce::Thread ("sv null audio")
{
}

SvNullAudioDevice::~SvNullAudioDevice()
{
    close();
}

juce::StringArray SvNullAudioDevice::getOutputChannelNames()
{
    return {"Output 1", "Output 2"};
}

juce::StringArray SvNullAudioDevice::getInputChannelNames()
{
    return {};
}

juce::Array<double> SvNullAudioDevice::getAvailableSampleRates()
{
    return {44100.0, 48000.0};
}

juce::Array<int> SvNullAudioDevice::getAvailableBufferSizes()
{
    return {256, 512, 1024};
}

int SvNullAudioDevice::getDefaultBufferSize()
{
    return defaultBufferSize;
}

//==============================================================================
juce::String SvNullAudioDevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels,
                                      double sampleRate, int bufferSizeSamples)
{
    close();
    lastError.clear();

    if (sampleRate <= 0.0)
        sampleRate = defaultSampleRate;

    if (bufferSizeSamples <= 0)
        bufferSizeSamples = defaultBufferSize;

    if (!getAvailableSampleRates().contains (sampleRate))
        lastError = "The sample rate " + juce::String (sampleRate) + " Hz is not supported by " + getName();
    else if (!getAvailableBufferSizes().contains (bufferSizeSamples))
        lastError =
            "The buffer size " + juce::String (bufferSizeSamples) + " is not supported by " + getName();

    if (lastError.isNotEmpty())
        return lastError;

    activeOutputs = outputChannels;
    activeOutputs &= juce::BigInteger ((1 << numOutputChannels) - 1);
    numActiveOutputs = activeOutputs.countNumberOfSetBits();

    currentSampleRate = sampleRate;
    currentBufferSize = bufferSizeSamples;

    // Everything the device thread touches is made here, so the callback path never allocates.
    const auto numBuffers = juce::jmax (1, numActiveOutputs);
    outputSamples.allocate ((size_t)(numBuffers * currentBufferSize), true);
    outputPointers.allocate ((size_t)numBuffers, true);

    for (int i = 0; i < numActiveOutputs; ++i)
        outputPointers[i] = outputSamples + i * currentBufferSize;

    deviceIsOpen = true;
    return {};
}

void SvNullAudioDevice::close()
{
    stop();

    deviceIsOpen = false;
    outputSamples.free();
    outputPointers.free();
    activeOutputs.clear();
    numActiveOutputs = 0;
    currentSampleRate = 0.0;
    currentBufferSize = 0;
}

bool SvNullAudioDevice::isOpen()
{
    return deviceIsOpen;
}

void SvNullAudioDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (!deviceIsOpen || newCallback == nullptr)
        return;

    stop();

    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;

    // Setting the pointer before the thread exists is what spares the callback path a lock.
    startThread (juce::Thread::Priority::highest);
}

void SvNullAudioDevice::stop()
{
    if (callback == nullptr)
        return;

    // The callback may be inside a block: wait for it however long it takes, since forcing the
    // thread down would leave the callback's state half-written.
    stopThread (-1);

    auto* stoppedCallback = std::exchange (callback, nullptr);
    stoppedCallback->audioDeviceStopped();
}

bool SvNullAudioDevice::isPlaying()
{
    return callback != nullptr && isThreadRunning();
}

juce::String SvNullAudioDevice::getLastError()
{
    return lastError;
}

int SvNullAudioDevice::getCurrentBufferSizeSamples()
{
    return currentBufferSize;
}

double SvNullAudioDevice::getCurrentSampleRate()
{
    return currentSampleRate;
}

int SvNullAudioDevice::getCurrentBitDepth()
{
    return 32;
}

juce::BigInteger SvNullAudioDevice::getActiveOutputChannels() const
{
    return activeOutputs;
}

juce::BigInteger SvNullAudioDevice::getActiveInputChannels() const
{
    return {};
}

int SvNullAudioDevice::getOutputLatencyInSamples()
{
    return currentBufferSize;
}

int SvNullAudioDevice::getInputLatencyInSamples()
{
    return 0;
}

int SvNullAudioDevice::getXRunCount() const noexcept
{
    return xrunCount.load();
}

//==============================================================================
void SvNullAudioDevice::run()
{
    const auto ticksPerSecond = (double)juce::Time::getHighResolutionTicksPerSecond();
    const auto ticksPerSample = ticksPerSecond / currentSampleRate;
    const auto maxLateTicks = (juce::int64)juce::jmax (ticksPerSample * currentBufferSize * maxBlocksBehind,
                                                       ticksPerSecond * minSecondsBehind);
    const juce::AudioIODeviceCallbackContext context;

    // Due times are computed from the start and the total delivered, never by adding block
    // lengths, so rounding and late wake-ups do not accumulate into drift.
    auto startTicks = juce::Time::getHighResolutionTicks();
    juce::int64 samplesDelivered = 0;

    try
    {
        while (!threadShouldExit())
        {
            const auto dueTicks = startTicks + (juce::int64) ((double)samplesDelivered * ticksPerSample);
            auto now = juce::Time::getHighResolutionTicks();

            if (now - dueTicks > maxLateTicks)
            {
                xrunCount.fetch_add (1);
                startTicks = now;
                samplesDelivered = 0;
            }

            while (now < dueTicks)
            {
                // Rounded up, so the thread never wakes early and spins; stop() wakes it at once.
                const auto waitMs = (int)std::ceil ((double)(dueTicks - now) * 1000.0 / ticksPerSecond);
                wait (juce::jmax (1, waitMs));

                if (threadShouldExit())
                    return;

                now = juce::Time::getHighResolutionTicks();
            }

            // The callback must fill the outputs, but a careless one would otherwise hand stale
            // samples on; silence costs little.
            for (int i = 0; i < numActiveOutputs; ++i)
                juce::FloatVectorOperations::clear (outputPointers[i], currentBufferSize);

            callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputPointers.get(), numActiveOutputs,
                                                        currentBufferSize, context);
            samplesDelivered += currentBufferSize;
        }
    }
    catch (...)
    {
        // An exception from the callback must not end the process from a thread it does not
        // know; the device simply stops delivering, and isPlaying() turns false.
        jassertfalse;
    }
}

//==============================================================================
SvNullAudioDeviceType::SvNullAudioDeviceType() : juce::AudioIODeviceType (nullTypeName) {}

SvNullAudioDeviceType::~SvNullAudioDeviceType() = default;

void SvNullAudioDeviceType::scanForDevices() {}

juce::StringArray SvNullAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    if (wantInputNames)
        return {};

    return {nullOutputName};
}

int SvNullAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? -1 : 0;
}

int SvNullAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (asInput || dynamic_cast<SvNullAudioDevice*> (device) == nullptr)
        return -1;

    return 0;
}

bool SvNullAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return false;
}

juce::AudioIODevice* SvNullAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String& inputDeviceName)
{
    if (inputDeviceName.isNotEmpty() || (outputDeviceName.isNotEmpty() && outputDeviceName != nullOutputName))
        return nullptr;

    // The caller takes ownership, as juce::AudioIODeviceType::createDevice() documents.
    return new SvNullAudioDevice();
}
