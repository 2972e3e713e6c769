// The only source that sees qm-dsp's headers: they define macros (EPS among them) that break
// other headers, so this file is compiled on its own, outside the unity batches.
#include "sv_key_detector.h"

#include <dsp/keydetection/GetKeyMode.h>
#include <maths/MathUtilities.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace SvAnalysis
{
namespace
{
// qm-dsp's GetKeyMode::process() rotates its two key profiles, which are shared by every
// instance, in place during each frame and back again afterwards; two detectors on two analysis
// threads would corrupt each other's correlations. Only that call touches shared state (making and
// deleting a detector do not), so only it holds this lock.
std::mutex& getQmKeyModeLock()
{
    static std::mutex lock;
    return lock;
}

// The strengths after the last frame are all a detection uses, so every earlier frame only needs
// the library's per-instance part of a frame: the decimation, the chroma and its place in the
// average. Those frames run here without the lock; the last one goes through process(), which adds
// it the same way and then correlates the average, so the strengths are what a process() call per
// frame gives, and the shared profiles are touched once per detection rather than once per frame.
class PrivateFrameKeyMode final : public GetKeyMode
{
public:
    using GetKeyMode::GetKeyMode;

    void addFrameToAverage (double* samples)
    {
        m_Decimator->process (samples, m_DecimatedBuffer);
        m_ChrPointer = m_Chroma->process (m_DecimatedBuffer);

        // As process() does: the centre of each pitch class moves to the middle of its bins.
        MathUtilities::circShift (m_ChrPointer, (int)m_BPO, 1);
        std::copy (m_ChrPointer, m_ChrPointer + m_BPO, m_ChromaBuffer + m_bufferindex * m_BPO);

        m_bufferindex = (m_bufferindex + 1) % m_ChromaBuffersize;
        m_ChromaBufferFilling = std::min (m_ChromaBufferFilling + 1, m_ChromaBuffersize);
    }
};

// The detector decimates by 8 and analyses pitches up to MIDI note 96 (2093 Hz at 440 Hz tuning),
// so its reduced rate must stay above twice that. Lower input rates are raised by an integer factor
// first (linear interpolation; the detector's own decimation filter removes the images).
constexpr int qmKeyAnalysisMinimumRate = 34000;
constexpr int qmKeyInputMinimumRate = 8000;

// How much of the sound the library averages its chroma over, in seconds. Longer than anything the
// analysers feed, so the strengths after the last frame describe the whole sound.
constexpr double qmKeyChromaAverageSeconds = 60.0;
// Only the per-frame key the library returns is median-filtered over this; we do not use it.
constexpr double qmKeyMedianSeconds = 10.0;

constexpr float qmKeyTuningFrequency = 440.0f;

// The library's 24 strengths are C to B major, then C to B minor.
constexpr int qmKeyNumKeys = 24;
} // namespace

//==============================================================================
struct KeyDetector::Impl
{
    std::unique_ptr<PrivateFrameKeyMode> keyMode;
    int numChannels = 1;
    int upsampling = 1;
    float previousInput = 0.0f;

    int blockLength = 0, hopLength = 0, inputBlockLength = 0;
    std::vector<double> frame;
    std::vector<double> lastFrame; // the latest complete frame, not yet in the average
    bool holdsLastFrame = false;
    int filled = 0;
    int numFrames = 0;
    bool pendingSamples = false, finished = false;
    std::array<double, qmKeyNumKeys> strengths{};

    void push (double value)
    {
        frame[(size_t)filled++] = value;
        pendingSamples = true;

        if (filled == blockLength)
            runFrame();
    }

    void runFrame()
    {
        // Whether this frame is the last is known only when the next one completes or at finish().
        if (holdsLastFrame)
            keyMode->addFrameToAverage (lastFrame.data());

        std::swap (frame, lastFrame);
        holdsLastFrame = true;

        ++numFrames;
        pendingSamples = false;

        // The next frame starts a hop later: keep the overlap, if the library has one.
        const auto kept = blockLength - hopLength;
        std::copy (lastFrame.begin() + hopLength, lastFrame.begin() + blockLength, frame.begin());
        filled = kept;
    }

    void runLastFrame()
    {
        if (!holdsLastFrame)
            return;

        holdsLastFrame = false;
        const std::lock_guard<std::mutex> guard (getQmKeyModeLock());
        keyMode->process (lastFrame.data());
        const auto* values = keyMode->getKeyStrengths();
        std::copy (values, values + qmKeyNumKeys, strengths.begin());
    }
};

KeyDetector::KeyDetector (std::unique_ptr<Impl> newImpl) : impl (std::move (newImpl)) {}

KeyDetector::~KeyDetector() = default;

int KeyDetector::getMinimumSampleRate() noexcept
{
    return qmKeyInputMinimumRate;
}

std::unique_ptr<KeyDetector> KeyDetector::create (int sampleRate, int numChannels, int& errorCode)
{
    errorCode = noError;

    if (sampleRate < qmKeyInputMinimumRate || sampleRate > 1000000)
    {
        errorCode = unsupportedSampleRate;
        return {};
    }

    if (numChannels < 1 || numChannels > 32)
    {
        errorCode = unsupportedChannelCount;
        return {};
    }

    auto impl = std::make_unique<Impl>();
    impl->numChannels = numChannels;
    impl->upsampling = (qmKeyAnalysisMinimumRate + sampleRate - 1) / sampleRate;

    try
    {
        impl->keyMode =
            std::make_unique<PrivateFrameKeyMode> (sampleRate * impl->upsampling, qmKeyTuningFrequency,
                                                   qmKeyChromaAverageSeconds, qmKeyMedianSeconds);
        impl->blockLength = (int)impl->keyMode->getBlockSize();
        impl->hopLength = (int)impl->keyMode->getHopSize();
    }
    catch (const std::exception&)
    {
        impl->keyMode.reset();
    }

    if (impl->keyMode == nullptr || impl->blockLength <= 0 || impl->hopLength <= 0 ||
        impl->hopLength > impl->blockLength)
    {
        errorCode = creationFailed;
        return {};
    }

    impl->frame.assign ((size_t)impl->blockLength, 0.0);
    impl->lastFrame.assign ((size_t)impl->blockLength, 0.0);
    impl->inputBlockLength = std::max (1, impl->blockLength / impl->upsampling);
    return std::unique_ptr<KeyDetector> (new KeyDetector (std::move (impl)));
}

int KeyDetector::getPreferredBlockLength() const noexcept
{
    return impl->inputBlockLength;
}

void KeyDetector::process (const float* const* channelData, int numSamples)
{
    if (impl->finished || channelData == nullptr)
        return;

    const auto gain = 1.0f / (float)impl->numChannels;

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (int c = 0; c < impl->numChannels; ++c)
            sum += channelData[c][i];

        const auto value = sum * gain;

        if (impl->upsampling == 1)
        {
            impl->push (value);
            continue;
        }

        for (int j = 1; j <= impl->upsampling; ++j)
            impl->push (impl->previousInput +
                        (value - impl->previousInput) * (float)j / (float)impl->upsampling);

        impl->previousInput = value;
    }
}

KeyDetection KeyDetector::finish()
{
    KeyDetection detection;

    if (impl->finished)
        return detection;

    impl->finished = true;

    // A short sound or the tail of a long one: the frame is completed with silence, which only
    // scales the chroma average down and leaves the correlations as they are.
    if (impl->pendingSamples)
    {
        std::fill (impl->frame.begin() + impl->filled, impl->frame.end(), 0.0);
        impl->filled = impl->blockLength;
        impl->runFrame();
    }

    impl->runLastFrame();
    detection.numFrames = impl->numFrames;
    detection.tuningFrequency = qmKeyTuningFrequency;

    for (int index = 0; index < qmKeyNumKeys; ++index)
    {
        KeyEstimate key;
        key.minor = index >= 12;
        key.tonic = index % 12;
        key.name = getKeyName (key.tonic, key.minor);
        key.probability =
            std::isfinite (impl->strengths[(size_t)index]) ? (float)impl->strengths[(size_t)index] : 0.0f;
        detection.evaluated.push_back (key);

        if (index == 0 || key.probability > detection.best.probability)
            detection.best = key;
    }

    return detection;
}

juce::String KeyDetector::getKeyName (int tonic, bool minor)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return juce::String (names[((tonic % 12) + 12) % 12]) + (minor ? " minor" : " major");
}
} // namespace SvAnalysis
