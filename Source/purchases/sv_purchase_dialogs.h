#pragma once

#include <ui/sv_action_buttons.h>
#include <ui/sv_full_screen_dialog.h>

#include <juce_gui_basics/juce_gui_basics.h>

struct SystemContext;

//==============================================================================
/**
    The question before a points purchase of a pack: "Do you want to spend", the price with the
    points icon, what is bought, and "ACCEPT" or "CANCEL". When some items of the purchase are
    only sold with their pack, a paragraph below says how many.

    The dialog buys nothing: it tells its listeners the answer. "ACCEPT" turns busy
    ("PURCHASING" with its spinner) from the click on; "CANCEL" makes it usable again. Shown as
    the browser's overlay by the purchase action manager, which owns it. Message thread only.
*/
class SvBuyItemDialog : public FullScreenDialog, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void buyItemDialogCancelled() = 0;

        /** @param dialogName  the component name of the dialog that was confirmed */
        virtual void buyItemDialogConfirmed (const juce::String& dialogName) = 0;
    };

    /** The panel's size. */
    static constexpr int contentWidth = 281, contentHeight = 182;

    /**
        @param dialogName        the name the listeners are given on "ACCEPT"
        @param points            the price to confirm
        @param confirmationText  what is bought, such as "this pack?"
        @param packOnlyCount     how many items of the purchase are only sold with their pack
    */
    SvBuyItemDialog (const juce::String& dialogName, int points, const juce::String& confirmationText,
                     int packOnlyCount);
    ~SvBuyItemDialog() override;

    /** Adds a listener once; null is ignored. Calls go from the last added to the first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    int getPoints() const noexcept { return points; }
    const juce::String& getConfirmationText() const noexcept { return confirmationText; }
    int getPackOnlyCount() const noexcept { return packOnlyCount; }

    /** The paragraph about the items sold only with their pack; empty when there are none. */
    static juce::String makePackOnlyNote (int packOnlyCount);

    ActionButtonWithSpinner& getAcceptButton() noexcept { return acceptButton; }
    ActionButton& getCancelButton() noexcept { return cancelButton; }

    //==============================================================================
    /** @internal */
    void buttonClicked (juce::Button* button) override;

protected:
    void paintContent (juce::Graphics& g, const juce::Rectangle<int>& content) override;
    void layoutContent (const juce::Rectangle<int>& content) override;

private:
    template <typename Function> void callListeners (Function&& function);

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    ActionButtonWithSpinner acceptButton;
    ActionButton cancelButton;
    const int points;
    const juce::String confirmationText;
    const int packOnlyCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvBuyItemDialog)
};

//==============================================================================
/**
    Shown while a pack is being bought: the heading "PURCHASING PACK" over the pack's title, a
    busy "OK" and a faded "SHOW IN LIBRARY", neither of which can be clicked. setComplete()
    switches to "PURCHASE COMPLETE" with both buttons usable: "OK" closes the dialog, "SHOW IN
    LIBRARY" also asks the browser (message 20) to show the pack's first item in the library.

    Closing means telling the listeners; the purchase action manager owns the dialog and deletes
    it. Only a pack that was bought is shown finished: a failed purchase closes its progress.
    Message thread only.
*/
class SvPackPurchaseInProgressDialog : public FullScreenDialog, public juce::Button::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void packPurchaseDialogCancelled (SvPackPurchaseInProgressDialog* dialog,
                                                  const juce::String& dialogName) = 0;

        /** The user closed the finished dialog, with either button. */
        virtual void packPurchaseDialogClosed (SvPackPurchaseInProgressDialog* dialog,
                                               const juce::String& dialogName) = 0;
    };

    /** The panel's size. */
    static constexpr int contentWidth = 404, contentHeight = 205;

    /** Show this item in the user's library. */
    static constexpr int showInLibraryMessageId = 20;

    /**
        @param services   where the pack's title, the library and the message bus are found; not
                          owned, and any of its services may be missing
        @param productId  the pack being bought
    */
    SvPackPurchaseInProgressDialog (const SystemContext* services, int productId);
    ~SvPackPurchaseInProgressDialog() override;

    /** Adds a listener once; null is ignored. Calls go from the last added to the first. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** The pack has been bought: the finished look, with both buttons usable. */
    void setComplete();

    bool isComplete() const noexcept { return complete; }
    const juce::String& getHeading() const noexcept { return heading; }
    const juce::String& getProductTitle() const noexcept { return productTitle; }
    int getProductId() const noexcept { return productId; }

    ActionButton& getShowInLibraryButton() noexcept { return showInLibraryButton; }
    ActionButtonWithSpinner& getOkButton() noexcept { return okButton; }

    //==============================================================================
    /** @internal */
    void buttonClicked (juce::Button* button) override;

protected:
    void paintContent (juce::Graphics& g, const juce::Rectangle<int>& content) override;
    void layoutContent (const juce::Rectangle<int>& content) override;

private:
    template <typename Function> void callListeners (Function&& function);
    void setButtonsUsable (bool usable);

    juce::CriticalSection listenerLock;
    juce::Array<Listener*> listeners;
    const SystemContext* const services;
    ActionButton showInLibraryButton;
    ActionButtonWithSpinner okButton;
    juce::String productTitle;
    const int productId;
    juce::String heading{"PURCHASING PACK"};
    bool complete = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPackPurchaseInProgressDialog)
};
