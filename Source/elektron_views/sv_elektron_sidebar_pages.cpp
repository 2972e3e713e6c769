/*
 * Builds the four pages of the Elektron dock: the port choice with its options, the drive's folder
 * tree, and the RAM and track lists. The pages share one frame: the base class paints the
 * background and the panels from getPanels(), and each page cuts its content area from the top
 * down in resized(), keeping the heading areas for paint(). The connection page follows the device
 * through listener calls that switch its button and boxes between three states. The list pages
 * hand their model two callbacks, one to update the list and one to show or hide the spinner.
 * Device work can finish after a page is gone, so the purge holds the page weakly.
 */
#include "sv_elektron_sidebar_pages.h"

#include "sv_elektron_list_rows.h"

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** Takes up to the amount from the top of what is left. */
juce::Rectangle<int> takeTop (juce::Rectangle<int>& area, int amount)
{
    // Once the space is used up this returns empty rectangles, so on a low page the lower parts
    // shrink to nothing instead of overlapping. Callers that ignore the result use it as a gap.
    return area.removeFromTop (juce::jmin (amount, area.getHeight()));
}
} // namespace

//==============================================================================
juce::Rectangle<int> ElektronSidebarPage::getPanelArea (juce::Rectangle<int> pageBounds)
{
    // Uses the size of the bounds, not their position, so it expects a page's local bounds. A 300
    // x 500 page gives a panel at (10, 4) of 280 x 492, and getContentArea() turns that into (22,
    // 8) of 256 x 484.
    return {10, 4, juce::jmax (0, pageBounds.getWidth() - 20), juce::jmax (0, pageBounds.getHeight() - 8)};
}

juce::Rectangle<int> ElektronSidebarPage::getContentArea (juce::Rectangle<int> panel)
{
    return {panel.getX() + 12, panel.getY() + 4, juce::jmax (0, panel.getWidth() - 24),
            juce::jmax (0, panel.getHeight() - 8)};
}

juce::Array<juce::Rectangle<int>> ElektronSidebarPage::getPanels() const
{
    // One panel over the whole page is the default; a page with another split overrides this, and
    // paint() then draws its panels.
    return {getPanelArea (getLocalBounds())};
}

void ElektronSidebarPage::paint (juce::Graphics& g)
{
    // This fills the whole page, so a derived paint() has to call it before drawing its headings.
    g.fillAll (SvColours::sidebarHeadingBg);
    g.setColour (SvColours::sidebarElektronRoundedPanelBg);

    for (const auto& panel : getPanels())
        g.fillRoundedRectangle (panel.toFloat(), 3.0f);
}

void ElektronSidebarPage::drawHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                                       juce::Justification justification)
{
    g.setColour (SvColours::sidebarHeadingTitle);
    g.setFont (makeElektronSidebarFont (15.0f));
    g.drawText (text, area, justification, true);
}

//==============================================================================
ElektronNotConnectedTab::ElektronNotConnectedTab (SystemContext& contextToUse)
    : ElektronSidebarPage ("Sonivault supports integration with the Elektron Digitakt"),
      context (contextToUse)
{
    // Set on the page, so the boxes, the option rows and the viewport inherit it. It is a member,
    // and the destructor has to detach it before it is destroyed.
    setLookAndFeel (&lookAndFeel);
    inputBox.setTextWhenNoChoicesAvailable ("No MIDI inputs");
    outputBox.setTextWhenNoChoicesAvailable ("No MIDI outputs");

    for (auto* box : {&inputBox, &outputBox})
    {
        box->setColour (juce::ComboBox::backgroundColourId, SvColours::sidebarElektronListBg);
        box->setColour (juce::ComboBox::textColourId, SvColours::sidebarElektronListFg);
        addAndMakeVisible (*box);
    }

    addAndMakeVisible (connectButton);
    auto* manager = context.elektronDeviceManager;

    // A connection attempt that began before this page existed sent its notification before the
    // page was listening, so the state is read once here.
    if (manager->getState() == ElektronDevice::kStarting)
        showConnecting();

    connectButton.onClick = [this] { connectOrDisconnect(); };
    manager->addListener (this);
    refreshPortLists();

    struct Option
    {
        const char* name;
        const juce::Identifier& key;
    };

    for (const auto& option :
         {Option{"Shorten sample names", SettingsKeys::elektron_shorten_names},
          Option{"Time stretch all loops", SettingsKeys::elektron_time_stretch_all_loops_2},
          Option{"Snap to whole BPM", SettingsKeys::elektron_tempo_only_whole_bpm}})
    {
        // The switch is bound to the setting's Value, so a click changes that Value directly and
        // no handler is needed here.
        auto row = std::make_unique<juce::BooleanPropertyComponent> (
            zel::getAppOptions()->getValueProxy (option.key), option.name, "Enabled");
        row->setColour (juce::PropertyComponent::backgroundColourId, SvColours::sidebarElektronListBg);
        row->setColour (juce::PropertyComponent::labelTextColourId, SvColours::sidebarElektronListFg);
        portal.addRow (std::move (row));
    }

    // The portal is a member, so the viewport must not take ownership; with true it would delete
    // it as well.
    viewport.setViewedComponent (&portal, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId,
                                               SvColours::preferencesScrollBar);
    addAndMakeVisible (viewport);
}

ElektronNotConnectedTab::~ElektronNotConnectedTab()
{
    context.elektronDeviceManager->removeListener (this);
    setLookAndFeel (nullptr);
}

// Locks the button and both boxes so that no second attempt can start from here.
// elektronConnected() or elektronDisconnected() unlocks the button again, and the boxes are
// unlocked by the latter alone, since the ports cannot be changed during a connection.
void ElektronNotConnectedTab::showConnecting()
{
    connectButton.setButtonText ("CONNECTING");
    connectButton.setIcon (0xF085);
    connectButton.setEnabled (false);
    inputBox.setEnabled (false);
    outputBox.setEnabled (false);
}

void ElektronNotConnectedTab::elektronConnected()
{
    connectButton.setButtonText ("DISCONNECT");
    connectButton.setIcon (0xF127);
    connectButton.setEnabled (true);
    inputBox.setEnabled (false);
    outputBox.setEnabled (false);
}

void ElektronNotConnectedTab::elektronDisconnected()
{
    connectButton.setButtonText ("CONNECT");
    connectButton.setIcon (0xF1E6);
    connectButton.setEnabled (true);
    inputBox.setEnabled (true);
    outputBox.setEnabled (true);
}

// Refills both boxes. An item's id is the port's index in the manager's list plus 1, because a
// ComboBox uses 0 for "nothing selected". Unnamed ports are skipped but still count: for the ports
// A, unnamed, C the ids are 1 and 3, and connectOrDisconnect() turns 3 back into index 2. A choice
// made earlier in the box is not kept.
void ElektronNotConnectedTab::refreshPortLists()
{
    auto* manager = context.elektronDeviceManager;
    auto fill = [] (juce::ComboBox& box, const juce::Array<juce::MidiDeviceInfo>& ports)
    {
        box.clear (juce::sendNotificationAsync);

        for (int i = 0; i < ports.size(); ++i)
            if (ports[i].name.isNotEmpty())
                box.addItem (ports[i].name, i + 1);

        if (box.getNumItems() > 0)
            box.setSelectedId (1, juce::dontSendNotification);
    };

    fill (inputBox, manager->getMidiInputs());
    fill (outputBox, manager->getMidiOutputs());
}

// One button serves both directions, and the device's state at the click decides which. Connecting
// needs an id from each box that still lies within the manager's current port list; otherwise
// nothing is started.
void ElektronNotConnectedTab::connectOrDisconnect()
{
    auto* manager = context.elektronDeviceManager;

    if (manager->getState() == ElektronDevice::kConnected)
    {
        manager->getDevice().disconnect();
        // The next port scan must not connect again by itself.
        zel::getAppOptions()->setValue (SettingsKeys::elektron_preferred_input, juce::String());
        zel::getAppOptions()->setValue (SettingsKeys::elektron_preferred_output, juce::String());
        return;
    }

    const auto inputId = inputBox.getSelectedId();
    const auto outputId = outputBox.getSelectedId();

    // An id of 0 means that a box has no selection, as when there are no ports at all.
    if (inputId == 0 || outputId == 0)
    {
        if (auto* notify = SvNotify::getInstance())
            notify->notify (0, 0, "Select MIDI devices",
                            "Plug in your Elektron Device using USB and select the correct MIDI ports.", 0);
        return;
    }

    // The lists are fetched again because the boxes hold positions, not ports. With id 3 and only
    // two inputs left, index 2 is out of range and the boxes are refilled instead of reading past
    // the end.
    const auto inputs = manager->getMidiInputs();
    const auto outputs = manager->getMidiOutputs();

    if (!juce::isPositiveAndBelow (inputId - 1, inputs.size()) ||
        !juce::isPositiveAndBelow (outputId - 1, outputs.size()))
    {
        refreshPortLists(); // the lists changed since the boxes were filled
        return;
    }

    // Comes before the call, so that a notification arriving during connectToPorts() is not
    // overwritten with the connecting state.
    showConnecting();
    manager->connectToPorts (inputs[inputId - 1], outputs[outputId - 1]);
}

// resized() and paint() both take the panels from here, so the controls stay on the panels drawn.
// A 300 x 500 page gives (10, 4) and (10, 164), each 280 x 150; at a height of 200 the second
// panel keeps just 36 px.
juce::Array<juce::Rectangle<int>> ElektronNotConnectedTab::getPanels() const
{
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10).withTrimmedTop (4);
    // Trimming the right side can make the width negative on a page narrower than 20 px; this
    // brings it back to 0.
    area.setWidth (juce::jmax (0, getWidth() - 20));
    const auto ports = takeTop (area, 150);
    takeTop (area, 10);
    const auto options = takeTop (area, 150);
    return {ports, options};
}

// The first panel's content is 142 px high and its parts and gaps take 140 of them, so a further
// control there needs a higher panel in getPanels().
void ElektronNotConnectedTab::resized()
{
    const auto panels = getPanels();

    auto ports = getContentArea (panels[0]);
    portHeading = takeTop (ports, 40);
    takeTop (ports, 5);
    inputBox.setBounds (takeTop (ports, 25));
    takeTop (ports, 5);
    outputBox.setBounds (takeTop (ports, 25));
    takeTop (ports, 10);
    connectButton.setBounds (takeTop (ports, 30));

    auto options = getContentArea (panels[1]);
    optionsHeading = takeTop (options, 25);
    takeTop (options, 3);
    viewport.setBounds (options);

    // 30 is the portal's row height plus its gap and has to follow them. Three options need 90 px
    // of the 114 px that a full panel leaves the viewport; a fourth would need 120, and the rows
    // would then be narrowed to make room for the scroll bar.
    const auto portalHeight = 30 * portal.getNumRows();
    const auto needsScrollBar = portalHeight > viewport.getHeight();
    portal.setSize (viewport.getWidth() - (needsScrollBar ? viewport.getScrollBarThickness() : 0),
                    portalHeight);
}

void ElektronNotConnectedTab::paint (juce::Graphics& g)
{
    ElektronSidebarPage::paint (g);
    drawHeading (g, "Select Midi ports for your device ", portHeading, juce::Justification::topLeft);
    drawHeading (g, "Options", optionsHeading, juce::Justification::centredLeft);
}

//==============================================================================
ElektronDriveTab::ElektronDriveTab (SystemContext& contextToUse)
    : ElektronSidebarPage ("Samples on the +Drive are available to Tracks in any Project."),
      context (contextToUse), tree (contextToUse, contextToUse.elektronDeviceManager->getDevice())
{
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, SvColours::sidebarElektronListBg);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, SvColours::sidebarElektronListSelectedBg);
    // Hides both scroll bars but still allows scrolling with the wheel in both directions.
    tree.getViewport()->setScrollBarsShown (false, false, true, true);
    refreshButton.onClick = [this] { tree.refresh(); };
    addAndMakeVisible (tree);
    addAndMakeVisible (refreshButton);
    context.elektronDeviceManager->addListener (this);
}

ElektronDriveTab::~ElektronDriveTab()
{
    // The manager outlives the page, so it must not keep a pointer to it.
    context.elektronDeviceManager->removeListener (this);
}

void ElektronDriveTab::resized()
{
    auto content = getContentArea (getPanelArea (getLocalBounds()));
    heading = takeTop (content, 28);
    takeTop (content, 5);
    refreshButton.setBounds (takeTop (content, 28));
    takeTop (content, 15);
    tree.setBounds (content);
}

void ElektronDriveTab::paint (juce::Graphics& g)
{
    ElektronSidebarPage::paint (g);
    drawHeading (g, "Folders", heading, juce::Justification::centredLeft);
}

//==============================================================================
ElektronListPage::ElektronListPage (SystemContext& context, bool isRamList, const juce::String& tooltipText)
    : ElektronSidebarPage (tooltipText),
      model (
          context, isRamList, [this] { list.updateContent(); }, [this] (bool show) { showSpinner (show); }),
      list ("ElektronTrackList", &model)
{
    list.getViewport()->setScrollBarsShown (false, false, true, true);
    addAndMakeVisible (list);
}

ElektronListPage::~ElektronListPage()
{
    // Detaches the list first, so that it cannot call into the model while the members are being
    // destroyed.
    list.setModel (nullptr);
}

void ElektronListPage::refresh()
{
    model.refreshAllData();
}

// Any earlier spinner is dropped first, so there is at most one and calls are not counted: after
// two calls with true, a single false removes it.
void ElektronListPage::showSpinner (bool show)
{
    spinner.reset();

    if (show)
    {
        spinner = std::make_unique<TransparentSpinner> (SvColours::sidebarElektronListFg);
        // Added after the list, the spinner lies on top of it. It has no bounds yet; resized()
        // reaches the derived page's layout, which ends with placeSpinner().
        addAndMakeVisible (*spinner);
    }

    resized();
}

void ElektronListPage::placeSpinner()
{
    if (spinner == nullptr)
        return;

    const auto area = list.getBounds();
    const auto side = getSpinnerSide (area);
    // Takes the list's bounds, so it has to run after the list is placed; the derived page chooses
    // the side.
    spinner->setBounds (juce::Rectangle<int> (side, side).withCentre (area.getCentre()));
}

//==============================================================================
ElektronRamTab::ElektronRamTab (SystemContext& contextToUse)
    : ElektronListPage (contextToUse, true,
                        "Samples in Ram are available to Sounds and Tracks in the current Project."),
      context (contextToUse)
{
    purgeButton.onClick = [this] { purge(); };
    addAndMakeVisible (purgeButton);
}

ElektronRamTab::~ElektronRamTab() = default;

// Uses the rows' own split so that the headings line up with the columns below. A column that does
// not fit leaves its cell empty, and paint() then omits the heading. "Sample" stands over the
// number column, 3 px in and 97 px wide, so it disappears with that column on a row of 110 px or
// less.
ElektronRamTab::HeaderCells ElektronRamTab::layoutHeader (juce::Rectangle<int> headerRow)
{
    const auto columns = layoutRamRowColumns (headerRow);
    HeaderCells cells;

    if (!columns.number.isEmpty())
        cells.sample = juce::Rectangle<int> (columns.number.getX() + 3, columns.number.getY(), 97,
                                             columns.number.getHeight())
                           .reduced (0, 2);

    if (!columns.size.isEmpty())
        cells.size = columns.size.reduced (0, 2);

    if (!columns.inUse.isEmpty())
        cells.used = columns.inUse.reduced (0, 2);

    return cells;
}

void ElektronRamTab::refresh()
{
    ElektronListPage::refresh();
    repaint();
}

// The button stays disabled until the device answers, so one purge at a time can be started here.
// The callback touches components and therefore has to arrive on the message thread.
void ElektronRamTab::purge()
{
    purgeButton.setEnabled (false);
    // The answer can come after the page was closed; the weak reference is then null and the
    // callback does nothing.
    juce::WeakReference<ElektronRamTab> weak (this);
    context.elektronDeviceManager->getDevice().purgeRam (
        [weak] (bool ok, juce::String message)
        {
            auto* page = weak.get();

            if (page == nullptr)
                return;

            // Enabled again for both outcomes, so that a failed purge can be retried. Success
            // reads the list again; failure leaves it as it was and posts the device's message to
            // the log.
            page->purgeButton.setEnabled (true);

            if (ok)
                page->refresh();
            else
                LogEvent ({}, Criticality::error, "Could not purge Ram ", "sv_elektron_sidebar", 360)
                    .withAdditionalData (message)
                    .post();
        });
}

int ElektronRamTab::getSpinnerSide (juce::Rectangle<int> listArea) const
{
    const auto smaller = juce::jmin (listArea.getWidth(), listArea.getHeight());
    // Half the smaller side, but at least 30: a 200 x 300 list gives 100, while 59 px and 60 px
    // both give 30. The Track page's formula gives the same values.
    return smaller < 60 ? 30 : smaller / 2;
}

void ElektronRamTab::resized()
{
    auto content = getContentArea (getPanelArea (getLocalBounds()));
    takeTop (content, 5);
    purgeButton.setBounds (takeTop (content, 28));
    takeTop (content, 5);
    header = takeTop (content, 28);
    header.setWidth (juce::jmax (0, header.getWidth() - 2));
    list.setBounds (content);
    // Last, because the spinner is centred on the bounds just given to the list.
    placeSpinner();
}

void ElektronRamTab::paint (juce::Graphics& g)
{
    ElektronSidebarPage::paint (g);
    const auto cells = layoutHeader (header);

    if (!cells.sample.isEmpty())
        drawHeading (g, "Sample", cells.sample, juce::Justification::centredLeft);

    if (!cells.size.isEmpty())
        drawHeading (g, "Size", cells.size, juce::Justification::centred);

    if (!cells.used.isEmpty())
        drawHeading (g, "Used", cells.used, juce::Justification::centred);
}

//==============================================================================
ElektronTrackTab::ElektronTrackTab (SystemContext& contextToUse)
    : ElektronListPage (contextToUse, false, "Drag samples to tracks")
{
    list.setRowHeight (25);
    list.setColour (juce::ListBox::backgroundColourId, SvColours::sidebarElektronRoundedPanelBg);
}

ElektronTrackTab::~ElektronTrackTab() = default;

// The RAM cell is 32 px wide, 4 px from the right edge, and the sample cell ends 6 px before it.
// For a header at x = 22 that is 256 wide, RAM starts at 278 - 36 = 242 and the sample cell runs
// from 25 to 236. At 100 px or less the RAM cell stays empty and the sample cell reaches the right
// edge.
ElektronTrackTab::HeaderCells ElektronTrackTab::layoutHeader (juce::Rectangle<int> headerRow)
{
    HeaderCells cells;
    const auto y = headerRow.getY() + 2;
    const auto height = juce::jmax (0, headerRow.getHeight() - 4);
    auto sampleRight = headerRow.getRight();

    if (headerRow.getWidth() > 100)
    {
        cells.ram = {headerRow.getRight() - 4 - 32, y, 32, height};
        sampleRight = cells.ram.getX() - 6;
    }

    cells.sample = {headerRow.getX() + 3, y, juce::jmax (0, sampleRight - headerRow.getX() - 3), height};
    return cells;
}

int ElektronTrackTab::getSpinnerSide (juce::Rectangle<int> listArea) const
{
    // The lower limit can make the spinner larger than a very small list.
    return juce::jmax (30, juce::jmin (listArea.getWidth(), listArea.getHeight()) / 2);
}

void ElektronTrackTab::resized()
{
    auto content = getContentArea (getPanelArea (getLocalBounds()));
    header = takeTop (content, 28);
    list.setBounds (content);
    placeSpinner();
}

void ElektronTrackTab::paint (juce::Graphics& g)
{
    ElektronSidebarPage::paint (g);
    const auto cells = layoutHeader (header);
    drawHeading (g, "Sample", cells.sample, juce::Justification::topLeft);

    if (!cells.ram.isEmpty())
        drawHeading (g, "RAM", cells.ram, juce::Justification::centred);
}
