#pragma once

#include <usercontent/sv_uc_analysis_pool.h>
#include <usercontent/sv_uc_indexing.h>
#include <usercontent/sv_uc_queue.h>
#include <usercontent/sv_uc_utils.h>
#include <usercontent/sv_uc_worker.h>

#include <foundation/sv_notify.h>
#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class ArchiveDatabase;
class LocalSampleDatabase;
class SimpleMessageManager;

namespace svsdk
{
class TagManager;
}

namespace zel
{
class AppOptions;
}

namespace svtools
{

//==============================================================================
/**
    One run of the application's user-content indexing over a library, without the manager:
    the queue, the scanner (with the file-type tagger) and the worker thread, and no file
    watcher or image cache. What the user would otherwise see as a window or a warning in the
    log is handed to a problem sink, one line each.

    Add the folders, then run() once: it starts the worker and runs the message loop until every
    queued scan, move and removal is done and the worker rests. Then, when wanted, analyse() once.
    Everything else (the library, the archive, the tag catalogue) belongs to the caller and must
    outlive the run.

    Message thread only. While it exists the run is the process's SvNotify.
*/
class UserContentIndexRun : private UcIndexing::Owner
{
public:
    /** Receives one line per problem: a refused folder, a file or folder left out, an error.
        Called on the message thread and on the worker thread.
    */
    using ProblemSink = std::function<void (const juce::String& line)>;

    UserContentIndexRun (LocalSampleDatabase& library, ArchiveDatabase& archive, svsdk::TagManager& tags,
                         zel::AppOptions& options, SimpleMessageManager& messageBus, ProblemSink problems);

    /** Stops the worker (within the program's limit for stopping threads). */
    ~UserContentIndexRun() override;

    //==============================================================================
    /** Queues a folder. A folder recorded as a user-content root (its exact path) gets a scan
        with the given force: 0 lets an unchanged listing skip it. Any other folder is added as
        a new root, whose first scan always runs, or is refused with a notice (missing, not a
        folder, inside another root, the library's own folder). Before run() only.
    */
    void addFolder (const juce::File& folder, int force);

    /** What one run did. */
    struct Counts
    {
        juce::int64 filesAdded = 0;   ///< file items created
        juce::int64 foldersAdded = 0; ///< folder items created, new roots included
        juce::int64 filesSkipped = 0; ///< files passed over: ignored, hidden, symbolic links
    };

    /** Starts the worker and waits, running the message loop, until the queued work is done and
        the worker is idle or paused; then answers the counts. Once per object.
    */
    Counts run();

    /** After run(): fingerprints the files below the folders that carry analysis flags with the
        application's analysis pool (restoring what the archive knows of their content), running
        the message loop until none is left. A file that cannot be read, or that has gone, is a
        problem line. Folders that are not recorded roots hold no flagged files and add nothing.
        The pool's tracker files live in "analysis_decode_trackers" in trackerParent, so that a
        run ended by a file that crashes the analysis marks that file as failed next time.
        The pool runs one thread per logical processor (the benchmark sizes it by hand).
        Once per object; returns the number of files analysed or restored.
    */
    int analyse (const juce::Array<juce::File>& folders, const juce::File& trackerParent,
                 int numLogicalCpus = juce::SystemStats::getNumCpus());

private:
    class RunLog;
    class RunNotify;

    void clearCustomImageCache() override {}

    LocalSampleDatabase& library;
    ArchiveDatabase& archive;
    svsdk::TagManager& tagCatalogue;
    ProblemSink problems;

    std::unique_ptr<RunLog> log;
    std::unique_ptr<RunNotify> notify;
    UcMetrics metrics;
    user_content::UiStats counts;
    std::unique_ptr<UserContentQueue> queue;
    std::unique_ptr<UcIndexing> indexer;
    std::unique_ptr<UcWorkerThread> worker;
    std::atomic<UcWorkerThread*> workerToWake{nullptr};
    UcPreviewTags previewTags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UserContentIndexRun)
};

//==============================================================================
/** Adds every tag of a tag document (the web service's tags.xml form) to the catalogue.
    Fails when the file is not such a document.
*/
juce::Result addTagsFromDocument (svsdk::TagManager& tags, const juce::File& document);

/** The stand-in service's system tags: the copy beside the program, else the repository's. */
juce::File findSystemTagsDocument();

} // namespace svtools
