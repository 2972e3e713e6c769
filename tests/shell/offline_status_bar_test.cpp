// The status strip's offline indicator against a recording session owner: what it shows for the
// client's online state and the work-offline choice, and what "Log In" asks of the owner.

#include <api/sv_api.h>
#include <api/sv_recent_accounts.h>
#include <common/sv_test_support.h>
#include <shell/sv_offline_status_bar.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
/** Answers the indicator's questions and records what it asks for. */
class RecordingSessionControl : public SvSessionControl
{
public:
    zel::AppOptions& getAppOptions() override { return *zel::getAppOptions(); }
    RecentAccounts& getRecentAccounts() override { return recentAccounts; }
    bool isWorkingOffline() const override { return workingOffline; }
    void restartSession (bool clearLoginFailure, bool shouldWorkOffline) override
    {
        restarts.emplace_back (clearLoginFailure, shouldWorkOffline);
    }
    void showQuitProgressDialog() override { ++numQuits; }

    bool workingOffline = false;
    std::vector<std::pair<bool, bool>> restarts;
    int numQuits = 0;

private:
    RecentAccounts recentAccounts{juce::File()};
};
} // namespace

TEST (OfflineStatusBar, ShowsTheOfflineStateAndLogInAsksTheOwnerForANewSession)
{
    SimpleMessageManager bus;
    SvAppStatus status{bus};
    SonivaultApi api{status};
    RecordingSessionControl session;

    OfflineStatusBarComponent bar (session, status, api);
    bar.setSize (300, 20);
    svtest::deliverPendingMessages();
    EXPECT_FALSE (bar.wantsToBeVisible()) << "hidden while the client reaches the service";

    api.setOnline (false);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (bar.wantsToBeVisible());
    EXPECT_EQ (bar.getText(), "No Internet Connection");
    EXPECT_FALSE (bar.getLogInButton().isVisible());

    // The choice to work offline is read at the next change of the online state.
    session.workingOffline = true;
    api.setOnline (true);
    svtest::deliverPendingMessages();
    EXPECT_FALSE (bar.wantsToBeVisible());

    api.setOnline (false);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (bar.wantsToBeVisible());
    EXPECT_EQ (bar.getText(), "Working Offline");
    EXPECT_TRUE (bar.getLogInButton().isVisible());

    // "Log In" leaves the offline work: a new session, nothing cleared, online.
    bar.getLogInButton().triggerClick();
    svtest::deliverPendingMessages();
    EXPECT_EQ (session.restarts, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_EQ (session.numQuits, 0);
}
