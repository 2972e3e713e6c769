#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace OndrelEngine
{
class ContentAdapter;

/** One sample of the pool, shared by every zone that plays it, with where its audio lies in the
    content. Filled from the content's sample index when an instrument loads. */
struct StreamedSample
{
    /** 0 not found yet, 2 described by the content's sample index. */
    int32_t state = 0;
    /** As the instrument names it, with "/" between folders. */
    std::string path;
    uint64_t dataOffset = 0;
    uint64_t tailOffset = 0;
    uint32_t headBytes = 0;
    uint32_t tailBytes = 0;
    uint32_t encoding = 0;
    int32_t frames = 0;
    float sampleRate = 0.0f;
    uint16_t channels = 0;
    int16_t format = 0;
    ContentAdapter* content = nullptr;
    int32_t contentIndex = -1;
    /** The stored waveform overview, when the content has one. */
    std::unique_ptr<uint8_t[]> overview;
    uint32_t overviewBytes = 0;
    /** How many users (zones, impulses) hold the sample. */
    int32_t users = 0;
    /** The next sample of the same pool bucket. */
    std::unique_ptr<StreamedSample> nextInBucket;
};
} // namespace OndrelEngine
