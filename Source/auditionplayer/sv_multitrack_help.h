#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The first-use hint that tells where the multi-track editor is: a heading, a body text and the
    buttons "GOT IT" (the hint is never offered again) and "READ LATER" (it only closes).

    It draws no background of its own; the bubble that holds it does. 400 by 200 pixels.
*/
class HelpDialogWhereIsMultitrack : public juce::Component
{
public:
    static constexpr int defaultWidth = 400;
    static constexpr int defaultHeight = 200;

    static constexpr const char* heading = "Multitrack Editor";
    static constexpr const char* bodyText = "Sonivault allows you to preview multiple sounds at once.\n\n"
                                            "Click on EDIT to access the advanced multitrack features and effects.";

    /** Called by "GOT IT" before onClose, so that the hint is remembered as seen. */
    std::function<void()> onGotIt;

    /** Called by either button: the hint is to close. */
    std::function<void()> onClose;

    HelpDialogWhereIsMultitrack();

    juce::TextButton& getGotItButton() noexcept { return gotItButton; }
    juce::TextButton& getReadLaterButton() noexcept { return readLaterButton; }

    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    juce::TextButton gotItButton{"GOT IT"}, readLaterButton{"READ LATER"};
    juce::Rectangle<int> titleArea, textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpDialogWhereIsMultitrack)
};

//==============================================================================
/**
    Offers the multi-track hint, pointing at a control (the transport's edit button), at most once
    in the lifetime of this object and never once the option
    "optionHasShownHelpDialogWhereIsMultitrack" holds true. The audition player owns one, so the
    hint comes at most once per run.

    The hint sits in a bubble whose arrow points at the control, over the sample browser when the
    control is inside it, else over the control's window. A click outside the bubble does not
    close it; only its buttons do, and the bubble is deleted shortly after.

    Message thread only.
*/
class MultitrackHelp
{
public:
    /** The option that records that the user confirmed the hint with "GOT IT". */
    static inline const juce::Identifier optionKey{"optionHasShownHelpDialogWhereIsMultitrack"};

    /** The options must outlive this object; without options the hint is offered once. */
    explicit MultitrackHelp (zel::AppOptions* options);
    ~MultitrackHelp();

    /**
        Shows the hint pointing at the control, unless it was shown already by this object, the
        option is set, or the control is null or not on screen. The preferred parent is used
        when the control lies inside it. True when the hint was shown now.
    */
    bool offer (juce::Component* control, juce::Component* preferredParent);

    /** The hint on screen; null when none is. */
    HelpDialogWhereIsMultitrack* getShownDialog() const noexcept;

    /** The bubble holding the hint; null when none is on screen. */
    juce::Component* getBubble() const noexcept;

    bool wasShown() const noexcept { return shown; }

private:
    class Bubble;

    void close();

    zel::AppOptions* const options;
    std::unique_ptr<Bubble> bubble;
    bool shown = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultitrackHelp)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultitrackHelp)
};
