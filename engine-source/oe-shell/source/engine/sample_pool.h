#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace OndrelEngine
{
class StreamServer;

/** The engine's samples, shared by an instance's instruments, with the disk streaming server
    that feeds them (the pool owns it). Parent of the instrument in the module tree.
*/
class SamplePool
{
public:
    explicit SamplePool (std::unique_ptr<StreamServer> server);
    ~SamplePool();

    StreamServer& getServer() noexcept { return *server; }

    /** Seconds of every sample's start kept in memory. */
    void setPreloadSeconds (double seconds) noexcept { preloadSeconds = seconds; }
    double getPreloadSeconds() const noexcept { return preloadSeconds; }

    /** Asks the server to refresh every sample's preload regions. */
    void refreshPreloads() noexcept;

    /** The server has served every requested refresh and none is running. */
    bool isPreloadSettled() const noexcept;

    std::atomic<uint32_t> requestedGeneration { 0 };
    std::atomic<uint32_t> servedGeneration { 0 };
    std::atomic<bool> refreshing { false };

private:
    std::unique_ptr<StreamServer> server;
    double preloadSeconds = 0.0;

    SamplePool (const SamplePool&) = delete;
    SamplePool& operator= (const SamplePool&) = delete;
};
} // namespace OndrelEngine
