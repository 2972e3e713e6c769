#pragma once

#include <api/sv_collection_row.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <unordered_map>

class GenericApi;

//==============================================================================
/**
    The collection search's results, fetched from the web service page by page as the grid asks
    for them, on a thread of its own ("sv_collection_search").

    The grid asks for a result by index (request()); an index not yet loaded becomes requested,
    and the thread fetches the page of ten that holds it. Each answer is stored under the lock and
    announced through the change callback, which the page turns into a grid update on the message
    thread. restart() forgets every result and makes the thread fetch page 1 of the current
    settings next; an answer that arrives for the search before it is dropped.

    Fetching is bounded: a failed request is asked again only after failureRetryMs, and the
    results that an answered page leaves empty (past the total, or missing from a short answer)
    stay empty until the next restart instead of being asked for again.

    The thread holds the lock only to choose a page and to store its answer, never while a
    request runs. The destructor cancels the thread's transfers before stopping it, so a stalled
    answer does not hold the stop up.
*/
class SvCollectionSearchWorker : private juce::Thread
{
public:
    /** What the search asks for; the thread reads a copy at each request. */
    struct Settings
    {
        juce::String text;
        juce::Uuid genre = juce::Uuid::null(); ///< null: every genre
        int order = 1;                         ///< 0 created, 1 modified, 2 name
        int direction = 1;                     ///< 0 normal, 1 reversed
    };

    static constexpr int pageSize = 10;
    static constexpr int shortPageRetrySize = 20;
    static constexpr int pauseBeforeRequestMs = 25;
    static constexpr int idleWaitMs = 5000;
    static constexpr int failureRetryMs = 5000;

    /** A clock in milliseconds for the failure back-off; tests give their own. */
    using Clock = std::function<juce::int64()>;

    /**
        @param api        the web service client; must outlive the worker
        @param onChanged  called on the worker thread after each stored answer (and after a
                          failed one), without the lock held
        @param clock      the back-off's clock; empty takes the millisecond counter
    */
    SvCollectionSearchWorker (GenericApi& api, Settings initialSettings, std::function<void()> onChanged,
                              Clock clock = {});

    /** Cancels the thread's transfers and stops it (the common 20 s bound). */
    ~SvCollectionSearchWorker() override;

    /** Starts the thread, which first fetches page 1. */
    void start();

    /** Replaces the settings; the next request uses them. Call restart() to search with them. */
    void setSettings (const Settings& newSettings);
    Settings getSettings() const;

    /** Forgets every result and the failures and makes the thread fetch page 1 next. The total
        keeps its value until that page's answer arrives.
    */
    void restart();

    /** The loaded result of an index; otherwise the index is requested (unless its page already
        came back without it) and nothing is returned.
    */
    std::optional<SvCollectionRow> request (int index);

    /** A tile of the index is gone: a requested result no longer is, so its page is not fetched
        for it. Wakes the thread.
    */
    void release (int index);

    /** The service's total of the last answer; 0 before the first. */
    int getTotalCount() const;

    /** True from a restart until an answer (or a failure) for it is stored. */
    bool isSearching() const noexcept { return restartRequested.load() || searching.load(); }

    /** True while the thread waits with nothing to fetch (for tests to know it is done). */
    bool isIdle() const noexcept { return idle.load(); }

    /** Wakes the thread, which looks again for something to fetch. */
    void wake() { notify(); }

private:
    enum class State
    {
        notRequested,
        requested,
        loaded,
        answeredEmpty // its page came back without it; not asked for again before a restart
    };

    struct Cell
    {
        State state = State::notRequested;
        SvCollectionRow row;
    };

    GenericApi& api;
    const std::function<void()> onChanged;
    const Clock clock;

    mutable juce::CriticalSection settingsLock;
    Settings settings;

    mutable juce::CriticalSection lock; // guards cells, failedAt and the total
    std::unordered_map<int, Cell> cells;
    std::unordered_map<int, juce::int64> failedAt; // page -> time of its last failed request
    int totalCount = 0;
    bool totalIsForThisSearch = false; // an answer to the current search has set totalCount

    std::atomic<bool> restartRequested{true}, searching{true}, idle{false};

    void run() override;

    /** The page to fetch, 0 for none; with none, how long until a failed page may be asked again. */
    int choosePage (int& waitMs);
    void fetch (int page, bool isNewSearch);

    void cancelTransfers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvCollectionSearchWorker)
};
