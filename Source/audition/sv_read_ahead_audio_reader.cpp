#include "sv_read_ahead_audio_reader.h"

namespace
{
/** Frames decoded at a time: small enough to follow a seek quickly, large enough that the
    decoder's own overhead does not matter.
*/
constexpr int readAheadChunkFrames = 4096;
} // namespace

ReadAheadAudioReader::ReadAheadAudioReader (std::unique_ptr<juce::AudioFormatReader> sourceToUse,
                                            int capacityFrames)
    : juce::AudioFormatReader (nullptr, sourceToUse->getFormatName()),
      juce::Thread ("sv audio stream read-ahead thread"),
      source (std::move (sourceToUse)),
      capacity (juce::jmax (readAheadChunkFrames, capacityFrames))
{
    sampleRate = source->sampleRate;
    numChannels = source->numChannels;
    lengthInSamples = source->lengthInSamples;
    bitsPerSample = 32;
    usesFloatingPointData = true;

    ring.setSize ((int)numChannels, capacity);
    ring.clear();
    startThread();
}

ReadAheadAudioReader::~ReadAheadAudioReader()
{
    // A read of the source that waits for data gives up as soon as its thread is told to exit.
    stopThread (20000);
}

juce::int64 ReadAheadAudioReader::getNumFramesReadyFrom (juce::int64 position) const
{
    const juce::SpinLock::ScopedLockType sl (windowLock);

    if (position < windowStart || position >= windowEnd)
        return 0;

    return windowEnd - position;
}

bool ReadAheadAudioReader::readSamples (int* const* destChannels, int numDestChannels,
                                        int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                                        int numSamples)
{
    int numCopied = 0;

    {
        // The decoder holds the lock only to move the window's bounds: when it has it, this
        // block plays silence rather than wait.
        const juce::SpinLock::ScopedTryLockType sl (windowLock);

        if (sl.isLocked() && numChannels > 0 && startSampleInFile >= windowStart && startSampleInFile < windowEnd)
        {
            numCopied = (int)juce::jmin ((juce::int64)numSamples, windowEnd - startSampleInFile);
            const auto firstSlot = (int)(startSampleInFile % capacity);
            const auto beforeWrap = juce::jmin (numCopied, capacity - firstSlot);

            for (int channel = 0; channel < numDestChannels; ++channel)
            {
                if (destChannels[channel] == nullptr)
                    continue;

                auto* dest = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;
                const auto* ringChannel = ring.getReadPointer (juce::jmin (channel, (int)numChannels - 1));
                juce::FloatVectorOperations::copy (dest, ringChannel + firstSlot, beforeWrap);
                juce::FloatVectorOperations::copy (dest + beforeWrap, ringChannel, numCopied - beforeWrap);
            }
        }
    }

    for (int channel = 0; channel < numDestChannels; ++channel)
        if (destChannels[channel] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[channel]) +
                                                    startOffsetInDestBuffer + numCopied,
                                                numSamples - numCopied);

    // The next read comes after this one whether it found its frames or not: a decoder that
    // fell behind starts again from there instead of catching up on frames nobody will hear.
    wantedPosition.store (startSampleInFile + numSamples);
    return true;
}

void ReadAheadAudioReader::decodeInto (juce::AudioBuffer<float>& scratch, juce::int64 start, int numFrames)
{
    source->read (scratch.getArrayOfWritePointers(), scratch.getNumChannels(), start, numFrames);

    for (int i = 0; i < numFrames;)
    {
        const auto slot = (int)((start + i) % capacity);
        const auto count = juce::jmin (numFrames - i, capacity - slot);

        for (int channel = 0; channel < ring.getNumChannels(); ++channel)
            ring.copyFrom (channel, slot, scratch, channel, i, count);

        i += count;
    }
}

void ReadAheadAudioReader::run()
{
    juce::AudioBuffer<float> scratch (juce::jmax (1, (int)numChannels), readAheadChunkFrames);

    while (!threadShouldExit())
    {
        const auto wanted = juce::jlimit ((juce::int64)0, lengthInSamples, wantedPosition.load());
        juce::int64 start = 0;
        int numToDecode = 0;

        {
            const juce::SpinLock::ScopedLockType sl (windowLock);

            if (wanted < windowStart || wanted > windowEnd)
                windowStart = windowEnd = wanted;

            start = windowEnd;
            const auto unread = windowEnd - juce::jmax (wanted, windowStart);
            numToDecode = (int)juce::jmin ((juce::int64)readAheadChunkFrames, (juce::int64)capacity - unread,
                                           lengthInSamples - windowEnd);

            // The slots about to be written leave the window before they are overwritten.
            if (numToDecode > 0)
                windowStart = juce::jmax (windowStart, windowEnd + numToDecode - capacity);
        }

        if (numToDecode <= 0)
        {
            if (start >= lengthInSamples)
                primed = true;

            wait (5);
            continue;
        }

        decodeInto (scratch, start, numToDecode);

        {
            const juce::SpinLock::ScopedLockType sl (windowLock);

            if (windowEnd == start)
                windowEnd = start + numToDecode;
        }

        primed = true;
    }
}
