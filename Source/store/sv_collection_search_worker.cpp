#include "sv_collection_search_worker.h"

#include <api/generic_api.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_utilities.h>
#include <foundation/z_crash_submitter.h>
#include <network/curl_worker_thread.h>

#include <limits>

namespace
{
const char* const collectionSearchLogSource = "sv_collections_search_page";

juce::int64 millisecondCounter()
{
    return (juce::int64)juce::Time::getMillisecondCounterHiRes();
}
} // namespace

//==============================================================================
SvCollectionSearchWorker::SvCollectionSearchWorker (GenericApi& apiToUse, Settings initialSettings,
                                                    std::function<void()> changed, Clock clockToUse)
    : juce::Thread ("sv_collection_search"), api (apiToUse), onChanged (std::move (changed)),
      clock (clockToUse ? std::move (clockToUse) : Clock (millisecondCounter)),
      settings (std::move (initialSettings))
{
}

SvCollectionSearchWorker::~SvCollectionSearchWorker()
{
    signalThreadShouldExit();
    notify();

    // A request may be queued just after a cancel, before the thread sees the exit flag: cancel
    // until the thread has left, for a bounded time, then stop it as every thread is stopped.
    for (int attempt = 0; attempt < 40 && isThreadRunning(); ++attempt)
    {
        cancelTransfers();
        waitForThreadToExit (50);
    }

    stopThreadOrCrash (*this);
}

void SvCollectionSearchWorker::cancelTransfers()
{
    if (const auto id = getThreadId(); id != nullptr)
        if (auto* transfers = CurlWorkerThread::getInstanceWithoutCreating())
            transfers->cancelRequestsFor (id);
}

void SvCollectionSearchWorker::start()
{
    startThread();
}

//==============================================================================
void SvCollectionSearchWorker::setSettings (const Settings& newSettings)
{
    const juce::ScopedLock sl (settingsLock);
    settings = newSettings;
}

SvCollectionSearchWorker::Settings SvCollectionSearchWorker::getSettings() const
{
    const juce::ScopedLock sl (settingsLock);
    return settings;
}

void SvCollectionSearchWorker::restart()
{
    {
        const juce::ScopedLock sl (lock);
        cells.clear();
        failedAt.clear();
        totalIsForThisSearch = false;
        restartRequested = true;
        idle = false;
    }

    notify();
}

std::optional<SvCollectionRow> SvCollectionSearchWorker::request (int index)
{
    if (index < 0)
        return std::nullopt;

    {
        const juce::ScopedLock sl (lock);
        auto& cell = cells[index];

        if (cell.state == State::loaded)
            return cell.row;

        // Past the total of an answer to this search there is nothing to fetch.
        if (cell.state != State::notRequested || (totalIsForThisSearch && index >= totalCount))
            return std::nullopt;

        cell.state = State::requested;
        idle = false;
    }

    notify();
    return std::nullopt;
}

void SvCollectionSearchWorker::release (int index)
{
    {
        const juce::ScopedLock sl (lock);

        if (const auto found = cells.find (index);
            found != cells.end() && found->second.state == State::requested)
            found->second.state = State::notRequested;
    }

    notify();
}

int SvCollectionSearchWorker::getTotalCount() const
{
    const juce::ScopedLock sl (lock);
    return totalCount;
}

//==============================================================================
void SvCollectionSearchWorker::run()
{
    while (!threadShouldExit())
    {
        int page = 0, waitMs = idleWaitMs;
        bool isNewSearch = false;

        if (restartRequested.exchange (false))
        {
            searching = true;
            page = 1;
            isNewSearch = true;
        }
        else
        {
            page = choosePage (waitMs);
        }

        if (page == 0)
        {
            wait (waitMs);
            continue;
        }

        wait (pauseBeforeRequestMs);

        if (threadShouldExit())
            break;

        fetch (page, isNewSearch);
    }
}

int SvCollectionSearchWorker::choosePage (int& waitMs)
{
    const juce::ScopedLock sl (lock);
    const auto now = clock();
    juce::int64 soonestRetry = idleWaitMs;

    for (const auto& [index, cell] : cells)
    {
        if (cell.state != State::requested)
            continue;

        const auto page = index / pageSize + 1;

        // A page whose request failed waits out the back-off, whatever asks for it meanwhile.
        if (const auto failed = failedAt.find (page); failed != failedAt.end())
        {
            const auto remaining = failureRetryMs - (now - failed->second);

            if (remaining > 0)
            {
                soonestRetry = juce::jmin (soonestRetry, remaining);
                continue;
            }
        }

        idle = false;
        return page;
    }

    idle = true;
    waitMs = (int)juce::jlimit ((juce::int64)1, (juce::int64)idleWaitMs, soonestRetry);
    return 0;
}

void SvCollectionSearchWorker::fetch (int page, bool isNewSearch)
{
    const auto s = getSettings();
    int total = getTotalCount(), pages = 0;
    std::vector<SvCollectionRow> rows;

    // A page holds at most what was asked for: more would land on the following pages' results.
    const auto ask = [&] (std::vector<SvCollectionRow>& into, int* totalOut, int pageNumber, int size)
    {
        const auto outcome = api.searchCollections (into, totalOut, &pages, pageNumber, size, s.text, s.genre,
                                                    s.order, s.direction, true);

        if (into.size() > (size_t)size)
            into.resize ((size_t)size);

        return outcome;
    };

    auto succeeded = ask (rows, &total, page, pageSize) == ServerOutcome::success;

    // Where the stored rows start, and the range of results the answer speaks for.
    auto firstIndex = (juce::int64) (page - 1) * pageSize;
    auto answeredEnd = (juce::int64)page * pageSize;

    if (succeeded && (int)rows.size() < pageSize && (juce::int64)page * pageSize < total)
    {
        logAnalyticsEvent (collectionSearchLogSource, __LINE__, Criticality::warning,
                           "SonivaultApi::runCollectionsSearch fetched " + juce::String ((int)rows.size()) +
                               " items instead of " + juce::String (pageSize));

        // Pages of 20 start at (q - 1) x 20: page q of 20 holds this page of 10 in one of its
        // halves, and its record k belongs at (q - 1) x 20 + k.
        const auto widePage = (page + 1) / 2;
        std::vector<SvCollectionRow> wideRows;
        auto wideTotal = total;

        if (threadShouldExit())
            return;

        if (ask (wideRows, &wideTotal, widePage, shortPageRetrySize) == ServerOutcome::success)
        {
            rows = std::move (wideRows);
            total = wideTotal;
            firstIndex = (juce::int64) (widePage - 1) * shortPageRetrySize;
            answeredEnd = (juce::int64)widePage * shortPageRetrySize;
        }
        else
        {
            succeeded = false; // the first rows are stored; the rest of the page waits its turn
        }
    }

    {
        const juce::ScopedLock sl (lock);

        // A search started while this one ran: its answer belongs to nothing shown any more.
        if (restartRequested.load())
            return;

        if (succeeded || !rows.empty())
            totalCount = total;

        for (size_t k = 0; k < rows.size(); ++k)
        {
            const auto index = firstIndex + (juce::int64)k;

            if (index > std::numeric_limits<int>::max())
                break;

            auto& cell = cells[(int)index];
            cell.state = State::loaded;
            cell.row = rows[k];
        }

        if (succeeded)
        {
            failedAt.erase (page);

            totalIsForThisSearch = true;

            // What the answer leaves empty stays empty: its own range past the rows it brought,
            // and everything at or past the total (placeholders of an earlier, longer search).
            const auto end = juce::jmin (answeredEnd, (juce::int64)std::numeric_limits<int>::max());

            for (auto index = firstIndex; index < end; ++index)
                if (auto& cell = cells[(int)index]; cell.state != State::loaded)
                    cell.state = State::answeredEmpty;

            for (auto& [index, cell] : cells)
                if (cell.state != State::loaded && index >= totalCount)
                    cell.state = State::answeredEmpty;
        }
        else
        {
            failedAt[page] = clock();

            // Without a first answer the grid has no placeholder to ask for page 1 again.
            if (isNewSearch)
                if (auto& first = cells[0]; first.state == State::notRequested)
                    first.state = State::requested;
        }

        searching = false;
    }

    if (onChanged)
        onChanged();
}
