#pragma once

#include <foundation/sv_message_manager.h>
#include <sync/sv_account_information.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SvSidebarTabs;

//==============================================================================
/**
    The small button under the sidebar tabs with the user's points balance; a left click opens
    the account window (command 5102, "Account").

    It has two forms. Where the column is too narrow for its widest tab label plus the icon, it
    shows the account icon over the balance, thousands shortened ("12.3k"); otherwise "Account"
    over the balance with its unit ("1250 points"), the icon to the right. A balance below
    lowPointsThreshold is drawn in the warning colour "accountButtonLowPointsFg". It repaints
    when the account record changes (message 27) and when the mouse enters or leaves it.

    The account record, the command manager and the bus may be null (a balance of 0, no command,
    no repaint on change); whatever is given, and the tab column, must outlive the button.
    Message thread only.
*/
class AccountPointsSidebarTabsButton : public juce::Component, public juce::TooltipClient
{
public:
    /** The command a left click performs. */
    static constexpr juce::CommandID accountCommandID = 5102;

    AccountPointsSidebarTabsButton (SvAccountInformation* accountInformation,
                                    juce::ApplicationCommandManager* commandManager,
                                    SimpleMessageManager* bus, SvSidebarTabs& tabs);

    ~AccountPointsSidebarTabsButton() override;

    /** Below this balance the points are drawn in the warning colour; its creator sets it. */
    int lowPointsThreshold = 100;

    //==============================================================================
    /** The balance as the compact form shows it: the number below 1000, else the thousands, a
        point, the hundreds digit of the rest and "k" (12345 reads "12.3k", 12045 "12.0k").
    */
    static juce::String formatCompactPoints (int points);

    /** The balance as the wide form shows it: the number and " point" for exactly 1, else
        " points".
    */
    static juce::String formatPointsWithUnit (int points);

    /** What the button paints, spelt out so that each form can be drawn in isolation. */
    struct Appearance
    {
        int width = 0, height = 0;
        int points = 0;
        int lowPointsThreshold = 100;
        int widestTabLabelWidth = 0;
        bool isMouseOver = false;
    };

    /** True when the button of that width draws the compact form. */
    static bool isCompact (int width, int widestTabLabelWidth) noexcept;

    /** Draws the button in (0, 0, width, height) as paint() does for that appearance. */
    static void draw (juce::Graphics& g, const Appearance& appearance);

    /** The colour the balance is drawn in: the warning colour below the threshold, else the
        label colour brightened by half and made opaque.
    */
    static juce::Colour getPointsColour (const Appearance& appearance);

    //==============================================================================
    /** The account's balance now; 0 without an account record. */
    int getPoints() const;

    /** "Click to open your account window. As well as your points you have N free samples
        remaining today."
    */
    juce::String getTooltip() override;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    SvAccountInformation* account;
    juce::ApplicationCommandManager* commandManager;
    SvSidebarTabs& tabs;
    std::unique_ptr<SimpleHandlerNoContent<SvAccountInformation::AccountInformationChanged>>
        accountChangedHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountPointsSidebarTabsButton)
};
