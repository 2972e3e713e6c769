#pragma once

#include <atomic>
#include <cstdint>

namespace OndrelEngine
{
struct StreamedSample;

/** One range of a sample's frames in memory: a resident (preloaded) chunk of a sample, a chunk
    read for a voice, or a voice's whole-sample load request.

    Shared between the thread that queues it and the streaming thread, so every field the other
    side reads after a hand-over is either written before the chunk is posted (the posting store
    releases it) or is atomic itself.
*/
struct StreamChunk
{
    enum State : int32_t
    {
        empty = 0,
        requested = 1,
        abandoned = 2,
        loaded = 3,
        wholeSampleRequest = 4
    };

    StreamChunk() = default;
    StreamChunk (StreamedSample* owner, int32_t first, int32_t last) noexcept
        : sample (owner), start (first), end (last)
    {
    }

    /** Frees the data unless it is borrowed. */
    ~StreamChunk() { freeData(); }

    /** Frees owned data and forgets the data either way. */
    void freeData() noexcept
    {
        if (!borrowed)
            delete[] data;

        data = nullptr;
        bytes = 0;
        capacity = 0;
        borrowed = false;
        cacheSlot = -1;
    }

    std::atomic<int32_t> state{empty};
    StreamedSample* sample = nullptr;
    /** The frame range, end exclusive. */
    int32_t start = 0;
    int32_t end = 0;
    /** The stored bytes of the range (or floats when isFloat); owned unless borrowed. */
    uint8_t* data = nullptr;
    int32_t bytes = 0;
    /** Bytes allocated at data when it is owned. */
    int32_t capacity = 0;
    bool isFloat = false;
    bool borrowed = false;
    /** The sample index under which the process-wide cache holds the data, else -1. Kept here so
        that a release needs no sample: the sample may be gone by then. */
    int32_t cacheSlot = -1;
    /** Next chunk of the same sample, or of a list handed to the server. */
    StreamChunk* nextInSample = nullptr;
    std::atomic<StreamChunk*> nextPreload{nullptr};
    std::atomic<StreamChunk*> nextRelease{nullptr};
    std::atomic<StreamChunk*> nextRequest{nullptr};
    /** In the server's request list: set when the audio thread queues the record, cleared by the
        streaming thread once it has taken the record's successor and no longer reads the record.
        Until then the record's fields must not change and it cannot be queued again: that would
        cut the requests behind it out of the list. */
    std::atomic<bool> queued{false};
    /** Its sample is gone: the server passes the chunk without loading it. */
    std::atomic<bool> orphaned{false};
    /** Voices reading the chunk now; a release waits for it to reach 0. */
    std::atomic<int32_t> refCount{0};
    /** The engine frame clock when the request was served. */
    std::atomic<uint32_t> loadStamp{0};

    StreamChunk (const StreamChunk&) = delete;
    StreamChunk& operator= (const StreamChunk&) = delete;
};
} // namespace OndrelEngine
