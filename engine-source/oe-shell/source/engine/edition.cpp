/*
 * Holds the edition in one process-wide atomic, drum until set; the relaxed accesses carry the
 * value alone and order no other memory.
 */
#include <engine/edition.h>

#include <atomic>

namespace OndrelEngine
{
namespace
{
std::atomic<Edition> currentEdition{Edition::drum};
}

void setEdition (Edition edition) noexcept
{
    currentEdition.store (edition, std::memory_order_relaxed);
}

Edition getEdition() noexcept
{
    return currentEdition.load (std::memory_order_relaxed);
}

const char* getEngineVersionText() noexcept
{
    return getEdition() == Edition::play ? "2.0.3" : "2.0.4";
}
} // namespace OndrelEngine
