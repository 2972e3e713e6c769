#include <common/sv_test_support.h>
#include <signals/sv_quit_signals.h>

#include <csignal>

TEST (QuitSignals, InterruptAndTerminateBecomeQuitRequestsOnTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = true;

    {
        sv::QuitSignals signals (
            [&]
            {
                onMessageThread =
                    onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                ++requests;
            });

        ::raise (SIGTERM);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return requests == 1; }));

        ::raise (SIGINT);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return requests == 2; }));
    }

    EXPECT_TRUE (onMessageThread);

    // Afterwards the previous handling is back (the default, in this test program).
    struct sigaction current
    {
    };
    ::sigaction (SIGTERM, nullptr, &current);
    EXPECT_EQ (current.sa_handler, SIG_DFL);
    EXPECT_EQ (requests, 2);
}
