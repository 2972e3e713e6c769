#include <engine/engine_context.h>
#include <engine/oe_pub.h>
#include <engine/retired_storage.h>

#include "engine_test_modules.h"

#include <gtest/gtest.h>

#include <thread>

using namespace OndrelEngine;

namespace
{
int freedCount = 0;

void countFree (void* storage) noexcept
{
    ++freedCount;
    delete[] static_cast<int*> (storage);
}

struct RetiredStorageTest : ::testing::Test
{
    void SetUp() override { freedCount = 0; }
};
} // namespace

// A table grown twice within one block leaves two old copies that the running block may read:
// neither goes before that block has finished, both go after.
TEST_F (RetiredStorageTest, TwoReplacementsInOneBlockWaitForTheBlockToFinish)
{
    RetiredStorage list;
    list.retire (new int[4], countFree);
    list.retire (new int[8], countFree);
    list.collect();
    EXPECT_EQ (freedCount, 0);
    EXPECT_EQ (list.pendingCount(), 2);

    list.blockFinished();
    list.collect();
    EXPECT_EQ (freedCount, 2);
    EXPECT_EQ (list.pendingCount(), 0);
}

// Storage retired after a block finished waits for the next one; the earlier storage does not.
TEST_F (RetiredStorageTest, EachAllocationWaitsForABlockAfterItsOwnHandOver)
{
    RetiredStorage list;
    list.retire (new int[1], countFree);
    list.blockFinished();
    list.retire (new int[1], countFree); // also frees the first
    EXPECT_EQ (freedCount, 1);
    EXPECT_EQ (list.pendingCount(), 1);

    list.blockFinished();
    list.collect();
    EXPECT_EQ (freedCount, 2);
}

TEST_F (RetiredStorageTest, NothingIsFreedEarlyAndNothingIsLeftBehind)
{
    {
        RetiredStorage list;
        list.retire (nullptr, countFree); // ignored
        list.retireArray (new float[16]);
        list.retire (new int[2], countFree);
        EXPECT_EQ (list.pendingCount(), 2);
    } // the destructor frees what is left (checked by the leak sanitizer for the array)
    EXPECT_EQ (freedCount, 1);

    // Without a list the module is not rendered yet: the storage goes at once.
    RetiredStorage::retireOrFree (nullptr, new int[1], countFree);
    EXPECT_EQ (freedCount, 2);
}

// The audio thread's end of block races with hand-overs from another thread; every allocation is
// freed exactly once (the sanitizer builds see a double free or a leak).
TEST_F (RetiredStorageTest, HandOversWhileTheAudioThreadRenders)
{
    RetiredStorage list;
    std::atomic<bool> done{false};
    std::thread audio ([&]
                       {
                           while (!done.load())
                               list.blockFinished();
                       });

    for (int i = 0; i < 2000; ++i)
        list.retire (new int[3], countFree);

    done = true;
    audio.join();
    list.releaseAll();
    EXPECT_EQ (freedCount, 2000);
}

// An engine instance's list moves on with the blocks its audio thread renders.
TEST_F (RetiredStorageTest, AnEngineFreesReplacedStorageAfterItsNextBlock)
{
    engine_test::ScopedEngineTypes types;
    OEPub pub;
    auto& list = pub.getEngineContext().retiredStorage;
    list.retire (new int[16], countFree);
    list.collect();
    EXPECT_EQ (freedCount, 0);

    pub.advance (64);
    list.collect();
    EXPECT_EQ (freedCount, 1);
}
