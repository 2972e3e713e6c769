// Crash reports leave through the network worker: the uploader the application gives the
// usage-event manager, against an HTTPS server on the loopback interface.

#include "loopback_https_server.h"

#include <foundation/sv_log_event.h>
#include <foundation/z_crash_submitter.h>
#include <network/sv_report_uploader.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace svnettest;

namespace
{

const char* const reportPath = "/public/crashreport_v2.php";

/** The crash-report server: records every form it is sent and answers with a chosen reply. */
class ReportSite : public LoopbackServer
{
public:
    struct Part
    {
        std::string fileName, contentType, content;
    };

    struct Form
    {
        std::string userAgent;
        std::map<std::string, Part> parts; // by form field
    };

    // The handler is registered before start(), so the first request to arrive already finds it.
    // With false, the site stands for a server whose certificate the client has to refuse.
    explicit ReportSite (bool trusted = true) : LoopbackServer (trusted)
    {
        server.Post (reportPath,
                     [this] (const httplib::Request& request, httplib::Response& response)
                     {
                         Form form;
                         form.userAgent = request.get_header_value ("User-Agent");

                         // The plain parameters of a multipart form arrive here as well as the
                         // file, so parts holds both. A field name sent twice would keep just its
                         // last part, as each assignment replaces the one before.
                         for (auto& [name, part] : request.files)
                             form.parts[name] = {part.filename, part.content_type, part.content};

                         int status = 200;
                         std::string body;

                         // The form is stored and the reply copied in one step, before the stall
                         // below. That lets received() show a request that is still waiting for
                         // its answer, which the cancelling test relies on.
                         update (
                             [&]
                             {
                                 forms.push_back (form);
                                 status = replyStatus;
                                 body = replyBody;
                             });

                         // The condition is never true, so the wait does not end by itself, and
                         // site->stop() is what releases it. The flag is read once per request:
                         // clearing stall later does not free a handler already waiting here.
                         if (stall)
                             waitInHandler ([] { return false; });

                         response.status = status;
                         response.set_content (body, "text/plain");
                     });

        start();
    }

    // The handler uses members of this class, which are gone by the time the base destructor runs,
    // so the server has to be stopped here.
    ~ReportSite() { stop(); }

    std::vector<Form> received()
    {
        std::vector<Form> copy;
        update ([&] { copy = forms; });
        return copy;
    }

    // The reply stays in force for every later request until it is set again. A request already
    // past its update keeps the one it copied.
    void reply (int status, std::string body)
    {
        update (
            [&]
            {
                replyStatus = status;
                replyBody = std::move (body);
            });
    }

    // Atomic because a test sets it while the handler reads it on a thread of the server.
    std::atomic<bool> stall{false};

private:
    std::vector<Form> forms;
    int replyStatus = 200;
    std::string replyBody = "Status=Ok";
};

class ReportUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (getTestCertificates().ok);
        // The tests expect exactly one new worker, which holds only if none is alive to be shared
        // at the start.
        ASSERT_FALSE (CurlWorkerThread::exists()) << "an earlier test left a worker reference";
        site = std::make_unique<ReportSite>();
        report.replaceWithText ("what the user was doing");
    }

    // Runs after the locals of the test body are gone, uploaders and managers included, so a
    // worker still alive here means that one of them kept its reference.
    void TearDown() override
    {
        site.reset();
        EXPECT_FALSE (CurlWorkerThread::exists());
    }

    juce::StringPairArray reportParameters() const
    {
        juce::StringPairArray parameters;
        parameters.set ("version", "7.2.5");
        parameters.set ("plugin", "Sonivault");
        parameters.set ("userdata", "someone@example.com");
        return parameters;
    }

    svtest::TempFolder folder;
    // Built from folder, which must therefore be declared first. The manager test hands over the
    // same folder, and the manager finds the report there under this name.
    const juce::File report{folder / "crash_report.txt"};
    std::unique_ptr<ReportSite> site;
};

} // namespace

//==============================================================================
TEST_F (ReportUploadTest, TheFileAndItsFieldsGoAsOneFormThroughTheNetworkWorker)
{
    // The count runs on through the whole process, so the test compares the difference and not the
    // number itself.
    const auto workersBefore = CurlWorkerThread::getNumWorkersCreated();

    {
        SvReportUploader uploader;
        EXPECT_TRUE (CurlWorkerThread::exists()) << "the uploader holds the worker for its life";

        // The confirmation is wrapped in other text to show that the uploader hands back the whole
        // body and leaves its meaning to the caller.
        site->reply (200, "<html>upload accepted; Status=Ok</html>");
        EXPECT_EQ (uploader.postFileAsForm (site->address (reportPath), reportParameters(),
                                            "crash_report_file", report, "text/plain"),
                   "<html>upload accepted; Status=Ok</html>");
    }

    // Holding the worker and uploading through it must share one worker: a second one made for the
    // transfer would give workersBefore + 2.
    EXPECT_EQ (CurlWorkerThread::getNumWorkersCreated(), workersBefore + 1);

    const auto forms = site->received();
    ASSERT_EQ (forms.size(), 1u);
    const auto& form = forms[0];

    // Sent as every request of the application is sent, not by a transfer of its own.
    EXPECT_EQ (form.userAgent, SvTransferOptions::getUserAgent().toStdString());

    // Three parameters and the file, with no other field added on the way.
    EXPECT_EQ (form.parts.size(), 4u);
    EXPECT_EQ (form.parts.at ("version").content, "7.2.5");
    EXPECT_EQ (form.parts.at ("plugin").content, "Sonivault");
    EXPECT_EQ (form.parts.at ("userdata").content, "someone@example.com");

    const auto& file = form.parts.at ("crash_report_file");
    EXPECT_EQ (file.fileName, "crash_report.txt") << "the file's own name, never its folders";
    EXPECT_EQ (file.contentType, "text/plain");
    EXPECT_EQ (file.content, "what the user was doing");
}

TEST_F (ReportUploadTest, AnErrorStatusAnOverlongReplyOrAServerOutsideTheBundleGivesNoReply)
{
    SvReportUploader uploader;

    // The body alone would pass for a confirmation, so this shows that the status decides first.
    site->reply (500, "Status=Ok");
    EXPECT_EQ (uploader.postFileAsForm (site->address (reportPath), reportParameters(), "log_file", report,
                                        "text/plain"),
               juce::String());

    // Longer than any reply the server sends: not read on, and no confirmation.
    site->reply (200, "Status=Ok" + std::string ((size_t)SvReportUploader::maxReplyBytes, ' '));
    // The body is the 9 characters of the confirmation and maxReplyBytes spaces, 9 bytes over the
    // limit. It begins with the confirmation, so a reply merely cut at the limit would still look
    // like a success.
    EXPECT_EQ (uploader.postFileAsForm (site->address (reportPath), reportParameters(), "log_file", report,
                                        "text/plain"),
               juce::String());

    ReportSite untrusted (false);
    EXPECT_EQ (uploader.postFileAsForm (untrusted.address (reportPath), reportParameters(), "log_file",
                                        report, "text/plain"),
               juce::String());
    // Dropping the reply would not be enough, since the form carries user data: the connection has
    // to be refused before the form is sent.
    EXPECT_TRUE (untrusted.received().empty());

    // Plain HTTP is never spoken.
    const auto plain = site->address (reportPath).replace ("https:", "http:");
    EXPECT_EQ (uploader.postFileAsForm (plain, reportParameters(), "log_file", report, "text/plain"),
               juce::String());
    // The two are the uploads answered with 500 and with the overlong body; the plain one added
    // none.
    EXPECT_EQ (site->received().size(), 2u);
}

TEST_F (ReportUploadTest, CancellingEndsAStalledUploadAndRefusesLaterOnes)
{
    SvReportUploader uploader;
    site->stall = true;

    std::atomic<bool> finished{false};
    juce::String reply ("not set");

    std::thread uploading (
        [&]
        {
            reply = uploader.postFileAsForm (site->address (reportPath), reportParameters(), "log_file",
                                             report, "text/plain");
            finished = true;
        });

    // The form is recorded before the handler stalls, so once it shows up the upload is known to
    // be waiting for its answer, and cancel() meets a transfer in progress.
    ASSERT_TRUE (waitUntil ([&] { return site->received().size() == 1; }));
    EXPECT_FALSE (finished);

    uploader.cancel();
    EXPECT_TRUE (waitUntil ([&] { return finished.load(); })) << "the upload is still waiting for its reply";

    if (!finished)
        site->stop(); // lets the thread end, so the test can

    // The other thread writes reply, so it is read only after the join.
    uploading.join();
    EXPECT_EQ (reply, juce::String());

    // With the stall lifted the server would answer at once, so an empty reply and an unchanged
    // count can come only from the earlier cancel().
    site->stall = false;
    EXPECT_EQ (uploader.postFileAsForm (site->address (reportPath), reportParameters(), "log_file", report,
                                        "text/plain"),
               juce::String());
    EXPECT_EQ (site->received().size(), 1u);
}

//==============================================================================
TEST_F (ReportUploadTest, TheUsageEventManagerHoldsTheWorkerForItsLifeAndSendsItsReportsThroughIt)
{
    // The factory is shared by the whole process. The destructor takes it out again even when an
    // ASSERT leaves the test early, and as installed is declared before the manager, it outlives
    // it.
    struct InstalledUploader
    {
        InstalledUploader()
        {
            SvAnalyticsManager::setReportUploaderFactory ([]
                                                          { return std::make_unique<SvReportUploader>(); });
        }
        ~InstalledUploader() { SvAnalyticsManager::setReportUploaderFactory ({}); }
    } installed;

    // Set before the manager is made, because the manager's thread may start sending at once.
    zel::getAppOptions()->setValue (SettingsKeys::crash_report_url, site->address (reportPath));
    const auto workersBefore = CurlWorkerThread::getNumWorkersCreated();

    {
        SvAnalyticsManager manager (folder.get(), "Sonivault");
        EXPECT_TRUE (CurlWorkerThread::exists());

        // The first pass of the manager's thread sends what an earlier run left, and the
        // service's confirmation deletes it.
        EXPECT_TRUE (waitUntil ([&] { return !report.exists(); }));

        // No further wait is needed: the report is deleted only after the server's reply, and the
        // server records the form before it replies.
        const auto forms = site->received();
        ASSERT_EQ (forms.size(), 1u);
        EXPECT_EQ (forms[0].parts.at ("crash_report_file").content, "what the user was doing");
        EXPECT_EQ (forms[0].parts.at ("plugin").content, "Sonivault");

        // Between reports the manager still holds the worker.
        EXPECT_TRUE (CurlWorkerThread::exists());
    }

    EXPECT_FALSE (CurlWorkerThread::exists()) << "the manager gives its reference back when it goes";
    EXPECT_EQ (CurlWorkerThread::getNumWorkersCreated(), workersBefore + 1);

    // The options outlive this test, while the site's address stops working in TearDown.
    zel::getAppOptions()->setValue (SettingsKeys::crash_report_url, juce::String());
}
