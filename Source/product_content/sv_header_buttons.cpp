/*
 * Paints the icon and text buttons of a product or collection header and carries out their clicks.
 * The icon buttons load their drawables once, in the constructor, and each paint recolours a copy
 * through HeaderButtons::drawIcon(). Clicks run on the message thread and go through the shared
 * services, doing nothing when the one they need is null. Following a collection or adding a
 * favourite pack also posts messages that bring up the sidebar. Copying a link is the one action
 * that leaves the message thread: a pool job asks for the link and linkArrived() takes the answer.
 */
#include "sv_header_buttons.h"

#include <api/sv_api.h>
#include <browser/sv_browser_actions.h>
#include <collections/sv_collections.h>
#include <collections/sv_pack_favourites.h>
#include <collections_views/sv_favourites_sidebar.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_thread_pool.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_asset_drawables.h>

#include <cmath>

namespace
{
/** The hover colour of the white icon buttons: their colour made 0.2 brighter. */
juce::Colour hoverColour (juce::Colour colour, bool isMouseOver)
{
    return isMouseOver ? colour.brighter (0.2f) : colour;
}

/** The links of the web service, as the collections helper asks for them. */
CopyLinkToClipboardButton::LinkSource linkSourceOf (SonivaultApi* api)
{
    // Holds the client pointer by value and nothing of the button, since the function is run from
    // a pool job. The link stays empty when there is no client, and linkArrived() takes an empty
    // link as failure.
    return [api] (const juce::Uuid& collection)
    {
        juce::String link;

        if (api != nullptr)
            api->shareCollection (collection, link);

        return link;
    };
}

void postSidebarMessages (SimpleMessageManager* bus, bool packs)
{
    if (bus == nullptr)
        return;

    // Two messages go out in this order: the first names the sidebar to show, the second selects
    // its tab for packs or collections.
    bus->post<HeaderButtons::ShowSidebarMessage> (HeaderButtons::collectionsSidebar());

    if (packs)
        bus->post<HeaderButtons::PackMadeFavouriteMessage>();
    else
        bus->post<HeaderButtons::CollectionFollowedMessage>();
}

// The dock that shows the tabs these messages switch to must read the same numbers.
static_assert (HeaderButtons::PackMadeFavouriteMessage::identifier ==
               FavouriteCollectionsAndPacksSidebar::ShowFavouritePacks::identifier);
// If either number changes alone, the build stops here instead of the message silently no longer
// matching.
static_assert (HeaderButtons::CollectionFollowedMessage::identifier ==
               FavouriteCollectionsAndPacksSidebar::ShowCollections::identifier);
} // namespace

//==============================================================================
const juce::Identifier& HeaderButtons::collectionsSidebar()
{
    // Built at the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const juce::Identifier name ("collections");
    return name;
}

// Perceived brightness: green weighs most and blue least, and the weights add up to 1, so white
// gives 1 and a grey gives its own level. Pure green comes to about 0.83 and counts as bright;
// pure red, at about 0.49, and pure blue, at about 0.26, do not. Alpha plays no part.
bool HeaderButtons::isBrightColour (juce::Colour colour)
{
    const auto r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
    return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) >= 0.5f;
}

void HeaderButtons::drawIcon (juce::Graphics& g, const juce::Drawable* icon, juce::Colour colour,
                              juce::Rectangle<float> area)
{
    // A button whose icon could not be loaded stays blank here instead of failing in its paint.
    if (icon == nullptr || area.isEmpty())
        return;

    // The loaded drawable stays black, so that the next colour can replace its black again.
    const auto copy = icon->createCopy();
    // Only parts that are exactly black take the colour; anything else in the drawing keeps its
    // own.
    copy->replaceColour (juce::Colours::black, colour);
    // The icon is scaled to fit and keeps its proportions, so a button that is not square leaves
    // margins rather than stretching it.
    copy->drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
}

//==============================================================================
HeaderIconButton::HeaderIconButton (const juce::String& name, const SystemContext& servicesToUse,
                                    juce::Colour initialColour)
    : juce::Button (name), services (servicesToUse), iconColour (initialColour)
{
}

HeaderIconButton::~HeaderIconButton() = default;

void HeaderIconButton::setIconColour (juce::Colour newColour)
{
    iconColour = newColour;
    repaint();
}

std::unique_ptr<juce::Drawable> HeaderIconButton::loadIcon (const juce::String& fileName)
{
    return zel::loadAssetDrawable (HeaderButtons::iconFolder, fileName);
}

//==============================================================================
ProductHeaderMoreLessButton::ProductHeaderMoreLessButton() : colour (SvColours::productTitleFg)
{
    setName ("ProductHeaderMoreLessButton");
}

ProductHeaderMoreLessButton::~ProductHeaderMoreLessButton() = default;

void ProductHeaderMoreLessButton::setIconColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

// The hover shade moves away from the button's own brightness: a bright colour is darkened with
// translucent black, a dark one lightened with translucent white. It therefore shows on either
// kind of header.
juce::Colour ProductHeaderMoreLessButton::getPaintColour (bool isMouseOver) const
{
    if (!isMouseOver)
        return colour;

    const auto overlay = HeaderButtons::isBrightColour (colour) ? juce::Colours::black : juce::Colours::white;
    // The cast selects the overload that reads alpha as 0 to 255; a float would be read as 0 to 1.
    return colour.overlaidWith (overlay.withAlpha ((juce::uint8)hoverOverlayAlpha));
}

void ProductHeaderMoreLessButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const auto w = getWidth(), h = getHeight();
    g.setColour (getPaintColour (isMouseOverButton));
    // The 2 pixel stroke is centred on the rectangle's edge. The inset of 1 keeps it whole: at a
    // width of 60 the edges lie at 1 and 59 and the stroke covers 0 to 60.
    g.drawRoundedRectangle (juce::Rectangle<int> (1, 1, w - 2, h - 2).toFloat(), 3.0f, 2.0f);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    // The word names what a click will do, so the switched-on state reads "Less". The text area is
    // 1 pixel shorter than the button, which lifts the word slightly.
    g.drawText (getToggleState() ? "Less" : "More", juce::Rectangle<int> (0, 0, w, h - 1),
                juce::Justification::centred, true);
}

//==============================================================================
FollowCollectionButton::FollowCollectionButton (const SystemContext& servicesToUse)
    : HeaderIconButton ("Follow Collection Button", servicesToUse, SvColours::collectionSearchIconFg),
      followedIcon (loadIcon ("favourite_collection_on.svg")),
      notFollowedIcon (loadIcon ("favourite_collection_off.svg"))
{
    // Together with the next line this leaves the keyboard focus where it was, whether the user
    // tabs or clicks.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

FollowCollectionButton::~FollowCollectionButton() = default;

// Has to be called for each collection shown, as clicked() acts on the id stored here. With no
// store, no row or a deleted row the collection counts as not followed.
void FollowCollectionButton::refreshFollowState (const juce::Uuid& collectionToShow)
{
    collection = collectionToShow;
    const auto row = services.collections != nullptr ? services.collections->getCollectionRow (collection)
                                                     : std::optional<SvCollectionRow>();
    followed = row.has_value() && !row->deleted && row->favourited;
    repaint();
}

void FollowCollectionButton::paintButton (juce::Graphics& g, bool, bool)
{
    HeaderButtons::drawIcon (g, followed ? followedIcon.get() : notFollowedIcon.get(), getIconColour(),
                             getLocalBounds().toFloat());
}

void FollowCollectionButton::clicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Without the helper nothing would follow or unfollow, so the heart keeps telling the truth.
    auto* utils = services.getCollectionsUtils();

    if (utils == nullptr)
        return;

    // The shown state flips at once, without waiting for the store; the next refreshFollowState()
    // replaces it with what the store says.
    followed = !followed;
    utils->setFollowing (collection, followed);

    // Only following brings up the sidebar; unfollowing leaves the user's view alone.
    if (followed)
        postSidebarMessages (services.messageManager, false);

    repaint();
}

//==============================================================================
FavouritePackButton::FavouritePackButton (const SystemContext& servicesToUse)
    : HeaderIconButton ({}, servicesToUse, SvColours::collectionSearchIconFg),
      favouriteIcon (loadIcon ("favourite_collection_on.svg")),
      notFavouriteIcon (loadIcon ("favourite_collection_off.svg"))
{
}

FavouritePackButton::~FavouritePackButton() = default;

// Keeps a copy, so a later change to the product's record reaches the button only through another
// call.
void FavouritePackButton::setRecord (const AdvancedProductDatabase::Record& newRecord)
{
    record = newRecord;
    repaint();
}

// Asked of the store each time and not cached, so a repaint is enough to show a change made
// elsewhere. A product id of -1 stands for no product.
bool FavouritePackButton::isFavourite() const
{
    return record.productId != -1 && services.packFavourites != nullptr &&
           services.packFavourites->isFavourite (record.productId);
}

void FavouritePackButton::paintButton (juce::Graphics& g, bool, bool)
{
    // With no product there is no heart at all, rather than an empty one that could not be clicked
    // to any effect.
    if (record.productId == -1)
        return;

    HeaderButtons::drawIcon (g, isFavourite() ? favouriteIcon.get() : notFavouriteIcon.get(), getIconColour(),
                             getLocalBounds().toFloat());
}

void FavouritePackButton::clicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (record.productId == -1 || services.packFavourites == nullptr)
        return;

    // The store decides the direction of the click, not the icon last painted, so a favourite
    // added elsewhere in the meantime is removed and not added twice.
    if (isFavourite())
    {
        services.packFavourites->removeFavourite (record.productId);
    }
    else
    {
        services.packFavourites->addFavourite (record.productId);
        // Posted after the pack is stored, and only when adding; a removal does not open the
        // sidebar.
        postSidebarMessages (services.messageManager, true);
    }

    // The paint asks isFavourite() again, so the heart shows what the store now holds.
    repaint();
}

//==============================================================================
ToggleSharedStatusButton::ToggleSharedStatusButton (const SystemContext& servicesToUse)
    : HeaderIconButton ("ToggleSharedStatusButton", servicesToUse, juce::Colours::white),
      privateIcon (loadIcon ("collectionPrivate.svg")), publicIcon (loadIcon ("collectionPublic.svg"))
{
}

ToggleSharedStatusButton::~ToggleSharedStatusButton() = default;

void ToggleSharedStatusButton::setCollection (const juce::Uuid& newCollection, int sharingState)
{
    collection = newCollection;
    // Any state other than the public one is shown as private.
    publicFlag = sharingState == SvCollectionRow::publicVisibility;
    // The tooltip describes what a click would do, so it is the opposite of the word on the
    // button.
    setTooltip (publicFlag ? "Make your collection private"
                           : "Make your collection public so other Sonivault users can find it via search");
    repaint();
}

void ToggleSharedStatusButton::setPublic (bool isPublic)
{
    // For a change of state alone; the collection id that clicked() uses stays.
    publicFlag = isPublic;
    repaint();
}

void ToggleSharedStatusButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    const auto w = getWidth(), h = getHeight();
    // The cap keeps the icon column inside the button, so the width left for the word is never
    // negative.
    const auto iconWidth = juce::jmin (iconWidthProportion * (float)w, (float)w);

    // The globe is drawn narrower than the padlock, so that both words start at the same place.
    const auto gap = juce::jmin (iconWidth, publicFlag ? 6.0f : 2.0f);
    // If the icon column is 24 wide, for example, the globe gets 18 and the padlock 22, while
    // either word starts at 24.
    HeaderButtons::drawIcon (g, publicFlag ? publicIcon.get() : privateIcon.get(), getIconColour(),
                             {0.0f, 0.0f, iconWidth - gap, (float)h});

    g.setFont (juce::Font (15.0f));
    // Only the word reacts to the pointer; the icon above is drawn in the plain colour.
    g.setColour (hoverColour (getIconColour(), isMouseOverButton));
    g.drawText (publicFlag ? "Public" : "Private",
                juce::Rectangle<float> (iconWidth, 0.0f, w - iconWidth, (float)h),
                juce::Justification::centredLeft, false);
}

// The flag is not flipped here, unlike in the follow button. The word changes when setCollection()
// or setPublic() reports the new state, so a toggle that does not take place leaves the button as
// it was.
void ToggleSharedStatusButton::clicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* utils = services.getCollectionsUtils())
        utils->toggleShared (collection);
}

//==============================================================================
CopyLinkToClipboardButton::Acknowledgement::Acknowledgement()
{
    setName ("Copied link to clipboard");
    // The box lies over the header for a while and must not swallow clicks meant for what is below
    // it.
    setInterceptsMouseClicks (false, false);
    setSize (width, height);
}

CopyLinkToClipboardButton::Acknowledgement::~Acknowledgement() = default;

void CopyLinkToClipboardButton::Acknowledgement::timerCallback()
{
    // A JUCE timer repeats until stopped, so this makes it fire once. The box is only hidden: the
    // button still owns it until the next copy or its own end.
    stopTimer();
    setVisible (false);
}

void CopyLinkToClipboardButton::Acknowledgement::paint (juce::Graphics& g)
{
    g.setColour (SvColours::dialogBg);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
    g.setColour (SvColours::dialogTextBody);
    g.drawText ("Copied link to clipboard", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
CopyLinkToClipboardButton::CopyLinkToClipboardButton (const SystemContext& servicesToUse, LinkSource source,
                                                      HideTimer timer)
    : HeaderIconButton ("Copy Collection Link To Clipboard Button", servicesToUse, juce::Colours::white),
      icon (loadIcon ("copyLink.svg")),
      linkSource (source != nullptr ? std::move (source) : linkSourceOf (servicesToUse.apiClient)),
      hideTimer (timer != nullptr ? std::move (timer)
                                  : HideTimer ([] (Acknowledgement& box, int ms) { box.startTimer (ms); }))
{
}

CopyLinkToClipboardButton::~CopyLinkToClipboardButton()
{
    // A request in flight is only told to stop, never waited for: its answer finds no owner.
    if (services.threadPool != nullptr)
        services.threadPool->signalJobsForOwnerShouldExit (this);
}

// In the parent's coordinates, because the box is added to the parent and not to the button. It is
// centred on the button horizontally and offset vertically from its centre.
juce::Rectangle<int> CopyLinkToClipboardButton::getAcknowledgementBounds() const
{
    const auto centre = getBounds().getCentre();
    return {centre.x - Acknowledgement::width / 2, centre.y + acknowledgementOffset, Acknowledgement::width,
            Acknowledgement::height};
}

void CopyLinkToClipboardButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    HeaderButtons::drawIcon (g, icon.get(), hoverColour (getIconColour(), isMouseOverButton),
                             getLocalBounds().toFloat());
}

void CopyLinkToClipboardButton::clicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    SV_LOG_EVENT ({}, Criticality::info, "user shared collection").post();

    if (services.threadPool == nullptr)
        return;

    // The button may be given another collection while the request runs, so the job and its answer
    // keep the id that was clicked.
    const auto requested = collection;
    auto& pool = *services.threadPool;
    // The first lambda works on copies alone, because it can still be running when the button is
    // gone. The second uses this and belongs to the button as the job's owner, which is what lets
    // the destructor call it off.
    pool.addJob (makeLambdaJob (
        pool, this, "get collection sharing URL job",
        [source = linkSource, requested] { return source (requested); },
        [this, requested] (juce::String link) { linkArrived (requested, link); }));
}

// The id serves the log entry only; the link is copied even if the button shows another collection
// by now.
void CopyLinkToClipboardButton::linkArrived (const juce::Uuid& requested, const juce::String& link)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Copying an empty text would wipe what the user had on the clipboard, and saying that the
    // link was copied would then be untrue.
    if (link.isEmpty())
    {
        SV_LOG_EVENT ({}, Criticality::warning, "No sharing link came for the collection")
            .withUuid (requested)
            .post();
        return;
    }

    juce::SystemClipboard::copyTextToClipboard (link);
    showAcknowledgement();
}

void CopyLinkToClipboardButton::showAcknowledgement()
{
    // A second copy replaces the box of the first. The old one leaves its parent and stops its
    // timer as it is destroyed, so the new one gets its full time.
    acknowledgement = std::make_unique<Acknowledgement>();
    hideTimer (*acknowledgement, Acknowledgement::showMs);

    // A child of the button would be clipped to the button's small bounds, so the box goes to the
    // parent. Without a parent it is made but not shown.
    if (auto* parent = getParentComponent())
    {
        parent->addAndMakeVisible (*acknowledgement);
        acknowledgement->setBounds (getAcknowledgementBounds());
    }
}

//==============================================================================
EditOrDeleteCollectionMenuButton::EditOrDeleteCollectionMenuButton (const SystemContext& servicesToUse)
    : HeaderIconButton ("Edit/Delete Collection menu button", servicesToUse, juce::Colours::white),
      icon (loadIcon ("3dots.svg"))
{
}

EditOrDeleteCollectionMenuButton::~EditOrDeleteCollectionMenuButton() = default;

// Built anew for each click, so the entries match the collection and its row at that moment.
juce::PopupMenu EditOrDeleteCollectionMenuButton::createMenu() const
{
    // The entries reach the helper when chosen: the menu may outlive the button.
    const auto context = services;
    const auto id = collection;
    juce::PopupMenu menu;

    menu.addItem ("Edit Collection",
                  [context, id]
                  {
                      // Looked up when the entry is chosen, as the helper may have gone while the
                      // menu was open.
                      if (auto* utils = context.getCollectionsUtils())
                          utils->showEditDialog (id, 0);
                  });

    const auto row = services.collections != nullptr ? services.collections->getCollectionRow (id)
                                                     : std::optional<SvCollectionRow>();
    // Either sign is enough: the mark in the row or the id the store gives for the favourites. The
    // store is reached only after the row is known to exist, which implies that the store is not
    // null. A collection without a row does not count as the favourites list.
    const bool isFavouritesList =
        row.has_value() &&
        (row->userFavouritesList || id == services.collections->getUserFavouritesCollectionId());

    // The favourites list can be edited but gets no delete entry.
    if (!isFavouritesList)
        menu.addItem ("Delete Collection",
                      [context, id]
                      {
                          if (auto* utils = context.getCollectionsUtils())
                              utils->confirmAndDeleteCollection (id);
                      });

    return menu;
}

void EditOrDeleteCollectionMenuButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool)
{
    HeaderButtons::drawIcon (g, icon.get(), hoverColour (getIconColour(), isMouseOverButton),
                             getLocalBounds().toFloat());
}

// Returns while the menu is still open; the work is done later by the entries' own functions.
void EditOrDeleteCollectionMenuButton::clicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
}
