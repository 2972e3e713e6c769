#include <engine/oe_pub.h>

#include <engine/audio_bus.h>
#include <engine/containers/zone.h>
#include <engine/edition.h>
#include <engine/engine_context.h>
#include <engine/instrument.h>
#include <engine/render_lock.h>
#include <engine/sample_overview.h>
#include <engine/script_runtime.h>
#include <engine/streamed_sample.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OndrelEngine
{
namespace
{
constexpr int renderChannels = 2;
constexpr int waveHeaderBytes = 44;
constexpr int ticksPerQuarter = 960;

// The audio thread takes a drag data request at its next block; an instance that is not being
// rendered never does, so the caller waits this long before running the handler itself.
constexpr int dragPickupStepsMax = 100; // 2 ms steps
constexpr auto dragWaitStep = std::chrono::milliseconds (2);

void putU16 (uint8_t* out, uint32_t value) noexcept
{
    out[0] = static_cast<uint8_t> (value);
    out[1] = static_cast<uint8_t> (value >> 8);
}

void putU32 (uint8_t* out, uint32_t value) noexcept
{
    putU16 (out, value);
    putU16 (out + 2, value >> 16);
}

/** The start of the names of the temporaries beside path: "<path>.tmp-", then the writer's
    process id, "-" and six characters that make the name unique. */
std::string temporaryPrefix (const std::string& path)
{
    return path + ".tmp-";
}

/** Removes the temporaries that renders of the same file left when their process was killed
    mid-write: those beside it whose process is gone. A live writer's (this process's own among
    them) stays: it may be writing it now. */
void removeDeadTemporaries (const std::string& finalPath)
{
    const auto slash = finalPath.find_last_of ('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : finalPath.substr (0, slash));
    const auto prefix = temporaryPrefix (slash == std::string::npos ? finalPath : finalPath.substr (slash + 1));
    constexpr std::size_t uniquePart = 6;

    auto* directory = ::opendir (folder.c_str());

    if (directory == nullptr)
        return;

    std::vector<std::string> dead;

    while (const auto* entry = ::readdir (directory))
    {
        const std::string name = entry->d_name;

        if (name.size() <= prefix.size() || name.compare (0, prefix.size(), prefix) != 0)
            continue;

        const auto rest = name.substr (prefix.size());
        const auto dash = rest.find ('-');

        if (dash == 0 || dash == std::string::npos || dash > 9 || rest.find_first_not_of ("0123456789") != dash ||
            rest.size() != dash + 1 + uniquePart)
            continue;

        const auto pid = static_cast<pid_t> (std::stol (rest.substr (0, dash)));

        if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
            dead.push_back (folder + "/" + name);
    }

    ::closedir (directory);

    for (const auto& path : dead)
        std::remove (path.c_str());
}

/** A file written under a temporary name beside its final path, renamed over it by commit;
    removed when it goes uncommitted. The name carries the writer's process id, so that what a
    writer killed mid-write leaves behind is known as such and goes with the next commit. */
class TemporaryOutput
{
public:
    explicit TemporaryOutput (const std::string& finalPath) : target (finalPath)
    {
        temporary = temporaryPrefix (finalPath) + std::to_string (::getpid()) + "-XXXXXX";
        const int descriptor = ::mkstemp (temporary.data());

        if (descriptor < 0)
        {
            temporary.clear();
            return;
        }

        // mkstemp makes the file private; a rendered file is as readable as any other.
        ::fchmod (descriptor, 0644);
        stream = ::fdopen (descriptor, "wb");

        if (stream == nullptr)
            ::close (descriptor);
    }

    ~TemporaryOutput()
    {
        if (stream != nullptr)
            std::fclose (stream);

        if (!temporary.empty())
            std::remove (temporary.c_str());
    }

    std::FILE* get() const noexcept { return stream; }

    /** Closes the file and moves it to the final path; false (and the file removed) when the
        close reports an error or the rename fails. */
    bool commit()
    {
        const bool closed = std::fclose (stream) == 0;
        stream = nullptr;

        if (!closed || std::rename (temporary.c_str(), target.c_str()) != 0)
            return false;

        temporary.clear();
        removeDeadTemporaries (target);
        return true;
    }

private:
    std::string target;
    std::string temporary;
    std::FILE* stream = nullptr;
};
} // namespace

//==============================================================================
bool OEPub::writeWaveHeader (std::FILE* stream, int frames, int channels) const
{
    if (stream == nullptr)
        return false;

    const auto rate = static_cast<uint32_t> (engineContext->sampleRate);
    const auto frameCount = static_cast<uint32_t> (std::max (frames, 0));
    const auto channelCount = static_cast<uint32_t> (std::max (channels, 0));
    const uint32_t dataBytes = frameCount * channelCount * 4u;

    uint8_t header[waveHeaderBytes];
    std::memcpy (header, "RIFF", 4);
    putU32 (header + 4, dataBytes + 36u);
    std::memcpy (header + 8, "WAVE", 4);
    std::memcpy (header + 12, "fmt ", 4);
    putU32 (header + 16, 16);
    putU16 (header + 20, 3);
    putU16 (header + 22, channelCount);
    putU32 (header + 24, rate);
    putU32 (header + 28, channelCount * 4u * rate);
    putU16 (header + 32, channelCount * 4u);
    putU16 (header + 34, 32);
    std::memcpy (header + 36, "data", 4);
    putU32 (header + 40, dataBytes);

    return std::fseek (stream, 0, SEEK_SET) == 0 &&
           std::fwrite (header, 1, sizeof (header), stream) == sizeof (header);
}

bool OEPub::renderAudioFile (const std::string& path, const std::vector<TimedMidiEvent>& events,
                             bool untilSilent, uint16_t lengthInBeats)
{
    // The play edition renders the playing state without events of its own.
    if (instrument == nullptr || (events.empty() && getEdition() != Edition::play))
        return false;

    // A render runs as fast as this thread can go, never at a sound card's pace: it must wait for
    // the streamed parts of its samples, or it would play on through silence where they are late.
    setOffline (true);

    TemporaryOutput output (path);
    auto* stream = output.get();

    if (stream == nullptr || !writeWaveHeader (stream, 0, 0))
        return false;

    constexpr int blockSize = EngineContext::engineBlockSize;
    float left[blockSize] = {};
    float right[blockSize] = {};
    float* pointers[renderChannels] = {left, right};
    const int channelCounts[] = {renderChannels, 0};
    setupOutputBuses (pointers, channelCounts);

    postOutputChanged (0);
    preloadSamples (true);
    prepareAndReleaseLoadLock();

    auto& context = *engineContext;
    context.sampleClock.store (0, std::memory_order_relaxed);
    context.beatPosition = 0.0;

    // This thread renders now: the events go straight to the instrument.
    audioThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

    const double framesPerTick = context.samplesPerBeat / ticksPerQuarter;
    const auto frameOf = [framesPerTick] (const TimedMidiEvent& event)
    { return static_cast<int64_t> (event.time * framesPerTick); };
    const auto length = static_cast<int64_t> (lengthInBeats * context.samplesPerBeat);
    // A sound that never ends must not keep the render going for ever.
    const auto silenceLimit = length + static_cast<int64_t> (untilSilentLimitSeconds * context.sampleRate);
    // The header counts bytes in 32 bits.
    constexpr int64_t maxFrames =
        (static_cast<int64_t> (std::numeric_limits<uint32_t>::max()) - 36) / (renderChannels * 4);

    float interleaved[blockSize * renderChannels];
    size_t next = 0;
    int64_t blockStart = 0;
    bool written = true;

    for (bool last = false; !last && written;)
    {
        if (blockStart + blockSize > maxFrames)
        {
            written = false;
            break;
        }

        while (next < events.size() && frameOf (events[next]) < blockStart + blockSize)
        {
            const auto& event = events[next++];
            sendMidiEvent (event.status, event.data1, event.data2, 0.0f);
        }

        outputBuses[0].clear (blockSize);
        render (0, blockSize);
        advance (blockSize);

        if (blockStart >= length)
        {
            if (!untilSilent)
            {
                last = true;

                for (int f = 0; f < blockSize; ++f)
                {
                    const float gain = 1.0f - static_cast<float> (f) / blockSize;
                    left[f] *= gain;
                    right[f] *= gain;
                }
            }
            else
            {
                last = getActiveBusMask() == 0 || blockStart + blockSize >= silenceLimit;
            }
        }

        for (int f = 0; f < blockSize; ++f)
        {
            interleaved[2 * f] = left[f];
            interleaved[2 * f + 1] = right[f];
        }

        written = std::fwrite (interleaved, sizeof (float), std::size (interleaved), stream) ==
                  std::size (interleaved);
        blockStart += blockSize;
    }

    // The buses point at this function's buffers.
    freeOutputBuses();

    if (!written || !writeWaveHeader (stream, static_cast<int> (blockStart), renderChannels) ||
        std::fflush (stream) != 0)
        return false;

    return output.commit();
}

//==============================================================================
void OEPub::runPendingDragRequest() noexcept
{
    int expected = dragRequested;

    if (!dragRequestState.compare_exchange_strong (expected, dragRunning, std::memory_order_acq_rel))
        return;

    instrument->getScriptRuntime().runMidiDrag (dragRequestStorage, midiDragDataSize);
    dragRequestState.store (dragDone, std::memory_order_release);
}

std::vector<OEPub::TimedMidiEvent> OEPub::getMidiDragData()
{
    std::vector<TimedMidiEvent> result;

    if (instrument == nullptr)
        return result;

    std::vector<int32_t> storage (static_cast<size_t> (midiDragDataSize), 0);
    dragRequestStorage = storage.data();
    dragRequestState.store (dragRequested, std::memory_order_release);

    for (int step = 0;
         step < dragPickupStepsMax && dragRequestState.load (std::memory_order_acquire) == dragRequested;
         ++step)
        std::this_thread::sleep_for (dragWaitStep);

    int expected = dragRequested;

    if (dragRequestState.compare_exchange_strong (expected, dragIdle, std::memory_order_acq_rel))
    {
        // No block started: the audio thread is kept away while the handler runs here. A load of
        // this instance already holds the lock.
        const bool locked = !holdsLoadLock() && renderLock->lock();
        instrument->getScriptRuntime().runMidiDrag (storage.data(), midiDragDataSize);

        if (locked)
            renderLock->unlock();
    }
    else
    {
        // The audio thread has the request: the storage stays until its handler is through.
        while (dragRequestState.load (std::memory_order_acquire) != dragDone)
            std::this_thread::sleep_for (dragWaitStep);
    }

    dragRequestState.store (dragIdle, std::memory_order_release);
    dragRequestStorage = nullptr;

    // Pairs of (time, event); an event with a status byte is above 0xFFFF.
    if (static_cast<uint32_t> (storage[1]) <= 0xFFFFu)
        return result;

    for (size_t i = 0; i + 1 < storage.size(); i += 2)
    {
        const auto event = static_cast<uint32_t> (storage[i + 1]);
        const auto status = static_cast<uint8_t> (event >> 16);

        if (status == 0)
            break;

        TimedMidiEvent timed;
        timed.status = status;
        timed.data1 = static_cast<uint8_t> (event >> 8);
        timed.data2 = static_cast<uint8_t> (event);
        timed.time = static_cast<uint32_t> (storage[i]);
        result.push_back (timed);
    }

    std::stable_sort (result.begin(), result.end(),
                      [] (const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.time < b.time; });
    return result;
}

//==============================================================================
float OEPub::getWaveformOverview (uint8_t* destination, int points, int zoneId, float start, float end,
                                  float option)
{
    const auto position = [] (float value)
    { return std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.0f; };
    start = position (start);
    end = position (end);
    points = std::min (points, SampleOverview::maxPoints);

    if (destination == nullptr || points < 1 || start >= end || instrument == nullptr)
        return 0.0f;

    auto* zone = instrument->getScriptRuntime().zoneById (zoneId);
    const auto* sample = zone != nullptr ? zone->sample : nullptr;

    if (sample == nullptr || sample->frames <= 0)
        return 0.0f;

    const auto frames = sample->frames;
    const auto* block = sample->preloads;
    const bool inMemory = block != nullptr &&
                          block->state.load (std::memory_order_acquire) == StreamChunk::loaded &&
                          block->data != nullptr;
    const bool entirelyInMemory = inMemory && block->start <= 0 && block->end >= frames;

    const auto* stored = sample->overview.get();

    if (stored != nullptr && sample->overviewBytes >= 3 && stored[0] == 1)
    {
        const int storedPoints = (stored[1] >> 4) + (stored[2] << 4);

        if (storedPoints * (end - start) >= points || !entirelyInMemory)
            return SampleOverview::resampleOverview (destination, points, stored, sample->overviewBytes,
                                                     start, end, option)
                       ? end
                       : 0.0f;
    }

    auto first = static_cast<int32_t> (start * frames + 0.5f);
    auto last = static_cast<int32_t> (end * frames + 0.5f);

    if (last - first < points)
    {
        if (first + points <= frames)
            last = first + points;
        else
            first = std::max (0, frames - points);
    }

    if (!inMemory || first < block->start || last > block->end)
        return 0.0f;

    const int format = block->isFloat ? 32 : sample->format;
    const int bytesPerValue = std::abs (format) / 8;
    const auto channels = static_cast<int64_t> (sample->channels);
    const auto offset = static_cast<int64_t> (first - block->start) * channels * bytesPerValue;
    const auto count = static_cast<int64_t> (last - first) * channels;

    if (bytesPerValue == 0 || offset + count * bytesPerValue > block->bytes)
        return 0.0f;

    uint32_t bytes = 0;
    auto built = SampleOverview::buildOverview (block->data + offset, count, format, points, option, bytes);

    if (built == nullptr)
        return 0.0f;

    std::memcpy (destination, built.get(), bytes);
    return end;
}
} // namespace OndrelEngine
