#pragma once

#include "sv_system_context.h"
#include <ui/sv_full_screen_dialog.h>
#include <ui/sv_layout_holder.h>

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace SvMessage
{
/** The suggestions the advice dialog knows, as bits: the application option
    "advice_window_dismissed" holds the bits of those dismissed for good.
*/
enum AdviceDialogType : int
{
    addOwnSamples = 1
};
} // namespace SvMessage

//==============================================================================
/**
    The browser's "Suggestions and Advice" overlay: a panel of 500 by 150 pixels over the whole
    browser that suggests a next step once, until the user dismisses the suggestion for good.

    Anyone asks for a suggestion by posting ShowAdviceMessage and switches one off by posting
    DismissAdviceMessage. The only suggestion shown is SvMessage::addOwnSamples ("Add your own
    samples"); other types are accepted, remembered and dismissable, but never shown.

    The dialog shows and hides itself through the browser's overlay slot; its owner (the browser)
    keeps it for the browser's life. Message thread only.
*/
class SvAdviceDialog : public FullScreenDialog, private juce::Button::Listener
{
public:
    /** Bus message 39: show the suggestion of that type, unless dismissed or another overlay shows. */
    using ShowAdviceMessage = SimpleMessageManager::Message<39, SvMessage::AdviceDialogType>;

    /** Bus message 40: never show the suggestion of that type again. */
    using DismissAdviceMessage = SimpleMessageManager::Message<40, SvMessage::AdviceDialogType>;

    /**
        @param services       its message bus and options store are used; the handlers of both
                              messages are registered on the bus when it is there
        @param layoutHolder   the browser's overlay slot, where the dialog shows itself
    */
    SvAdviceDialog (const SystemContext& services, LayoutHolder& layoutHolder);
    ~SvAdviceDialog() override;

    /** Called after "SELECT FOLDER TO ADD" has closed the dialog: lets the user choose a folder
        of samples to add. Empty at construction.
    */
    std::function<void()> onSelectSampleFolder;

    //==============================================================================
    /** The handler of ShowAdviceMessage: does nothing while an overlay shows or when the type is
        dismissed; otherwise remembers the type, and shows the dialog for addOwnSamples.
    */
    void showAdvice (int type);

    /** The handler of DismissAdviceMessage and the action of "DO NOT SHOW AGAIN": adds the type's
        bits to "advice_window_dismissed". Types without a bit (0 or below) dismiss nothing.
    */
    void dismissAdvice (int type);

    /** Hides the dialog and takes it out of the overlay slot when it is the overlay there. */
    void close();

    /** True when "advice_window_dismissed" shares a bit with the type. */
    bool isDismissed (int type) const;

    //==============================================================================
    int getCurrentType() const noexcept { return currentType; }
    const juce::String& getMessage() const noexcept { return message; }
    juce::Rectangle<int> getMessageArea() const noexcept { return messageArea; }
    DialogHeader& getHeader() noexcept { return header; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getDismissButton() noexcept { return dismissButton; }
    juce::TextButton& getAcceptButton() noexcept { return acceptButton; }

protected:
    /** @internal */
    void paintContent (juce::Graphics& g, const juce::Rectangle<int>& contentArea) override;
    /** @internal */
    void layoutContent (const juce::Rectangle<int>& contentArea) override;

private:
    void buttonClicked (juce::Button* button) override;
    int readDismissedBits() const;

    const SystemContext services;
    juce::WeakReference<LayoutHolder> layoutHolder;
    juce::TextButton cancelButton{"CANCEL"};
    juce::TextButton dismissButton{"DO NOT SHOW AGAIN"};
    juce::TextButton acceptButton{"SHOW ME"};
    DialogHeader header{"Suggestions and Advice", true};
    juce::String message;
    juce::Rectangle<int> messageArea;
    int currentType = 0;
    std::unique_ptr<SimpleHandler<ShowAdviceMessage>> showHandler;
    std::unique_ptr<SimpleHandler<DismissAdviceMessage>> dismissHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAdviceDialog)
};
