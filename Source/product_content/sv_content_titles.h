#pragma once

#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <foundation/sv_lazy_data.h>
#include <ui/sv_drawable_image.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class BackgroundLoadingRemoteImage;

//==============================================================================
/** The width a string takes laid out on one line (no width limit to speak of) at that height:
    the width of the union of its line bounds plus 1, rounded to the nearest whole pixel.
*/
int measureAttributedTextWidth (const juce::AttributedString& text, float height);

/** measureAttributedTextWidth() of the text in one font and justification. */
int measureTextWidth (const juce::String& text, const juce::Font& font, juce::Justification justification,
                      float height);

//==============================================================================
/**
    The title block of a product or collection page header: the name in large type, room for the
    favourite or follow button right after it, and a line of links below.

    A title watches its own copy of the page's record and rebuilds itself whenever that record
    changes; the header also hands it a fresh copy at each of its own refreshes (setRecord()).
    Every record read takes the holder's lock and the value's own lock (LazyData::get()).

    Message thread only.
*/
class ContentTitle : public juce::Component
{
public:
    /** The name line's text: drawn in one font, colour and justification, cut with an ellipsis;
        a mouse release runs the click callback when one is set.
    */
    class ContentTitleTextComponent : public juce::Component
    {
    public:
        ContentTitleTextComponent();

        /** Stores what to draw and repaints. */
        void setText (const juce::String& newText, const juce::Font& newFont,
                      juce::Justification newJustification, juce::Colour newColour);

        /** Changes the colour alone, repainting when it differs. */
        void setColour (juce::Colour newColour);

        const juce::String& getText() const noexcept { return text; }
        const juce::Font& getFont() const noexcept { return font; }
        juce::Justification getJustification() const noexcept { return justification; }
        juce::Colour getColour() const noexcept { return colour; }

        /** Run on a mouse release over the component; empty means the name is not clickable. */
        std::function<void()> onClick;

        /** @internal */
        void paint (juce::Graphics& g) override;
        /** @internal */
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        juce::String text;
        juce::Font font;
        juce::Justification justification{juce::Justification::centred};
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentTitleTextComponent)
    };

    //==============================================================================
    /**
        A link drawn from an attributed string (a plain label part and a bold value part) in the
        button's colour. While the pointer is over the enabled button, a line 1 pixel high runs
        along its bottom row from the underline start to the right edge, so a link whose label is
        "by: " underlines only what follows it.
    */
    class AttributedStringButton : public juce::Button
    {
    public:
        /** @param underlineStartX  where the hover underline begins, in the button's pixels */
        explicit AttributedStringButton (float underlineStartX);

        /** Copies the string (text, justification, wrap, spacing and attributes) and repaints. */
        void setAttributedText (const juce::AttributedString& newText);

        /** The colour every part of the string is drawn in; repaints when it differs. */
        void setTextColour (juce::Colour newColour);

        const juce::AttributedString& getAttributedText() const noexcept { return text; }
        juce::Colour getTextColour() const noexcept { return colour; }
        float getUnderlineStart() const noexcept { return underlineStart; }

        /** The row the hover underline fills, or an empty one when the button has no room for it. */
        juce::Rectangle<float> getUnderlineArea() const;

        /** @internal */
        void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

        /** The alpha (of 255) of the hover underline's productTitleFg. */
        static constexpr juce::uint8 underlineAlpha = 102;

    private:
        juce::AttributedString text;
        juce::Colour colour;
        const float underlineStart;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AttributedStringButton)
    };

    //==============================================================================
    using Record = AdvancedProductDatabase::Record;

    /** @param services  copied; the title reaches the catalogue, the bus, the browser and the
                         collections through it when clicked
        @param record    the page's record, shared (the title keeps a copy of the holder)
    */
    ContentTitle (const SystemContext& services, const LazyData<Record>& record);

    /** Stops watching the record before the record copy goes. */
    ~ContentTitle() override;

    //==============================================================================
    /** The header's copy of the record at its refresh; rebuilds the title from its own holder. */
    virtual void setRecord (const Record& recordCopy) = 0;

    /** Rebuilds the texts, links and click actions from the current record and lays out. */
    virtual void refresh() = 0;

    /** Gives the title and its parts a new text colour (repainting them) when it differs. */
    virtual void setTextColour (juce::Colour newColour) = 0;

    /** Shows or hides the follow button (collections only; nothing for others). */
    virtual void setFollowButtonVisible (bool shouldBeVisible);

    //==============================================================================
    /** Set by the header's layouts: the title is 24 high instead of 28 and, for collections, the
        links line is simpler. Lays out again.
    */
    void setCompact (bool shouldBeCompact);
    bool isCompact() const noexcept { return compact; }

    juce::Colour getTextColour() const noexcept { return textColour; }
    const ContentTitleTextComponent& getTextComponent() const noexcept { return textComponent; }

    /** The area kept right after the name for the favourite or follow button (45 pixels at
        most), as the last layout left it.
    */
    juce::Rectangle<int> getButtonArea() const noexcept { return buttonArea; }

    /** The room the favourite or follow button is given after the name. */
    static constexpr int buttonRoom = 45;

    //==============================================================================
    /** The fonts of the block: the name ("Bold", 24 compact or 28), the link labels ("by: ",
        "genre: ", "Collection by: "; "Regular" 17) and the link values ("Bold" 17), all of the
        "Montserrat" family as the application embeds it.
    */
    static juce::Font getTitleFont (bool compact);
    static juce::Font getLinkLabelFont();
    static juce::Font getLinkValueFont();

    /** "by: " or "genre: " followed by a value, each in its font, both in the colour. */
    static juce::AttributedString makeLinkText (const juce::String& label, const juce::String& value,
                                                juce::Colour colour, juce::Justification justification);

protected:
    /** The record as it is now, read under the holder's locks. */
    Record readRecord() const { return record.get(); }

    /** The name line placed at the start of the first row, at most width - buttonRoom wide, and
        the button area after it; answers the first row's height (min(h, 31)).
    */
    int layoutFirstRow();

    juce::String titleText;
    LazyData<Record> record;
    LazyDataUpdateAction recordWatcher;
    juce::Colour textColour;
    bool compact = false;
    SystemContext services;
    ContentTitleTextComponent textComponent;
    juce::Rectangle<int> buttonArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentTitle)
};

//==============================================================================
/**
    A product's title block: the name, then the line "by: " + label name (a link to the label's
    store page) | "genre: " + main genre (a grid of the genre's newest products; nothing without one).
*/
class ProductTitle : public ContentTitle
{
public:
    ProductTitle (const SystemContext& services, const LazyData<Record>& record);
    ~ProductTitle() override;

    void setRecord (const Record& recordCopy) override;
    void refresh() override;
    void setTextColour (juce::Colour newColour) override;

    /** @internal */
    void resized() override;
    /** @internal */
    void paint (juce::Graphics& g) override;

    AttributedStringButton& getLabelLink() noexcept { return labelLink; }
    AttributedStringButton& getGenreLink() noexcept { return genreLink; }
    juce::Rectangle<int> getSeparatorArea() const noexcept { return separator; }

    /** Where the label link's click is said to come from in the navigation record. */
    static constexpr const char* labelLinkSource = "ProductContentBrowser ProductTitle label_link";

    /** The most products the genre link's grid lists (the newest ones). */
    static constexpr int maxGenreProducts = 2000;

private:
    void openLabelPage();
    void openGenreGrid();

    AttributedStringButton labelLink{22.0f}, genreLink{0.0f};
    int labelId = -1;
    juce::String mainGenre;
    juce::Rectangle<int> separator;
    Record recordCopy; // what the header last handed over (the favourite button's record)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductTitle)
};

//==============================================================================
/**
    A collection's title block: the name, then the author's picture, a playlist icon and
    "Collection by: " + the author. For the user's own collection (not the favourites list) the
    name opens the edit dialog and the author line opens the user's account page on the web site.
    In the compact header the picture and the icon are left out and the author line sits at the
    top of its row.
*/
class CollectionTitle : public ContentTitle, private SvDrawableImage::Listener
{
public:
    /** Paints the playlist icon (-952) in its bounds, its black replaced by the colour. */
    class PlaylistIconComponent : public juce::Component
    {
    public:
        PlaylistIconComponent();

        void setColour (juce::Colour newColour);
        juce::Colour getColour() const noexcept { return colour; }

        /** @internal */
        void paint (juce::Graphics& g) override;

        static constexpr int iconId = -952;

    private:
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaylistIconComponent)
    };

    CollectionTitle (const SystemContext& services, const LazyData<Record>& record);
    ~CollectionTitle() override;

    void setRecord (const Record& recordCopy) override;
    void refresh() override;
    void setTextColour (juce::Colour newColour) override;
    void setFollowButtonVisible (bool shouldBeVisible) override;

    /** @internal */
    void resized() override;

    AttributedStringButton& getAuthorLink() noexcept { return authorLink; }
    PlaylistIconComponent& getPlaylistIcon() noexcept { return playlistIcon; }
    BackgroundLoadingRemoteImage* getAuthorPicture() const noexcept { return authorPicture.get(); }

    /** True once the author's picture has its image: the line then makes room for it. */
    bool isAuthorPictureLoaded() const;

    /** Whether the collections store marks the collection followed (the follow button's state). */
    bool isFollowed() const noexcept { return followed; }
    bool isFollowButtonVisible() const noexcept { return followButtonVisible; }

private:
    void drawableImageChanged (SvDrawableImage* image) override;
    void openEditDialog();
    void openAccountPage();

    AttributedStringButton authorLink{0.0f};
    std::unique_ptr<BackgroundLoadingRemoteImage> authorPicture;
    PlaylistIconComponent playlistIcon;
    juce::Rectangle<int> row;
    juce::Uuid collectionId{juce::Uuid::null()};
    bool owned = false, favouritesList = false, followed = false, followButtonVisible = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionTitle)
};
