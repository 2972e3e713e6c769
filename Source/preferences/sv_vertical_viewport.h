#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    A vertically scrolling list of rows with section headings, as the option pages are built:
    rows of their own heights from the top, each as wide as the list, which is always as wide as
    the viewport less the vertical scroll bar's thickness (whether the bar shows or not), so that
    rows do not jump when the bar appears. Never a horizontal bar.

    Every row added is owned and deleted with the list, last row first. Message thread.
*/
class VerticalViewport : public juce::Viewport
{
public:
    /** A section heading: bold 17 px text at the bottom left, 10 px above the row's bottom. */
    class Heading : public juce::Component
    {
    public:
        explicit Heading (const juce::String& text);

        const juce::String& getText() const noexcept { return text; }

        /** @internal */
        void paint (juce::Graphics&) override;

    private:
        const juce::String text;
    };

    /** The rows, top to bottom. */
    class VerticalViewportInner : public juce::Component
    {
    public:
        ~VerticalViewportInner() override;

        void addRow (juce::Component* row, int height);

        int getNumRows() const noexcept { return (int)rows.size(); }
        juce::Component* getRow (int index) const { return rows[(size_t)index].component.get(); }

        /** The sum of the rows' heights. */
        int getTotalHeight() const noexcept;

        /** @internal */
        void resized() override;

    private:
        struct Row
        {
            int height = 0;
            std::unique_ptr<juce::Component> component;
        };

        std::vector<Row> rows;
    };

    static constexpr int headingHeight = 46;
    static constexpr int rowHeight = 31;

    VerticalViewport();
    ~VerticalViewport() override;

    /** Appends a row (owned) of this height; the list grows to the rows' total height. */
    void addRow (juce::Component* row, int height);

    /** Appends a heading row of 46 px. */
    void addHeading (const juce::String& text);

    VerticalViewportInner& getInner() noexcept { return inner; }

    /** @internal */
    void resized() override;

private:
    VerticalViewportInner inner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VerticalViewport)
};
