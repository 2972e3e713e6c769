#pragma once

#include "sv_elektron_drive_tree.h"
#include "sv_elektron_list_model.h"
#include "sv_elektron_sidebar_controls.h"

#include <browser/sv_system_context.h>
#include <elektron/sv_elektron_device_manager.h>
#include <ui/sv_spinner.h>

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The frame the four device pages share: the heading colour around a rounded panel, and the
    panel's content area inside it. Message thread only.
*/
class ElektronSidebarPage : public juce::Component, public juce::TooltipClient
{
public:
    /** The panel for a page of that size: (10, 4, width - 20, height - 8), never negative. */
    static juce::Rectangle<int> getPanelArea (juce::Rectangle<int> pageBounds);

    /** The content area inside a panel: 12 px in from the left and right, 4 px from top and
        bottom.
    */
    static juce::Rectangle<int> getContentArea (juce::Rectangle<int> panel);

    juce::String getTooltip() override { return tooltip; }
    void paint (juce::Graphics& g) override;

protected:
    explicit ElektronSidebarPage (const juce::String& tooltipText) : tooltip (tooltipText) {}

    /** Draws a heading in the page's heading font. */
    static void drawHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                             juce::Justification justification);

    /** The panels this page paints; one by default. */
    virtual juce::Array<juce::Rectangle<int>> getPanels() const;

private:
    const juce::String tooltip;
};

//==============================================================================
/** The connection page: the MIDI port choice, CONNECT/CONNECTING/DISCONNECT and three options. */
class ElektronNotConnectedTab : public ElektronSidebarPage, public ElektronDeviceManager::ElektronListener
{
public:
    explicit ElektronNotConnectedTab (SystemContext& context);
    ~ElektronNotConnectedTab() override;

    /** Refills both boxes from the manager's port lists, choosing the first port of each. */
    void refreshPortLists();

    /** Disconnects a connected device (and forgets the preferred ports), else connects to the
        chosen ports.
    */
    void connectOrDisconnect();

    juce::ComboBox& getInputBox() noexcept { return inputBox; }
    juce::ComboBox& getOutputBox() noexcept { return outputBox; }
    ElektronSidebarButton& getConnectButton() noexcept { return connectButton; }
    ViewPortal& getOptionRows() noexcept { return portal; }
    juce::Viewport& getOptionsViewport() noexcept { return viewport; }

    void elektronConnectionStarted() override { showConnecting(); }
    void elektronConnected() override;
    void elektronDisconnected() override;
    void elektronMidiPortsChanged (bool, bool, bool) override {}
    void elektronTempoChanged (bool, double) override {}

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    juce::Array<juce::Rectangle<int>> getPanels() const override;
    void showConnecting();

    SystemContext& context;
    ElektronSidebarPreferencesLAF lookAndFeel;
    juce::ComboBox inputBox, outputBox;
    ElektronSidebarButton connectButton{"CONNECT", 0xF07C};
    juce::Viewport viewport;
    ViewPortal portal;
    juce::Rectangle<int> portHeading, optionsHeading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronNotConnectedTab)
};

//==============================================================================
/** The drive page: the drive tree with a REFRESH button. */
class ElektronDriveTab : public ElektronSidebarPage, public ElektronDeviceManager::ElektronListener
{
public:
    explicit ElektronDriveTab (SystemContext& context);
    ~ElektronDriveTab() override;

    ElektronDriveTreeView& getTree() noexcept { return tree; }
    ElektronSidebarButton& getRefreshButton() noexcept { return refreshButton; }

    void elektronConnectionStarted() override { tree.deleteRootItem(); }
    void elektronConnected() override { tree.refresh(); }
    void elektronDisconnected() override { tree.deleteRootItem(); }
    void elektronMidiPortsChanged (bool, bool, bool) override {}
    void elektronTempoChanged (bool, double) override {}

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    SystemContext& context;
    ElektronDriveTreeView tree;
    ElektronSidebarButton refreshButton{"REFRESH", 0xF021};
    juce::Rectangle<int> heading;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronDriveTab)
};

//==============================================================================
/** What the RAM and track pages share: a list box on a device list model, with its spinner. */
class ElektronListPage : public ElektronSidebarPage
{
public:
    ElektronDeviceListModel& getModel() noexcept { return model; }
    juce::ListBox& getList() noexcept { return list; }
    /** The busy spinner, while a refresh runs. */
    TransparentSpinner* getSpinner() const noexcept { return spinner.get(); }

    /** Re-reads the device. */
    virtual void refresh();

protected:
    ElektronListPage (SystemContext& context, bool isRamList, const juce::String& tooltipText);
    ~ElektronListPage() override;

    /** The spinner's side for a list of that size. */
    virtual int getSpinnerSide (juce::Rectangle<int> listArea) const = 0;
    void placeSpinner();

    ElektronDeviceListModel model;
    juce::ListBox list;
    std::unique_ptr<TransparentSpinner> spinner;

private:
    void showSpinner (bool show);

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronListPage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronListPage)
};

//==============================================================================
/** The RAM page: the slots, their header and PURGE. */
class ElektronRamTab : public ElektronListPage
{
public:
    explicit ElektronRamTab (SystemContext& context);
    ~ElektronRamTab() override;

    /** The header cells drawn for a header row: empty where the label is not drawn. */
    struct HeaderCells
    {
        juce::Rectangle<int> sample, size, used;
    };
    static HeaderCells layoutHeader (juce::Rectangle<int> header);

    ElektronSidebarButton& getPurgeButton() noexcept { return purgeButton; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return header; }

    void refresh() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    int getSpinnerSide (juce::Rectangle<int> listArea) const override;
    void purge();

    SystemContext& context;
    ElektronSidebarButton purgeButton{"PURGE", 0xF00D};
    juce::Rectangle<int> header;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ElektronRamTab)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronRamTab)
};

//==============================================================================
/** The track page: the tracks and their header. */
class ElektronTrackTab : public ElektronListPage
{
public:
    explicit ElektronTrackTab (SystemContext& context);
    ~ElektronTrackTab() override;

    /** The header cells for a header row inside the content: "RAM" only above 100 px. */
    struct HeaderCells
    {
        juce::Rectangle<int> sample, ram;
    };
    static HeaderCells layoutHeader (juce::Rectangle<int> header);

    juce::Rectangle<int> getHeaderArea() const noexcept { return header; }

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    int getSpinnerSide (juce::Rectangle<int> listArea) const override;

    juce::Rectangle<int> header;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ElektronTrackTab)
};
