#pragma once

#include <functional>

namespace svtest_alloc
{
/** Runs work on this thread and returns how many global allocations (malloc, calloc, realloc
    and so operator new) it made. Audio code that promises not to allocate per block (the
    analysis steps, the loop editor's effects after their first call) is held to it this way.

    A test program gets the counter by linking sv_test_allocation_counter, which replaces the
    process's malloc family with counting wrappers around glibc's own.
*/
int countAllocationsDuring (const std::function<void()>& work);
} // namespace svtest_alloc
