/*
 * Runs SvAnalyticsManager on a temporary data folder and checks which crash reports and logs it
 * sends, keeps, renames or deletes. Uploads go to a recorder that has to be installed before a
 * manager starts; the files and the report address are also put in place first, because the first
 * pass works on what it finds. A marker entry in the log then tells the test that the pass is
 * over. The last tests start a separate probe process and let it crash, since a fatal signal would
 * end the test run itself.
 */
#include <common/sv_test_support.h>
#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <sv_build_info.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <csignal>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
/** Stands in for the network layer's uploader while installed: records every upload instead of
    sending it and answers with a chosen reply.
*/
class RecordingUploads
{
public:
    // Everything is copied out of the call. The parameter names are joined by commas, so a
    // missing, added or reordered parameter shows up in one comparison.
    struct Upload
    {
        std::string address, parameterNames, version, plugin, userdata, field, fileName, contentType, content;
    };

    RecordingUploads()
    {
        // The factory captures this object, so it must outlive every manager that may still ask
        // for an uploader.
        SvAnalyticsManager::setReportUploaderFactory ([this] { return std::make_unique<Uploader> (*this); });
    }

    // An empty factory replaces the one that captured this object, which would otherwise be left
    // pointing at a destroyed recorder.
    ~RecordingUploads() { SvAnalyticsManager::setReportUploaderFactory ({}); }

    // Hands out a copy made under the lock, so the caller can go through it while further uploads
    // are recorded.
    std::vector<Upload> received()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return uploads;
    }

    void setReply (std::string text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        reply = std::move (text);
    }

private:
    // Keeps nothing itself: the factory makes a new one on each call, and the records have to
    // outlive it in the owner.
    struct Uploader : public ZReportUploader
    {
        explicit Uploader (RecordingUploads& o) : owner (o) {}

        juce::String postFileAsForm (const juce::String& address, const juce::StringPairArray& parameters,
                                     const juce::String& fieldName, const juce::File& file,
                                     const juce::String& mimeType) override
        {
            const std::lock_guard<std::mutex> lock (owner.mutex);
            // The content has to be read during the call, because a confirmed file is deleted
            // afterwards.
            owner.uploads.push_back ({address.toStdString(),
                                      parameters.getAllKeys().joinIntoString (",").toStdString(),
                                      parameters["version"].toStdString(), parameters["plugin"].toStdString(),
                                      parameters["userdata"].toStdString(), fieldName.toStdString(),
                                      file.getFileName().toStdString(), mimeType.toStdString(),
                                      file.loadFileAsString().toStdString()});
            return owner.reply;
        }

        void cancel() override {}

        RecordingUploads& owner;
    };

    std::mutex mutex;
    std::vector<Upload> uploads;
    // Holds the confirmation token from the start, so files count as delivered unless a test sets
    // another reply.
    std::string reply{"Status=Ok"};
};

/** A data folder, the recorded uploads and the option that names the report address. */
class CrashReportTest : public ::testing::Test
{
protected:
    void SetUp() override { zel::getAppOptions()->setValue (SettingsKeys::crash_report_url, reportAddress); }

    // The manager goes first, while the address, the folder and the recorder are still there. The
    // options are shared beyond this fixture, so the address is cleared for later tests, and
    // messages still waiting are delivered before the members they may refer to are destroyed.
    void TearDown() override
    {
        manager.reset();
        zel::getAppOptions()->setValue (SettingsKeys::crash_report_url, juce::String());
        svtest::pumpMessagesFor (10);
    }

    /** Starts a manager, whose first pass submits what lies in the folder, and waits for that pass. */
    void startAndSubmit()
    {
        // The new manager is constructed before the assignment destroys an old one. A test that
        // starts again therefore resets the pointer first, or two managers would work on the same
        // folder at once.
        manager = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
        waitForSubmission();
    }

    /** The pass is over once the entries queued before it are written: they follow it. */
    void waitForSubmission()
    {
        SV_LOG_EVENT ({}, Criticality::info, "after submission").post();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [this]
            { return (folder / "app.log").loadFileAsString().contains ("message=after submission"); }));
    }

    juce::File makeFile (const juce::String& name, juce::int64 size)
    {
        auto file = folder / name;
        file.create();
        // Extending a file with truncate fills it with zeros without the test having to write
        // megabytes of data.
        EXPECT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t)size), 0);
        return file;
    }

    const juce::String reportAddress{"https://reports.example.com/public/crashreport_v2.php"};
    RecordingUploads reports;
    svtest::TempFolder folder;
    svtest::RecordingNotify notifications;
    // Declared last and so destroyed first, before the folder, the notifications and the recorder
    // that it uses.
    std::unique_ptr<SvAnalyticsManager> manager;
};
} // namespace

TEST_F (CrashReportTest, EachReportFileIsSentInItsOwnRequestAndDeletedWhenConfirmed)
{
    (folder / "crash_report.txt").replaceWithText ("what the user was doing");
    (folder / "windows.dmp").replaceWithText ("crash file");
    (folder / "app_working.log").replaceWithText ("earlier log");
    (folder / "analytics.cache").replaceWithText ("someone@example.com");

    startAndSubmit();

    const auto uploads = reports.received();
    // The loop below indexes the expected table with i, so a fourth upload would read past its
    // three rows if this did not stop the test.
    ASSERT_EQ (uploads.size(), 3u);

    // The rows also fix the order of sending. The analytics.cache file has no row: its content
    // travels as the userdata parameter of each request.
    const char* expected[][3] = {{"crash_report_file", "crash_report.txt", "what the user was doing"},
                                 {"windows_dmp", "windows.dmp", "crash file"},
                                 {"log_file", "app_working.log", "earlier log"}};

    for (size_t i = 0; i < uploads.size(); ++i)
    {
        SCOPED_TRACE (expected[i][1]);
        EXPECT_EQ (uploads[i].field, expected[i][0]);
        EXPECT_EQ (uploads[i].fileName, expected[i][1]);
        EXPECT_EQ (uploads[i].content, expected[i][2]);
        EXPECT_EQ (uploads[i].address, reportAddress.toStdString());
        EXPECT_EQ (uploads[i].parameterNames, "version,plugin,userdata");
        EXPECT_EQ (uploads[i].contentType, "text/plain");
        EXPECT_EQ (uploads[i].version, SONIVAULT_VERSION_STRING);
        EXPECT_EQ (uploads[i].plugin, "Sonivault");
        EXPECT_EQ (uploads[i].userdata, "someone@example.com");
        EXPECT_FALSE ((folder / expected[i][1]).exists());
    }
}

TEST_F (CrashReportTest, OnlyTheExactConfirmationTokenDeletesTheFile)
{
    struct Case
    {
        const char* reply;
        bool deleted;
    };

    // The token may stand anywhere in the reply but must match in case: the HTML page confirms,
    // "Status=OK" does not. An empty reply leaves the file in place too.
    const Case cases[] = {
        {"Status=Ok", true},      {"<html>upload accepted; Status=Ok; id=42</html>", true},
        {"status=ok", false},     {"Status=OK", false},
        {"Status=Failed", false}, {"", false},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        reports.setReply (c.reply);
        (folder / "windows.dmp").replaceWithText ("crash file");

        startAndSubmit();
        // The manager is gone before the file is looked for, and before the next round writes a
        // new one under the same name.
        manager.reset();

        EXPECT_EQ (!(folder / "windows.dmp").exists(), c.deleted);
    }
}

TEST_F (CrashReportTest, OversizedFilesAreRenamedAndReportedInsteadOfSent)
{
    // One file is a single byte over the limit and the other exactly at it, so a comparison that
    // is off by one fails in one direction or the other.
    makeFile ("windows.dmp", SvAnalyticsManager::maxReportBytes + 1);
    makeFile ("app_working.log", SvAnalyticsManager::maxReportBytes);

    startAndSubmit();

    const auto uploads = reports.received();
    ASSERT_EQ (uploads.size(), 1u);
    EXPECT_EQ (uploads[0].fileName, "app_working.log"); // exactly at the limit is still sent

    EXPECT_FALSE ((folder / "windows.dmp").exists());
    EXPECT_EQ ((folder / "windows.large").getSize(), SvAnalyticsManager::maxReportBytes + 1);

    // The warning arises during the pass and may be queued behind the marker entry, so the log is
    // read only after the manager has been destroyed.
    manager.reset();
    const auto log = (folder / "app.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("criticality=WARNING;; userData=;; appVersion=" SONIVAULT_VERSION_STRING))
        << log;
    EXPECT_TRUE (log.contains ("message=did not send large log file Mb=17 name=windows.dmp")) << log;
}

TEST_F (CrashReportTest, EmptyOrMissingFilesAreLeftAlone)
{
    (folder / "crash_report.txt").create();

    startAndSubmit();

    EXPECT_TRUE (reports.received().empty());
    EXPECT_TRUE ((folder / "crash_report.txt").existsAsFile());
}

TEST_F (CrashReportTest, WithoutAReportAddressNothingIsSent)
{
    // Undoes what SetUp has set, and must do so before the manager starts its first pass.
    zel::getAppOptions()->setValue (SettingsKeys::crash_report_url, juce::String());
    (folder / "windows.dmp").replaceWithText ("crash file");

    startAndSubmit();

    EXPECT_TRUE (reports.received().empty());
    EXPECT_TRUE ((folder / "windows.dmp").existsAsFile());
}

TEST_F (CrashReportTest, TheUserIsAskedAtTheNextStartBeforeACrashIsSent)
{
    // Uploads pile up over both rounds and a restart may send other files as well, so only crash
    // files are picked out and later compared with the count before the restart.
    auto crashUploads = [this]
    {
        std::vector<RecordingUploads::Upload> found;

        for (auto& upload : reports.received())
            if (upload.field == "windows_dmp")
                found.push_back (upload);

        return found;
    };

    for (bool agreed : {true, false})
    {
        SCOPED_TRACE (agreed ? "agreed" : "declined");
        // Without clearing, the question from the first round would satisfy the wait in the
        // second.
        notifications.shown.clear();
        notifications.nextAnswer = agreed;

        // This manager only supplies the path of the unconfirmed file. It is destroyed before the
        // file is written, so that the crash is found by the next start, as after a real one.
        manager = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
        const auto unconfirmed = manager->getUnconfirmedCrashFile();
        manager.reset();

        unconfirmed.replaceWithText ("Sonivault crash\nsignal: 11\n", false, false, "\n");
        const auto crashesBefore = crashUploads().size();

        manager = std::make_unique<SvAnalyticsManager> (folder.get(), "Sonivault");
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !notifications.shown.empty(); }));
        EXPECT_EQ (notifications.shown[0].title, "Crash");
        EXPECT_EQ (notifications.shown[0].message, "Sorry, Sonivault crashed.  Send error report to "
                                                   "Quillhaven for analysis on application restart?");

        if (agreed)
        {
            // The upload depends on the answer to the question, so it is awaited by itself before
            // the marker entry is used.
            ASSERT_TRUE (
                svtest::pumpMessagesUntil ([&] { return crashUploads().size() == crashesBefore + 1; }));
            EXPECT_EQ (crashUploads().back().content, "Sonivault crash\nsignal: 11\n");
        }

        // In the declined round this wait gives a wrong upload the time to appear before the count
        // is checked.
        waitForSubmission();
        manager.reset();

        // Either answer uses up the unconfirmed file, so the user is not asked about the same
        // crash twice.
        EXPECT_FALSE (unconfirmed.exists());
        EXPECT_FALSE ((folder / "windows.dmp").exists());
        EXPECT_EQ (crashUploads().size(), crashesBefore + (agreed ? 1 : 0));
    }
}

TEST_F (CrashReportTest, SystemInformationIsRecordedAtEveryStartInOrder)
{
    startAndSubmit();
    manager.reset();

    juce::StringArray names;

    for (auto& line : svtest::readLines (folder / "app.log"))
    {
        // Takes the rest of the line, including any additional data: "system_is_64bit;;
        // additional_data=true" is compared whole below, while only the part before ";;" is
        // collected as the name.
        auto message = line.fromFirstOccurrenceOf ("message=", false, false);

        if (message.startsWith ("system_") || message.startsWith ("sv_git_version_string"))
        {
            EXPECT_TRUE (line.contains (";; criticality=INFO;; ")) << line;
            names.add (message.upToFirstOccurrenceOf (";;", false, false));
        }

        if (message.startsWith ("sv_git_version_string"))
        {
            EXPECT_EQ (message, "sv_git_version_string;; additional_data=" SONIVAULT_BUILD_TAG);
        }

        if (message.startsWith ("system_is_64bit"))
        {
            EXPECT_EQ (message, "system_is_64bit;; additional_data=true");
        }
    }

    // One comparison of the joined names catches a missing, repeated or misplaced entry.
    EXPECT_EQ (names.joinIntoString (" "),
               "system_type system_os_name system_ram system_cpus system_language system_region "
               "system_is_64bit system_displays system_display_scaling sv_git_version_string");
}

//==============================================================================
namespace
{
/** Runs the probe that crashes, with the given home folder; returns how it ended. */
int runCrashingProbe (const juce::File& dataFolder, const juce::File& homeFolder)
{
    const auto pid = ::fork();

    // HOME is changed in the child alone, so the test process keeps its own. If execl fails, _exit
    // ends the child with 127 without running the exit handlers copied from the test process, and
    // the tests that ask for a signal then fail.
    if (pid == 0)
    {
        ::setenv ("HOME", homeFolder.getFullPathName().toRawUTF8(), 1);
        ::execl (SV_FOUNDATION_PROBE, SV_FOUNDATION_PROBE, "crash", dataFolder.getFullPathName().toRawUTF8(),
                 (char*)nullptr);
        ::_exit (127);
    }

    int status = 0;
    ::waitpid (pid, &status, 0);
    // This is the raw wait status, to be taken apart with WIFSIGNALED and WTERMSIG, not an exit
    // code.
    return status;
}
} // namespace

TEST (CrashHandler, AFatalSignalWritesTheCrashFileAndStillEndsTheProcess)
{
    svtest::TempFolder data, home;

    const auto status = runCrashingProbe (data.get(), home.get());
    // WTERMSIG has a meaning only when the process was ended by a signal, hence the ASSERT before
    // it.
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (WTERMSIG (status), SIGSEGV);

    const auto crashText = (data / "unconfirmed_crash.dmp").loadFileAsString();
    EXPECT_TRUE (
        crashText.startsWith ("Sonivault crash\nsignal: 11\nbuild: " SONIVAULT_BUILD_TAG "\nbacktrace:\n"))
        << crashText;
    EXPECT_FALSE ((data / "windows.dmp").exists()); // nothing is sent without the user's word
}

TEST (CrashHandler, TheMarkerFileInTheHomeFolderDisablesIt)
{
    svtest::TempFolder data, home;
    (home / "disable_sonivault_crash_handler.txt").create();

    const auto status = runCrashingProbe (data.get(), home.get());
    // The probe must still die from its signal: the marker turns off the crash file, not the
    // crash.
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_FALSE ((data / "unconfirmed_crash.dmp").exists());
}

TEST (CrashHandler, TheMarkerFileInTheDataFolderHasNoEffect)
{
    svtest::TempFolder data, home;
    (data / "disable_sonivault_crash_handler.txt").create();

    runCrashingProbe (data.get(), home.get());
    // The same marker name lies in the folder that receives the crash file, yet the file is
    // written, so only the home folder counts.
    EXPECT_TRUE ((data / "unconfirmed_crash.dmp").existsAsFile());
}
