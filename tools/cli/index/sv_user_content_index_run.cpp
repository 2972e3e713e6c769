#include "sv_user_content_index_run.h"

#include <usercontent/sv_bulk_tagger_rules.h>
#include <usercontent/sv_uc_analysis.h>
#include <usercontent/sv_user_content_taggers.h>

#include <database/cloud_item.h>
#include <database/local_sample_database.h>
#include <foundation/sv_bounded_xml_reader.h>
#include <svsdk/sv_tag_manager.h>
#include <zel/zel_data_folders.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <limits>

namespace
{
/** The longest rest between two looks at the analysis pool, unless it asks for work sooner. */
constexpr int analysisFeedWaitMs = 40;
} // namespace

namespace svtools
{

//==============================================================================
/**
    The user-content log channel of the run: every line goes to the application's channel file
    ("User Content", written when debug logging is on), warnings and errors also to the problem
    sink.
*/
class UserContentIndexRun::RunLog : public SvLogger
{
public:
    explicit RunLog (ProblemSink& sink) : problems (sink) {}

    void log (const juce::String& text) override { channel.log (text); }

    void logWarning (const juce::String& text) override
    {
        problems (text);
        channel.logWarning (text);
    }

    void logError (const juce::String& text) override
    {
        problems (text);
        channel.logError (text);
    }

    void logEvent (const LogEvent& event) override { channel.logEvent (event); }

private:
    ProblemSink& problems;
    SvDebugLogger channel{"User Content"};
};

//==============================================================================
/** The notices of the queue and the scanner, one line each ("title: text"); nobody is there to
    answer a question, so every question is declined with its last button.
*/
class UserContentIndexRun::RunNotify : public SvNotify
{
public:
    explicit RunNotify (ProblemSink& sink) : problems (sink) {}

    void notify (int, int kind, const juce::String& title, const juce::String& message, int) override
    {
        if (kind != kindHidden)
            problems (oneLine (title, message));
    }

    void askOkCancel (int, const juce::String& title, const juce::String& message,
                      ResultCallback onResult) override
    {
        decline (title, message, 2, std::move (onResult));
    }

    void askYesNo (int, const juce::String& title, const juce::String& message,
                   ResultCallback onResult) override
    {
        decline (title, message, 2, std::move (onResult));
    }

    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String&, const juce::String& button2,
                                         const juce::String& button3, int, ResultCallback onResult,
                                         int) override
    {
        decline (title, message, button3.isNotEmpty() ? 3 : (button2.isNotEmpty() ? 2 : 1),
                 std::move (onResult));
        return nullptr;
    }

    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String&,
                        const juce::String& button2, ResultCallback onResult) override
    {
        decline (title, message, button2.isNotEmpty() ? 2 : 1, std::move (onResult));
    }

private:
    /** Some notices hold line breaks; a problem is one line, so a script can count them. */
    static juce::String oneLine (const juce::String& title, const juce::String& message)
    {
        auto text = title + ": " + message;
        return text.replace ("\r\n", " ").replaceCharacters ("\r\n", "  ").trimEnd();
    }

    void decline (const juce::String& title, const juce::String& message, int numButtons,
                  ResultCallback onResult)
    {
        problems (oneLine (title, message) + " (declined: nobody to ask)");

        // As in the application, the answer never arrives inside the call.
        if (onResult != nullptr)
            juce::MessageManager::callAsync ([onResult, numButtons]
                                             { onResult ((ButtonResult)(numButtons - 1)); });
    }

    ProblemSink& problems;
};

//==============================================================================
UserContentIndexRun::UserContentIndexRun (LocalSampleDatabase& libraryToIndex, ArchiveDatabase& archiveToUse,
                                          svsdk::TagManager& tags, zel::AppOptions& options,
                                          SimpleMessageManager& messageBus, ProblemSink problemSink)
    : library (libraryToIndex), archive (archiveToUse), tagCatalogue (tags), problems (std::move (problemSink))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (problems == nullptr)
        problems = [] (const juce::String&) {};

    log = std::make_unique<RunLog> (problems);
    notify = std::make_unique<RunNotify> (problems);
    SvNotify::setInstance (notify.get());

    // The worker does not exist yet when the queue is made; what is queued before it starts
    // is found by its first pass.
    queue = std::make_unique<UserContentQueue> (options, library,
                                                [this]
                                                {
                                                    if (auto* w = workerToWake.load())
                                                        w->wake();
                                                });

    UcIndexing::Owner& owner = *this;
    indexer =
        std::make_unique<UcIndexing> (owner, library, messageBus, options, *queue, *log, metrics, counts);
    indexer->addTagger (std::make_unique<AutoTaggerLocal> (tags, library));

    worker = std::make_unique<UcWorkerThread> (library, archive, options, nullptr, *log, *queue, *indexer,
                                               nullptr, counts, metrics);
    workerToWake = worker.get();
}

UserContentIndexRun::~UserContentIndexRun()
{
    JUCE_ASSERT_MESSAGE_THREAD

    workerToWake = nullptr;
    worker.reset();
    indexer.reset();
    queue.reset();

    // Only now no other thread can be inside one of its calls.
    SvNotify::setInstance (nullptr);
}

void UserContentIndexRun::addFolder (const juce::File& folder, int force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (!worker->isThreadRunning());

    const auto path = folder.getFullPathName();

    for (auto& root : library.getUserContentRoots())
    {
        if (library.getLocalUserContentRoot (root).toString() != path)
            continue;

        // The queue drops a scan of a missing folder without a word, and the scanner only logs
        // that it left an unmounted drive's empty mount point alone: say why nothing happened.
        if (!folder.isDirectory())
            problems ("Cannot scan user content: Folder does not exist: " + path);
        else if (!isUserContentRootFolderAvailable (CloudItem::forUuid (library, root), folder))
            problems ("Cannot scan user content: the folder is empty but the library records files in it "
                      "(is its drive mounted?): " +
                      path);
        else
            queue->addScanInstruction (path, force);

        return;
    }

    queue->addRoot (path);
}

UserContentIndexRun::Counts UserContentIndexRun::run()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // The worker first waits a while, to leave the application's start alone; here nothing else
    // starts, also when no folder was queued (which would otherwise not wake it).
    worker->startThread (juce::Thread::Priority::low);
    worker->wake();

    auto* messageLoop = juce::MessageManager::getInstance();

    // Everything is queued before the worker starts, so a settled worker means the work is done.
    while (!worker->isSettled())
        messageLoop->runDispatchLoopUntil (5);

    // Errors posted as log events reach the notice through the message loop: let those posted
    // so far arrive before the run reports.
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });

    while (!*delivered)
        messageLoop->runDispatchLoopUntil (5);

    // The scanner leaves out the first folder whose path is too long for the file system, and
    // only notes it.
    if (const auto note = indexer->getLongPathNote(); note.isNotEmpty())
        problems ("Folder left out, its path is too long: " + note);

    // Read before the worker goes: its closing report resets the counters.
    return {metrics.filesAdded.load(), metrics.directoriesAdded.load(), indexer->getFilesPassedOver()};
}

int UserContentIndexRun::analyse (const juce::Array<juce::File>& folders, const juce::File& trackerParent,
                                  int numLogicalCpus)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto isBelowAFolder = [&folders] (const juce::File& file) {
        return std::any_of (folders.begin(), folders.end(),
                            [&file] (auto& f) { return file.isAChildOf (f); });
    };

    std::vector<CloudItem> wanted;

    for (const auto& uuid : library.getItemsWithFlag ((juce::int64)CloudItemFlags::analysisMask(),
                                                      std::numeric_limits<int>::max()))
    {
        auto item = CloudItem::forUuid (library, uuid);

        if (item.isValid() && !item.isDirectory() && isBelowAFolder (item.getFile()))
            wanted.push_back (item);
    }

    // The application's tagger chain, with the built-in rules and the user's own.
    UcRulesLoader rules (tagCatalogue);
    rules.loadBuiltInRules();

    // The run's worker has no pool: it rests paused and leaves the library to this feed.
    UcAnalysisPool pool (library, archive, *log, metrics, nullptr, previewTags, numLogicalCpus,
                         trackerParent);
    pool.setTaggerMakers (makeDeepTaggerChain (tagCatalogue, rules, getInstrumentClassifierFolder()));
    pool.checkDecodeTrackers();
    pool.createTaggers();

    juce::WaitableEvent workWanted;
    pool.setWorkWanted ([&workWanted] { workWanted.signal(); });

    auto* messageLoop = juce::MessageManager::getInstance();
    size_t nextToQueue = 0, firstUnfinished = 0;

    for (;;)
    {
        while (nextToQueue < wanted.size() && pool.wantsMoreWork())
            pool.queueItem (wanted[nextToQueue++].getUuid());

        pool.processResults();

        // Results are processed in about the order the items were queued; an item that is
        // neither queued nor waiting to be processed is done (a re-run queues it again first).
        while (firstUnfinished < nextToQueue && !pool.isQueuedOrFinished (wanted[firstUnfinished].getUuid()))
            ++firstUnfinished;

        if (firstUnfinished == wanted.size())
            break;

        // The pool's call for work, or a short rest, whichever comes first; the message loop
        // runs meanwhile for what the library and the log post to it.
        messageLoop->runDispatchLoopUntil (1);
        workWanted.wait (analysisFeedWaitMs);
    }

    pool.setWorkWanted (nullptr);

    int done = 0;

    for (const auto& item : wanted)
    {
        const auto flags = CloudItem::forUuid (library, item.getUuid()).getSyncFlag();
        const auto path = item.getFile().getFullPathName();

        if ((flags & CloudItemFlags::mask (CloudItemFlags::ANALYSIS_READ_ERROR)) != 0)
            problems ("Cannot analyse " + path + ": the file cannot be read");
        else if ((flags & CloudItemFlags::mask (CloudItemFlags::DEFERRED_HASH)) != 0)
            problems ("Cannot analyse " + path + ": the file cannot be found");
        else if ((flags & CloudItemFlags::analysisMask()) == 0)
            ++done;
    }

    return done;
}

//==============================================================================
juce::Result addTagsFromDocument (svsdk::TagManager& tags, const juce::File& document)
{
    // Read within the limits the program reads its other documents with: an installed file can
    // be changed or replaced by anyone who can write there.
    const auto xml = readBoundedXml (document);

    if (xml == nullptr || !xml->hasTagName ("tags"))
        return juce::Result::fail ("not a tag document: " + document.getFullPathName());

    for (auto& tag : svsdk::TagManager::readTagDocument (*xml))
        tags.addTag (tag, false);

    return juce::Result::ok();
}

juce::File findSystemTagsDocument()
{
    const auto installed = zel::getAssetFile ("devserver", "system_tags.xml");
    return installed.existsAsFile() ? installed : juce::File (SV_SYSTEM_TAGS_DOCUMENT);
}

} // namespace svtools
