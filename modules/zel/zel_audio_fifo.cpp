#include "zel_audio_fifo.h"

#include <cstring>

namespace zel
{

namespace
{
/** Where a request lands in a ring: up to two runs, the second one wrapped to index 0. This is
    juce::AbstractFifo's arithmetic, done on our own positions so that each side publishes its
    position itself, after its copy.
*/
struct RingRuns
{
    int start1 = 0, size1 = 0, size2 = 0;

    int total() const noexcept { return size1 + size2; }
};

int getFreeSpace (int ringSize, int readIndex, int writeIndex) noexcept
{
    return writeIndex >= readIndex ? ringSize - (writeIndex - readIndex) : readIndex - writeIndex;
}

int getNumReady (int ringSize, int readIndex, int writeIndex) noexcept
{
    return writeIndex >= readIndex ? writeIndex - readIndex : ringSize - (readIndex - writeIndex);
}

/** The runs for n items starting at position, limited to the available count; otherPosition is
    the other side's position, which the wrapped run may not pass.
*/
RingRuns getRuns (int ringSize, int position, int otherPosition, int n, int available) noexcept
{
    RingRuns runs;
    const auto m = juce::jmin (n, available);

    if (m <= 0)
        return runs;

    runs.start1 = position;
    runs.size1 = juce::jmin (m, ringSize - position);
    runs.size2 = juce::jmax (0, juce::jmin (m - runs.size1, otherPosition));
    return runs;
}

int advance (int ringSize, int position, int count) noexcept
{
    position += count;
    return position >= ringSize ? position - ringSize : position;
}

constexpr juce::uint32 blockMarker = 0x12341234;
constexpr int blockHeaderSize = 12;

void writeLittleEndian (char* destination, juce::uint32 value) noexcept
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (destination, &littleEndian, sizeof (littleEndian));
}

juce::uint32 readLittleEndian (const char* source) noexcept
{
    return juce::ByteOrder::littleEndianInt (source);
}
} // namespace

//==============================================================================
InterleavedFifo::InterleavedFifo (int capacityInFrames, int numberOfChannels)
    : capacity (juce::jmax (2, capacityInFrames)), numChannels (juce::jmax (1, numberOfChannels))
{
    jassert (capacityInFrames >= 2 && numberOfChannels >= 1);
    samples.calloc ((size_t)capacity * (size_t)numChannels);
}

bool InterleavedFifo::write (const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (source.getNumChannels() != numChannels || numSamples < 0 || numSamples > source.getNumSamples())
        return false;

    const auto start = writePos.load();
    const auto end = readPos.load();
    const auto runs = getRuns (capacity, start, end, numSamples, getFreeSpace (capacity, end, start) - 1);

    if (runs.total() != numSamples)
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* in = source.getReadPointer (ch);

        for (int i = 0; i < runs.size1; ++i)
            samples[(size_t)(runs.start1 + i) * (size_t)numChannels + (size_t)ch] = in[i];

        for (int i = 0; i < runs.size2; ++i)
            samples[(size_t)i * (size_t)numChannels + (size_t)ch] = in[runs.size1 + i];
    }

    // Published only once the frames are in place, so the reader never sees a frame early.
    writePos.store (advance (capacity, start, numSamples));
    return true;
}

bool InterleavedFifo::read (juce::AudioBuffer<float>& destination) noexcept
{
    const auto numSamples = destination.getNumSamples();

    if (destination.getNumChannels() != numChannels)
        return false;

    const auto start = readPos.load();
    const auto end = writePos.load();
    const auto runs = getRuns (capacity, start, end, numSamples, getNumReady (capacity, start, end));

    if (runs.total() != numSamples)
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = destination.getWritePointer (ch);

        for (int i = 0; i < runs.size1; ++i)
            out[i] = samples[(size_t)(runs.start1 + i) * (size_t)numChannels + (size_t)ch];

        for (int i = 0; i < runs.size2; ++i)
            out[runs.size1 + i] = samples[(size_t)i * (size_t)numChannels + (size_t)ch];
    }

    // Released only after the copy, so the writer never overwrites frames still being read.
    readPos.store (advance (capacity, start, numSamples));
    return true;
}

//==============================================================================
BlockFifo::BlockFifo (int ringSizeInBytes) : size (juce::jmax (16, ringSizeInBytes))
{
    jassert (ringSizeInBytes >= 16);
    storage.calloc ((size_t)size * 2);
}

bool BlockFifo::write (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numChannels > maxChannels || numSamples < 0)
        return false;

    const auto need64 = (juce::int64)blockHeaderSize + 4 * (juce::int64)numChannels * numSamples;

    if (need64 >= size)
        return false;

    const auto need = (int)need64;
    const auto start = writePos.load();
    const auto end = readPos.load();

    if (getRuns (size, start, end, need, getFreeSpace (size, end, start) - 1).total() < need)
        return false;

    // The record is written in one piece from the start position: whatever runs past the ring's
    // end lands in the storage's second half, while the accounting counts the same number of
    // bytes at the ring's start as taken.
    auto* out = storage.get() + start;
    writeLittleEndian (out, blockMarker);
    writeLittleEndian (out + 4, (juce::uint32)numChannels);
    writeLittleEndian (out + 8, (juce::uint32)numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        std::memcpy (out + blockHeaderSize + (size_t)ch * (size_t)numSamples * sizeof (float), channels[ch],
                     (size_t)numSamples * sizeof (float));

    writePos.store (advance (size, start, need));
    return true;
}

bool BlockFifo::write (const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    if (numSamples > source.getNumSamples())
        return false;

    return write (source.getArrayOfReadPointers(), source.getNumChannels(), numSamples);
}

std::unique_ptr<juce::AudioBuffer<float>> BlockFifo::read()
{
    const auto start = readPos.load();
    const auto ready = getNumReady (size, start, writePos.load());

    if (ready < blockHeaderSize)
        return nullptr;

    auto* record = storage.get() + start;
    const auto numChannels = (int)readLittleEndian (record + 4);
    const auto numSamples = (int)readLittleEndian (record + 8);

    if (readLittleEndian (record) != blockMarker || numChannels < 1 || numChannels > maxChannels ||
        numSamples < 0 || blockHeaderSize + 4 * (juce::int64)numChannels * numSamples > ready)
        return nullptr;

    float* channels[maxChannels];

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] =
            reinterpret_cast<float*> (record + blockHeaderSize + (size_t)ch * (size_t)numSamples * 4);

    pendingBlockSize = blockHeaderSize + 4 * numChannels * numSamples;
    return std::make_unique<juce::AudioBuffer<float>> (channels, numChannels, numSamples);
}

void BlockFifo::finishRead() noexcept
{
    // Cleared so that a second call cannot skip the next block and leave the reader mid-record.
    readPos.store (advance (size, readPos.load(), pendingBlockSize));
    pendingBlockSize = 0;
}

} // namespace zel
