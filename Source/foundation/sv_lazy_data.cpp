#include "sv_lazy_data.h"

#include <thread>

LazyDataUpdateAction::LazyDataUpdateAction (LazyDataBase& data, std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
    data.addListener (this);
    watched.addIfNotAlreadyThere (&data);
}

LazyDataUpdateAction::~LazyDataUpdateAction()
{
    for (auto* data : watched)
        data->removeListener (this);
}

void LazyDataUpdateAction::lazyDataChanged (LazyDataBase&)
{
    if (callback != nullptr)
        callback();
}

//==============================================================================
namespace
{
/** Fetches text values: each key's value is its decimal text. */
class DecimalTextAgent : public LazyDataBackgroundAgent<juce::String, int>
{
public:
    explicit DecimalTextAgent (juce::ThreadPool& poolToUse) : LazyDataBackgroundAgent (poolToUse) {}

    ~DecimalTextAgent() override { shutdownJobs(); }

    /** How many batches held the key, and how many times a value was set for it. */
    int getNumBatchesWith (int key) const { return countOf (batchesWith, key); }
    int getNumFetches (int key) const { return countOf (fetches, key); }

protected:
    bool populate (const SourceMap& batch, const std::function<bool()>& shouldExit) override
    {
        for (const auto& [key, source] : batch)
        {
            if (shouldExit())
                return false;

            const juce::ScopedLock sl (countLock);
            ++batchesWith[key];

            // Held by this batch and the agent's table only: no lazy value would show it.
            if (source.use_count() <= 2)
                continue;

            ++fetches[key];
            source->setValue (juce::String (key));
        }

        return true;
    }

private:
    mutable juce::CriticalSection countLock;
    std::map<int, int> batchesWith, fetches; // guarded by countLock

    int countOf (const std::map<int, int>& counts, int key) const
    {
        const juce::ScopedLock sl (countLock);
        const auto found = counts.find (key);
        return found != counts.end() ? found->second : 0;
    }
};

/** The lazy values' own test, for the application's test mode: the agent template with text
    values and integer keys, on a thread pool of its own, five times in a row.

    Every lazy value lives and is read on the message thread; the test itself may run on any
    thread. Off the message thread it waits for the running loop to deliver the announcements.
    On the message thread it runs the loop itself, which is only safe where no message is being
    delivered: JUCE's Linux loop, entered again from inside a message callback, loses track of
    the callbacks it was delivering (messages are then stranded, a quit among them).
*/
class LazyDataUnitTest : public juce::UnitTest
{
public:
    LazyDataUnitTest() : juce::UnitTest ("LazyData") {}

    void runTest() override
    {
        for (int round = 1; round <= 5; ++round)
        {
            beginTest ("round " + juce::String (round));

            std::unique_ptr<Round> state;
            onMessageThread ([&] { state = std::make_unique<Round>(); });
            runRound (*state);
            onMessageThread ([&] { state.reset(); });
        }
    }

private:
    using Text = LazyData<juce::String>;

    /** What one round works on; made, used and deleted on the message thread. */
    struct Round
    {
        juce::ThreadPool pool{2};
        DecimalTextAgent agent{pool};
        Text ten, eleven, sharing, first, second;
        int tenCalls = 0, elevenCalls = 0, sharingCalls = 0;
        LazyDataUpdateAction onTen{ten, [this] { ++tenCalls; }};
        LazyDataUpdateAction onEleven{eleven, [this] { ++elevenCalls; }};
        LazyDataUpdateAction onSharing{sharing, [this] { ++sharingCalls; }};
        std::weak_ptr<Text::ValueSource> twelveSource;
    };

    /** Runs the step on the message thread, waiting for it; at once when already there. */
    static void onMessageThread (const std::function<void()>& step)
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            step();
            return;
        }

        auto stepCopy = step;
        juce::MessageManager::getInstance()->callFunctionOnMessageThread (
            [] (void* data) -> void*
            {
                (*static_cast<std::function<void()>*> (data))();
                return nullptr;
            },
            &stepCopy);
    }

    static bool holdsOnMessageThread (const std::function<bool()>& condition)
    {
        bool holds = false;
        onMessageThread ([&] { holds = condition(); });
        return holds;
    }

    /** Lets the message loop run, at most 15 times for 50 ms, until the condition holds. */
    static bool dispatchUntil (const std::function<bool()>& condition)
    {
        for (int run = 0; run < 15 && !holdsOnMessageThread (condition); ++run)
            letMessagesThrough();

        return holdsOnMessageThread (condition);
    }

    static void letMessagesThrough()
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        else
            juce::Thread::sleep (50);
    }

    template <typename Value> Value readOnMessageThread (const std::function<Value()>& read)
    {
        Value value{};
        onMessageThread ([&] { value = read(); });
        return value;
    }

    void runRound (Round& r)
    {
        const auto text = [this] (const std::function<juce::String()>& read)
        { return readOnMessageThread<juce::String> (read); };

        // Bound without notification, announced once fetched.
        onMessageThread (
            [&]
            {
                r.agent.requestWithoutNotification (10, r.ten);
                r.agent.requestWithoutNotification (11, r.eleven);
            });

        expect (dispatchUntil ([&] { return r.tenCalls > 0 && r.elevenCalls > 0; }),
                "keys 10 and 11 were not announced");
        expectEquals (text ([&] { return r.ten.get(); }), juce::String ("10"));
        expectEquals (text ([&] { return r.eleven.get(); }), juce::String ("11"));

        // A lazy value on another's source shows the same value and is announced.
        onMessageThread ([&] { r.sharing.setSource (r.ten.getSource(), juce::sendNotificationAsync); });

        expect (dispatchUntil ([&] { return r.sharingCalls > 0; }), "the shared source was not announced");
        expectEquals (text ([&] { return r.sharing.get(); }), juce::String ("10"));

        // Gone before the agent runs: purged, never fetched.
        onMessageThread (
            [&]
            {
                Text twelve;
                r.agent.request (12, twelve);
                r.twelveSource = twelve.getSource();
            });

        expect (dispatchUntil ([&] { return r.twelveSource.expired(); }), "key 12 was not purged");
        expectEquals (r.agent.getNumBatchesWith (12), 0);

        // Two requests before a dispatch: one source, one fetch.
        expect (readOnMessageThread<bool> (
                    [&]
                    {
                        r.agent.request (13, r.first);
                        r.agent.request (13, r.second);
                        return r.first.getSource() == r.second.getSource();
                    }),
                "two sources for one key");

        expect (dispatchUntil ([&] { return r.first.get() == "13"; }), "key 13 was not fetched");
        expectEquals (text ([&] { return r.second.get(); }), juce::String ("13"));
        expectEquals (r.agent.getNumFetches (13), 1);

        // The value it already holds announces nothing, from either side of the message thread.
        const auto callsBefore = readOnMessageThread<int> ([&] { return r.tenCalls + r.sharingCalls; });
        const auto source =
            readOnMessageThread<std::shared_ptr<Text::ValueSource>> ([&] { return r.ten.getSource(); });
        onMessageThread ([&] { source->setValue ("10"); });
        std::thread ([&source] { source->setValue ("10"); }).join();

        for (int run = 0; run < 2; ++run)
            letMessagesThrough();

        expectEquals (readOnMessageThread<int> ([&] { return r.tenCalls + r.sharingCalls; }), callsBefore);
    }
};

} // namespace

juce::UnitTest& getLazyDataUnitTest()
{
    static LazyDataUnitTest test;
    return test;
}
