#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zel
{
class AppOptions;
}

//==============================================================================
/**
    The panel of a first-use hint: a heading, a body text and the buttons "GOT IT" and
    "READ LATER", shown inside a HelpBox, whose bubble is its background.

    "GOT IT" stores true under the hint's option key, so that the hint is not offered again, and
    closes the box; "READ LATER" only closes it. Either button dismisses the box asynchronously:
    the box, then this panel, are deleted, and the destructor calls onClose.

    Each hint derives from this and paints its own heading and text with paintTitle() and
    paintBody(). Message thread only.
*/
class ContextHelpDialogBase : public juce::Component
{
public:
    /** Called by the destructor when set. */
    std::function<void()> onClose;

    ContextHelpDialogBase();
    ~ContextHelpDialogBase() override;

    /** The option that records that the hint was confirmed, and the store it lives in (which must
        outlive this panel; without one "GOT IT" only closes).
    */
    void setOptionKey (const juce::Identifier& key, zel::AppOptions* store);
    const juce::Identifier& getOptionKey() const noexcept { return optionKey; }

    juce::TextButton& getGotItButton() noexcept { return gotItButton; }
    juce::TextButton& getReadLaterButton() noexcept { return readLaterButton; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<int> getTextArea() const noexcept { return textArea; }

    /** Dismisses the nearest HelpBox holding this panel; nothing when there is none. */
    void dismissHelpBox();

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

protected:
    /** The heading in the title area: Montserrat Bold 20, centred left, in dialogTextHeading. */
    void paintTitle (juce::Graphics& g, const juce::String& heading);

    /** The text fitted top-left into the text area, never squeezed: plain 16, dialogTextBody. */
    void paintBody (juce::Graphics& g, const juce::String& text);

private:
    juce::Rectangle<int> textArea, titleArea;
    juce::TextButton gotItButton{"GOT IT"}, readLaterButton{"READ LATER"};
    juce::Identifier optionKey;
    zel::AppOptions* options = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextHelpDialogBase)
};

//==============================================================================
/**
    Declares one hint: its heading, text, height (every hint is 400 wide) and option key.
*/
#define SV_DECLARE_CONTEXT_HELP_DIALOG(ClassName)                                                                     \
    class ClassName : public ContextHelpDialogBase                                                                     \
    {                                                                                                                  \
    public:                                                                                                            \
        static const char* const heading;                                                                              \
        static const char* const text;                                                                                 \
        static const int height;                                                                                       \
        static const juce::Identifier optionKey;                                                                       \
        static constexpr int width = 400;                                                                              \
                                                                                                                       \
        void paint (juce::Graphics& g) override                                                                        \
        {                                                                                                              \
            paintTitle (g, heading);                                                                                   \
            paintBody (g, juce::String::fromUTF8 (text));                                                              \
        }                                                                                                              \
    };

SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogFavourites)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogSuggestedTags)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogAudioFilters)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogAutoKey)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogBuyingASound)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogExportingASound)
SV_DECLARE_CONTEXT_HELP_DIALOG (HelpDialogWhereIsMultitrack)

#undef SV_DECLARE_CONTEXT_HELP_DIALOG
