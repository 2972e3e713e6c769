#pragma once

#include "sv_export_settings_window.h"

#include <functional>

//==============================================================================
/**
    "Buy Sounds?": the floating dialog that offers to buy every item on the session's tracks
    that must be bought ("BUY ALL", with the total price), only the current track's item
    ("BUY ONE", with its price), or nothing ("CANCEL").

    It follows the session while it is open and closes itself when nothing is left to buy.
    Its result is delivered asynchronously, so that the owner may delete the dialog from the
    callback. Message thread only.
*/
class AuditionActionWindowBuy : public AuditionFloatingWindow,
                                private juce::AsyncUpdater,
                                private AuditionExportSession::Listener
{
public:
    /** The note shown when some tracks are sold only with their pack. */
    static juce::String getPackOnlyNote();

    static constexpr int width = 391, height = 221, heightWithNote = 279;

    /** @param options  the stored export options (the shared window position)
        @param session  the session to buy from; must outlive the dialog
        @param onClose  called once, asynchronously, after a button or refresh() closed the
                        dialog, with whether a purchase was started
        @param panel  the control that opened the dialog (its display is preferred); may be null
        @param note  an extra bold text below the question, or empty
        @param visible  shown at once
    */
    AuditionActionWindowBuy (const AuditionExportOptions& options, AuditionExportSession& session,
                             std::function<void (bool purchased)> onClose, juce::Component* panel,
                             const juce::String& note, bool visible = true);
    ~AuditionActionWindowBuy() override;

    /** Called asynchronously, before onClose, when the user pressed "CANCEL". */
    std::function<void()> onCancel;

    /** Offers what the session now needs; closes the dialog when nothing is left to buy. */
    void refresh();

    bool isClosed() const noexcept { return closed; }
    bool wasPurchased() const noexcept { return purchased; }
    bool isBuyAllShown() const noexcept { return buyAllShown; }

    AuditionButton& getBuyAllButton() noexcept { return buyAll; }
    AuditionButton& getBuyOneButton() noexcept { return buyOne; }
    AuditionButton& getCancelButton() noexcept { return cancel; }

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getQuestionArea() const noexcept { return questionArea; }
    juce::Rectangle<int> getNoteArea() const noexcept { return noteArea; }

    /** The question painted: it depends on whether "BUY ALL" is offered. */
    juce::String getQuestion() const;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    void handleAsyncUpdate() override;
    void exportSessionChanged() override;
    void close (bool purchaseStarted, bool cancelled);

    AuditionExportSession& session;
    std::function<void (bool)> onCloseCallback;
    const juce::String note;
    AuditionButton buyAll{"BUY ALL", 1};
    AuditionButton buyOne{"BUY ONE", 0};
    AuditionButton cancel{"CANCEL", 2};
    bool buyAllShown = false, closed = false, purchased = false, cancelledByUser = false;
    juce::Rectangle<int> titleArea, separatorArea, questionArea, noteArea, upperSlot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionActionWindowBuy)
};
