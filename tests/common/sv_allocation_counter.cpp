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

#if SV_ALLOCATION_COUNTER_AT_NEW
// Sanitizer builds own malloc themselves, so there the count sits at operator new, which is what
// the JUCE-free code they build allocates through.
#include <cstdlib>
#include <new>

void* operator new (std::size_t size)
{
    svtest_alloc::noteAllocation();

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    svtest_alloc::noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
#else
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
#endif
