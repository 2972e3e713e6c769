#include <common/sv_allocation_counter.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The counter itself must see both kinds of allocation, or every "allocates nothing" test
// passes without proving anything.
TEST (AnalysisAllocationCounter, SeesOperatorNewAndJuceBuffers)
{
    EXPECT_EQ (svtest_alloc::countAllocationsDuring ([] {}), 0);
    // The pointer is handed to an empty asm statement so that the compiler cannot leave out
    // a new and delete that nothing else observes.
    EXPECT_GE (svtest_alloc::countAllocationsDuring (
                   []
                   {
                       auto v = std::make_unique<std::vector<int>> (100);
                       auto* data = v->data();
                       asm volatile("" : : "g"(data) : "memory");
                   }),
               2);
    EXPECT_GE (svtest_alloc::countAllocationsDuring ([] { juce::AudioBuffer<float> buffer (2, 512); }), 1);
}
