/*
 * Two independent generators, each a linear congruential step on its own process-wide atomic
 * state, advanced through one shared retry loop.
 */
#include <engine/random.h>

#include <atomic>

namespace OndrelEngine
{
namespace
{
constexpr uint32_t engineSeed = 22222;
constexpr uint32_t smallSeed = 1;

std::atomic<uint32_t> engineState{engineSeed};
std::atomic<uint32_t> smallState{smallSeed};

static_assert (std::atomic<uint32_t>::is_always_lock_free, "the audio thread draws without a lock");

template <typename Step>
uint32_t advance (std::atomic<uint32_t>& state, Step step) noexcept
{
    auto current = state.load (std::memory_order_relaxed);
    uint32_t next;

    // A failed exchange reloads current, so the step is computed again from the state another
    // thread left.
    do
        next = step (current);
    while (!state.compare_exchange_weak (current, next, std::memory_order_relaxed));

    return next;
}
} // namespace

uint32_t drawEngineRandom() noexcept
{
    return advance (engineState, [] (uint32_t s) { return s * 196314165u + 907633515u; });
}

int32_t drawRandom15() noexcept
{
    const auto next = advance (smallState, [] (uint32_t s) { return s * 1103515245u + 12345u; });
    // The upper bits are used, as the low bits of such a generator repeat quickly. From state 1
    // the next is 1103527590, which gives 16838.
    return static_cast<int32_t> ((next >> 16) & 0x7fff);
}

void resetEngineRandom() noexcept
{
    engineState.store (engineSeed);
    smallState.store (smallSeed);
}
} // namespace OndrelEngine
