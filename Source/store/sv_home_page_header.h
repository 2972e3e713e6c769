#pragma once

#include <browser/sv_custom_url_handler.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SimpleMessageManager;

//==============================================================================
/**
    What the home page hands its header and link buttons: the message bus that links travel on
    and the internal link handler, which records the visit and posts the link there.
*/
struct HomePageContext
{
    /** The application's message bus; without one a link button does nothing. */
    SimpleMessageManager* messageBus = nullptr;

    /** The internal link handler: (bus, link, source description); the application's own unless
        replaced. Empty: links go nowhere.
    */
    std::function<void (SimpleMessageManager& bus, const juce::String& link, const juce::String& source)>
        launchLink{launchCustomUrl};
};

//==============================================================================
/**
    A rounded button that follows an internal sonivault:// link when clicked, drawn in the
    explore page header's colours with its text centred.
*/
class SvUrlButton : public juce::Button
{
public:
    /** @param context  not owned; may be null (then a click does nothing); must outlive the button */
    SvUrlButton (const HomePageContext* context, const juce::String& text, const juce::String& link);

    /** The text's width in the button's font, rounded up, plus the margin on both sides. */
    int getPreferredWidth() const;

    const juce::String& getText() const noexcept { return text; }
    const juce::String& getLink() const noexcept { return link; }
    const juce::Font& getFont() const noexcept { return font; }

    /** Hands the link to the link handler with the source "explore page header buttons". */
    void clicked() override;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Font font;
    int margin = 10;
    const HomePageContext* context;
    juce::String text;
    juce::String link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvUrlButton)
};

//==============================================================================
/**
    The header row of a home page section: a large title on the left and, on the right, up to two
    link buttons ("Packs" left of "Collections") with a "See All" caption before them.

    88 pixels high; the row sits 30 pixels below the top and 30 above the bottom, and ends 29
    pixels before the right edge. The title takes the room first, then Collections, Packs and the
    caption; what no longer fits gets width 0.
*/
class HomePageHeader : public juce::Component
{
public:
    /** @param context  handed to the link buttons; not owned, may be null */
    HomePageHeader (const HomePageContext* context, const juce::String& title, bool showAllPacks,
                    bool showAllCollections);

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getSeeAllLabel() noexcept { return seeAllLabel; }
    SvUrlButton& getCollectionsButton() noexcept { return collectionsButton; }
    SvUrlButton& getPacksButton() noexcept { return packsButton; }

    /** Draws nothing; gives both labels the header's text colour again, so that a new colour
        scheme reaches them.
    */
    void paint (juce::Graphics& g) override;

    /** @internal */
    void resized() override;

    /** The height the header gives itself. */
    static constexpr int headerHeight = 88;

private:
    const HomePageContext* context;
    bool showAllCollections, showAllPacks;
    juce::Label titleLabel{"explore_label"};
    juce::Label seeAllLabel{"see_all_label", "See All"};
    SvUrlButton collectionsButton;
    SvUrlButton packsButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePageHeader)
};

//==============================================================================
/** A thin divider between home page sections, 40 pixels high. */
class SeparatorRow : public juce::Component
{
public:
    SeparatorRow();

    /** A 1-pixel line across the full width at 35 % of the height. */
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeparatorRow)
};
