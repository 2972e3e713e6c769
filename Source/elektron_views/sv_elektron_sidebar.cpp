/*
 * Puts four tab buttons over four stacked pages and keeps the page shown in step with the device's
 * connection. Clicks, drags resting on a device button and the device manager's notifications lead
 * to selectTab(), which shows one page and refreshes it if it is a device page, or to
 * refreshCurrentTab(), which picks the page from the connection state and selectedTab. The sidebar
 * listens to the manager from the end of its construction until its destructor runs.
 */
#include "sv_elektron_sidebar.h"

#include <ui/sv_colour_scheme.h>

namespace
{
const auto tabJustification = juce::Justification (17); // bottom-left
}

ElektronSidebar::ElektronSidebar (const AppServices&, const SystemContext& contextToCopy)
    : ElektronSidebar (contextToCopy)
{
}

// The pages are built from the member copy, not from the argument, so context has to be declared
// before them: their constructors already use its device manager.
ElektronSidebar::ElektronSidebar (const SystemContext& contextToCopy)
    : context (contextToCopy), connectionPage (context), drivePage (context), ramPage (context),
      trackPage (context), driveButton ("Drive", "Drive", tabJustification),
      ramButton ("Ram", "Ram", tabJustification), trackButton ("Track", "Track", tabJustification),
      connectionButton ("Connection", "Connect", tabJustification)
{
    for (auto* page :
         std::initializer_list<juce::Component*>{&connectionPage, &drivePage, &ramPage, &trackPage})
        addChildComponent (*page);

    for (auto* button :
         std::initializer_list<juce::Button*>{&driveButton, &ramButton, &trackButton, &connectionButton})
        addAndMakeVisible (*button);

    // The state is read at the click, not when the handler is set, so a device tab clicked while
    // disconnected opens the Connection page instead.
    driveButton.onClick = [this] { selectTab (isConnected() ? driveTab : connectionTab); };
    ramButton.onClick = [this] { selectTab (isConnected() ? ramTab : connectionTab); };
    trackButton.onClick = [this] { selectTab (isConnected() ? trackTab : connectionTab); };
    connectionButton.onClick = [this] { selectTab (connectionTab); };

    selectTab (connectionTab);
    context.elektronDeviceManager->addListener (this);
}

ElektronSidebar::~ElektronSidebar()
{
    context.elektronDeviceManager->removeListener (this);
}

bool ElektronSidebar::isConnected() const
{
    return context.elektronDeviceManager->getState() == ElektronDevice::kConnected;
}

// Does not check that a device tab fits the connection state; the callers do. A value other than
// the three device tabs shows the Connection page, though selectedTab keeps the value given.
void ElektronSidebar::selectTab (int tabIndex)
{
    selectedTab = tabIndex;

    for (auto* button :
         std::initializer_list<juce::Button*>{&driveButton, &ramButton, &trackButton, &connectionButton})
        button->setToggleState (false, juce::dontSendNotification);

    const auto notConnected = !isConnected();

    for (auto* button : {&driveButton, &ramButton, &trackButton})
    {
        button->setGreyed (notConnected);
        button->repaint();
    }

    for (auto* page :
         std::initializer_list<juce::Component*>{&connectionPage, &drivePage, &ramPage, &trackPage})
        page->setVisible (false);

    switch (tabIndex)
    {
        case driveTab:
            driveButton.setToggleState (true, juce::dontSendNotification);
            drivePage.setVisible (true);
            drivePage.getTree().refresh();
            break;
        case ramTab:
            ramButton.setToggleState (true, juce::dontSendNotification);
            ramPage.setVisible (true);
            ramPage.refresh();
            break;
        case trackTab:
            trackButton.setToggleState (true, juce::dontSendNotification);
            trackPage.setVisible (true);
            trackPage.refresh();
            break;
        default:
            connectionButton.setToggleState (true, juce::dontSendNotification);
            connectionPage.setVisible (true);
            break;
    }
}

// A lost connection resets selectedTab to connectionTab, and that value on a connected device is
// taken as a fresh connection: with Drive shown, a disconnect stores 0 and the reconnect opens
// Track, not Drive. selectTab() refreshes the page it opens, so that case needs no refresh of its
// own.
void ElektronSidebar::refreshCurrentTab()
{
    if (!isConnected())
    {
        selectTab (connectionTab);
        return;
    }

    switch (selectedTab)
    {
        case connectionTab:
            selectTab (trackTab);
            break;
        case driveTab:
            drivePage.getTree().refresh();
            break;
        case ramTab:
            ramPage.refresh();
            break;
        default:
            trackPage.refresh();
            break;
    }
}

void ElektronSidebar::elektronMidiPortsChanged (bool, bool deviceConnected, bool preferredPortsFound)
{
    connectionPage.refreshPortLists();

    // While a device is connected and no preferred ports were found, a port change refills the
    // port boxes but leaves the current page alone.
    if (preferredPortsFound || !deviceConnected)
        refreshCurrentTab();
}

void ElektronSidebar::paint (juce::Graphics& g)
{
    g.fillAll (SvColours::sidebarHeadingBg);
}

void ElektronSidebar::resized()
{
    auto area = getLocalBounds();
    auto bar = area.removeFromTop (juce::jmin (35, area.getHeight()));
    // Both trims are limited by the width before trimming, so the bar cannot go negative: 15 px
    // lose 10 at the left and 5 at the right.
    bar = bar.withTrimmedLeft (juce::jmin (10, bar.getWidth()))
              .withTrimmedRight (juce::jmin (10, juce::jmax (0, bar.getWidth() - 10)));

    // Each button takes its share of what the earlier ones left, so rounding leaves no gap at the
    // right: 283 px give 70, 71, 71 and 71.
    const auto width = bar.getWidth();
    const auto drive = width / 4;
    const auto ram = (width - drive) / 3;
    const auto track = (width - drive - ram) / 2;
    driveButton.setBounds (bar.removeFromLeft (drive));
    ramButton.setBounds (bar.removeFromLeft (ram));
    trackButton.setBounds (bar.removeFromLeft (track));
    connectionButton.setBounds (bar);

    for (auto* page :
         std::initializer_list<juce::Component*>{&connectionPage, &drivePage, &ramPage, &trackPage})
        page->setBounds (area);
}
