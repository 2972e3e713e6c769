#include <engine/stream_server.h>

namespace OndrelEngine
{
StreamServer::StreamServer (ContentAdapter* contentToServe, const std::atomic<uint32_t>* position,
                            bool useThread) noexcept
    : content (contentToServe), positionSource (position)
{
    // With nothing to stream yet there is nothing for a thread to do; the flag is kept so that a
    // serving thread can start here once voices read through the server.
    (void)useThread;
}

StreamServer::~StreamServer()
{
    stop();
}

void StreamServer::stop() noexcept
{
    running.store (false, std::memory_order_release);
}
} // namespace OndrelEngine
