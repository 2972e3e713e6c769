#pragma once

#include <functional>

namespace svtest_alloc
{
/** Runs work on this thread and returns how many global allocations it made. The analysis
    steps promise not to allocate per block; this is how the tests hold them to it. */
int countAllocationsDuring (const std::function<void()>& work);
} // namespace svtest_alloc
