#pragma once

#include "sv_page_description.h"

#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/*
    The widgets a store page description places in a page's column or a dynamic sidebar. Every
    click that leaves a widget goes through followPageLink() with the widget's fixed source label;
    none opens anything itself. Message thread only.
*/

//==============================================================================
/**
    A grid of label logos, as many 2 : 1 entries to a row as the width allows (at least 240
    pixels each with 10 between them), growing to the height its rows need.
*/
class MainLogoGridWidget : public juce::Component
{
public:
    static constexpr const char* clickSource = "sv_pages MainLogoGridWidget click_label";

    /** One label: its logo, subtitle and title on a dark rounded box that lightens while the
        pointer is on it; a click opens the item's link.
    */
    class Entry : public juce::Component
    {
    public:
        Entry (MainLogoGridWidget& owner, const SvPageLinkableItem& item);

        const SvPageLinkableItem& getItem() const noexcept { return item; }
        juce::Component* getLogo() const noexcept { return logo.get(); }
        juce::Rectangle<int> getTitleBox() const noexcept { return titleBox; }
        juce::Rectangle<int> getSubtitleBox() const noexcept { return subtitleBox; }

        /** The box colour, lighter while hovered. */
        static juce::Colour getBoxColour (bool hovered);

        /** @internal */
        void resized() override;
        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent& e) override;

    private:
        const SvPageLinkableItem item;
        const juce::String title, subtitle; // capped for layout
        std::unique_ptr<juce::Component> logo;
        juce::Rectangle<int> titleBox, subtitleBox;
        MainLogoGridWidget& grid;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Entry)
    };

    /** Starts 30 × 800, until its first layout. */
    MainLogoGridWidget (const AppServices& services, const std::vector<SvPageLinkableItem>& items);

    /** The columns of a grid of that width: 1 up to 759 pixels, then one more per 250; 1 again
        from 12260 pixels, where the search gives up.
    */
    static int getNumColumns (int width);

    int getNumEntries() const noexcept { return entries.size(); }
    Entry* getEntry (int index) const noexcept { return entries[index]; }

    /** @internal Places the entries and sets the height; nothing for a width of 0 or less. */
    void resized() override;

private:
    const AppServices services;
    juce::OwnedArray<Entry> entries;
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainLogoGridWidget)
};

//==============================================================================
/** A large sidebar button: an icon and a label on a white box; a click opens its link. */
class LargeSidebarButton : public juce::Button
{
public:
    static constexpr const char* clickSource = "sv_pages IconTextButtonStack single_button";

    /** @param iconNumber  below -1 an icon of SvCustomIcons, otherwise a glyph of the icon font */
    LargeSidebarButton (int iconNumber, const juce::String& link, const juce::String& label,
                        SimpleMessageManager* messageBus);

    int getIconNumber() const noexcept { return iconNumber; }
    const juce::String& getLink() const noexcept { return link; }
    const juce::String& getLabel() const noexcept { return label; }

    /** @internal */
    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;
    /** @internal */
    void clicked() override;

private:
    const int iconNumber;
    const juce::String link, label;
    SimpleMessageManager* const messageBus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LargeSidebarButton)
};

/** A stack of large buttons at full width, 55 high with 5 below each: 60 per button. */
class LargeButtonBlock : public juce::Component
{
public:
    static constexpr int buttonHeight = 55, buttonGap = 5;

    LargeButtonBlock();

    /** Appends the button, shows it and lays the block out again. */
    void addButton (std::unique_ptr<juce::Button> button);

    int getNumButtons() const noexcept { return buttons.size(); }
    juce::Button* getButton (int index) const noexcept { return buttons[index]; }

    /** @internal */
    void resized() override;

private:
    void layOut();

    bool layingOut = false;
    juce::OwnedArray<juce::Button> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LargeButtonBlock)
};

/** The buttons a page describes: one per item, its title as label and its icon name's icon
    (number 0 when the icon registry has no such name).
*/
class SvConfigurableButtonBlock : public LargeButtonBlock
{
public:
    SvConfigurableButtonBlock (const AppServices& services, const std::vector<SvPageLinkableItem>& items);
};

/** The two fixed buttons that search the free and the exclusive content. */
class FreeAndExclusiveLinks : public LargeButtonBlock
{
public:
    static constexpr int freeContentIcon = -951, exclusiveContentIcon = 61445;

    explicit FreeAndExclusiveLinks (const AppServices& services);
};

//==============================================================================
/**
    A help article: its title, and, once clicked open, its text with a "read more" link to the
    whole article. Every click on it opens or closes it. The texts are built again when the
    colours change (bus message 3).
*/
class SvSupportArticle : public juce::Component
{
public:
    static constexpr const char* readMoreSource = "support_article";

    /** The "read more" link: right-justified text that darkens while hovered. */
    class ReadMore : public juce::Button
    {
    public:
        ReadMore();

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    };

    SvSupportArticle (const AppServices& services, const SvPageLinkableItem& item);
    ~SvSupportArticle() override;

    bool isExpanded() const noexcept { return expanded; }
    ReadMore& getReadMore() noexcept { return readMore; }

    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal Opens or closes the article. */
    void mouseUp (const juce::MouseEvent& e) override;

private:
    void rebuildTexts();
    void layOut();

    bool expanded = false, layingOut = false;
    const SvPageLinkableItem item;
    juce::TextLayout titleLayout, bodyLayout;
    juce::AttributedString titleText, bodyText;
    ReadMore readMore;
    const AppServices services;
    std::unique_ptr<SimpleMessageManager::Handler> coloursChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvSupportArticle)
};

//==============================================================================
/**
    A product's banner: a background picture and colour, a foreground picture at the right (only
    in widgets wider than 900 pixels), the title and description, and the buttons "DOWNLOAD" and
    "FIND OUT MORE". Made 385 high.
*/
class SvPagesProductTitleWidget : public juce::Component, private juce::Button::Listener
{
public:
    static constexpr const char* downloadSource = "sv_pages SvPagesProductTitleWidget download";
    static constexpr const char* findOutMoreSource = "sv_pages SvPagesProductTitleWidget find_out_more";
    static constexpr int widgetHeight = 385;

    /** What the page describes, from the widget's attributes. */
    struct Title
    {
        juce::String backgroundImage;  ///< "bgimage"
        juce::Colour backgroundColour; ///< "bgcolour", "#RRGGBB", made opaque
        juce::String title;            ///< "title"
        juce::String foregroundImage;  ///< "fgimage"
        juce::String downloadUrl;      ///< "download_url"
        juce::String findOutMoreUrl;   ///< "findoutmore_url"
        juce::String description;      ///< "description"

        static Title fromRow (const SvPageDescription::Row& row);
    };

    SvPagesProductTitleWidget (const AppServices& services, const Title& title);
    ~SvPagesProductTitleWidget() override;

    juce::Component* getBackgroundImage() const noexcept { return backgroundImage.get(); }
    juce::Component* getForegroundImage() const noexcept { return foregroundImage.get(); }
    juce::TextButton& getDownloadButton() noexcept { return download; }
    juce::TextButton& getFindOutMoreButton() noexcept { return findOutMore; }
    juce::Rectangle<int> getTitleBox() const noexcept { return titleBox; }
    juce::Rectangle<int> getDescriptionBox() const noexcept { return descriptionBox; }

    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void paintOverChildren (juce::Graphics& g) override;

private:
    void buttonClicked (juce::Button* button) override;

    const Title title;
    const AppServices services;
    juce::TextButton download{"DOWNLOAD"}, findOutMore{"FIND OUT MORE"};
    std::unique_ptr<juce::Component> backgroundImage, foregroundImage;
    juce::Rectangle<int> titleBox, descriptionBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvPagesProductTitleWidget)
};

//==============================================================================
/**
    The short form of a product description for a box of that width: the first 300 characters
    with line breaks made blanks; whole when it measures below 1.95 widths, otherwise as many of
    its words (ten at least, each cut to 100 characters) as stay below that, followed by "...".
    Empty when even ten words do not fit or the text has no more than ten words.
*/
juce::String summariseProductDescription (const juce::String& text, const juce::Font& font, int width);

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
    here: the entry's link goes to followPageLink(), which refuses what is not a store link and
    hands the rest to the browser.
*/
class SidebarTextListWidget : public juce::Component
{
public:
    static constexpr int entryHeight = 30;

    /** One link: "N title", drawn without a background, a little darker while hovered. */
    class Entry : public juce::Button
    {
    public:
        static constexpr const char* clickSource = "sv_pages SidebarTextListWidget text_list_widget";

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
    bool layingOut = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidebarTextListWidget)
};
