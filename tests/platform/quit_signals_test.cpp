#include <common/sv_test_support.h>
#include <signals/sv_quit_signals.h>

#include <csignal>
#include <unistd.h>

TEST (QuitSignals, InterruptAndTerminateBecomeQuitRequestsOnTheMessageThread)
{
    int requests = 0;
    bool onMessageThread = true;
    sv::QuitSignals::Request last;

    {
        sv::QuitSignals signals (
            [&] (sv::QuitSignals::Request request)
            {
                onMessageThread =
                    onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                ++requests;
                last = request;
            });

        // Each request names its signal and the process that sent it (this one).
        ::kill (::getpid(), SIGTERM);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return requests == 1; }));
        EXPECT_EQ (last.signalNumber, SIGTERM);
        EXPECT_EQ (last.senderProcess, (int)::getpid());

        ::kill (::getpid(), SIGINT);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return requests == 2; }));
        EXPECT_EQ (last.signalNumber, SIGINT);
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
