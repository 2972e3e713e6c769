#pragma once

#include <ui/sv_full_screen_dialog.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class GenericApi;
class LayoutHolder;
class SvAccountInformation;

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The time from a moment to the next daily reset of the free-sound allowance, which the service
    makes at 00:00 UTC: always after the moment, so between 1 ms and exactly one day (at midnight
    itself the next reset is a day away). The local time zone plays no part.
*/
juce::RelativeTime getTimeUntilFreeSoundsReset (juce::Time now);

//==============================================================================
/**
    A link drawn as bold text in the accent colour, a little contrasted while the mouse is over
    it. A click calls clickFunction, if set.
*/
class BlueButton : public juce::Button
{
public:
    explicit BlueButton (const juce::String& linkText);
    ~BlueButton() override;

    /** Called on every click; may be empty. */
    std::function<void()> clickFunction;

    /** The accent colour as drawn with the mouse over the link or not. */
    static juce::Colour getTextColour (bool isMouseOver);

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlueButton)
};

//==============================================================================
/**
    The "Account" dialog: the login e-mail with a logout link, the user name with a link to the
    account web page, cloud storage with a link to the storage folder, points, plan and the
    free-sound allowance with the time to its next reset, and three buttons to the web shop.

    The sample browser makes it once and keeps it; message 13 shows it through the browser's
    overlay slot and asks the account record for a fresh download. While shown it repaints 3 s
    after showing and then every 10 s, so a download that completes shows up; the free-sound row
    repaints every half second for its countdown. The storage row is decided once, at
    construction; every other row reads the account record each time it paints.

    Web links carry the user's token, so they go only to the browser: the log records the page's
    address without its query. Message thread only.
*/
class SvAccountInformationWindow : public FullScreenDialog, public juce::Button::Listener, public juce::Timer
{
public:
    /** Shows the window (no content). */
    using ShowAccountWindow = SimpleMessageManager::MessageNoContent<13>;

    /** Asks the sample browser to open its library page at an item. */
    using ShowItemInLibrary = SimpleMessageManager::Message<20, juce::Uuid>;

    /** The command that logs the user out. */
    static constexpr juce::CommandID logoutCommand = 101;

    /** The panel's size. */
    static constexpr int contentWidth = 510, contentHeight = 361;

    //==============================================================================
    /**
        What the window reads and drives. Every service must outlive the window; the function
        may be empty.
    */
    struct Services
    {
        /** Gives the web links, which carry the user name and token. */
        GenericApi& api;

        /** The account record the rows show; asked to refresh when the window shows. */
        SvAccountInformation& accountInformation;

        /** Takes message 13 to the window, and the window's messages 20 and 28 out. */
        SimpleMessageManager& messageBus;

        /** Runs the logout command. */
        juce::ApplicationCommandManager& commandManager;

        /** Holds the login e-mail ("username"). */
        zel::AppOptions& options;

        /** The uuid of the user's cloud storage folder; the null uuid when there is none. */
        std::function<juce::Uuid()> findCloudStorageFolder;
    };

    //==============================================================================
    /** One row's value: a component that paints its text, and perhaps a link after it. */
    class Row : public juce::Component
    {
    public:
        explicit Row (const Services& servicesToUse);
        ~Row() override;

        /** The text the row shows, as it would paint it now. */
        virtual juce::String getText() const = 0;

        /** The link after the text, or nullptr for a row without one. */
        virtual BlueButton* getLink() noexcept { return nullptr; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    protected:
        const Services& services;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    //==============================================================================
    /**
        Builds the window hidden, with its rows and buttons, and starts listening for message 13.

        @param services   copied; see Services
        @param presenter  the sample browser's overlay slot, which shows and hides the window
    */
    SvAccountInformationWindow (const Services& services, LayoutHolder& presenter);
    ~SvAccountInformationWindow() override;

    /** Shows the window through the presenter, asks for a fresh account record and starts the
        repaint timer. Message 13 calls it.
    */
    void showWindow();

    /** Hides the window through the presenter and stops the repaint timer. */
    void closeWindow();

    //==============================================================================
    /** The number of rows: six, "Email", "User name", "Storage", "Points", "Subscription" and
        "Free sounds", top to bottom.
    */
    int getNumRows() const noexcept { return (int)rows.size(); }

    /** The label painted beside a row; the index must be below getNumRows(). */
    const juce::String& getRowLabel (int index) const { return rows[(size_t)index].label; }

    /** A row's value component; the index must be below getNumRows(). */
    Row& getRow (int index) const { return *rows[(size_t)index].component; }

    /** "BUY MORE POINTS": opens the points shop, polls the account fast and closes the window. */
    juce::TextButton& getBuyPointsButton() noexcept { return buyPointsButton; }

    /** "INCREASE STORAGE": opens the account page, polls the account fast and closes the window. */
    juce::TextButton& getIncreaseStorageButton() noexcept { return increaseStorageButton; }

    /** "SETTINGS", in the primary style: as "INCREASE STORAGE". */
    juce::TextButton& getSettingsButton() noexcept { return settingsButton; }

    /** The title strip, whose close button closes the window. */
    DialogHeader& getHeader() noexcept { return header; }

    //==============================================================================
    /** @internal */
    void buttonClicked (juce::Button* button) override;

    /** Repaints, then waits 10 s for the next repaint; stops when the window no longer shows.
        Called by the timer; public so that tests can deliver a tick.
    */
    void timerCallback() override;

protected:
    /** @internal */
    void paintContent (juce::Graphics& g, const juce::Rectangle<int>& area) override;
    /** @internal */
    void layoutContent (const juce::Rectangle<int>& area) override;

private:
    //==============================================================================
    struct LabelledRow
    {
        juce::String label;
        std::unique_ptr<Row> component;
    };

    const Services services;
    LayoutHolder& presenter;
    juce::TextButton settingsButton{"SETTINGS"}, buyPointsButton{"BUY MORE POINTS"},
        increaseStorageButton{"INCREASE STORAGE"};
    SimpleHandlerNoContent<ShowAccountWindow> showHandler;
    DialogHeader header{"Account", true};
    std::vector<LabelledRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAccountInformationWindow)
};
