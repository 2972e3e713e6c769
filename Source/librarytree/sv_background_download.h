#pragma once

#include <browser/sv_system_context.h>
#include <database/cloud_item.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

//==============================================================================
/**
    Queues the files of many items for download in the background: the items are walked as one
    of the browser's background operations, every file without a local copy is marked as queued
    (download state 2, saved) and the marked files become multi-item download actions on the
    server queue, one per 128 files or per 50 MiB of files, whichever is reached first. A
    selection of thousands of files thus becomes a modest number of queued downloads.

    Files already on disk (their state becomes 1), files already queued, files without a library
    record, and every file while the library has no server queue, are skipped silently.

    The walk's steps run on the operation's worker thread and share only a batch record with the
    batcher, never the batcher itself: once the batcher is gone, a walk still running marks
    nothing more, and hands what it had marked to the queue when it ends, so that no file is left
    marked as queued without a download.

    Start it on the message thread.
*/
class BackgroundDownloadBatcher
{
public:
    /** A batch is queued once it holds this many files... */
    static constexpr int maxItemsPerAction = 128;

    /** ...or once its files' "file_size" values add up to at least this many bytes (50 MiB). */
    static constexpr juce::int64 maxBytesPerAction = 52428800;

    /** @param services   copied; the server queue, message bus, library database and the
                         browser's background operations are used
    */
    explicit BackgroundDownloadBatcher (const SystemContext& services);

    /** A walk still running stops marking files (see the class notes). */
    ~BackgroundDownloadBatcher();

    /** Starts a background walk over the items (folders are descended into). Whatever a
        previous walk left pending is discarded. Answers what the background operations
        answered: false when another operation runs or when they are missing.
    */
    bool startItemsBackgroundOperationForList (std::vector<CloudItem> items);

private:
    struct Batch;

    const SystemContext services;
    std::shared_ptr<Batch> batch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundDownloadBatcher)
};
