#pragma once

#include <engine/content/file.h>
#include <engine/dsp/fft_holder.h>
#include <engine/module.h>
#include <engine/streamed_sample.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace OndrelEngine
{
class StreamServer;

/** What every voice of a pool shares for spectral work and loop crossfades, built once: a 2048-point
    FFT with its spectrum buffer, a Hann window of 2048 points scaled by 0.408, overlap tables of its
    quarter windows and a scratch buffer aligned to 64 bytes.

    Voices reach it through a const reference; the FFT, the spectrum and the scratch buffer are
    working memory that one voice at a time uses on the audio thread, so nothing of it carries state
    from one voice's call to the next.
*/
struct SharedWorkArea
{
    static constexpr int windowSize = 2048;
    static constexpr int quarter = windowSize / 4;
    static constexpr int numOverlapTables = 8;
    static constexpr int scratchFloats = 4096;

    SharedWorkArea();

    SharedWorkArea (const SharedWorkArea&) = delete;
    SharedWorkArea& operator= (const SharedWorkArea&) = delete;

    /** The first four overlap tables end to end: the window of a first frame that no earlier
        frames overlap. Analysed and resynthesised with it, the frame alone gives back its first
        quarter at about unit gain. */
    const float* startupWindow() const noexcept { return &overlap[0][0]; }

    /** The last four overlap tables end to end: per frame of a 2048-frame stretch, what the three
        frames before it would have added under the squared window. */
    const float* startupFill() const noexcept { return &overlap[4][0]; }

    /** Real transforms of windowSize points. */
    FftHolder fft{windowSize};
    /** One packed spectrum of windowSize floats for the transforms. */
    alignas (64) mutable float spectrum[windowSize];

    float window[windowSize];
    /** 0.62 × (q0+q1+q2+q3), 0.62 × (q1+q2+q3), 0.62 × (q2+q3), 0.62 × q3, q1²+q2²+q3², q2²+q3², q3²,
        zeros; q_k the window's k-th quarter. */
    float overlap[numOverlapTables][quarter];
    alignas (64) mutable float scratch[scratchFloats];
};

/** The engine's table of samples, shared by an instance's instruments, and owner of the disk
    streaming server that feeds them. A module, so that its settings are parameters like any
    other's; the parent of the instrument in the module tree.

    Samples are found and created while instruments are built; the streaming thread's refresh may
    walk the table at the same time, so the table is guarded by a lock the audio thread never
    takes.
*/
class SamplePool final : public Module
{
public:
    enum Row
    {
        rowModule,
        rowPreload,
        rowSamples,
        rowMegabytes
    };

    static constexpr int numBuckets = 2048;

    explicit SamplePool (std::unique_ptr<StreamServer> server);

    /** Stops the server, destroys the samples (their resident chunks go back to the server), then
        the server, which frees them. */
    ~SamplePool() override;

    StreamServer& getServer() noexcept { return *server; }

    /** "Preload" also asks for a preload refresh and sets the read-ahead to min (Preload, 0.5). */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    double getPreloadSeconds() const noexcept { return preload; }
    double getReadAheadSeconds() const noexcept { return readAhead; }
    int32_t getNumSamples() const noexcept { return sampleCount; }

    //==============================================================================================
    /** The pool's sample for path ("\" or "/" between folders, case ignored), with user linked
        at the head of its users. When none exists it is created, unless lookupOnly: user's
        sample is then null. */
    StreamedSample* findOrCreateSample (const char* path, SampleUser& user, bool lookupOnly);

    /** The same with a plain counted reference instead of a user record; release it with
        releaseSample. */
    StreamedSample* findOrCreateSample (const char* path, bool lookupOnly);

    /** Drops one counted reference of a sample found with findOrCreateSample. The sample stays. */
    void releaseSample (StreamedSample* sample) noexcept;

    /** A user stops using its sample. The last user's leaving removes the sample from the table;
        it is destroyed unless a voice still reads one of its chunks (it is then left to them). */
    void releaseSampleUser (SampleUser& user) noexcept;

    /** The bucket of a path: XOR over its characters of (character & 31) × position, mod 2048.
        The path must already use "/" only. */
    static int bucketOf (const char* path) noexcept;

    //==============================================================================================
    /** Recomputes every used sample's resident regions (plain references first, then zones) and
        marks the requested generation served. True when any sample visited was known before. */
    bool refreshPreloads() noexcept;

    /** The server has served every requested refresh and none is running. */
    bool isPreloadSettled() const noexcept;

    /** Opens the file of a "<" or ">" sample; null when it cannot be opened. Unset: no file
        samples. */
    std::function<std::unique_ptr<File> (const std::string&)> openFile;

    const SharedWorkArea& getSharedWork() const noexcept { return *sharedWork; }

    /** "Overview Size" of the instrument: points of the overviews built for samples. */
    int32_t overviewSize = 0;

    /** Purging mode: only zones marked as used keep resident regions. */
    bool purged = false;
    /** Set by a sample's preload computation when a zone asked to be preloaded while purging. */
    bool purgeNoted = false;
    /** The next refresh also switches the zones' "Force Preload" off. */
    bool forceRefresh = false;

    std::atomic<uint32_t> requestedGeneration{1};
    std::atomic<uint32_t> servedGeneration{0};
    std::atomic<bool> refreshing{false};

private:
    std::unique_ptr<StreamServer> server;
    std::unique_ptr<SharedWorkArea> sharedWork;
    double preload = 0.5;
    double readAhead = 0.5;
    int32_t sampleCount = 0;
    std::recursive_mutex tableLock;
    std::unique_ptr<StreamedSample> buckets[numBuckets];

    StreamedSample* findOrCreate (const char* path, bool lookupOnly);
};
} // namespace OndrelEngine
