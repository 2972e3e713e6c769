#include <engine/voice/sample_reader.h>

#include <engine/audio/buffer_ops.h>
#include <engine/containers/group.h>
#include <engine/containers/zone.h>
#include <engine/engine_context.h>
#include <engine/sample_frames.h>
#include <engine/sample_pool.h>
#include <engine/script_runtime.h>
#include <engine/stream_server.h>
#include <engine/streamed_sample.h>
#include <engine/voice/interpolators.h>
#include <engine/voice/voice.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace OndrelEngine
{
namespace
{
using State = SampleReaderState;

constexpr float readGains[State::numQualities] = {1.0f, 0.5f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f};
constexpr float emphasisCoefficients[State::numQualities] = {1.22f, 1.3f, 1.26f, 0.0f, 0.0f, 0.0f, 0.0f};

/** Read requests are aligned to this many frames. */
constexpr int32_t requestAlignment = 256;
/** A refill reads this many frames, or all that is left of the chunk when that is at most
    refillWhole frames. */
constexpr int refillFrames = 32;
constexpr int refillWhole = 64;

inline int32_t alignDown (int64_t frame) noexcept
{
    return static_cast<int32_t> (frame & ~static_cast<int64_t> (requestAlignment - 1));
}

inline bool isLoaded (const StreamChunk* chunk) noexcept
{
    return chunk != nullptr && chunk->state.load (std::memory_order_acquire) == StreamChunk::loaded;
}

inline void retain (StreamChunk* chunk) noexcept
{
    if (chunk != nullptr)
        chunk->refCount.fetch_add (1, std::memory_order_acq_rel);
}

inline void releaseReference (StreamChunk* chunk) noexcept
{
    if (chunk != nullptr)
        chunk->refCount.fetch_sub (1, std::memory_order_acq_rel);
}

/** The data ended: the voice lets go of its chunk. */
inline bool endOfData (State& reader) noexcept
{
    releaseReference (reader.chunk);
    reader.chunk = nullptr;
    return false;
}

/** The chunk the voice reads once its current one ends. It holds a reference from the moment it
    is chosen: a resident chunk may otherwise be released by a preload refresh while it waits. */
inline void setNextChunk (State& reader, StreamChunk* chunk) noexcept
{
    retain (chunk);
    releaseReference (reader.nextChunk);
    reader.nextChunk = chunk;
}

/** The first resident chunk of the sample for which holds (chunk) is true. */
template <typename Test> StreamChunk* findChunk (const StreamedSample& sample, Test&& holds) noexcept
{
    for (auto* chunk = sample.preloads; chunk != nullptr; chunk = chunk->nextInSample)
        if (holds (*chunk))
            return chunk;

    return nullptr;
}

inline int qualityIndex (int32_t quality) noexcept
{
    return quality >= 0 && quality < State::numQualities ? quality : State::lagrange;
}

bool refillFromVoice (void* owner) noexcept
{
    int unused = 0;
    return SampleReader::fillInput (*static_cast<Voice*> (owner), nullptr, unused);
}

/** Frames left in the current chunk before the limit: forwards up to the loop end in effect or
    "End", backwards down to "Loop Start" or "Start". */
int32_t framesAvailable (const Voice& voice) noexcept
{
    const auto& reader = voice.reader;
    const auto& zone = *voice.zone;
    const auto* chunk = reader.chunk;

    if (reader.reverse)
    {
        const int32_t limit = zone.loop != 0 ? zone.loopStart : zone.start;
        return reader.position - std::max (chunk->start, limit) + 1;
    }

    const int32_t limit = zone.loop != 0 ? reader.loopEnd : zone.end;
    return std::min (limit, chunk->end) - reader.position;
}

bool hasReachedLimit (const Voice& voice) noexcept
{
    const auto& reader = voice.reader;
    return reader.reverse ? reader.position < voice.zone->loopStart : reader.position >= reader.loopEnd;
}

/** Mixes the frames before the loop end with those before the loop start, so that the wrap is
    seamless: from "Loop Crossfade" frames before "Loop End" (fewer when the loop or the loop
    chunk's data before "Loop Start" is shorter), the first mixed frame weighted 1 / (h + 1) and
    the last h / (h + 1). */
void crossfadeLoop (Voice& voice, float* block, int32_t first, int frames, float gain) noexcept
{
    auto& reader = voice.reader;
    const auto& zone = *voice.zone;
    const auto* loopChunk = reader.loopChunk;
    const int32_t crossfade = zone.loopCrossfade, loopStart = zone.loopStart, loopEnd = zone.loopEnd;

    if (zone.loop == 0 || crossfade <= 0 || !isLoaded (loopChunk) || first + frames < loopEnd - crossfade ||
        loopChunk->end < loopStart)
        return;

    int32_t length = std::min (crossfade, loopEnd - loopStart);

    if (length > 0 && loopChunk->start < loopStart)
        length = std::min (length, loopStart - loopChunk->start);

    if (length <= 0)
        return;

    const int32_t into = length + first - loopEnd; // frames of the zone before this block
    const float step = 1.0f / static_cast<float> (length + 1);
    int32_t sourceStart, targetOffset, count;
    float firstWeight;

    if (into < 0)
    {
        sourceStart = loopStart - length;
        targetOffset = -into;
        count = frames + into;
        firstWeight = step;
    }
    else
    {
        sourceStart = first + loopStart - loopEnd;
        targetOffset = 0;
        count = frames;
        firstWeight = static_cast<float> (into + 1) * step;
    }

    // Only frames before the loop end mix (a block past it would weigh the source above 1).
    count = std::min (count, loopEnd - first - targetOffset);

    if (count <= 0)
        return;

    const int channels = reader.channels;
    float source[State::inputFloats];
    readSampleFrames (SampleReader::storedFrames (*loopChunk, *voice.sample), source, sourceStart, count,
                      gain, reader.streamServer, &reader.decoderState);
    crossfadeBlocks (block + targetOffset * channels, source, count, channels, firstWeight, step,
                     static_cast<float> (zone.crossfadeCurve) * 0.01f);
}

/** The pre-emphasis that makes up for the high frequencies the cheap interpolators lose. */
void applyEmphasis (State& reader, float* block, int frames) noexcept
{
    const int quality = qualityIndex (reader.quality);
    const float coefficient = emphasisCoefficients[quality];

    if (coefficient == 0.0f ||
        (std::abs (reader.ratio) == 1.0f && reader.phase == 0.0f && quality == State::eco))
        return;

    const int channels = reader.channels;

    if (reader.outChannels == 2)
    {
        // Each channel's filter is a chain of dependent steps: run side by side, the two chains
        // overlap instead of waiting for each other.
        float left = reader.emphasis[0], right = reader.emphasis[1];

        for (int k = 0; k < frames; ++k)
        {
            float* x = block + k * channels;
            left += (x[0] - left) * coefficient;
            right += (x[1] - right) * coefficient;
            x[0] = left;
            x[1] = right;
        }

        reader.emphasis[0] = left;
        reader.emphasis[1] = right;
        return;
    }

    for (int c = 0; c < reader.outChannels; ++c)
    {
        float y = reader.emphasis[c];

        for (int k = 0; k < frames; ++k)
        {
            float& x = block[k * channels + c];
            y += (x - y) * coefficient;
            x = y;
        }

        reader.emphasis[c] = y;
    }
}

double engineRate (const Voice& voice) noexcept
{
    if (voice.group != nullptr && voice.group->context != nullptr && voice.group->context->sampleRate > 0.0f)
        return voice.group->context->sampleRate;

    // Without a context, the output rate is the sample's rate over the current ratio.
    const double ratio = std::abs (voice.reader.ratio);
    return ratio > 0.0 ? voice.sample->sampleRate / ratio : voice.sample->sampleRate;
}

/** The fixed duration ran out on a voice that is not fading its stretch input: it fades out over
    the event's end-fade time (in output seconds), or is released when that is negative. */
void endDuration (Voice& voice, float endFade) noexcept
{
    voice.reader.durationLeft = 0;

    if (endFade < 0.0f)
    {
        voice.release();
        return;
    }

    const double blocks = std::floor (endFade * engineRate (voice) / EngineContext::engineBlockSize);
    const double n = std::max (1.0, blocks - 1.0);
    voice.isDying = true;
    voice.fadeRate = std::min (voice.fadeRate, static_cast<float> (-1.01 / n));
}

/** Fades the raw frames a stretch reads linearly to zero over the end-fade time, from the frame
    where the duration ran out. */
void fadeStretchInput (Voice& voice, float* frames, int count, float endFade) noexcept
{
    auto& reader = voice.reader;
    const int channels = reader.channels;
    const double length = static_cast<double> (endFade) * voice.sample->sampleRate;
    const int32_t leftBefore = reader.durationLeft + count;
    const int first = std::clamp (leftBefore, 0, count);
    int64_t past = std::max (0, -leftBefore);

    for (int k = first; k < count; ++k, ++past)
    {
        const float gain =
            length >= 1.0 ? static_cast<float> (std::max (0.0, 1.0 - static_cast<double> (past) / length))
                          : 0.0f;

        for (int c = 0; c < channels; ++c)
            frames[k * channels + c] *= gain;
    }
}

bool stretchFadeIsOver (const Voice& voice) noexcept
{
    const auto& reader = voice.reader;
    const float endFade = voice.event != nullptr ? voice.event->endFade : -1.0f;
    return reader.durationEnded && -static_cast<double> (reader.durationLeft) >=
                                       static_cast<double> (endFade) * voice.sample->sampleRate;
}

/** Buffer mode with a stretch: the interpolators read the stretch's output. */
bool fillFromStretch (Voice& voice) noexcept
{
    auto& reader = voice.reader;

    if (voice.stretchFrames <= 0 || voice.stretchOutput == nullptr)
    {
        const float* block = voice.stretch->nextBlock();

        if (block == nullptr)
        {
            // Nothing buffered is left to sound: render gives nothing from now on.
            voice.stretchOutput = nullptr;
            voice.stretchFrames = 0;
            reader.fill = State::emptyFill;
            return endOfData (reader);
        }

        voice.stretchOutput = block;
        voice.stretchFrames = PhaseVocoder::blockFrames;
    }

    const int frames = std::min (refillFrames, voice.stretchFrames);
    float* destination = Interpolators::startRefill (reader, frames);
    std::memcpy (destination, voice.stretchOutput,
                 sizeof (float) * static_cast<size_t> (frames * reader.channels));
    voice.stretchOutput += frames * reader.channels;
    voice.stretchFrames -= frames;
    return true;
}
} // namespace

//==================================================================================================
float SampleReader::readGain (int32_t quality) noexcept
{
    return quality >= 0 && quality < State::numQualities ? readGains[quality] : 1.0f;
}

void SampleReader::beginReading (Voice& voice) noexcept
{
    auto& reader = voice.reader;

    if (reader.chunk == nullptr || voice.sample == nullptr || voice.zone == nullptr)
        return;

    retain (reader.chunk);
    reader.durationEnded = false;

    if (voice.sample->encoding == 1)
        reader.decoderState.reset();

    requestNextChunk (voice);

    if (voice.stretch != nullptr && voice.sample->pool != nullptr)
        voice.stretch->start (voice, reader.channels, voice.sample->pool->getSharedWork());

    int unused = 0;

    if (!fillInput (voice, nullptr, unused))
        return;

    // De-glitch: a start in the middle of a waveform would step from silence to the sample's level;
    // each frame of the first fill takes away a falling share of the next one, (3 - 2h) h² with h
    // from 1 - 1/n down to 1/n, so the start rises from about zero.
    const int channels = reader.channels;
    const int buffered = reader.fill / channels;

    if (voice.group == nullptr || voice.group->deglitchStart == 0 || buffered <= 2)
        return;

    const float step = 1.0f / static_cast<float> (buffered);
    float h = 1.0f - step;

    for (int k = 1; k < buffered; ++k, h -= step)
    {
        const float share = (3.0f - 2.0f * h) * h * h;
        float* frame = reader.input + k * channels;

        for (int c = 0; c < channels; ++c)
            frame[c] -= share * frame[channels + c];
    }
}

void SampleReader::requestNextChunk (Voice& voice) noexcept
{
    auto& reader = voice.reader;
    const auto* chunk = reader.chunk;

    if (chunk == nullptr || voice.zone == nullptr || voice.sample == nullptr)
    {
        setNextChunk (reader, nullptr);
        return;
    }

    const auto& zone = *voice.zone;
    const auto& sample = *voice.sample;
    const double readAhead = sample.pool != nullptr ? sample.pool->getReadAheadSeconds() : 0.0;
    const auto ahead = static_cast<int64_t> (static_cast<double> (sample.sampleRate) * readAhead);
    int32_t from = 0, to = 0;

    if (reader.reverse)
    {
        if (zone.loop != 0 && zone.loopStart >= chunk->start)
        {
            const int32_t loopEnd = zone.loopEnd;
            setNextChunk (reader, findChunk (sample, [loopEnd] (const StreamChunk& c)
                                             { return c.start < loopEnd && loopEnd <= c.end; }));
            return;
        }

        const int32_t first = alignDown (zone.start);

        if (first >= chunk->start)
        {
            setNextChunk (reader, nullptr);
            return;
        }

        from = std::max (0, alignDown (std::max<int64_t> (chunk->start - ahead, first)));
        to = chunk->start;
    }
    else
    {
        if (zone.loop != 0 && chunk->end >= reader.loopEnd)
        {
            const int32_t loopStart = voice.loopBounds();
            setNextChunk (reader, findChunk (sample, [loopStart] (const StreamChunk& c)
                                             { return c.start <= loopStart && loopStart < c.end; }));
            return;
        }

        if (chunk->end >= zone.end)
        {
            setNextChunk (reader, nullptr);
            return;
        }

        from = chunk->end;
        const int64_t aligned =
            alignDown (static_cast<int64_t> (chunk->end) + ahead) + int64_t{requestAlignment};
        to = static_cast<int32_t> (std::min<int64_t> ({sample.frames, zone.end, aligned}));
    }

    auto& descriptor = reader.descriptors[reader.descriptorToggle];

    // A voice started again before the streaming thread came by its last request: that descriptor
    // is still in the server's list and must stay as it is, so the data ends with this chunk.
    if (descriptor.queued.load (std::memory_order_acquire))
    {
        setNextChunk (reader, nullptr);
        return;
    }

    if (to <= from)
    {
        // Nothing to read: a descriptor that never loads, so the data ends with this chunk.
        descriptor.state.store (StreamChunk::empty, std::memory_order_release);
        descriptor.start = descriptor.end = from;
        setNextChunk (reader, &descriptor);
        return;
    }

    reader.descriptorToggle ^= 1;
    descriptor.start = from;
    descriptor.end = to;
    descriptor.sample = voice.sample;
    descriptor.state.store (StreamChunk::requested, std::memory_order_release);
    setNextChunk (reader, &descriptor);

    if (reader.streamServer != nullptr)
        reader.streamServer->queueRequest (&descriptor);
}

bool SampleReader::fillInput (Voice& voice, float* frames, int& count) noexcept
{
    auto& reader = voice.reader;

    if (voice.stretch != nullptr && frames == nullptr)
        return fillFromStretch (voice);

    const bool direct = frames != nullptr;
    const int channels = reader.channels;
    const int32_t wanted = direct ? count : 0;

    if (direct)
        count = 0;

    // A buffer that cannot hold the history frame and one new frame (a sample of more than 64
    // channels) cannot be read: such a voice stays silent.
    if (reader.chunk == nullptr || voice.zone == nullptr || voice.sample == nullptr ||
        (!direct && Interpolators::maxRefillFrames (channels) < 1))
        return endOfData (reader);

    if (direct && wanted <= 0)
        return true;

    if (direct && voice.stretch != nullptr && stretchFadeIsOver (voice))
    {
        std::fill (frames, frames + static_cast<int64_t> (wanted) * channels, 0.0f);
        return false;
    }

    int32_t available = framesAvailable (voice);

    if (available < 1)
    {
        auto* next = reader.nextChunk;

        // A late chunk is never waited for: the voice falls silent.
        if (!isLoaded (next))
            return endOfData (reader);

        if (voice.zone->loop != 0 && hasReachedLimit (voice))
            reader.position = reader.reverse ? voice.zone->loopEnd - 1 : voice.loopBounds();

        // The next chunk's reference passes to the current one.
        releaseReference (reader.chunk);
        reader.chunk = next;
        reader.nextChunk = nullptr;
        requestNextChunk (voice);
        available = framesAvailable (voice);

        if (available < 1)
            return endOfData (reader);
    }

    int frameCount;
    float* block;

    if (direct)
    {
        frameCount = wanted;

        if (available < frameCount)
        {
            std::fill (frames + static_cast<int64_t> (available) * channels,
                       frames + static_cast<int64_t> (frameCount) * channels, 0.0f);
            frameCount = available;
        }

        count = frameCount;
        block = frames;
    }
    else
    {
        frameCount = available < refillWhole + 1 ? available : refillFrames;
        frameCount = std::min (frameCount, Interpolators::maxRefillFrames (channels));
        block = Interpolators::startRefill (reader, frameCount);
    }

    const int32_t first = reader.position;
    reader.position += reader.reverse ? -frameCount : frameCount;

    const float gain = readGain (reader.quality);
    readSampleFrames (SampleReader::storedFrames (*reader.chunk, *voice.sample), block, first,
                      reader.reverse ? -frameCount : frameCount, gain, reader.streamServer,
                      &reader.decoderState);

    if (reader.loopChunk != nullptr && !reader.reverse)
        crossfadeLoop (voice, block, first, frameCount, gain);

    applyEmphasis (reader, block, frameCount);

    if (reader.durationLeft == 0 && !reader.durationEnded)
        return true;

    reader.durationLeft -= frameCount;

    if (reader.durationLeft >= 1)
        return true;

    const float endFade = voice.event != nullptr ? voice.event->endFade : -1.0f;

    if (direct && voice.stretch != nullptr)
    {
        if (voice.stretch->hasRingingTail())
        {
            voice.stretch->finish();
            reader.durationLeft = 0;
            reader.durationEnded = false;
            return true;
        }

        if (endFade >= 0.0f)
        {
            reader.durationEnded = true;
            fadeStretchInput (voice, frames, frameCount, endFade);
            return true;
        }
    }

    reader.durationEnded = false;
    endDuration (voice, endFade);
    return true;
}

StoredFrames SampleReader::storedFrames (const StreamChunk& chunk, const StreamedSample& sample) noexcept
{
    StoredFrames stored;
    stored.data = chunk.data;
    stored.bytes = chunk.bytes;
    stored.firstFrame = chunk.start;
    stored.channels = sample.channels;
    stored.format = sample.format;
    stored.isFloat = chunk.isFloat;
    stored.sample = &sample;
    return stored;
}

void SampleReader::primeInterpolator (Voice& voice) noexcept
{
    Interpolators::prime (voice.reader, voice.reader.chunk != nullptr);
}

int SampleReader::render (Voice& voice, float* const* outputs, int frames) noexcept
{
    auto& reader = voice.reader;

    if (reader.chunk == nullptr && (voice.stretch == nullptr || reader.fill < 0))
        return 0;

    const Interpolators::InputFeed feed{&refillFromVoice, &voice};
    return Interpolators::render (reader, feed, outputs, frames, reader.ratio);
}
} // namespace OndrelEngine
