#pragma once

// What the sync service tests set up the same way before their client: a usage-event log of
// their own, notifications caught instead of shown, and a recording status reporter.

#include "common/sv_recording_status.h"
#include <api/api_test_helpers.h>
#include <foundation/sv_message_manager.h>

#include <memory>

namespace svsynctest
{
//==============================================================================
/**
    The base of the sync fixtures whose services report through the usage-event log and the
    application status. A fixture declares its client (made from `status`) as its own member,
    so the client is made after, and destroyed before, what it reports to.
*/
class ReportingTest : public ::testing::Test
{
protected:
    /** Starts writing usage events to this test's own folder. */
    void startUsageEvents()
    {
        analytics = std::make_unique<SvAnalyticsManager> (analyticsFolder.get(), "Sonivault");
    }

    /** The usage-event records written so far, from their criticality on. */
    juce::StringArray events() { return svapitest::usageEvents (analyticsFolder); }

    svtest::RecordingNotify notify;
    svtest::TempFolder analyticsFolder;
    std::unique_ptr<SvAnalyticsManager> analytics;

    SimpleMessageManager bus;
    svtest::RecordingStatus status;
};
} // namespace svsynctest
