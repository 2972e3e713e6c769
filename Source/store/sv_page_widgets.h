#pragma once

#include "sv_page_description.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/** A sidebar's heading: one line of text, 24 high, left-justified and cut with an ellipsis. */
class SidebarHeading : public juce::Component
{
public:
    static constexpr int height = 24;

    explicit SidebarHeading (const juce::String& textToShow);

    const juce::String& getText() const noexcept { return text; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    const juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarHeading)
};

//==============================================================================
/**
    A numbered column of text links, one 30-pixel entry per item. A click never opens anything
    here: the entry's link goes to launchCustomUrl(), and the browser decides what it opens.
*/
class SidebarTextListWidget : public juce::Component
{
public:
    static constexpr int entryHeight = 30;

    /** One link: "N title", drawn without a background, a little darker while hovered. */
    class Entry : public juce::Button
    {
    public:
        Entry (int number, const AppServices& services, const juce::String& link, const juce::String& title);

        int getNumber() const noexcept { return number; }
        const juce::String& getLink() const noexcept { return link; }
        const juce::String& getTitle() const noexcept { return title; }

        /** "3 Title" for the third entry. */
        juce::String getLabel() const { return juce::String (number) + " " + title; }

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
        /** @internal */
        void clicked() override;

    private:
        const int number;
        const AppServices services;
        const juce::String link, title;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Entry)
    };

    /** The height is 30 per item; the width is set by whoever places the list. */
    SidebarTextListWidget (const AppServices& services, const std::vector<SvPageLinkableItem>& items);

    int getNumEntries() const noexcept { return entries.size(); }
    Entry* getEntry (int index) const noexcept { return entries[index]; }

    /** @internal */
    void resized() override;

private:
    juce::OwnedArray<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarTextListWidget)
};
