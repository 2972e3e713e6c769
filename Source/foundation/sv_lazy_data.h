#pragma once

#include "sv_log_event.h"
#include "sv_utilities.h"

#include <zel/zel_listener_calls.h>

#include <juce_events/juce_events.h>

#include <atomic>
#include <cxxabi.h>
#include <functional>
#include <map>
#include <memory>

//==============================================================================
/**
    What every lazily fetched value has in common: listeners told on the message thread when
    its value has changed. See LazyData.
*/
class LazyDataBase
{
public:
    virtual ~LazyDataBase() = default;

    //==============================================================================
    /** Told when a lazy value has changed. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Called on the message thread with the value that changed. It must not delete that
            value.
        */
        virtual void lazyDataChanged (LazyDataBase& changed) = 0;
    };

    /** Adds a listener once. Message thread only. */
    void addListener (Listener* listener) { listeners.add (listener); }

    /** Removes a listener; safe from inside a notification. Message thread only. */
    void removeListener (Listener* listener) { listeners.remove (listener); }

protected:
    LazyDataBase() = default;

    /** Tells every listener, from the last added to the first, that this value changed.
        Listeners added or removed meanwhile are taken into account. Message thread only.
    */
    void callListeners()
    {
        zel::callListeners (listeners, [this] (Listener& l) { l.lazyDataChanged (*this); });
    }

private:
    juce::ListenerList<Listener> listeners; // message thread only

    JUCE_DECLARE_NON_COPYABLE (LazyDataBase)
};

//==============================================================================
/**
    A value shown at once with a default and announced when the real value arrives.

    The value lives in a shared ValueSource; every LazyData attached to a source sees its value,
    and is announced (on the message thread) when the source changes. Sources normally come from
    a LazyDataBackgroundAgent, which fetches them in the background.

    T must be default-constructible, copyable and comparable with ==.

    @code
    LazyData<juce::String> title;
    agent.request (productId, title);
    LazyDataUpdateAction refresh { title, [this] { repaint(); } };
    ...
    g.drawText (title.get(), ...);
    @endcode
*/
template <typename T> class LazyData : private juce::AsyncUpdater, public LazyDataBase
{
public:
    //==============================================================================
    /** The shared holder of a value and of the lazy values attached to it. Held only through
        std::shared_ptr (made with std::make_shared). Every member is safe from any thread.
    */
    class ValueSource
    {
    public:
        ValueSource() = default;

        /** Stores a new value and announces it to every attached lazy value, from the last
            attached to the first. Nothing happens when the value equals the current one.

            On the message thread the listeners are called before this returns, with the
            source's lock held; from any other thread each lazy value is announced later on the
            message thread.
        */
        void setValue (const T& newValue)
        {
            const juce::ScopedLock sl (lock);

            if (newValue == value)
                return;

            value = newValue;
            const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();

            for (int i = users.size(); --i >= 0;)
            {
                if (i >= users.size())
                    continue; // a listener detached lazy values from this source

                auto* user = users.getUnchecked (i);

                if (onMessageThread)
                    user->callListeners();
                else
                    user->triggerAsyncUpdate();
            }
        }

        /** A copy of the value, taken under the source's lock. */
        T getValue() const
        {
            const juce::ScopedLock sl (lock);
            return value;
        }

        /** Attaches a lazy value, once. Used by LazyData itself. */
        void addUser (LazyData* user)
        {
            const juce::ScopedLock sl (lock);
            users.addIfNotAlreadyThere (user);
        }

        /** Detaches a lazy value. The list's storage shrinks once it is less than half used
            (keeping room for 8). Used by LazyData itself.
        */
        void removeUser (LazyData* user)
        {
            const juce::ScopedLock sl (lock);
            users.removeAllInstancesOf (user);
        }

    private:
        mutable juce::CriticalSection lock; // guards value and users
        T value{};
        juce::Array<LazyData*> users; // no duplicates

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueSource)
    };

    //==============================================================================
    /** Creates a lazy value with a fresh source of its own, holding T's default. Any thread. */
    LazyData()
    {
        auto fresh = std::make_shared<ValueSource>();
        fresh->addUser (this);
        std::atomic_store (&source, std::move (fresh));
    }

    /** Shares the other's source, and announces itself on the message thread (to whatever
        listeners it has by then; the other's listeners are not copied). Any thread.
    */
    LazyData (const LazyData& other) : juce::AsyncUpdater(), LazyDataBase()
    {
        setSource (other.getSource(), juce::sendNotificationAsync);
    }

    LazyData& operator= (const LazyData&) = delete;

    /** Detaches from the source and cancels an announcement not yet delivered. Destroy it on
        the message thread once it has listeners, or an announcement may be running there.
    */
    ~LazyData() override
    {
        {
            const juce::ScopedLock sl (lock);

            if (auto current = std::atomic_load (&source))
                current->removeUser (this);
        }

        cancelPendingUpdate();
    }

    //==============================================================================
    /** Attaches to another source (a null one is ignored). With juce::sendNotificationAsync
        the lazy value announces itself later on the message thread; any other notification
        type announces nothing. Any thread.
    */
    void setSource (std::shared_ptr<ValueSource> newSource, juce::NotificationType notification)
    {
        jassert (newSource != nullptr); // a lazy value always has a source

        if (newSource == nullptr)
            return;

        {
            const juce::ScopedLock sl (lock);

            if (auto current = std::atomic_load (&source))
                current->removeUser (this);

            auto* attached = newSource.get();
            std::atomic_store (&source, std::move (newSource));
            attached->addUser (this);
        }

        if (notification == juce::sendNotificationAsync)
            triggerAsyncUpdate();
    }

    /** The source this value is attached to; never null. Any thread. */
    std::shared_ptr<ValueSource> getSource() const
    {
        // Read without the lazy value's lock: a listener called under a source's lock may read
        // values whose source another thread is changing at that moment.
        return std::atomic_load (&source);
    }

    /** A copy of the current value. Any thread. */
    T get() const { return getSource()->getValue(); }

private:
    //==============================================================================
    juce::CriticalSection lock;          // serialises changes of source (readers use atomic loads)
    std::shared_ptr<ValueSource> source; // never null after construction

    void handleAsyncUpdate() override { callListeners(); }

    JUCE_LEAK_DETECTOR (LazyData)
};

//==============================================================================
/**
    Fetches lazy values in the background, in batches.

    Views ask for keys with request(); every request for a key that is waiting or fetched shares
    one ValueSource, so each value is fetched once and every holder sees it. On the message
    thread the agent collects the waiting keys into a batch and hands it to a job on the pool,
    which calls populate(). Keys whose lazy values have all gone are dropped before they are
    fetched, and forgotten after; keys of a failed batch are forgotten too, so the next request
    fetches them anew.

    Subclasses implement populate() and must call shutdownJobs() first thing in their
    destructor: the jobs run populate(), which belongs to the subclass.

    Key must be ordered with <.
*/
template <typename T, typename Key> class LazyDataBackgroundAgent : private juce::AsyncUpdater
{
public:
    using ValueSource = typename LazyData<T>::ValueSource;
    using SourceMap = std::map<Key, std::shared_ptr<ValueSource>>;

    /** @param poolToUse       runs the fetching jobs; not owned, must outlive the agent
        @param removalLimitMs  the longest wait for a job to leave the pool (tests shorten it)
    */
    explicit LazyDataBackgroundAgent (juce::ThreadPool& poolToUse, int removalLimitMs = 20000)
        : pool (poolToUse), removalLimit (removalLimitMs)
    {
    }

    /** Stops the jobs (see shutdownJobs()) and cancels a dispatch not yet run. Message thread. */
    ~LazyDataBackgroundAgent() override
    {
        shutdownJobs();
        cancelPendingUpdate();
    }

    //==============================================================================
    /** The shared source of a key. A key neither waiting nor fetched gets a new source with T's
        default value and waits for the next dispatch. Any thread.
    */
    std::shared_ptr<ValueSource> getSource (const Key& key)
    {
        const juce::ScopedLock rl (requestLock);

        if (auto found = pending.find (key); found != pending.end())
            return found->second;

        if (auto found = known.find (key); found != known.end())
            return found->second;

        auto fresh = std::make_shared<ValueSource>();
        pending.emplace (key, fresh);
        triggerAsyncUpdate();
        return fresh;
    }

    /** Attaches a lazy value to the key's source and announces it on the message thread. The
        lazy value keeps the key wanted for as long as it stays attached. Any thread.
    */
    virtual void request (const Key& key, LazyData<T>& data)
    {
        data.setSource (getSource (key), juce::sendNotificationAsync);
    }

    /** The same as request() without the announcement: the lazy value is only announced when
        the value arrives. Any thread.
    */
    virtual void requestWithoutNotification (const Key& key, LazyData<T>& data)
    {
        data.setSource (getSource (key), juce::dontSendNotification);
    }

protected:
    //==============================================================================
    /**
        Fetches a batch on a pool thread: set each fetched source's value with setValue().

        Check shouldExit between items and return false at once when it says so. Return true
        when the batch is done, false when it was abandoned or failed (its keys are then
        forgotten, and its sources keep their values).
    */
    virtual bool populate (const SourceMap& batch, const std::function<bool()>& shouldExit) = 0;

    /**
        Removes this agent's jobs from the pool, interrupting running ones, then forgets every
        key. Subclasses call it first thing in their destructor. Message thread.

        When the jobs have not stopped within the removal limit, the agent cannot go safely (they
        run its populate()), and waiting on would freeze the application: the record "problem
        removing job - restart the app" is written and the process ends, as for a thread that
        will not stop (endProcessBecauseWorkWillNotStop()).
    */
    void shutdownJobs()
    {
        juce::Array<juce::ThreadPoolJob*> ours;

        {
            const juce::ScopedLock jl (jobListLock);

            for (auto* job : jobs)
                ours.add (job);
        }

        if (!ours.isEmpty())
        {
            OwnJobs selector (ours);

            // A fetch that ignores its stop request would call into this agent after it is gone.
            if (!pool.removeAllJobs (true, removalLimit, &selector))
                endProcessBecauseWorkWillNotStop (removalProblem, "agent shutdown");
        }

        {
            const juce::ScopedLock rl (requestLock);
            pending.clear();
            known.clear();
        }

        const juce::ScopedLock jl (jobListLock);
        jobs.clear (true);
    }

    /** Dispatches the waiting keys and reaps finished jobs. Triggered by requests and by jobs
        that have finished; runs on the message thread.
    */
    void handleAsyncUpdate() override
    {
        {
            const juce::ScopedLock rl (requestLock);
            purge (pending);

            if (!pending.empty())
            {
                auto job = std::make_unique<Job> (*this, pending);

                for (const auto& entry : pending)
                    known[entry.first] = entry.second;

                pending.clear();
                pool.addJob (job.get(), false); // the agent keeps ownership

                const juce::ScopedLock jl (jobListLock);
                jobs.add (job.release());
            }
        }

        reapFinishedJobs();

        const juce::ScopedLock rl (requestLock);
        purge (known);
    }

private:
    //==============================================================================
    /** Fetches one batch; named "populator". */
    class Job : public juce::ThreadPoolJob
    {
    public:
        Job (LazyDataBackgroundAgent& owner, SourceMap batchToFetch)
            : juce::ThreadPoolJob ("populator"), batch (std::move (batchToFetch)), agent (owner)
        {
        }

        JobStatus runJob() override
        {
            bool completed = false;

            try
            {
                completed = agent.populate (batch, [this] { return shouldExit(); });
            }
            catch (const abi::__forced_unwind&)
            {
                throw; // a pool thread being killed at shutdown must be allowed to end
            }
            catch (...)
            {
                jassertfalse; // populate() must not throw; the batch counts as failed
            }

            if (!completed)
                failed = true;

            done = true;
            agent.triggerAsyncUpdate();
            return jobHasFinished;
        }

        std::atomic<bool> done{false}, failed{false}; // written by the job, read by the agent
        bool keysForgotten = false;                   // message thread only
        const SourceMap batch;
        LazyDataBackgroundAgent& agent;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Job)
    };

    /** Selects the jobs of one agent in a pool shared with other work. */
    struct OwnJobs : public juce::ThreadPool::JobSelector
    {
        explicit OwnJobs (const juce::Array<juce::ThreadPoolJob*>& list) : jobsOfAgent (list) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override { return jobsOfAgent.contains (job); }
        const juce::Array<juce::ThreadPoolJob*>& jobsOfAgent;
    };

    //==============================================================================
    juce::CriticalSection requestLock; // guards pending, known and the scan of jobs
    juce::CriticalSection jobListLock; // guards jobs
    juce::OwnedArray<Job> jobs;        // handed to the pool and not yet removed
    SourceMap pending;                 // requested, not yet given to a job
    SourceMap known;                   // given to a job: fetched or being fetched
    juce::ThreadPool& pool;
    const int removalLimit;

    /** Drops the entries that nobody but the map holds. Called under requestLock. */
    static void purge (SourceMap& map)
    {
        for (auto entry = map.begin(); entry != map.end();)
            entry = entry->second.use_count() == 1 ? map.erase (entry) : std::next (entry);
    }

    /** Deletes the jobs that have finished, forgetting the keys of failed batches. Message
        thread; the removal waits run outside the request lock.
    */
    void reapFinishedJobs()
    {
        juce::Array<Job*> finished;

        {
            const juce::ScopedLock rl (requestLock);
            const juce::ScopedLock jl (jobListLock);

            for (auto* job : jobs)
            {
                if (!job->done)
                    continue;

                if (job->failed && !job->keysForgotten)
                {
                    for (const auto& entry : job->batch)
                    {
                        // Only this batch's source: a newer one for the key stays.
                        auto found = known.find (entry.first);

                        if (found != known.end() && found->second == entry.second)
                            known.erase (found);
                    }

                    job->keysForgotten = true;
                }

                finished.add (job);
            }
        }

        for (auto* job : finished)
        {
            if (!pool.removeJob (job, false, removalLimit))
            {
                logRemovalProblem();

                // Still held by a pool thread: deleting it would pull it from under that thread.
                // It stays listed for the next reap, or for shutdownJobs().
                if (pool.contains (job))
                    continue;
            }

            const juce::ScopedLock jl (jobListLock);
            jobs.removeObject (job, true);
        }
    }

    static inline const juce::String removalProblem{"problem removing job - restart the app"};

    static void logRemovalProblem() { SV_LOG_EVENT ({}, Criticality::error, removalProblem).post(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyDataBackgroundAgent)
};

//==============================================================================
/**
    Turns the announcements of a lazy value into a plain callback, on the message thread.

    The callback is not called at construction. The watched value must outlive the action.
*/
class LazyDataUpdateAction : private LazyDataBase::Listener
{
public:
    /** Starts listening to the value. Message thread. */
    LazyDataUpdateAction (LazyDataBase& data, std::function<void()> callbackToUse);

    /** Stops listening. Message thread. */
    ~LazyDataUpdateAction() override;

private:
    juce::Array<LazyDataBase*> watched;
    std::function<void()> callback;

    void lazyDataChanged (LazyDataBase& changed) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LazyDataUpdateAction)
};

//==============================================================================
/** The built-in "LazyData" unit test (no category: it may run on any thread, and off the
    message thread it needs the message loop running). It joins JUCE's test registry on the first
    call, so the order of first calls is the order tests run in.
*/
juce::UnitTest& getLazyDataUnitTest();
