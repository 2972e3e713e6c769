#pragma once

// A user-content manager over a library on disk with real folders in a temporary folder, a file
// watcher whose events the test hands in, and a notification interface that keeps questions
// open until the test answers them, as the real windows do.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_archive_database.h>
#include <database/sv_database_ids.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_notify.h>
#include <foundation/z_file_logger.h>
#include <svsdk/sv_tag_manager.h>
#include <svsdk/tag_test_helpers.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <memory>
#include <vector>

namespace ucmanagertest
{
//==============================================================================
/** What the test watcher was asked and the events it holds until processEvents(). */
struct HeldEvents
{
    struct Event
    {
        int action;
        juce::String first, second;
    };

    std::vector<Event> waiting;
    juce::StringArray watched, unwatched;
    bool inDelivery = false;
};

class HandFedWatcher : public zel::SvFileWatcherBase
{
public:
    explicit HandFedWatcher (HeldEvents& eventsToUse) : events (eventsToUse) {}

    int addFolderWatch (const juce::String& path) override
    {
        events.watched.add (path);
        return watching;
    }

    void removeFolderWatch (const juce::String& path) override { events.unwatched.add (path); }

    void processEvents() override
    {
        auto batch = std::move (events.waiting);
        events.waiting.clear();
        events.inDelivery = true;

        if (auto* callback = getCallback())
            for (const auto& e : batch)
                callback->fileSystemChanged (e.action, e.first, e.second);

        events.inDelivery = false;
    }

private:
    HeldEvents& events;
};

//==============================================================================
/** Records notices and questions; questions stay open until answer() is called. */
class HeldNotify : public SvNotify
{
public:
    struct Question
    {
        juce::String title, message, button1, button2;
        bool askedInsideDelivery;
        ResultCallback onResult;
    };

    struct Notice
    {
        int errorCode;
        juce::String title, message;
    };

    explicit HeldNotify (const HeldEvents* eventsToWatch = nullptr) : events (eventsToWatch)
    {
        previous = SvNotify::getInstance();
        SvNotify::setInstance (this);
    }

    ~HeldNotify() override { SvNotify::setInstance (nullptr); }

    void notify (int errorCode, int, const juce::String& title, const juce::String& message, int) override
    {
        notices.push_back ({errorCode, title, message});
    }

    void askOkCancel (int, const juce::String& title, const juce::String& message, ResultCallback cb) override
    {
        record (title, message, "OK", "CANCEL", std::move (cb));
    }

    void askYesNo (int, const juce::String& title, const juce::String& message, ResultCallback cb) override
    {
        record (title, message, "Yes", "No", std::move (cb));
    }

    SvAlertWindowHandle* askWithButtons (int, const juce::String& title, const juce::String& message,
                                         const juce::String& button1, const juce::String& button2,
                                         const juce::String&, int, ResultCallback cb, int) override
    {
        record (title, message, button1, button2, std::move (cb));
        return nullptr;
    }

    void askTwoButtons (const juce::String& title, const juce::String& message, const juce::String& button1,
                        const juce::String& button2, ResultCallback cb) override
    {
        record (title, message, button1, button2, std::move (cb));
    }

    /** Answers question i, as the window would, from the message loop. */
    void answer (size_t i, ButtonResult result)
    {
        ASSERT_LT (i, questions.size());
        auto cb = questions[i].onResult;
        ASSERT_TRUE (cb != nullptr);
        questions[i].onResult = nullptr;
        cb (result);
    }

    std::vector<Question> questions;
    std::vector<Notice> notices;

private:
    void record (const juce::String& title, const juce::String& message, const juce::String& b1,
                 const juce::String& b2, ResultCallback cb)
    {
        questions.push_back (
            {title, message, b1, b2, events != nullptr && events->inDelivery, std::move (cb)});
    }

    const HeldEvents* events;
    SvNotify* previous = nullptr;
};

//==============================================================================
class ManagerOnDisk
{
public:
    ManagerOnDisk()
    {
        svtest::pumpMessagesUntil ([this] { return database.isReady(); });
    }

    ~ManagerOnDisk()
    {
        manager.reset();
        svtest::pumpMessagesFor (10);
    }

    /** A manager with the hand-fed watcher; the web client, when given, must outlive it. */
    void makeManager (SonivaultApi* api = nullptr)
    {
        channelFile().deleteFile();
        logRead = 0;
        auto handFed = std::make_unique<HandFedWatcher> (events);
        watcher = handFed.get();
        manager = std::make_unique<UserContent> (database, archive, *zel::getAppOptions(), nullptr, bus, api,
                                                 nullptr, std::move (handFed));
    }

    /** A manager whose watcher is the system's, for changes made on disk to reach it as they do
        in the running program; deliver() has no watcher to hand events to then.
    */
    void makeManagerWatchingTheDisk()
    {
        channelFile().deleteFile();
        logRead = 0;
        watcher = nullptr;
        manager = std::make_unique<UserContent> (database, archive, *zel::getAppOptions(), nullptr, bus,
                                                 nullptr, nullptr);
    }

    /** Starts the manager and steps its start-up pass to the end, as the timer would; every
        root on disk is then watched. No start-up scans are queued, and the worker is stopped
        again so that the test reads the queue alone.
    */
    void startAndFinishPass()
    {
        manager->startUp (catalogue, {});

        for (int step = 0; step < 100 && !manager->isStarted(); ++step)
            manager->attachNextRootWatcher();

        ASSERT_TRUE (manager->isStarted());
        auto& worker = manager->getWorker();
        worker.signalThreadShouldExit();
        worker.wake();
        ASSERT_TRUE (worker.waitForThreadToExit (20000));
    }

    /** A root recorded for a folder on disk, made when missing. */
    juce::Uuid addRoot (const juce::File& rootFolder, bool makeFolder = true)
    {
        if (makeFolder)
        {
            EXPECT_TRUE (rootFolder.createDirectory());
        }

        const juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem, rootFolder.getFileName(),
                                  true, CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
        database.setAttributeValue (item (uuid).getRowId(), DatabaseIds::localUserContentRoot,
                                    rootFolder.getFullPathName());
        database.setUserContentRootAvailable (uuid, true);
        return uuid;
    }

    /** A file or folder recorded below a parent item, as a scan would have left it. */
    juce::Uuid addRecorded (const juce::Uuid& parent, const juce::String& name, bool isFolder = false)
    {
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, name, isFolder,
                                  CloudItemFlags::mask (CloudItemFlags::USER_CONTENT));
        return uuid;
    }

    CloudItem item (const juce::Uuid& uuid) { return CloudItem::forUuid (database, uuid); }

    /** Hands events to the watcher and has it deliver them, as its timer tick does. */
    void deliver (std::vector<HeldEvents::Event> batch)
    {
        ASSERT_TRUE (watcher != nullptr) << "the system's watcher is fed by the disk alone";

        for (auto& e : batch)
            events.waiting.push_back (e);

        watcher->processEvents();
    }

    /** Every scan queued so far, taken from the queue, as "path force". */
    juce::StringArray takeScans()
    {
        juce::StringArray scans;

        while (auto scan = manager->getQueue().takeNextScanInstruction())
            scans.add (scan->path + " " + juce::String (scan->force));

        return scans;
    }

    /** Every move queued so far, taken from the queue, as "from -> to". */
    juce::StringArray takeMoves()
    {
        juce::StringArray moves;

        while (auto move = manager->getQueue().takeNextMove())
            moves.add (move->from + " -> " + move->to);

        return moves;
    }

    static juce::File channelFile() { return SvDebugLogger::getChannelFile ("User Content"); }

    /** What the manager's log received since the last call. */
    juce::StringArray takeLogLines()
    {
        const auto text = channelFile().loadFileAsString();
        const auto fresh = text.substring (juce::jmin (logRead, text.length()));
        logRead = text.length();

        juce::StringArray lines;
        lines.addLines (fresh);
        lines.removeEmptyStrings();
        return lines;
    }

    /** True when some line of the log text ends with the text (records carry a time prefix). */
    static bool hasLineEndingWith (const juce::StringArray& lines, const juce::String& text)
    {
        for (const auto& line : lines)
            if (line.endsWith (text))
                return true;

        return false;
    }

    // Logging is read once, when the manager's channel is made; the defaults are the shell's.
    const svtest::ScopedAppOption logging{SettingsKeys::debug_logging, true};
    // The roots' start-up scans would only add to what a test reads from the queue. Written as
    // text: an option put back to "no value" by an earlier test compares equal to false, so the
    // store would keep the empty value, which the manager reads as the default, true.
    const svtest::ScopedAppOption noStartupScans{SettingsKeys::scan_on_startup, "0"};
    const svtest::ScopedAppOption ignoreList{
        SettingsKeys::ignoredFiles, ".*;*.zip;*.asd;*.reapeaks;*.sfk;*.gpk;*.pk;*.ovw;*.tmp;*.temp;*.peak;"
                                    "*.reapeaks;*.imgcache;*.npk;*.download;*.dmp;*.nov;*.cos2;*.aecache;"
                                    "*.vdjcache;*.---;*.wfm;*.bt0;*.wpk;"};

    svtest::TempFolder folder;
    HeldEvents events;
    HeldNotify notices{&events};
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    LocalSampleDatabase database{
        folder / "local.db", folder / "child_info_cache.db", nullptr, true, nullptr, &notifier};
    ArchiveDatabase archive{folder / "archive.db"};
    svtagtest::RefusingTagService tagService;
    svsdk::TagManager catalogue{tagService, juce::File(), [] (const juce::String&, const juce::Uuid&) {}};
    std::unique_ptr<UserContent> manager;

private:
    HandFedWatcher* watcher = nullptr; // owned by the manager
    int logRead = 0;
};
} // namespace ucmanagertest
