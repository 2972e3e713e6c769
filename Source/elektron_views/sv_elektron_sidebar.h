#pragma once

#include "sv_elektron_sidebar_pages.h"

#include <foundation/sv_app_services.h>

//==============================================================================
/**
    The page of the "Elektron" dock: four tab buttons ("Drive", "Ram", "Track", "Connection")
    over one of four pages. The pages follow the device: while it is not connected only the
    Connection page is shown, and a fresh connection opens the Track page.

    The device manager must exist before the sidebar and outlive it. Message thread only.
*/
class ElektronSidebar : public juce::Component,
                        public juce::TooltipClient,
                        public ElektronDeviceManager::ElektronListener
{
public:
    enum Tab
    {
        connectionTab = 0,
        driveTab = 1,
        ramTab = 2,
        trackTab = 3
    };

    /** The dock frame's form: the frame's services are not used, the browser's record is copied. */
    ElektronSidebar (const AppServices& frameServices, const SystemContext& context);
    explicit ElektronSidebar (const SystemContext& context);
    ~ElektronSidebar() override;

    /** Shows the page and refreshes it; the device buttons look disabled while not connected. */
    void selectTab (int tabIndex);

    /** Shows the Connection page while not connected, the Track page after a fresh connection,
        else refreshes the page shown.
    */
    void refreshCurrentTab();

    int getSelectedTab() const noexcept { return selectedTab; }

    ElektronNotConnectedTab& getConnectionPage() noexcept { return connectionPage; }
    ElektronDriveTab& getDrivePage() noexcept { return drivePage; }
    ElektronRamTab& getRamPage() noexcept { return ramPage; }
    ElektronTrackTab& getTrackPage() noexcept { return trackPage; }
    UnderlinedTextButtonDragTarget& getDriveButton() noexcept { return driveButton; }
    UnderlinedTextButtonDragTarget& getRamButton() noexcept { return ramButton; }
    UnderlinedTextButtonDragTarget& getTrackButton() noexcept { return trackButton; }
    UnderlinedTextButton& getConnectionButton() noexcept { return connectionButton; }

    //==============================================================================
    void elektronConnectionStarted() override { refreshCurrentTab(); }
    void elektronConnected() override { refreshCurrentTab(); }
    void elektronDisconnected() override { refreshCurrentTab(); }
    void elektronMidiPortsChanged (bool elektronPortPresent, bool deviceConnected,
                                   bool preferredPortsFound) override;
    void elektronTempoChanged (bool, double) override {}

    juce::String getTooltip() override { return "Manage samples in your Elektron Digitakt"; }
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    bool isConnected() const;

    SystemContext context;
    ElektronNotConnectedTab connectionPage;
    ElektronDriveTab drivePage;
    ElektronRamTab ramPage;
    ElektronTrackTab trackPage;
    UnderlinedTextButtonDragTarget driveButton, ramButton, trackButton;
    UnderlinedTextButton connectionButton;
    int selectedTab = connectionTab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronSidebar)
};
