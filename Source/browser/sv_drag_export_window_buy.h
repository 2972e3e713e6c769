#pragma once

#include "sv_system_context.h"
#include <ui/sv_audition_button.h>

#include <audition/sv_item_reference.h>
#include <foundation/sv_message_manager.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    The small floating window that stops a drag of items the user has not bought yet: it asks
    "Buy Sounds?" and hands the priced items to the sample browser's purchase manager.

    The window reports once, through onFinished and always asynchronously: false for "CANCEL"
    or when nothing turned out to need buying, true once "BUY" has handed the purchase over
    (whatever the purchase's own outcome later). It never deletes itself: its creator owns it and
    deletes it from onFinished, which is safe because nothing of the window is touched after the
    call.

    The user can move the window; where it was left is stored in the application options
    ("export_window_x", "export_window_y") and used for the next one. It floats outside the main
    window, so it repaints itself when the colour scheme changes (message 3 of the context's
    bus). Message thread only.
*/
class DragExportWindowBuy : public juce::TopLevelWindow, private juce::AsyncUpdater
{
public:
    /**
        Builds, places and shows the window.

        @param context     where the sample browser's purchase manager is reached; copied. Its
                           message bus, when set, must outlive the window.
        @param items       the dragged items, priced or not; copied. All of them count in the
                           "Purchase 3 sounds" line, only the priced ones are bought.
        @param onFinished  told the outcome (true when a purchase was handed over); required
        @param anchor      the component the drag came from: a stored position off its display
                           puts the window in the middle of that display. May be null.
        @param message     an extra line shown in bold below the explanation; usually empty
    */
    DragExportWindowBuy (const SystemContext& context,
                         const std::vector<ItemReference>& items,
                         std::function<void (bool purchased)> onFinished, juce::Component* anchor,
                         const juce::String& message);

    ~DragExportWindowBuy() override;

    //==============================================================================
    /** Where the window's parts go for a window of this size. */
    struct Layout
    {
        juce::Rectangle<int> title, text, message, buyButton, cancelButton;
    };

    /** The layout of a window of width by height; message is empty when there is no message.
        Pure, any thread.
    */
    static Layout computeLayout (int width, int height, bool hasMessage);

    /** The window's size: 391 × 221, or 391 × 279 with a message. */
    static juce::Rectangle<int> getWindowSize (bool hasMessage);

    /** The explanation line: "Purchase sound before exporting" for at most one item, else
        "Purchase " and the count, " sounds before exporting". Pure, any thread.
    */
    static juce::String getExplanation (size_t numItems);

    //==============================================================================
    /** "BUY" or "BUY ALL", with the summed price of the priced items. */
    AuditionButton& getBuyButton() noexcept { return buyButton; }

    /** "CANCEL". */
    AuditionButton& getCancelButton() noexcept { return cancelButton; }

    /** The items the window was opened for. */
    const std::vector<ItemReference>& getItems() const noexcept { return items; }

    //==============================================================================
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void mouseDown (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** @internal */
    void mouseUp (const juce::MouseEvent& e) override;

private:
    //==============================================================================
    void updateBuyButton();
    void buyItems();
    void finish (bool purchasedItems);
    void placeWindow (juce::Component* anchor);
    void handleAsyncUpdate() override;

    const SystemContext context;
    const std::vector<ItemReference> items;
    AuditionButton buyButton{"BUY", AuditionButton::buyKind};
    AuditionButton cancelButton{"CANCEL", AuditionButton::cancelKind};
    juce::ComponentDragger dragger;
    bool dragging = false;
    juce::Rectangle<int> titleArea, textArea, messageArea;
    std::function<void (bool)> onFinished;
    bool finished = false, purchased = false;
    const juce::String message;
    std::unique_ptr<SimpleHandlerNoContent<SimpleMessageManager::MessageNoContent<3>>> colourChangeHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragExportWindowBuy)
};
