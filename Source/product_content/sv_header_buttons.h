#pragma once

#include <browser/sv_system_context.h>
#include <collections/sv_advanced_product_database.h>
#include <foundation/sv_message_manager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The small controls of a product or collection page's header and title.

    Every icon is an SVG of the assets' "collections" folder, drawn in black and recoloured with
    the button's colour when drawn, centred in its area with its proportions kept. A missing
    icon file leaves its button blank. Message thread only.
*/
namespace HeaderButtons
{
/** The folder of the assets that holds every icon of these buttons. */
inline constexpr const char* iconFolder = "collections";

/** Bus message 55: the sample browser shows the sidebar of that name. */
using ShowSidebarMessage = SimpleMessageManager::Message<55, juce::Identifier>;

/** Bus message 56: a pack was made a favourite (the collections dock shows its packs). */
using PackMadeFavouriteMessage = SimpleMessageManager::MessageNoContent<56>;

/** Bus message 57: a collection was followed (the collections dock shows its collections). */
using CollectionFollowedMessage = SimpleMessageManager::MessageNoContent<57>;

/** The sidebar that following a collection or favouring a pack brings up. */
const juce::Identifier& collectionsSidebar();

/** The colour over which the hover overlay darkens rather than lightens: perceived brightness
    sqrt (0.241 r² + 0.691 g² + 0.068 b²) of 0.5 or more, the components from 0 to 1.
*/
bool isBrightColour (juce::Colour colour);

/** Draws a copy of the icon with its black replaced by the colour, centred within the area with
    its proportions kept. Nothing for a null icon or an empty area.
*/
void drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Colour colour,
               juce::Rectangle<float> area);
} // namespace HeaderButtons

//==============================================================================
/**
    The base of the header's icon buttons: a copy of the browser's services and the colour the
    icons are drawn in.
*/
class HeaderIconButton : public juce::Button
{
public:
    /** @param services  copied; the services it points to must outlive the button */
    HeaderIconButton (const juce::String& name, const SystemContext& services, juce::Colour initialColour);
    ~HeaderIconButton() override;

    /** Stores the colour the icon is drawn in and repaints. */
    void setIconColour (juce::Colour newColour);

    /** The colour the icon is drawn in (made brighter under the mouse by some buttons). */
    juce::Colour getIconColour() const noexcept { return iconColour; }

protected:
    /** The icon file of the "collections" folder; null when it is missing or unreadable. */
    static std::unique_ptr<juce::Drawable> loadIcon (const juce::String& fileName);

    const SystemContext services;

private:
    juce::Colour iconColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderIconButton)
};

//==============================================================================
/**
    The "More"/"Less" toggle of a content header: an outlined box with the word, "Less" while
    the toggle is on (the header expanded). While the mouse is over it, its colour is overlaid
    with black at alpha 26 when bright, with white otherwise. Its header handles the clicks.
*/
class ProductHeaderMoreLessButton : public juce::ToggleButton
{
public:
    /** Named "ProductHeaderMoreLessButton", in productTitleFg, toggle off. */
    ProductHeaderMoreLessButton();
    ~ProductHeaderMoreLessButton() override;

    /** Stores the colour of the outline and the word, and repaints. */
    void setIconColour (juce::Colour newColour);

    /** The colour of the outline and the word, without the hover overlay. */
    juce::Colour getIconColour() const noexcept { return colour; }

    /** The colour it paints in: its own, or with the hover overlay while the mouse is over it. */
    juce::Colour getPaintColour (bool isMouseOver) const;

    /** The alpha (of 255) of the hover overlay. */
    static constexpr int hoverOverlayAlpha = 26;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Colour colour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductHeaderMoreLessButton)
};

//==============================================================================
/**
    The follow button of another user's collection: a filled heart while the user follows it,
    an outline otherwise. A click follows or unfollows through the collections helper; a new
    follow also brings up the "collections" sidebar (message 55) on its collections tab
    (message 57). Unfollowing posts nothing. It never takes the keyboard focus.
*/
class FollowCollectionButton : public HeaderIconButton
{
public:
    /** Named "Follow Collection Button", in collectionSearchIconFg, not following anything. */
    explicit FollowCollectionButton (const SystemContext& services);
    ~FollowCollectionButton() override;

    /** Stores the collection and reads whether the user follows it: its row is in the store, not
        deleted and marked favourited. Repaints.
    */
    void refreshFollowState (const juce::Uuid& collection);

    /** Whether the heart shows the collection as followed. */
    bool isFollowed() const noexcept { return followed; }

    /** The collection the last refreshFollowState() was given. */
    const juce::Uuid& getCollection() const noexcept { return collection; }

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    std::unique_ptr<juce::Drawable> followedIcon, notFollowedIcon;
    bool followed = false;
    juce::Uuid collection{juce::Uuid::null()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowCollectionButton)
};

//==============================================================================
/**
    The favourite button of a pack's title: a filled heart while the pack is one of the user's
    favourite packs, an outline otherwise. A click adds or removes the pack through the pack
    favourites; an addition also brings up the "collections" sidebar (message 55) on its packs
    tab (message 56), a removal posts nothing. Until it is given a product (its record's product
    id is -1) it paints nothing and ignores clicks.
*/
class FavouritePackButton : public HeaderIconButton
{
public:
    /** Unnamed, in collectionSearchIconFg, with the default record (product id -1). */
    explicit FavouritePackButton (const SystemContext& services);
    ~FavouritePackButton() override;

    /** Stores a copy of the page's record and repaints. */
    void setRecord (const AdvancedProductDatabase::Record& newRecord);

    /** The record last given; the default record (product id -1) before. */
    const AdvancedProductDatabase::Record& getRecord() const noexcept { return record; }

    /** Whether the record's pack is a favourite now; false without a product or favourites. */
    bool isFavourite() const;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    std::unique_ptr<juce::Drawable> favouriteIcon, notFavouriteIcon;
    AdvancedProductDatabase::Record record;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FavouritePackButton)
};

//==============================================================================
/**
    The switch that makes the user's own collection public or private: the padlock or the globe
    in the left 41 % of its width, the word "Private" or "Public" to its right. A click switches
    the collection through the collections helper; the new state comes back to the header with
    the collection's row.
*/
class ToggleSharedStatusButton : public HeaderIconButton
{
public:
    /** White, private, no collection. */
    explicit ToggleSharedStatusButton (const SystemContext& services);
    ~ToggleSharedStatusButton() override;

    /** Stores the collection and its sharing state (public exactly for state 1), sets the
        tooltip that says what a click does, and repaints.
    */
    void setCollection (const juce::Uuid& collection, int sharingState);

    /** Stores whether the collection is public and repaints; the tooltip stays. */
    void setPublic (bool isPublic);

    /** Whether it shows the globe and "Public". */
    bool isPublic() const noexcept { return publicFlag; }

    /** The collection a click switches. */
    const juce::Uuid& getCollection() const noexcept { return collection; }

    /** The share of its width the icon's column takes. */
    static constexpr float iconWidthProportion = 0.41f;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    std::unique_ptr<juce::Drawable> privateIcon, publicIcon;
    bool publicFlag = false;
    juce::Uuid collection{juce::Uuid::null()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleSharedStatusButton)
};

//==============================================================================
/**
    The button that puts a collection's sharing link on the clipboard, with a short "Copied link
    to clipboard" box below it once the link is there.

    A click records the usage event "user shared collection" and asks the web service for the
    link on the services' thread pool. Only when a link came and has been put on the clipboard
    does the box show (a new one replacing the last, for 3000 ms, in the button's parent); when
    none came the clipboard keeps what it held and a warning is logged.
*/
class CopyLinkToClipboardButton : public HeaderIconButton
{
public:
    //==============================================================================
    /** The acknowledgement: a 180 by 30 box in dialogBg that hides itself after 3000 ms. */
    class Acknowledgement : public juce::Component, public juce::Timer
    {
    public:
        Acknowledgement();
        ~Acknowledgement() override;

        /** Hides the box; its button deletes it with the next one or with itself. */
        void timerCallback() override;

        /** @internal */
        void paint (juce::Graphics& g) override;

        static constexpr int width = 180, height = 30;
        static constexpr int showMs = 3000;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Acknowledgement)
    };

    //==============================================================================
    /** Asks the web service for a collection's sharing link; empty when none came. Runs on a
        pool thread.
    */
    using LinkSource = std::function<juce::String (const juce::Uuid& collection)>;

    /** Starts the wait after which a new box hides itself; tests step it themselves. */
    using HideTimer = std::function<void (Acknowledgement& box, int milliseconds)>;

    /** Named "Copy Collection Link To Clipboard Button", white.
        @param linkSource  where the links come from; empty for the services' web API client
        @param hideTimer   empty for the box's own timer
    */
    explicit CopyLinkToClipboardButton (const SystemContext& services, LinkSource linkSource = {},
                                        HideTimer hideTimer = {});

    /** Takes back the link requests still running. */
    ~CopyLinkToClipboardButton() override;

    /** The collection whose link the next click asks for; a request already asked for keeps
        the collection it was asked for.
    */
    void setCollection (const juce::Uuid& newCollection) { collection = newCollection; }
    const juce::Uuid& getCollection() const noexcept { return collection; }

    /** The box shown after the last copy, or null before the first. */
    Acknowledgement* getAcknowledgement() const noexcept { return acknowledgement.get(); }

    /** Where the box goes in the parent: centred horizontally on the button, its top 25 pixels
        below the button's vertical centre.
    */
    juce::Rectangle<int> getAcknowledgementBounds() const;

    /** How far below the button's centre the box's top sits. */
    static constexpr int acknowledgementOffset = 25;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    void linkArrived (const juce::Uuid& requested, const juce::String& link);
    void showAcknowledgement();

    std::unique_ptr<juce::Drawable> icon;
    const LinkSource linkSource;
    const HideTimer hideTimer;
    juce::Uuid collection{juce::Uuid::null()};
    std::unique_ptr<Acknowledgement> acknowledgement;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CopyLinkToClipboardButton)
};

//==============================================================================
/**
    The menu button of the user's own collection: three dots that open "Edit Collection" and,
    except for the user's favourites list, "Delete Collection" (which asks first).
*/
class EditOrDeleteCollectionMenuButton : public HeaderIconButton
{
public:
    /** Named "Edit/Delete Collection menu button", white. */
    explicit EditOrDeleteCollectionMenuButton (const SystemContext& services);
    ~EditOrDeleteCollectionMenuButton() override;

    /** The collection the menu's entries act on. */
    void setCollection (const juce::Uuid& newCollection) { collection = newCollection; }
    const juce::Uuid& getCollection() const noexcept { return collection; }

    /** The menu a click shows, its entries acting on the collection through the collections
        helper of the moment. "Delete Collection" is left out when the collection's row exists
        and is the user's favourites list.
    */
    juce::PopupMenu createMenu() const;

    /** @internal */
    void paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

protected:
    /** @internal */
    void clicked() override;

private:
    std::unique_ptr<juce::Drawable> icon;
    juce::Uuid collection{juce::Uuid::null()};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditOrDeleteCollectionMenuButton)
};
