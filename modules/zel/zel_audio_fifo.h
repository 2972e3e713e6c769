#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace zel
{

//==============================================================================
/**
    A lock-free queue that carries a fixed number of channels of float samples from one thread to
    another as a continuous stream of frames, stored interleaved.

    Exactly one producer thread calls write() and exactly one consumer thread calls read(); neither
    allocates nor locks, so the producer may be the audio thread. A write or a read moves exactly
    the frames asked for or nothing, and the samples arrive bit for bit as they were written.

    The ring holds at most capacity - 1 frames: one slot always stays free so that a full ring
    can be told from an empty one.
*/
class InterleavedFifo
{
public:
    /** Makes an empty ring of the given number of frames (at least 2) for that many channels
        (at least 1). Allocates; not for the audio thread.
    */
    InterleavedFifo (int capacityInFrames, int numberOfChannels);

    //==============================================================================
    /** Stores the first numSamples frames of the source and returns true, or returns false and
        stores nothing when the source's channel count differs from this FIFO's, when numSamples
        is negative or beyond the source's length, or when fewer than numSamples frames are free.
        Producer thread only.
    */
    bool write (const juce::AudioBuffer<float>& source, int numSamples) noexcept;

    /** Fills the whole destination (as many frames as its length) and returns true, or returns
        false and reads nothing when fewer frames are ready or the destination's channel count
        differs from this FIFO's. Consumer thread only.
    */
    bool read (juce::AudioBuffer<float>& destination) noexcept;

private:
    //==============================================================================
    const int capacity;
    std::atomic<int> readPos{0};  // written by the consumer only
    std::atomic<int> writePos{0}; // written by the producer only
    juce::HeapBlock<float> samples;
    const int numChannels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterleavedFifo)
};

//==============================================================================
/**
    A lock-free queue that carries whole blocks of audio, of any channel count and length, from
    one thread to another as self-describing records in a byte ring.

    Each record is, little-endian and without gaps: the marker 0x12341234, the channel count C
    and the sample count N (32-bit integers each), then channel 0's N floats, channel 1's, and so
    on; 12 + 4 * C * N bytes in all. The storage is twice the ring's size so that a record that
    starts near the ring's end is written and read in one piece: the reader gets each block back
    as an audio buffer that points straight into the storage, without a copy.

    Exactly one producer thread calls write(); exactly one consumer thread calls read() and
    finishRead(). Neither allocates on the producer's side nor locks, so the producer may be the
    audio thread.
*/
class BlockFifo
{
public:
    /** The most channels a block may have. */
    static constexpr int maxChannels = 16;

    /** Makes an empty ring of the given size in bytes (at least 16); the storage takes twice as
        much. Allocates; not for the audio thread.
    */
    explicit BlockFifo (int ringSizeInBytes);

    //==============================================================================
    /** Stores one block of numChannels channels of numSamples samples each and returns true, or
        returns false and stores nothing when the record would not fit in the free space, or when
        numChannels is outside 1 ... maxChannels or numSamples is negative (a reader could never
        get past such a record). Producer thread only.
    */
    bool write (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** Stores the first numSamples samples of every channel of the buffer, as the other write();
        false as well when numSamples is beyond the buffer's length. Producer thread only.
    */
    bool write (const juce::AudioBuffer<float>& source, int numSamples) noexcept;

    /** Returns the oldest block, or nullptr when the ring is empty or the record there is not
        a valid block.

        The returned buffer's channels point into the ring's storage: the block's bytes stay
        reserved, and the buffer stays valid, until finishRead(). The read position does not
        move, so a second read() without finishRead() returns the same block. Consumer thread
        only.
    */
    std::unique_ptr<juce::AudioBuffer<float>> read();

    /** Releases the block of the last read() to the producer; the buffer read() returned must
        not be used afterwards. Does nothing when no block is held. Consumer thread only.
    */
    void finishRead() noexcept;

private:
    //==============================================================================
    int pendingBlockSize = 0; // consumer thread only
    const int size;
    std::atomic<int> readPos{0};  // written by the consumer only
    std::atomic<int> writePos{0}; // written by the producer only
    juce::HeapBlock<char> storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockFifo)
};

} // namespace zel
