/*
 * Holds the state the service requests share (log, online flag, listeners) and drives the import
 * of paged lists into a library database. Online changes may be requested from any thread; they
 * pass through callQueue, and notifyOnlineState() compares, stores and announces them on the
 * message thread. ServerOutcome folds HTTP statuses into a few codes, and its paged download uses
 * such codes to retry or give up. That download runs on the caller's thread and finishes importing
 * one page before it asks for the next.
 */
#include "generic_api.h"

#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_child_info_cache.h>
#include <foundation/z_crash_submitter.h>
#include <foundation/z_scoped_log_timer.h>

#include <zel/zel_data_folders.h>

//==============================================================================
GenericApi::GenericApi (SvStatusReporter& status, HeaderBasedAuthenticator* authenticatorToUse)
    : apiLog (zel::getUserAppDataFolder().getChildFile ("api.log")), appStatus (status),
      statusBarItem (status.createItem()), authenticator (authenticatorToUse)
{
}

GenericApi::~GenericApi()
{
    {
        const juce::ScopedLock sl (listenerLock);
        alive->store (false);
        listeners.clear();
    }

    statusBarItem.reset();
}

//==============================================================================
void GenericApi::log (int level, const juce::String& text)
{
    switch (level)
    {
        case 0:
            apiLog.write ("ERR: " + text);
            break;
        case 1:
            apiLog.write ("W  : " + text);
            break;
        case 2:
            apiLog.write ("   : " + text);
            break;
        default:
            apiLog.write (text);
            break;
    }
}

//==============================================================================
void GenericApi::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenerLock);
    // Adding a listener twice has no effect, so it is told once per change and one removal is
    // enough.
    listeners.addIfNotAlreadyThere (listener);
}

void GenericApi::removeListener (Listener* listener)
{
    // The lock is re-entrant, which lets a listener call this from inside onlineStateChanged()
    // while notifyOnlineState() still holds it.
    const juce::ScopedLock sl (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void GenericApi::setOnline (bool shouldBeOnline)
{
    // The new state is compared with the old one when the queued call runs, not here, so the flag
    // is read and written in one place. As the client starts online, a first call with true tells
    // nobody.
    callQueue.callOnMessageThread ([this, shouldBeOnline] { notifyOnlineState (shouldBeOnline); });
}

void GenericApi::notifyOnlineState (bool newState)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (newState == online)
        return;

    // Stored before the walk, so a listener that asks isOnline() already sees the new state.
    online = newState;

    // Listeners may remove themselves (or others) from inside the call, so the index is clamped
    // to the list as it stands before every call.
    const juce::ScopedLock sl (listenerLock);
    const auto stillAlive = alive;

    for (int i = listeners.size(); --i >= 0;)
    {
        if (!stillAlive->load())
            return;

        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        if (auto* listener = listeners.getUnchecked (i))
            listener->onlineStateChanged (newState);
    }
}

//==============================================================================
int ServerOutcome::fromStatus (int httpStatus) noexcept
{
    // Only 200 counts as success: a 204 or a redirect status falls through to failed, while a 404
    // gives rejected.
    if (httpStatus == 200)
        return success;

    if (httpStatus == 0)
        return noConnection;

    if (httpStatus == 998)
        return cancelled;

    if (httpStatus >= 400 && httpStatus <= 499)
        return rejected;

    return failed;
}

int ServerOutcome::downloadPages (
    int& updatedRows, GenericApi::DownloadSpecification& pagedList, const std::function<bool()>& shouldStop,
    const std::function<void()>& onRetry, GenericApi* api, LocalSampleDatabase* database,
    const std::function<bool (double, const std::vector<CloudItemData>&)>& onPage,
    const std::function<void()>& onChanged)
{
    // Reset before the argument check, so the caller reads 0 even when nothing could be started.
    updatedRows = 0;

    if (api == nullptr || database == nullptr)
        return failed;

    const auto stopRequested = [&shouldStop] { return shouldStop != nullptr && shouldStop(); };

    const auto recountRoot = [database] { database->getChildInfo().requestUpdate (database->getRoot()); };

    bool anyChanged = false;
    int page = 1;
    // Stays 0 when no page count is announced; the loop then ends after page 1, because 2 <= 0 is
    // false.
    int pagesCount = 0;
    int itemsTotal = 0;
    std::vector<CloudItemData> records;

    do
    {
        if (stopRequested())
            return failed;

        for (int failures = 0;;)
        {
            ScopedLogTimer timer ("page_download", 20000);

            // A failed attempt may have appended items already, so each try starts with an empty
            // list.
            records.clear();
            int announcedPages = -1, announcedTotal = -1;
            const auto outcome =
                api->downloadPage (page, announcedPages, announcedTotal, records, pagedList, nullptr);

            // -1 means this answer gave no count, and the number from an earlier page or attempt
            // is kept.
            if (announcedPages != -1)
                pagesCount = announcedPages;

            if (outcome == success)
                break;

            // Checked before the retry hook, so a stop request ends the download without another
            // retry being reported.
            if (stopRequested())
            {
                timer.fail ("thread terminated");
                return failed;
            }

            if (onRetry != nullptr)
                onRetry();

            // The hook above has also run for the sixth failure, after which the last outcome is
            // returned and no further attempt follows.
            if (++failures >= maxPageAttempts)
            {
                timer.fail ("did not complete");
                return outcome;
            }
        }

        if (records.empty())
        {
            // A list that announced more pages must not have a hole in it: stop rather than
            // treat the rest as imported.
            if (pagesCount > 1)
            {
                logAnalyticsEvent ("generic_api", __LINE__, 2,
                                   "ServerOutcome::downloadPages unexpected zero sized page");
                return failed;
            }
        }
        else if (onPage != nullptr)
        {
            // A service that announces no page count sends a single page.
            const auto progress = pagesCount > 0 ? (double)page / (double)pagesCount : 1.0;

            // This runs before the import, so a refused page is not written to the database. Page
            // 2 of 8 reports 0.25.
            if (!onPage (progress, records))
                return failed;
        }

        {
            ScopedLogTimer timer ("page_import_definitions", 2000);

            int appliedOnPage = 0;
            bool changedOnPage = false;

            if (!database->updateOrAddCloudItemsFromServer (records, &appliedOnPage, &changedOnPage))
            {
                timer.fail ("import failed");
                return failed;
            }

            updatedRows += appliedOnPage;
            anyChanged = anyChanged || changedOnPage;
        }

        itemsTotal += (int)records.size();
        ++page;

        // The page number has already moved on, so this holds at 11, 21 and so on: the root is
        // recounted after every tenth page rather than after each one.
        if (page % 10 == 1)
            recountRoot();

        records.clear();
    } while (page <= pagesCount);

    // Reached only when every page was imported; the early returns above skip this callback and
    // the closing log line.
    if (anyChanged && onChanged != nullptr)
        onChanged();

    if (itemsTotal > 0)
    {
        api->log (2, pagedList.getDescription() + " : downloaded " + juce::String (itemsTotal) +
                         " items and updated " + juce::String (updatedRows));
        recountRoot();
    }

    return success;
}
