#pragma once

#include <engine/module.h>
#include <engine/streamed_sample.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace OndrelEngine
{
class StreamServer;

/** The engine's table of samples, shared by an instance's instruments, and owner of the disk
    streaming server that feeds them. A module, so that its settings are parameters like any
    other's; the parent of the instrument in the module tree.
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
    ~SamplePool() override;

    StreamServer& getServer() noexcept { return *server; }

    /** "Preload" also asks for a preload refresh. */
    bool setParameter (int32_t row, const ValueRef& ref) override;

    double getPreloadSeconds() const noexcept { return preload; }

    /** The pool's sample for path ("\" or "/" between folders, case ignored). When none exists it is
        created, unless lookupOnly; null then. Each call that returns a sample counts one user. */
    StreamedSample* findOrCreateSample (const char* path, bool lookupOnly);

    /** Drops one user of a sample found with findOrCreateSample. */
    void releaseSample (StreamedSample* sample) noexcept;

    /** The bucket of a path: XOR over its characters of (character & 31) × position, mod 2048.
        The path must already use "/" only. */
    static int bucketOf (const char* path) noexcept;

    /** Asks the server to refresh every sample's preload regions. */
    void refreshPreloads() noexcept;

    /** The server has served every requested refresh and none is running. */
    bool isPreloadSettled() const noexcept;

    /** "Overview Size" of the instrument: points of the overviews built for samples. */
    int32_t overviewSize = 0;

    std::atomic<uint32_t> requestedGeneration{1};
    std::atomic<uint32_t> servedGeneration{0};
    std::atomic<bool> refreshing{false};

private:
    std::unique_ptr<StreamServer> server;
    double preload = 0.5;
    double readAhead = 0.5;
    int32_t sampleCount = 0;
    int32_t memoryMegabytes = 0;
    std::unique_ptr<StreamedSample> buckets[numBuckets];
};
} // namespace OndrelEngine
