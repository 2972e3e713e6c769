#include "sv_allocation_counter.h"

#include <cstddef>

// JUCE's buffers take their memory from malloc rather than operator new, so the count sits at
// malloc itself: these stand in for glibc's and hand every request on to glibc's own.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}

namespace svtest_alloc
{
namespace
{
thread_local bool countingAllocations = false;
thread_local int numAllocations = 0;

void noteAllocation() noexcept
{
    if (countingAllocations)
        ++numAllocations;
}
} // namespace

int countAllocationsDuring (const std::function<void()>& work)
{
    numAllocations = 0;
    countingAllocations = true;
    work();
    countingAllocations = false;
    return numAllocations;
}
} // namespace svtest_alloc

extern "C"
{
    void* malloc (std::size_t size)
    {
        svtest_alloc::noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        svtest_alloc::noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        svtest_alloc::noteAllocation();
        return __libc_realloc (p, size);
    }
}
