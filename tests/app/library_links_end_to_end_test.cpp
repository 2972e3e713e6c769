// Library links followed in the real program's double-pane library, as the desktop hands them
// to it: each link shows the library page, selects the file's folder in the tree and then the
// file among that folder's rows in the results pane beside it. Followed thirty times, between
// two files in two folders, each link must search the pane once and leave its file selected,
// also when another device adds a file to the folder shown, which has the pane refresh it.

#include "app_window_driver.h"

#include <gtest/gtest.h>
#include <httplib.h>

namespace
{
using svtest::AppProcess;
using svtest::SignedOutAppTest;

/** Two files of the demo library in two folders: the demo preset pack's lead, in the pack's
    folder inside the demo sounds, and the beat loop of the demo sounds folder itself.
*/
struct LinkedFile
{
    const char* uuid;
    const char* name;
    const char* folderUuid;
};

const LinkedFile linkedFiles[] = {
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f21", "Demo Lead.fxp", "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f20"},
    {"5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4e10", "Demo Beat Loop 120.wav", "5f0c6a2e-8d1b-4c3a-9e7f-0a1b2c3d4f00"},
};

/** The fill of a selected row of the results pane. */
const juce::Colour selectedRowColour (0xffb3c2ca);

class LibraryLinksEndToEndTest : public SignedOutAppTest
{
protected:
    void SetUp() override
    {
        SignedOutAppTest::SetUp();

        if (HasFatalFailure())
            return;

        // The demo library, signed in at every start, shown in the double pane.
        ASSERT_TRUE (serveTheDemoAccount (true));
        ASSERT_TRUE (setAppOption ("libraryLocation", (folder / "library").getFullPathName()));
        ASSERT_TRUE (setAppOption ("user_library_dual_view", "1"));
    }

    /** A client of one of the service's HTTPS ports, trusting the test authority. */
    std::unique_ptr<httplib::SSLClient> serviceClient (int port) const
    {
        auto client = std::make_unique<httplib::SSLClient> ("127.0.0.1", port);
        client->set_ca_cert_path (authority.ca.getFullPathName().toRawUTF8());
        client->enable_server_certificate_verification (true);
        client->set_connection_timeout (10);
        client->set_read_timeout (20);
        return client;
    }

    /** Signs alice in as another of her devices would; the token goes into every later request. */
    void signInToTheService()
    {
        const auto answer =
            serviceClient (service.port())
                ->Post ("/oauth/token", "grant_type=password&username=alice&password=" + password.toStdString(),
                        "application/x-www-form-urlencoded");
        ASSERT_TRUE (answer && answer->status == 200);

        const auto& body = answer->body;
        const auto field = body.find ("\"access_token\"");
        ASSERT_NE (field, std::string::npos) << body;
        const auto open = body.find ('"', body.find (':', field) + 1);
        const auto close = body.find ('"', open + 1);
        ASSERT_TRUE (open != std::string::npos && close != std::string::npos) << body;
        serviceHeaders = {{"Authorization", "Token " + body.substr (open + 1, close - open - 1)}};
    }

    /** Puts a new file into a folder of alice's library, as another of her devices would; the
        program's next sync brings it in. Gives the file's uuid.
    */
    juce::String addFileFromAnotherDevice (const juce::String& folderUuid, int number)
    {
        const auto uuid = juce::Uuid().toDashedString();
        const httplib::Params form{{"cloud_item[uuid]", uuid.toStdString()},
                                   {"cloud_item[name]", "Other Device " + std::to_string (number) + ".wav"},
                                   {"cloud_item[parent_uuid]", folderUuid.toStdString()},
                                   {"cloud_item[directory]", "0"},
                                   {"cloud_item[format]", "wav"}};
        const auto made = serviceClient (service.apiPort())->Post ("/api/cloud_items.xml", serviceHeaders, form);
        EXPECT_TRUE (made && made->status == 200) << (made ? made->body : std::string ("no answer"));
        return uuid;
    }

    /** Whether the program's library holds the item, asked through its local API. */
    bool libraryHolds (AppProcess& app, const juce::String& uuid)
    {
        juce::ChildProcess tool;

        if (!tool.start (juce::StringArray{"/usr/bin/env", "SONIVAULT_DATA_DIR=" + data.getFullPathName(),
                                           SV_LOCALAPI_PROGRAM, "--port", juce::String (app.getLocalApiPorts()[0]),
                                           "/api/v1/item/" + uuid + "/info"}))
            return false;

        tool.readAllProcessOutput();
        return tool.waitForProcessToFinish (60000) && tool.getExitCode() == 0;
    }

    /** Hands the address to the running program through a second start, as the desktop does. */
    void follow (AppProcess& app, const juce::String& address, int run)
    {
        const auto before = countLines ("alice/local/app.log", "url=" + address);
        AppProcess second (data, assets, {address}, folder / ("second_" + juce::String (run) + ".txt"));
        ASSERT_TRUE (second.started());
        EXPECT_TRUE (second.waitForExit (60000));
        ASSERT_TRUE (waitFor (app, [&] { return countLines ("alice/local/app.log", "url=" + address) > before; }))
            << "the running program never followed " << address;
    }

    /** The audition lines of the program's output, without their prefix: the player hears of
        every selection ("newCloudItemSelectedInternal [name]") and of each one lost
        ("AuditionPlayer::clear").
    */
    juce::StringArray auditionLines() const
    {
        juce::StringArray lines;

        for (auto& line : svtest::readLines (folder / "output.txt"))
            if (line.startsWith ("audition: "))
                lines.add (line.fromFirstOccurrenceOf ("audition: ", false, false));

        return lines;
    }

    /** How many searches the results views started that clear their list (a refresh, which keeps
        the list and its selection unless other items come back, is noted as silent).
    */
    int countListClearingSearches() const
    {
        const auto lines = svtest::readLines (data.getChildFile ("SvFilterResultsView.log"));
        int count = 0;

        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].endsWith ("starting search")
                && !(i + 1 < lines.size() && lines[i + 1].endsWith ("runSearch isSilentSearch 1")))
                ++count;

        return count;
    }

    /** How many searches the results views started, silent ones too. */
    int countSearchesStarted() const { return countLines ("SvFilterResultsView.log", "starting search"); }

    httplib::Headers serviceHeaders;
};
} // namespace

TEST_F (LibraryLinksEndToEndTest, EachOfThirtyFollowedLinksSearchesThePaneOnceAndLeavesItsFileSelected)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    ASSERT_TRUE (waitFor (*app, [&] { return countStartupsDone() > 0; })) << "the start-up never ended";
    ASSERT_TRUE (svtest::closeNewsWindowOnceShown (*app)) << "the news window stayed open";
    ASSERT_NO_FATAL_FAILURE (signInToTheService());

    constexpr int follows = 30;
    std::vector<int> marks, searchesBefore;

    for (int run = 0; run < follows; ++run)
    {
        const auto& file = linkedFiles[run % 2];
        SCOPED_TRACE (juce::String (run) + ": " + file.name);
        marks.push_back (auditionLines().size());
        searchesBefore.push_back (countListClearingSearches());
        ASSERT_NO_FATAL_FAILURE (follow (*app, "sonivault://library/" + juce::String (file.uuid), run));

        // The link ends when the pane has selected the file, which the player then takes.
        const auto selected = [&]
        {
            const auto lines = auditionLines();

            for (int i = marks.back(); i < lines.size(); ++i)
                if (lines[i] == "newCloudItemSelectedInternal [" + juce::String (file.name) + "]")
                    return true;

            return false;
        };
        ASSERT_TRUE (waitFor (*app, selected)) << "the file was never selected";

        // Before the last link another device adds a file to the folder shown: once the sync
        // has brought it in, the pane refreshes the folder, which must keep the file selected.
        if (run == follows - 2)
        {
            const auto searches = countSearchesStarted();
            const auto added = addFileFromAnotherDevice (file.folderUuid, run);
            ASSERT_TRUE (waitFor (*app, [&] { return libraryHolds (*app, added); }))
                << "the sync never brought the file";
            EXPECT_TRUE (waitFor (*app, [&] { return countSearchesStarted() > searches; }))
                << "the pane never refreshed the folder";
        }
    }

    // A search that came late would come within a few seconds of the last link.
    svtest::pumpMessagesFor (4000);
    marks.push_back (auditionLines().size());
    searchesBefore.push_back (countListClearingSearches());

    const auto lines = auditionLines();
    juce::StringArray lost, searchedAgain;

    for (int run = 0; run < follows; ++run)
    {
        // The new folder's rows replace the old one's, which clears the selection before the
        // file is selected; a clear after it lost the file.
        bool wasSelected = false;

        for (int i = marks[(size_t)run]; i < marks[(size_t)run + 1]; ++i)
        {
            if (lines[i].startsWith ("newCloudItemSelectedInternal ["))
                wasSelected = true;
            else if (wasSelected && lines[i] == "AuditionPlayer::clear")
                lost.add (juce::String (run));
        }

        if (const auto searches = searchesBefore[(size_t)run + 1] - searchesBefore[(size_t)run]; searches != 1)
            searchedAgain.add (juce::String (run) + " (" + juce::String (searches) + ")");
    }

    EXPECT_TRUE (lost.isEmpty()) << "the selection was lost after the links " << lost.joinIntoString (", ");
    EXPECT_TRUE (searchedAgain.isEmpty()) << "the pane's list was searched anew other than once after the links "
                                          << searchedAgain.joinIntoString (", ");

    // The last link's file shows selected in the pane.
    const auto picture = svtest::keepScreenPicture ("library_links_last.png");
    int selectedPixels = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            selectedPixels += picture.getPixelAt (x, y) == selectedRowColour ? 1 : 0;

    EXPECT_GT (selectedPixels, 2000) << "no row of the pane shows selected";

    app->terminate();
    ASSERT_TRUE (app->waitForExit()) << "the program did not quit on SIGTERM";
}
