#pragma once

#include <cstdint>

namespace OndrelEngine
{
/** The engine's pseudo-random generator: one 32-bit state per process, initially 22222, each draw
    replacing it with state × 196314165 + 907633515 (mod 2^32). Every instance, module and voice
    in the process draws from it; a draw is one atomic update, so instances on different threads
    never lose or repeat a draw, and a single instance on its own sees the sequence above. */
uint32_t drawEngineRandom() noexcept;

/** The play edition's small generator for loop phases and scripts: 15-bit values (0 to 32767)
    from a state of its own. Lock-free, unlike the C library's rand, which the audio thread must
    not call. */
int32_t drawRandom15() noexcept;

/** Puts both generators back to their initial state (tests). */
void resetEngineRandom() noexcept;
} // namespace OndrelEngine
