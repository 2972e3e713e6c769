#pragma once

// A user-content manager over an in-memory library with its status widget in a status strip,
// for the tests of the status widgets. The manager is not started: the tests feed the widget's
// progress callback themselves.

#include <common/sv_scoped_app_option.h>
#include <common/sv_test_support.h>
#include <database/cloud_item_notifier.h>
#include <database/local_sample_database.h>
#include <database/sv_archive_database.h>
#include <foundation/sv_message_manager.h>
#include <librarytree/sv_user_content_status.h>
#include <ui/sv_app_status.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_settings_keys.h>

#include <memory>

namespace ucstatus
{
class StatusFixture
{
public:
    StatusFixture()
    {
        svtest::pumpMessagesUntil ([this] { return database.isReady(); });
        widget = std::make_unique<UserContentStatusBarComponent> (appStatus, manager);
    }

    ~StatusFixture()
    {
        widget.reset();
        svtest::deliverPendingMessages();
    }

    UserContentExtendedStatusComponent& panel() { return widget->getExtendedPanel(); }

    /** One progress report as the worker sends it. */
    void report (user_content::Status status, juce::int64 known, juce::int64 awaiting, juce::int64 skipped,
                 double rate, const juce::String& currentFile = {})
    {
        user_content::UiStats stats;
        stats.totalFilesKnown = known;
        stats.totalFilesAwaitingAnalysis = awaiting;
        stats.filesSkipped = skipped;
        stats.analysisRate = rate;
        stats.setStatusText (currentFile);
        widget->handleWorkerProgress (status, stats, {});
    }

    const svtest::ScopedAppOption speed{SettingsKeys::analysis_speed, 1};
    const svtest::ScopedAppOption showPanel{SettingsKeys::show_extended_status_bar, true};
    const svtest::ScopedAppOption scans{SettingsKeys::scan_on_startup, true};

    svtest::TempFolder folder;
    svtest::RecordingNotify notices;
    CloudItemNotifier notifier;
    SimpleMessageManager bus;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    ArchiveDatabase archive{folder / "archive.db"};
    UserContent manager{database, archive, *zel::getAppOptions(), nullptr, bus, nullptr, nullptr};
    SvAppStatus appStatus{bus};
    std::unique_ptr<UserContentStatusBarComponent> widget;
};
} // namespace ucstatus
