// The device sidebar against the simulated sampler: its tabs while disconnected and connected,
// the connect button's states, the port boxes, the options, PURGE and the page layouts.

#include "elektron_views_fixture.h"

#include "common/sv_scoped_app_option.h"

#include <elektron_views/sv_elektron_list_rows.h>
#include <elektron_views/sv_elektron_sidebar.h>
#include <zel/zel_settings_keys.h>

namespace
{
// The two blanked port options and the sidebar are fixture members, so they exist before SetUp
// runs. The base fixture supplies the manager, the context and the recording notify. A test calls
// makeSidebar first, because until then the sidebar pointer is null.
class ElektronSidebarTest : public elektron_views::ElektronViewsFixture
{
protected:
    void SetUp() override
    {
        // The base goes first: it makes the manager that makeSidebar scans with and enters it in
        // the context the sidebar is built from.
        ElektronViewsFixture::SetUp();
        options.demo = true;
    }

    void TearDown() override
    {
        // The sidebar must go before the base tears down. The base first delivers the completions
        // still queued, which then find no receiver, and the context only holds a plain pointer to
        // the manager.
        sidebar.reset();
        ElektronViewsFixture::TearDown();
    }

    /** The sampler's ports, seen by the manager's scan, and a sidebar of a dock's size. */
    void makeSidebar (bool withSampler = true)
    {
        if (withSampler)
        {
            ASSERT_NO_FATAL_FAILURE (startSampler());
        }

        // Scanning before construction means the manager's port lists are already filled when the
        // sidebar first reads them.
        manager->scanMidiPorts();
        sidebar = std::make_unique<ElektronSidebar> (context);
        sidebar->setBounds (0, 0, 320, 600);
    }

    void clickConnect()
    {
        // JUCE posts a triggered click as a message instead of running it in place, so nothing has
        // happened until the queue is delivered on the next line.
        sidebar->getConnectionPage().getConnectButton().triggerClick();
        svtest::deliverPendingMessages();
    }

    // Polls the manager, not the sidebar. When this returns true the sidebar may still have
    // messages to handle, so tests deliver those before looking at its pages. The result has to be
    // asserted, since a wait that fails just returns false.
    bool waitForState (ElektronDevice::State state)
    {
        return svtest::pumpMessagesUntil ([this, state] { return manager->getState() == state; });
    }

    void savePicture (juce::Component& component, const juce::String& name)
    {
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
        const auto file = svtest::getTestOutputFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        // A JUCE file output stream opens an existing file at its end, so a picture left from an
        // earlier run would stay in front of the new one.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Blank preferred ports keep a choice stored by the application from connecting the device
    // before a test asks for it.
    svtest::ScopedAppOption noPreferredInput{SettingsKeys::elektron_preferred_input, juce::String()};
    svtest::ScopedAppOption noPreferredOutput{SettingsKeys::elektron_preferred_output, juce::String()};
    std::unique_ptr<ElektronSidebar> sidebar;
};

TEST_F (ElektronSidebarTest, WhileDisconnectedEveryTabButtonShowsTheConnectionPage)
{
    ASSERT_NO_FATAL_FAILURE (makeSidebar());
    EXPECT_EQ (sidebar->getSelectedTab(), ElektronSidebar::connectionTab);
    EXPECT_EQ (sidebar->getTooltip(), "Manage samples in your Elektron Digitakt");

    for (auto* button : {&sidebar->getDriveButton(), &sidebar->getRamButton(), &sidebar->getTrackButton()})
    {
        SCOPED_TRACE (button->getLongText());
        button->triggerClick();
        // The connection tab was already selected before the loop, so each pass shows that the
        // click did not move the sidebar away from it.
        svtest::deliverPendingMessages();
        EXPECT_EQ (sidebar->getSelectedTab(), ElektronSidebar::connectionTab);
        EXPECT_TRUE (sidebar->getConnectionPage().isVisible());
        EXPECT_TRUE (button->isGreyed());
        EXPECT_FALSE (button->getToggleState());
    }

    EXPECT_FALSE (sidebar->getConnectionButton().isGreyed());
    EXPECT_TRUE (sidebar->getConnectionButton().getToggleState());
    EXPECT_EQ (sidebar->getConnectionButton().getShortText(), "Connect");

    // The sampler's ports fill the boxes, the first chosen; the button offers CONNECT.
    auto& page = sidebar->getConnectionPage();
    EXPECT_EQ (page.getInputBox().getText(), "Sim");
    EXPECT_EQ (page.getOutputBox().getText(), "Sim");
    EXPECT_EQ (page.getConnectButton().getButtonText(), "CONNECT");
    // The caption is the same after a disconnect, but the icon is not: the next test expects
    // 0xF1E6 there.
    EXPECT_EQ (page.getConnectButton().getIcon(), 0xF07C);
    ASSERT_NO_FATAL_FAILURE (savePicture (*sidebar, "elektron-sidebar-disconnected.png"));
}

TEST_F (ElektronSidebarTest, ConnectingOpensTheTrackPageAndDisconnectingForgetsThePorts)
{
    ASSERT_NO_FATAL_FAILURE (makeSidebar());
    auto& page = sidebar->getConnectionPage();
    // Called directly instead of through clickConnect, which also delivers the message queue. A
    // quick answer from the simulated device could then end the CONNECTING state before it is
    // checked.
    page.connectOrDisconnect();

    // CONNECTING holds the button and the boxes until the device answers.
    EXPECT_EQ (page.getConnectButton().getButtonText(), "CONNECTING");
    EXPECT_EQ (page.getConnectButton().getIcon(), 0xF085);
    EXPECT_FALSE (page.getConnectButton().isEnabled());
    EXPECT_FALSE (page.getInputBox().isEnabled());

    ASSERT_TRUE (waitForState (ElektronDevice::kConnected));
    // The manager reports the new state first; delivering what is pending lets the sidebar switch
    // tabs and update its button.
    svtest::deliverPendingMessages();
    EXPECT_EQ (sidebar->getSelectedTab(), ElektronSidebar::trackTab);
    EXPECT_TRUE (sidebar->getTrackPage().isVisible());
    EXPECT_FALSE (sidebar->getRamButton().isGreyed());
    EXPECT_EQ (page.getConnectButton().getButtonText(), "DISCONNECT");
    EXPECT_EQ (page.getConnectButton().getIcon(), 0xF127);
    EXPECT_TRUE (page.getConnectButton().isEnabled());
    // The port boxes stay locked for as long as the device is connected, not just while it is
    // connecting.
    EXPECT_FALSE (page.getOutputBox().isEnabled());

    // The track list is read on opening; the RAM page reads its own.
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return sidebar->getTrackPage().getModel().getNumRows() == 4; }));
    // An empty job is queued behind the device work already waiting, so the picture is taken after
    // that work has finished and its completions have arrived.
    waitForDevice();
    ASSERT_NO_FATAL_FAILURE (savePicture (*sidebar, "elektron-sidebar-tracks.png"));
    sidebar->getRamButton().triggerClick();
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return sidebar->getRamPage().getModel().getNumRows() == 8; }));
    EXPECT_EQ (sidebar->getSelectedTab(), ElektronSidebar::ramTab);
    waitForDevice();
    // The spinner exists only while the page is reading, so a null pointer here means the reading
    // has ended.
    EXPECT_EQ (sidebar->getRamPage().getSpinner(), nullptr);
    ASSERT_NO_FATAL_FAILURE (savePicture (*sidebar, "elektron-sidebar-ram.png"));

    // The drive page lists the drive.
    sidebar->getDriveButton().triggerClick();
    svtest::deliverPendingMessages(); // the click re-lists the tree from its root
    auto& tree = sidebar->getDrivePage().getTree();
    // Eight is a lower bound, as the tree may list further entries; waitForDevice then lets the
    // queued work finish.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&tree] { return tree.getNumListedEntries() >= 8; }));
    waitForDevice();

    // A std::function rather than a plain lambda, because it has to call itself by name. It
    // captures itself by reference, which holds as long as it is called within this test body.
    std::function<void (juce::TreeViewItem&)> openAll = [&openAll] (juce::TreeViewItem& item)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
            if (auto* child = item.getSubItem (i); child->mightContainSubItems())
            {
                // Opened before descending, so that sub-items an item adds on being opened are
                // visited too.
                child->setOpen (true);
                openAll (*child);
            }
    };
    // The root must exist here, and it does while connected; after the disconnect below it is
    // expected to be null.
    openAll (*tree.getRootItem());
    svtest::deliverPendingMessages();

    ASSERT_NO_FATAL_FAILURE (savePicture (*sidebar, "elektron-sidebar-drive.png"));

    // DISCONNECT: the options that would reconnect are cleared, the pages follow the device.
    zel::getAppOptions()->setValue (SettingsKeys::elektron_preferred_input, "Sim.in");
    // The fixture started both options blank, so they are filled now; otherwise the checks for
    // empty values after the disconnect would pass even if nothing had been cleared.
    zel::getAppOptions()->setValue (SettingsKeys::elektron_preferred_output, "Sim.out");
    // The same button now reads DISCONNECT, so this click ends the connection.
    clickConnect();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [this] { return sidebar->getSelectedTab() == ElektronSidebar::connectionTab; }));
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::elektron_preferred_input).toString(), "");
    EXPECT_EQ (zel::getAppOptions()->getValue (SettingsKeys::elektron_preferred_output).toString(), "");
    EXPECT_EQ (page.getConnectButton().getButtonText(), "CONNECT");
    EXPECT_EQ (page.getConnectButton().getIcon(), 0xF1E6);
    EXPECT_TRUE (page.getInputBox().isEnabled());
    EXPECT_EQ (sidebar->getDrivePage().getTree().getRootItem(), nullptr);
    EXPECT_TRUE (sidebar->getTrackButton().isGreyed());
}

TEST_F (ElektronSidebarTest, ConnectWithoutPortsAsksForThemAndAChangedListRefillsTheBoxes)
{
    // No sampler: no ports at all.
    ASSERT_NO_FATAL_FAILURE (makeSidebar (false));
    auto& page = sidebar->getConnectionPage();
    EXPECT_EQ (page.getInputBox().getNumItems(), 0);
    EXPECT_EQ (page.getInputBox().getTextWhenNothingSelected(), "");
    EXPECT_EQ (page.getInputBox().getTextWhenNoChoicesAvailable(), "No MIDI inputs");
    EXPECT_EQ (page.getOutputBox().getTextWhenNoChoicesAvailable(), "No MIDI outputs");
    clickConnect();
    // Fatal, because the lines below index the first entry. The recording interface answers at
    // once, so no dialog holds up the test.
    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_EQ (notify.shown[0].title, "Select MIDI devices");
    EXPECT_EQ (notify.shown[0].message,
               "Plug in your Elektron Device using USB and select the correct MIDI ports.");
    EXPECT_EQ (notify.shown[0].mode, 0);

    // A port appears: the scan tells the sidebar, which refills the boxes.
    ASSERT_NO_FATAL_FAILURE (startSampler());
    manager->scanMidiPorts();
    // No messages are delivered between the scan and this check, so the boxes must be refilled by
    // the time the scan returns.
    EXPECT_EQ (page.getInputBox().getText(), "Sim");

    // A choice that the manager's lists no longer hold refills the boxes instead of connecting.
    page.getInputBox().addItem ("Gone", 7);
    // Without a notification the page is not told of the choice, so the stale entry is first met
    // when CONNECT is clicked.
    page.getInputBox().setSelectedId (7, juce::dontSendNotification);
    clickConnect();
    // The refill chooses the first port again. Its id is 1, since a JUCE combo box keeps 0 for no
    // selection.
    EXPECT_EQ (page.getInputBox().getSelectedId(), 1);
    EXPECT_EQ (page.getInputBox().indexOfItemId (7), -1);
    EXPECT_EQ (manager->getState(), ElektronDevice::kIdle);
    // Still only the message from the first click: a stale choice is handled silently.
    EXPECT_EQ (notify.shown.size(), 1u);
}

TEST_F (ElektronSidebarTest, TheOptionRowsWriteTheirOptionsAtOnce)
{
    // All three options start as false, so each row below is switched to true.
    svtest::ScopedAppOption shorten{SettingsKeys::elektron_shorten_names, false};
    svtest::ScopedAppOption stretch{SettingsKeys::elektron_time_stretch_all_loops_2, false};
    svtest::ScopedAppOption snap{SettingsKeys::elektron_tempo_only_whole_bpm, false};
    ASSERT_NO_FATAL_FAILURE (makeSidebar());

    auto& rows = sidebar->getConnectionPage().getOptionRows();
    ASSERT_EQ (rows.getNumRows(), 3);
    const juce::Identifier keys[] = {SettingsKeys::elektron_shorten_names,
                                     SettingsKeys::elektron_time_stretch_all_loops_2,
                                     SettingsKeys::elektron_tempo_only_whole_bpm};
    const char* names[] = {"Shorten sample names", "Time stretch all loops", "Snap to whole BPM"};

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (names[i]);
        auto* row = dynamic_cast<juce::BooleanPropertyComponent*> (rows.getRow (i));
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->getName(), names[i]);
        // Rows are 25 px high with 5 px between them, so the third one (i = 2) starts at y = 60.
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 30 * i, rows.getWidth(), 25));
        const auto wanted = !row->getState();
        row->setState (wanted);
        // Polled rather than read straight after setState, so a write that travels through the
        // message queue counts too.
        EXPECT_TRUE (svtest::pumpMessagesUntil (
            [&] { return (bool)zel::getAppOptions()->getValue (keys[i]) == wanted; }));
    }
}

TEST_F (ElektronSidebarTest, ADragRestingOnATabButtonOpensItsPage)
{
    ASSERT_NO_FATAL_FAILURE (makeSidebar());
    clickConnect();
    ASSERT_TRUE (waitForState (ElektronDevice::kConnected));
    svtest::deliverPendingMessages();

    // The drag leaves at once; the page still opens when the delay is over.
    auto& ram = sidebar->getRamButton();
    // A plain text description and no source component: the button has to accept the drag without
    // knowing what is being dragged.
    const juce::DragAndDropTarget::SourceDetails drag ("anything", nullptr, {});
    EXPECT_TRUE (ram.isInterestedInDragSource (drag));
    ram.itemDragEnter (drag);
    ram.itemDragExit (drag);
    // Leaving must not cancel the pending opening; it is cleared only once the page has opened.
    EXPECT_TRUE (ram.isDragOpenPending());
    ASSERT_TRUE (
        svtest::pumpMessagesUntil ([this] { return sidebar->getSelectedTab() == ElektronSidebar::ramTab; }));
    EXPECT_FALSE (ram.isDragOpenPending());
}

TEST_F (ElektronSidebarTest, PurgeEmptiesTheRamAndReadsItAgain)
{
    ASSERT_NO_FATAL_FAILURE (makeSidebar());
    clickConnect();
    ASSERT_TRUE (waitForState (ElektronDevice::kConnected));
    sidebar->getRamButton().triggerClick();
    svtest::deliverPendingMessages();
    auto& ram = sidebar->getRamPage();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ram.getModel().getNumRows() == 8; }));
    // The first slot has to hold something beforehand, or the comparison at the end would say
    // nothing about the purge.
    ASSERT_NE (ram.getModel().getUsage().ram[0].size, 0u);

    // What the list shows after the purge is read again from the device.
    // The button's action, as a click runs it: the button is off from then until the device has
    // answered. (A click's message and a quick answer can both come in one delivery of the
    // message queue, which would hide the off state in between.)
    ASSERT_TRUE (sampler->setRamSlot (1, {}));
    // Calling an empty std::function throws, so the handler is checked before it is run.
    ASSERT_TRUE (ram.getPurgeButton().onClick != nullptr);
    ram.getPurgeButton().onClick();
    EXPECT_FALSE (ram.getPurgeButton().isEnabled());
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return ram.getPurgeButton().isEnabled(); }));
    waitForDevice();
    // The expected size comes from the simulator itself, so the page must show what the device
    // holds now and not what it read before the purge.
    EXPECT_EQ (ram.getModel().getUsage().ram[0].size, sampler->getRamSlots()[0].size);
}

TEST_F (ElektronSidebarTest, PagesLayOutTheirPartsByTheTable)
{
    ASSERT_NO_FATAL_FAILURE (makeSidebar());
    // An odd width makes the rounding visible in the tab bar.
    sidebar->setBounds (0, 0, 301, 600);

    // Tab bar: 281 px between the insets, a quarter, a third of the rest, half of what remains.
    EXPECT_EQ (sidebar->getDriveButton().getBounds(), juce::Rectangle<int> (10, 0, 70, 35));
    // 281 / 4 gives 70 and leaves 211; a third of that is 70 and leaves 141; half is 70, and the
    // connection button takes the last 71, ending at 291, 10 px from the edge.
    EXPECT_EQ (sidebar->getRamButton().getBounds(), juce::Rectangle<int> (80, 0, 70, 35));
    EXPECT_EQ (sidebar->getTrackButton().getBounds(), juce::Rectangle<int> (150, 0, 70, 35));
    EXPECT_EQ (sidebar->getConnectionButton().getBounds(), juce::Rectangle<int> (220, 0, 71, 35));
    // The page takes the full width below the 35 px bar, 600 - 35 = 565 high, and is laid out
    // although its tab is not selected.
    EXPECT_EQ (sidebar->getRamPage().getBounds(), juce::Rectangle<int> (0, 35, 301, 565));

    // Content from (22, 8), 44 px narrower than the page.
    auto& ram = sidebar->getRamPage();
    // Positions are relative to the page: 301 - 44 = 257 wide. The button runs from 13 to 41, and
    // the header follows 5 px lower at 46.
    EXPECT_EQ (ram.getPurgeButton().getBounds(), juce::Rectangle<int> (22, 13, 257, 28));
    EXPECT_EQ (ram.getHeaderArea(), juce::Rectangle<int> (22, 46, 255, 28));
    // The list starts where the header ends, 46 + 28 = 74, and stops 8 px above the page's bottom,
    // so it is 483 high.
    EXPECT_EQ (ram.getList().getBounds(), juce::Rectangle<int> (22, 74, 257, 565 - 8 - 74));

    auto& track = sidebar->getTrackPage();
    // No button stands above this header, so it begins at the top of the content.
    EXPECT_EQ (track.getHeaderArea(), juce::Rectangle<int> (22, 8, 257, 28));
    EXPECT_EQ (track.getList().getRowHeight(), 25);

    auto& drive = sidebar->getDrivePage();
    EXPECT_EQ (drive.getRefreshButton().getBounds(), juce::Rectangle<int> (22, 41, 257, 28));
    EXPECT_EQ (drive.getTree().getBounds(), juce::Rectangle<int> (22, 84, 257, 565 - 8 - 84));

    auto& connection = sidebar->getConnectionPage();
    EXPECT_EQ (connection.getInputBox().getBounds(), juce::Rectangle<int> (22, 53, 257, 25));
    EXPECT_EQ (connection.getOutputBox().getBounds(), juce::Rectangle<int> (22, 83, 257, 25));
    // The button is 10 px below the output box and ends at 148, 16 px above the options panel. In
    // that panel the viewport starts at 168 + 25 + 3 = 196; its height of 114 is the panel's 150
    // less 8 for insets and 28 for heading and gap.
    EXPECT_EQ (connection.getConnectButton().getBounds(), juce::Rectangle<int> (22, 118, 257, 30));
    // Options panel from y = 164: content at 168, heading 25, gap 3.
    EXPECT_EQ (connection.getOptionsViewport().getBounds(),
               juce::Rectangle<int> (22, 196, 257, 150 - 8 - 28));
}

TEST (ElektronSidebarHeaders, TheHeaderLabelsAppearAtTheirWidths)
{
    // The widths stand on both sides of each threshold. The used label shows from 101 to 110,
    // gives way to the sample label at 111 and returns beside it at 131; the size label joins at
    // 215.
    struct Case
    {
        int width;
        bool sample, size, used;
    };

    for (const auto& c :
         {Case{100, false, false, false}, Case{101, false, false, true}, Case{110, false, false, true},
          Case{111, true, false, false}, Case{130, true, false, false}, Case{131, true, false, true},
          Case{214, true, false, true}, Case{215, true, true, true}})
    {
        SCOPED_TRACE (c.width);
        const auto cells = ElektronRamTab::layoutHeader ({22, 46, c.width, 28});
        EXPECT_EQ (!cells.sample.isEmpty(), c.sample);
        EXPECT_EQ (!cells.size.isEmpty(), c.size);
        EXPECT_EQ (!cells.used.isEmpty(), c.used);

        if (c.sample)
        {
            // The sample label keeps its size at every width that shows it: 3 px in from the left,
            // 2 px from top and bottom, 97 wide.
            EXPECT_EQ (cells.sample, juce::Rectangle<int> (25, 48, 97, 24));
        }
    }

    // The track page's "RAM" stands over the track rows' RAM slot column, only above 100 px.
    EXPECT_TRUE (ElektronTrackTab::layoutHeader ({22, 8, 100, 28}).ram.isEmpty());
    // One pixel above the limit. The sample cell ends at 81 and RAM runs from 87 to 119, 4 px
    // short of the header's right edge at 123.
    const auto cells = ElektronTrackTab::layoutHeader ({22, 8, 101, 28});
    EXPECT_EQ (cells.ram, juce::Rectangle<int> (87, 10, 32, 24));
    EXPECT_EQ (cells.sample, juce::Rectangle<int> (25, 10, 56, 24));
}
} // namespace
