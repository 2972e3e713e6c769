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
*/
class LazyDataUnitTest : public juce::UnitTest
{
public:
    LazyDataUnitTest() : juce::UnitTest ("LazyData", "sonivault") {}

    void runTest() override
    {
        for (int round = 1; round <= 5; ++round)
        {
            beginTest ("round " + juce::String (round));

            // Announcements and dispatches need the message loop of this thread.
            expect (juce::MessageManager::existsAndIsCurrentThread(), "must run on the message thread");

            juce::ThreadPool pool (2);
            DecimalTextAgent agent (pool);
            runRound (agent);
        }
    }

private:
    /** Runs the message dispatch at most 15 times for 50 ms, until the condition holds. */
    static bool dispatchUntil (const std::function<bool()>& condition)
    {
        for (int run = 0; run < 15 && !condition(); ++run)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        return condition();
    }

    void runRound (DecimalTextAgent& agent)
    {
        using Text = LazyData<juce::String>;

        // Bound without notification, announced once fetched.
        Text ten, eleven;
        int tenCalls = 0, elevenCalls = 0;
        const LazyDataUpdateAction onTen (ten, [&] { ++tenCalls; });
        const LazyDataUpdateAction onEleven (eleven, [&] { ++elevenCalls; });

        agent.requestWithoutNotification (10, ten);
        agent.requestWithoutNotification (11, eleven);

        expect (dispatchUntil ([&] { return tenCalls > 0 && elevenCalls > 0; }),
                "keys 10 and 11 were not announced");
        expectEquals (ten.get(), juce::String ("10"));
        expectEquals (eleven.get(), juce::String ("11"));

        // A lazy value on another's source shows the same value and is announced.
        Text sharing;
        int sharingCalls = 0;
        const LazyDataUpdateAction onSharing (sharing, [&] { ++sharingCalls; });
        sharing.setSource (ten.getSource(), juce::sendNotificationAsync);

        expect (dispatchUntil ([&] { return sharingCalls > 0; }), "the shared source was not announced");
        expectEquals (sharing.get(), juce::String ("10"));

        // Gone before the agent runs: purged, never fetched.
        std::weak_ptr<Text::ValueSource> twelveSource;

        {
            Text twelve;
            agent.request (12, twelve);
            twelveSource = twelve.getSource();
        }

        expect (dispatchUntil ([&] { return twelveSource.expired(); }), "key 12 was not purged");
        expectEquals (agent.getNumBatchesWith (12), 0);

        // Two requests before a dispatch: one source, one fetch.
        Text first, second;
        agent.request (13, first);
        agent.request (13, second);
        expect (first.getSource() == second.getSource(), "two sources for one key");

        expect (dispatchUntil ([&] { return first.get() == "13"; }), "key 13 was not fetched");
        expectEquals (second.get(), juce::String ("13"));
        expectEquals (agent.getNumFetches (13), 1);

        // The value it already holds announces nothing, from either side of the message thread.
        const auto callsBefore = tenCalls + sharingCalls;
        ten.getSource()->setValue ("10");
        std::thread ([&ten] { ten.getSource()->setValue ("10"); }).join();

        for (int run = 0; run < 2; ++run)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        expectEquals (tenCalls + sharingCalls, callsBefore);
    }
};

} // namespace

juce::UnitTest& getLazyDataUnitTest()
{
    static LazyDataUnitTest test;
    return test;
}
