// A picture of every header button in both states, in white on a dark header and in black on a
// light one, with the copy-link box and an own collection's cover under the mouse, written as
// "header_buttons.png" to the test output folder and checked by its pixels.

#include "header_buttons_fixture.h"

#include <ui/desktop_snapshot.h>
#include <ui/image_checks.h>

#include <product_content/sv_content_cover.h>
#include <store/sv_upload_cover_button.h>
#include <ui/sv_colour_scheme.h>

using namespace headerbuttonstest;

namespace
{
constexpr int rowHeight = 90, coverSize = 120, sheetWidth = 720;

/** One header's worth of buttons in one text colour, each state of each button side by side. */
struct ButtonRow
{
    ButtonRow (const SystemContext& services, const juce::Uuid& followed, const juce::Uuid& notFollowed,
               int favouritePack, int otherPack)
        : follow (services), notFollow (services), favourite (services), notFavourite (services),
          shared (services), notShared (services),
          copyLink (
              services, [] (const juce::Uuid&) { return juce::String ("https://sonivault.test/shared"); },
              [] (CopyLinkToClipboardButton::Acknowledgement&, int) {}),
          menu (services)
    {
        follow.refreshFollowState (followed);
        notFollow.refreshFollowState (notFollowed);

        AdvancedProductDatabase::Record record;
        record.productId = favouritePack;
        favourite.setRecord (record);
        record.productId = otherPack;
        notFavourite.setRecord (record);

        shared.setCollection (followed, SvCollectionRow::publicVisibility);
        notShared.setCollection (followed, SvCollectionRow::privateVisibility);
        less.setToggleState (true, juce::dontSendNotification);
    }

    std::vector<juce::Component*> all()
    {
        return {&more,         &less,   &follow,    &notFollow, &favourite,
                &notFavourite, &shared, &notShared, &copyLink,  &menu};
    }

    void setColour (juce::Colour colour)
    {
        more.setIconColour (colour);
        less.setIconColour (colour);

        for (HeaderIconButton* b : std::initializer_list<HeaderIconButton*>{
                 &follow, &notFollow, &favourite, &notFavourite, &shared, &notShared, &copyLink, &menu})
            b->setIconColour (colour);
    }

    /** Places the buttons left to right from x, vertically centred in the row at y. */
    void place (int x, int y)
    {
        const struct
        {
            juce::Component* button;
            int width, height;
        } sizes[] = {{&more, 57, 26},      {&less, 57, 26},         {&follow, 30, 30}, {&notFollow, 30, 30},
                     {&favourite, 30, 30}, {&notFavourite, 30, 30}, {&shared, 70, 24}, {&notShared, 70, 24},
                     {&copyLink, 30, 30},  {&menu, 20, 30}};

        for (const auto& s : sizes)
        {
            s.button->setBounds (x, y + (40 - s.height) / 2, s.width, s.height);
            x += s.width + 14;
        }
    }

    ProductHeaderMoreLessButton more, less;
    FollowCollectionButton follow, notFollow;
    FavouritePackButton favourite, notFavourite;
    ToggleSharedStatusButton shared, notShared;
    CopyLinkToClipboardButton copyLink;
    EditOrDeleteCollectionMenuButton menu;
};

/** The pixels of the area that are close to the colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    return imagecheck::countPixels (image.getClippedImage (area), [&] (juce::Colour c)
                                    { return imagecheck::coloursAreClose (c, colour, tolerance); });
}
} // namespace

TEST_F (HeaderButtonsTest, ScreenshotOfEveryButtonInDarkAndLightText)
{
    const auto followed = putCollection ("Followed", false, true).id;
    const auto notFollowed = putCollection ("Not followed", false).id;
    constexpr int favouritePack = 910031, otherPack = 910032;
    packFavourites.addFavourite (favouritePack);

    const juce::Colour darkBackground (0xff262b31), lightBackground (0xfff2f2f2);

    struct Sheet : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (dark);
            g.setColour (light);
            g.fillRect (0, rowHeight, getWidth(), rowHeight);
        }

        juce::Colour dark, light;
    } sheet;

    sheet.dark = darkBackground;
    sheet.light = lightBackground;
    sheet.setSize (sheetWidth, 2 * rowHeight);

    ButtonRow white (services, followed, notFollowed, favouritePack, otherPack);
    ButtonRow black (services, followed, notFollowed, favouritePack, otherPack);
    white.setColour (juce::Colours::white);
    black.setColour (juce::Colours::black);

    for (auto* row : {&white, &black})
        for (auto* b : row->all())
            sheet.addAndMakeVisible (b);

    white.place (10, 5);
    black.place (10, rowHeight + 5);

    // The box of a copied link, below the dark row's copy button.
    white.copyLink.triggerClick();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return white.copyLink.getAcknowledgement() != nullptr; }));
    const auto box = white.copyLink.getAcknowledgement()->getBounds();

    // An own collection's cover under the mouse, at the right across both rows.
    AdvancedProductDatabase::Record own;
    own.collectionId = juce::Uuid();
    own.owned = true;
    CoverImageComponent cover (services, own);
    sheet.addAndMakeVisible (cover);
    cover.setBounds (sheetWidth - coverSize - 20, (2 * rowHeight - coverSize) / 2, coverSize, coverSize);
    cover.mouseEnter (juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), {}, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f, 0.0f,
        0.0f, &cover, &cover, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    ASSERT_TRUE (cover.getOverlay().isVisible());

    const auto shot = svtest::snapshotOnDesktop (sheet, "header_buttons.png");
    ASSERT_TRUE (shot.isValid());

    for (auto [row, ink, background] :
         {std::tuple<ButtonRow*, juce::Colour, juce::Colour>{&white, juce::Colours::white, darkBackground},
          {&black, juce::Colours::black, lightBackground}})
    {
        SCOPED_TRACE (ink == juce::Colours::white ? "white on dark" : "black on light");

        // Every button shows in the row's colour, and nothing of the other colour.
        for (auto* b : row->all())
        {
            SCOPED_TRACE (b->getName().toStdString());
            const auto area = b->getBounds();
            EXPECT_GT (countNear (shot, area, ink), 15);
            EXPECT_EQ (countNear (shot, area,
                                  ink == juce::Colours::white ? juce::Colours::black : juce::Colours::white,
                                  10),
                       0);
        }

        // The two states of each pair look different: the word, the filled heart, the icon.
        for (auto [a, b] : {std::pair<juce::Component*, juce::Component*>{&row->more, &row->less},
                            {&row->follow, &row->notFollow},
                            {&row->favourite, &row->notFavourite},
                            {&row->shared, &row->notShared}})
        {
            const auto first = shot.getClippedImage (a->getBounds());
            const auto second =
                shot.getClippedImage (b->getBounds().withSize (a->getWidth(), a->getHeight()));
            EXPECT_FALSE (imagecheck::imagesAreEqual (first, second))
                << a->getName() << " against its other state";
        }

        // The filled heart covers more than the outline.
        EXPECT_GT (countNear (shot, row->favourite.getBounds(), ink),
                   countNear (shot, row->notFavourite.getBounds(), ink) + 40);

        // Between the buttons the header shows through.
        EXPECT_EQ (shot.getPixelAt (row->more.getRight() + 7, row->more.getBounds().getCentreY()),
                   background);
    }

    // The box: dialogBg with its words in dialogTextBody, below the dark row's copy button.
    EXPECT_EQ (box, juce::Rectangle<int> (white.copyLink.getBounds().getCentreX() - 90,
                                          white.copyLink.getBounds().getCentreY() + 25, 180, 30));
    EXPECT_GT (countNear (shot, box, SvColours::dialogBg, 2), 180 * 30 / 2);
    EXPECT_GT (countNear (shot, box, SvColours::dialogTextBody, 30), 30);

    // The pencil shows white over the cover, inside its 15 % margins (18 of 120).
    const auto overlay = cover.getOverlay().getBounds() + cover.getPosition();
    EXPECT_EQ (cover.getOverlay().getBounds(), juce::Rectangle<int> (18, 18, 84, 84));
    EXPECT_GT (countNear (shot, overlay, juce::Colours::white, 10), 100);
    EXPECT_EQ (countNear (shot, cover.getBounds().removeFromTop (18 + UploadCoverButton::iconMargin),
                          juce::Colours::white, 10),
               0);
}
