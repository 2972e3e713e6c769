#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The notices: the product's legal lines, then the plug-in technology and the engines the
    program ships with, drawn as one text joined by " / ", centred and wrapped into at most ten
    lines. The about box shows it compact (larger contrast); the start-up screen shows it faint.
    Drawn into a buffered image.
*/
class CopyrightMessageComponent : public juce::Component
{
public:
    explicit CopyrightMessageComponent (juce::StringArray linesToShow);
    ~CopyrightMessageComponent() override;

    /** The eight notice lines. */
    static juce::StringArray getNoticeLines();

    /** Compact: height 14 at opacity 0.5; otherwise height 15 at opacity 0.15. */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    const juce::StringArray& getLines() const noexcept { return lines; }

    /** The font height and the opacity of mainToolbarFg the text is drawn with. */
    float getFontHeight() const noexcept { return compact ? 14.0f : 15.0f; }
    float getTextAlpha() const noexcept { return compact ? 0.5f : 0.15f; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    bool compact = false;
    juce::StringArray lines;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyrightMessageComponent)
};

//==============================================================================
/**
    The about box: "About Sonivault" with the logo, "Version <version> Build <tag>" of this build,
    the notices and a "CLOSE" button, 600 by 340. Both the title-bar button and "CLOSE" run
    closeAction, which the owner sets right after creating the window (normally to delete it,
    outside the call).
*/
class SvAboutWindow : public juce::DocumentWindow
{
public:
    class Inner : public juce::Component
    {
    public:
        explicit Inner (SvAboutWindow& owner);
        ~Inner() override;

        juce::Rectangle<int> getLogoArea() const noexcept { return logoArea; }
        juce::Rectangle<int> getVersionArea() const noexcept { return versionArea; }
        juce::TextButton& getCloseButton() noexcept { return closeButton; }
        CopyrightMessageComponent& getNotices() noexcept { return notices; }
        const juce::Drawable* getLogo() const noexcept { return logo.get(); }

        /** "Version <version>" in mainToolbarFg, then " Build <tag>" at half its opacity. */
        juce::AttributedString getVersionText() const;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        std::unique_ptr<juce::Drawable> logo;
        juce::Rectangle<int> logoArea, versionArea;
        juce::TextButton closeButton{"CLOSE"};
        CopyrightMessageComponent notices;
        SvAboutWindow& window;

        JUCE_DECLARE_NON_COPYABLE (Inner)
    };

    /** Made visible on the desktop at the content's size. */
    SvAboutWindow();
    ~SvAboutWindow() override;

    Inner& getInner() noexcept { return *content; }

    std::function<void()> closeAction;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** Runs closeAction. */
    void closeButtonPressed() override;

private:
    std::unique_ptr<Inner> content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvAboutWindow)
};
