#pragma once

#include "sv_first_steps_model.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/** A button of the tutorial, drawn by the application's look and feel from its "style". */
class FirstStepsButton : public juce::TextButton
{
public:
    explicit FirstStepsButton (const juce::String& caption) : juce::TextButton (caption) {}
    ~FirstStepsButton() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstStepsButton)
};

//==============================================================================
/** A line of bold text ("CONNECTED", "SAMPLES LOADED"), centred, on an optional rounded panel. */
class ActionCompletedLabel : public juce::Component
{
public:
    ActionCompletedLabel() = default;

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    juce::Colour backgroundColour, textColour;
    bool drawBackground = false;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionCompletedLabel)
};

//==============================================================================
/**
    A step's page below the title: the top paragraph and one row per bullet point, stacked from
    the top. Rows that no longer fit get no height; nothing scrolls.

    The page also holds the step's actionCompleted flag, cleared whenever a page is shown.
*/
class PageContentView : public juce::Component
{
public:
    /** The paragraph's text laid out for a width. */
    class TopParagraphView : public juce::Component
    {
    public:
        explicit TopParagraphView (const juce::String& paragraph) : text (paragraph) {}

        juce::TextLayout createLayout (int width) const;
        const juce::String& getText() const noexcept { return text; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
    };

    /** A wrapped text in its own colour; lets clicks through to the row beneath. */
    class SimpleTextLabel : public juce::Component
    {
    public:
        SimpleTextLabel (const juce::String& labelText, juce::Colour labelColour);

        juce::TextLayout createLayout (int width) const;
        const juce::String& getText() const noexcept { return text; }
        juce::Colour getColour() const noexcept { return colour; }

        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        juce::String text;
        juce::Colour colour;
        int styleFlags = 0;
    };

    /** A row of plain text. */
    class SimpleBulletpointView : public juce::Component
    {
    public:
        explicit SimpleBulletpointView (const TutorialBulletpoint& point);

        SimpleTextLabel& getLabel() noexcept { return label; }

        /** @internal */
        void resized() override;

    private:
        TutorialBulletpoint bulletpoint;
        SimpleTextLabel label;
    };

    /** A row that opens its link when its text is clicked; the icon beside it takes no action. */
    class LinkBulletpointView : public juce::Component
    {
    public:
        /** The link icon, fitted into a 20 x 20 square in its middle. */
        class LinkIconComponent : public juce::Component
        {
        public:
            LinkIconComponent();

            juce::Drawable* getDrawable() const noexcept { return drawable.get(); }

            /** @internal */
            void resized() override;
            /** @internal */
            void mouseDown (const juce::MouseEvent&) override {}

        private:
            std::unique_ptr<juce::Drawable> drawable;
        };

        LinkBulletpointView (PageContentView& owner, const TutorialBulletpoint& point);

        SimpleTextLabel& getLabel() noexcept { return label; }
        LinkIconComponent& getIcon() noexcept { return icon; }

        /** The text that source_description carries in the usage record of a followed link. */
        static constexpr const char* linkSource = "sv_pages LinkBulletpointView single_button";

        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void resized() override;

    private:
        PageContentView& page;
        TutorialBulletpoint bulletpoint;
        SimpleTextLabel label;
        LinkIconComponent icon;
    };

    /** A row with a text and a button that invokes the bullet's command. */
    class ActionBulletpointView : public juce::Component
    {
    public:
        ActionBulletpointView (PageContentView& owner, const TutorialBulletpoint& point);

        SimpleTextLabel& getLabel() noexcept { return label; }
        FirstStepsButton& getButton() noexcept { return button; }

        /** @internal */
        void resized() override;

    private:
        PageContentView& page;
        TutorialBulletpoint bulletpoint;
        SimpleTextLabel label;
        FirstStepsButton button;
    };

    //==============================================================================
    PageContentView (const SystemContext& context, const TutorialPage& page);
    ~PageContentView() override;

    /** Shows another page: the paragraph and rows are made anew, actionCompleted cleared. */
    void setPage (const TutorialPage& page);
    const TutorialPage& getPage() const noexcept { return currentPage; }

    bool isActionCompleted() const noexcept { return actionCompleted; }
    void setActionCompleted (bool completed) noexcept { actionCompleted = completed; }

    TopParagraphView& getTopParagraph() noexcept { return *topParagraph; }
    int getNumRows() const noexcept { return (int)rows.size(); }
    juce::Component* getRow (int index) const;

    const SystemContext& getContext() const noexcept { return context; }

    static constexpr int sideMargin = 28;
    static constexpr int minTopParagraphHeight = 61;

    /** @internal */
    void resized() override;

private:
    void rebuildContent();

    const SystemContext& context;
    TutorialPage currentPage;
    bool actionCompleted = false;
    std::vector<std::unique_ptr<juce::Component>> rows;
    std::vector<int> rowHeights;
    std::unique_ptr<TopParagraphView> topParagraph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageContentView)
};

//==============================================================================
/** The lesson's title and the close cross beside it. */
class TitleView : public juce::Component
{
public:
    /** The cross that abandons the tutorial. */
    class CloseFirstStepsButton : public juce::Component
    {
    public:
        explicit CloseFirstStepsButton (TitleView& owner) : titleView (owner) {}

        /** @internal */
        void mouseDown (const juce::MouseEvent&) override;
        /** @internal */
        void paint (juce::Graphics& g) override;

    private:
        TitleView& titleView;
    };

    TitleView (TutorialView& tutorial, const juce::String& title);

    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }

    CloseFirstStepsButton& getCloseButton() noexcept { return closeButton; }
    TutorialView& getTutorialView() noexcept { return tutorialView; }

    static constexpr int topMargin = 26;
    static constexpr int sideMargin = 27;

    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;

private:
    juce::String title;
    TutorialView& tutorialView;
    CloseFirstStepsButton closeButton{*this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TitleView)
};

/** The face the tutorial's headings and labels are drawn in: "Montserrat" Bold. */
juce::Font createFirstStepsBoldFont (float height);
