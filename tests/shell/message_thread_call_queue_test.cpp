#include <common/sv_test_support.h>
#include <shell/sv_message_thread_call_queue.h>

#include <thread>

TEST (MessageThreadCallQueue, CallsFromManyThreadsRunOnTheMessageThreadInPostingOrder)
{
    MultiWriterMessageThreadCallQueue queue;
    juce::StringArray ran;
    bool onMessageThread = true;

    for (int t = 0; t < 3; ++t)
        std::thread (
            [&, t]
            {
                queue.post (
                    [&, t]
                    {
                        onMessageThread =
                            onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                        ran.add ("thread " + juce::String (t));
                    });
            })
            .join();

    EXPECT_TRUE (ran.isEmpty()); // nothing runs on the posting threads
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ran.size() == 3; }));
    EXPECT_EQ (ran.joinIntoString (", "), "thread 0, thread 1, thread 2");
    EXPECT_TRUE (onMessageThread);
}

TEST (MessageThreadCallQueue, ACallPostedByACallRunsInTheSameDeliveryAfterIt)
{
    MultiWriterMessageThreadCallQueue queue;
    juce::StringArray ran;

    queue.post (
        [&]
        {
            queue.post ([&] { ran.add ("second"); });
            ran.add ("first");
        });

    // One marker posted behind the first delivery: both calls have run by the time it arrives.
    svtest::deliverPendingMessages();
    EXPECT_EQ (ran.joinIntoString (", "), "first, second");
}

TEST (MessageThreadCallQueue, CallsPendingWhenTheQueueGoesNeverRun)
{
    int runs = 0;

    {
        MultiWriterMessageThreadCallQueue queue;
        queue.post ([&] { ++runs; });
        queue.post (nullptr);
    }

    svtest::pumpMessagesFor (20);
    EXPECT_EQ (runs, 0);
}
