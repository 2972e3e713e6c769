/*
 * Exercises a bus that keeps posted messages pending and later hands them, on the message thread,
 * to the handlers registered for their number. The tests therefore post first, then run the
 * message loop, and only then compare what the handlers noted down. Handlers come in two forms:
 * raw ones that are registered and removed by hand, and helper objects that take the bus and a
 * callback and receive nothing more once destroyed.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_message_manager.h>

#include <thread>

namespace
{
using TextMessage = SimpleMessageManager::Message<10, juce::String>;
using OtherTextMessage = SimpleMessageManager::Message<11, juce::String>;
using Ping = SimpleMessageManager::MessageNoContent<12>;
using NumberOnTen = SimpleMessageManager::Message<10, int>; // deliberately the wrong payload for 10

/** A handler that records what it was called with into a shared log. */
class RecordingHandler : public SimpleMessageManager::Handler
{
public:
    RecordingHandler (juce::String handlerName, juce::StringArray& sharedLog)
        : name (std::move (handlerName)), log (sharedLog)
    {
    }

    // Adds an entry such as "h3:10:A" before it runs onHandle, so the entry is there even when the
    // callback removes this very handler.
    void handle (int id, SimpleMessageManager::MessageBase* message) override
    {
        juce::String payload;

        // The cast gives null for a message of another type; the entry then ends with an empty
        // payload.
        if (auto* text = dynamic_cast<TextMessage*> (message))
            payload = text->content;

        log.add (name + ":" + juce::String (id) + ":" + payload);

        if (onHandle)
            onHandle();
    }

    juce::String name;
    // One log for all handlers of a test, so that it shows the order of calls across them. It is a
    // reference and has to outlive the handler.
    juce::StringArray& log;
    // Optional, and tested before the call because calling an empty std::function throws.
    std::function<void()> onHandle;
};

class MessageBusTest : public ::testing::Test
{
protected:
    void deliverAll()
    {
        // A failed ASSERT leaves only this helper; the test body goes on with its own checks.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return bus.getNumPending() == 0; }));
        // Runs the loop a little longer after the bus is empty, so that an unwanted late call
        // would still be noticed.
        svtest::pumpMessagesFor (20);
    }

    // Handlers are locals of the test bodies and end before the fixture does, so the bus and the
    // log are still there when they go.
    SimpleMessageManager bus;
    juce::StringArray log;
};
} // namespace

TEST_F (MessageBusTest, DeliversLaterOnTheMessageThreadNeverInsidePost)
{
    bool delivered = false;
    SimpleHandler<TextMessage> handler (
        bus,
        [&] (const juce::String&)
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            delivered = true;
        });

    bus.post<TextMessage> ("now?");
    EXPECT_FALSE (delivered);

    deliverAll();
    EXPECT_TRUE (delivered);
}

TEST_F (MessageBusTest, MessagesArriveInPostingOrderAtTheNewestHandlerFirst)
{
    RecordingHandler h1 ("h1", log), h2 ("h2", log), h3 ("h3", log);
    bus.registerHandler (10, &h1);
    bus.registerHandler (10, &h2);
    bus.registerHandler (10, &h3);
    bus.registerHandler (10, &h2); // a second registration changes nothing

    bus.post<TextMessage> ("A");
    bus.post<TextMessage> ("B");
    deliverAll();

    // Every handler gets A before any gets B, and within one message the order is the reverse of
    // registration. The repeated registration of h2 neither moves it to the front nor calls it
    // twice.
    EXPECT_EQ (log.joinIntoString (" "), "h3:10:A h2:10:A h1:10:A h3:10:B h2:10:B h1:10:B");

    // The bus was given the addresses of these locals and outlives them, so they are taken out
    // before the body ends.
    bus.removeHandler (&h1);
    bus.removeHandler (&h2);
    bus.removeHandler (&h3);
}

TEST_F (MessageBusTest, HandlersOnlySeeTheirOwnNumbers)
{
    juce::StringArray seen;
    SimpleHandler<TextMessage> onText (bus, [&] (const juce::String& s) { seen.add ("text " + s); });
    SimpleHandler<OtherTextMessage> onOther (bus, [&] (const juce::String& s) { seen.add ("other " + s); });
    SimpleHandlerNoContent<Ping> onPing (bus, [&] { seen.add ("ping"); });

    bus.post<OtherTextMessage> ("1");
    bus.post<Ping>();
    bus.post<TextMessage> ("2");
    bus.post<SimpleMessageManager::MessageNoContent<99>>(); // nobody listens: dropped quietly
    // Waits for an empty bus, so the message without a listener has to leave the pending ones too.
    deliverAll();

    // The order is that of posting, across different message types, and not that in which the
    // handlers were made.
    EXPECT_EQ (seen.joinIntoString (", "), "other 1, ping, text 2");
}

TEST_F (MessageBusTest, RemovalDuringDeliveryTakesEffectAtOnce)
{
    RecordingHandler h1 ("h1", log), h2 ("h2", log), h3 ("h3", log);
    bus.registerHandler (10, &h1);
    bus.registerHandler (10, &h2);
    bus.registerHandler (10, &h3);

    // h3 runs first; it removes h2, which has not been called yet, and itself.
    h3.onHandle = [&]
    {
        bus.removeHandler (&h2);
        bus.removeHandler (&h3);
    };

    bus.post<TextMessage> ("A");
    bus.post<TextMessage> ("B");
    deliverAll();

    // For A, h3 runs and removes h2 and itself, h2 is skipped and h1 is still reached. For B only
    // h1 is left.
    EXPECT_EQ (log.joinIntoString (" "), "h3:10:A h1:10:A h1:10:B");
    bus.removeHandler (&h1);
}

TEST_F (MessageBusTest, MessagesPostedByAHandlerWaitForALaterPass)
{
    juce::StringArray seen;
    std::unique_ptr<SimpleHandler<TextMessage>> handler;
    handler = std::make_unique<SimpleHandler<TextMessage>> (
        bus,
        [&] (const juce::String& s)
        {
            seen.add (s);

            // Only the first text triggers a new post; without this test the handler would answer
            // its own message again and again.
            if (s == "first")
            {
                bus.post<TextMessage> ("posted by handler");
                EXPECT_EQ (seen.size(), 1); // not delivered re-entrantly
            }
        });

    bus.post<TextMessage> ("first");
    bus.post<TextMessage> ("second");
    deliverAll();

    // "second" was already waiting when the handler posted, so the new message comes after it.
    EXPECT_EQ (seen.joinIntoString (", "), "first, second, posted by handler");
}

TEST_F (MessageBusTest, AHandlerDestroyedBeforeDeliveryIsNotCalled)
{
    int calls = 0;
    auto handler = std::make_unique<SimpleHandlerNoContent<Ping>> (bus, [&] { ++calls; });

    bus.post<Ping>();
    // The message is already pending when its handler goes, so the handlers have to be looked up
    // at delivery and not at posting.
    handler.reset();
    deliverAll();

    EXPECT_EQ (calls, 0);
}

TEST_F (MessageBusTest, APayloadOfTheWrongTypeIsRefusedNotMisread)
{
    juce::StringArray seen;
    SimpleHandler<TextMessage> handler (bus, [&] (const juce::String& s) { seen.add (s); });

    // Carries the number the handler listens to, but an int instead of a string. The number leads
    // it to the handler and the type check stops it there; the next message still gets through.
    bus.post<NumberOnTen> (12345);
    bus.post<TextMessage> ("right type");
    deliverAll();

    EXPECT_EQ (seen.joinIntoString (", "), "right type");
}

TEST_F (MessageBusTest, ANoContentHandlerAcceptsAnyPayloadOfItsNumber)
{
    int calls = 0;
    // This form never reads the payload, so matching the number is enough, even though the message
    // holds a string.
    SimpleHandlerNoContent<TextMessage> handler (bus, [&] { ++calls; });

    bus.post<TextMessage> ("ignored");
    deliverAll();

    EXPECT_EQ (calls, 1);
}

TEST (MessageBus, DestroyingTheBusDeletesUndeliveredMessages)
{
    struct Tracked : SimpleMessageManager::MessageBase
    {
        // Counts the living instances through a reference, so the result can be read after the
        // messages are gone.
        explicit Tracked (int& counter) : MessageBase (20), liveCount (counter) { ++liveCount; }
        ~Tracked() override { --liveCount; }
        int& liveCount;
    };

    int live = 0;

    {
        SimpleMessageManager bus;
        // Nothing listens and the message loop is not run, so both messages still belong to the
        // bus when its scope ends.
        bus.post (std::make_unique<Tracked> (live));
        bus.post (std::make_unique<Tracked> (live));
        EXPECT_EQ (live, 2);
    }

    EXPECT_EQ (live, 0);
    svtest::pumpMessagesFor (20); // the cancelled update must not touch the dead bus
}

TEST_F (MessageBusTest, PostsFromManyThreadsKeepEachThreadsOrder)
{
    using Numbered = SimpleMessageManager::Message<30, std::pair<int, int>>; // thread, sequence
    constexpr int numThreads = 4, perThread = 500;

    // Starts at -1 so that sequence number 0 passes the check as -1 + 1.
    std::vector<int> lastSeen (numThreads, -1);
    int total = 0;
    bool inOrder = true;

    SimpleHandler<Numbered> handler (bus,
                                     [&] (const std::pair<int, int>& m)
                                     {
                                         // Once false it stays false. Messages of different
                                         // threads may mix freely; only the sequence within one
                                         // thread is compared.
                                         inOrder = inOrder && m.second == lastSeen[(size_t)m.first] + 1;
                                         lastSeen[(size_t)m.first] = m.second;
                                         ++total;
                                     });

    std::vector<std::thread> posters;

    for (int t = 0; t < numThreads; ++t)
        posters.emplace_back (
            [this, t]
            {
                for (int i = 0; i < perThread; ++i)
                    bus.post<Numbered> (std::make_pair (t, i));
            });

    for (auto& p : posters)
        p.join();

    // Waits for the handler's own count of 4 * 500 = 2000, so a lost message fails here.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return total == numThreads * perThread; }));
    EXPECT_TRUE (inOrder);
}
