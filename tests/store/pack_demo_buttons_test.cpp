// The pack demo buttons: which addresses they follow, their layout and placement over a cover,
// their corners, and a picture of them over a 300 by 300 cover (test-output/pack_demo_buttons.png).

#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <store/sv_pack_demo_buttons.h>
#include <ui/sv_colour_scheme.h>
#include <ui/sv_custom_icons.h>
#include <zel/zel_data_folders.h>

#include <gtest/gtest.h>

namespace
{
/** Records what would have been opened; opens nothing. */
struct RecordingPackLinkOpener
{
    // Only the internal callback adds to sources, because a web link is handed over without the
    // name of its source.
    juce::StringArray internal, web, sources;

    // The callbacks capture this, so the recorder must stay where it is and outlive each copy of
    // the opener, including the one a button under test holds.
    PackLinks::Opener make()
    {
        PackLinks::Opener opener;
        opener.followInternal = [this] (const juce::String& link, const juce::String& source)
        {
            internal.add (link);
            sources.add (source);
        };
        opener.openWeb = [this] (const juce::String& link)
        {
            web.add (link);
            // Reports the web link as opened; no case here uses a callback that returns false.
            return true;
        };
        return opener;
    }
};

// Turns a kind into a word so that a failed comparison prints a name instead of a number. The line
// after the switch is reached only by a value outside the three enumerators.
const char* packLinkKindName (PackLinks::Kind kind)
{
    switch (kind)
    {
        case PackLinks::Kind::internal:
            return "internal";
        case PackLinks::Kind::web:
            return "web";
        case PackLinks::Kind::refused:
            return "refused";
    }

    return "?";
}
} // namespace

//==============================================================================
TEST (PackLinks, OnlyTheApplicationsOwnAndWebAddressesAreOpened)
{
    using K = PackLinks::Kind;

    struct Case
    {
        const char* link;
        K expected;
        const char* handedOver; // what the opener receives; null when refused
    };

    const Case cases[] = {
        {"sonivault://product/123", K::internal, "sonivault://product/123"},
        {"SoniVault://page/label/7", K::internal, "sonivault://page/label/7"},
        {"https://store.example.com/packs/9?ref=tile#top", K::web,
         "https://store.example.com/packs/9?ref=tile#top"},
        {"http://localhost:8080/demo", K::web, "http://localhost:8080/demo"},
        {"HTTPS://Example.com", K::web, "https://Example.com"},
        // local files and programs, in any spelling
        {"file:///etc/passwd", K::refused, nullptr},
        {"FILE:///home/user/run.sh", K::refused, nullptr},
        {"file://localhost/tmp/x.desktop", K::refused, nullptr},
        {"/usr/bin/xterm", K::refused, nullptr},
        {"~/run.sh", K::refused, nullptr},
        // other schemes
        {"javascript:alert(1)", K::refused, nullptr},
        {"ftp://example.com/a.zip", K::refused, nullptr},
        {"smb://server/share", K::refused, nullptr},
        {"mailto:someone@example.com", K::refused, nullptr},
        {"sonivault-evil://product/1", K::refused, nullptr},
        {"data:text/html,<script>", K::refused, nullptr},
        // empty and malformed
        {"", K::refused, nullptr},
        {"   ", K::refused, nullptr},
        {" https://example.com", K::refused, nullptr},
        {"https://example.com/a b", K::refused, nullptr},
        {"https://example.com/\n--new-window", K::refused, nullptr},
        {"https://example.com\t", K::refused, nullptr},
        {"https:example.com", K::refused, nullptr},
        {"https://", K::refused, nullptr},
        {"https:///etc/passwd", K::refused, nullptr},
        {"https://user@evil.example/", K::refused, nullptr},
        {"https://example.com:80x/", K::refused, nullptr},
        {"https://example.com:/", K::refused, nullptr},
        {"https://exa_mple.com/", K::refused, nullptr},
        {"example.com/packs/9", K::refused, nullptr},
        {"://example.com", K::refused, nullptr},
        {"sonivault://", K::refused, nullptr},
        {"sonivault:///product/1", K::refused, nullptr},
        {"sonivault:product/1", K::refused, nullptr},
    };

    for (const auto& c : cases)
    {
        // The quotation marks make an empty link, or one with blanks at its ends, visible in a
        // failure message.
        SCOPED_TRACE (juce::String ("link \"") + c.link + "\"");

        // A new recorder for each case, so that its lists can hold nothing but this link.
        RecordingPackLinkOpener recorder;
        const auto kind = PackLinks::open (c.link, "test source", recorder.make());

        EXPECT_STREQ (packLinkKindName (kind), packLinkKindName (c.expected));
        // classify sees the link alone, and must agree with open when the opener has both
        // callbacks set.
        EXPECT_EQ (packLinkKindName (PackLinks::classify (c.link)), packLinkKindName (c.expected));

        // Both lists start empty and at most one gets an entry. A refused link must therefore
        // reach neither callback, and an accepted one must reach its own callback exactly once and
        // not the other.
        juce::StringArray expectedInternal, expectedWeb;

        if (c.expected == K::internal)
            expectedInternal.add (c.handedOver);
        else if (c.expected == K::web)
            expectedWeb.add (c.handedOver);

        EXPECT_EQ (recorder.internal, expectedInternal);
        EXPECT_EQ (recorder.web, expectedWeb);
    }
}

TEST (PackLinks, AnOpenerWithoutAWayToFollowALinkRefusesIt)
{
    RecordingPackLinkOpener recorder;
    auto webOnly = recorder.make();
    // Only this copy of the opener loses its internal callback; its web callback still writes to
    // the recorder.
    webOnly.followInternal = nullptr;

    // The same kind of address counts as internal in the table above, so the result of open
    // depends on the opener as well as on the link.
    EXPECT_EQ (PackLinks::open ("sonivault://product/1", "test", webOnly), PackLinks::Kind::refused);
    EXPECT_EQ (PackLinks::open ("https://example.com", "test", webOnly), PackLinks::Kind::web);

    // The application's opener has nowhere to send internal links without a message bus.
    EXPECT_EQ (PackLinks::open ("sonivault://product/1", "test", PackLinks::makeApplicationOpener (nullptr)),
               PackLinks::Kind::refused);
    // The refused internal link must not have been passed to the web callback instead.
    EXPECT_EQ (recorder.web, juce::StringArray ("https://example.com"));
}

//==============================================================================
TEST (DemoPlayInfoButton, LayoutOfTheVisibleButtons)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width, height;
        bool pack, demo;
        R expectedPack, expectedDemo;
    };

    // The pack square takes the full height, and the demo square takes what width is left, centred
    // vertically. For 117 by 65 that is 65 for the pack, 117 - 65 = 52 for the demo, and (65 - 52)
    // / 2 = 6 for its top. A button shown alone gets the demo square's size and is centred: (117 -
    // 52) / 2 = 32. A hidden button gets an empty rectangle.
    const Case cases[] = {
        {40, 20, true, true, {0, 0, 20, 20}, {20, 0, 20, 20}},
        {117, 65, true, true, {0, 0, 65, 65}, {65, 6, 52, 52}},
        {117, 65, true, false, {32, 6, 52, 52}, {}},
        {117, 65, false, true, {}, {32, 6, 52, 52}},
        {117, 65, false, false, {}, {}},
        {40, 20, false, true, {}, {10, 0, 20, 20}},
        {20, 20, true, true, {0, 0, 20, 20}, {}}, // no room beside the pack square
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + (c.pack ? " pack" : "") +
                      (c.demo ? " demo" : ""));
        const auto layout = DemoPlayInfoButton::computeLayout (c.width, c.height, c.pack, c.demo);
        EXPECT_EQ (layout.pack, c.expectedPack) << layout.pack.toString();
        EXPECT_EQ (layout.demo, c.expectedDemo) << layout.demo.toString();
    }
}

TEST (DemoPlayInfoButton, PlacementOverACover)
{
    using R = juce::Rectangle<int>;

    // The buttons are centred on the cover with halves rounded down: (300 - 117) / 2 gives 91 and
    // (300 - 65) / 2 gives 117, and the cover's own position is added. In the low cover the height
    // of 20 comes first and the width follows from it, 20 * 1.8 = 36.
    const std::pair<R, R> cases[] = {
        {{0, 0, 300, 300}, {91, 117, 117, 65}}, {{10, 20, 300, 300}, {101, 137, 117, 65}},
        {{0, 0, 100, 100}, {15, 30, 70, 39}},  // small covers keep 0.7 of their width
        {{0, 0, 100, 300}, {15, 130, 70, 39}}, // tall: still 1.8 : 1
        {{0, 0, 600, 100}, {282, 40, 36, 20}}, // wide and low: limited by the height
        {{0, 0, 167, 167}, {25, 51, 117, 65}}, // 116.9 wide, rounded out
        {{0, 0, 168, 168}, {25, 51, 117, 65}}, // 117.6 wide, scaled down to 117
    };

    for (const auto& [cover, expected] : cases)
        EXPECT_EQ (DemoPlayInfoButton::computePlacement (cover), expected) << "cover " << cover.toString();
}

//==============================================================================
class DemoPlayInfoButtonTest : public ::testing::Test
{
protected:
    // Belongs to the fixture so that it outlives the buttons, which are local to each test body.
    AppServices services;
};

TEST_F (DemoPlayInfoButtonTest, EachButtonShowsOnlyWhileItHasAnAddress)
{
    // Starting with a demo address lets the first case, which has no addresses, also check that a
    // button is hidden again when its address is taken away.
    DemoPlayInfoButton buttons (services, "https://example.com/demo", {});
    buttons.setSize (117, 65);

    EXPECT_EQ (buttons.getName(), "DemoPlayInfoButton");
    EXPECT_EQ (buttons.getDemoButton().getButtonText(), "Play pack demo");
    EXPECT_EQ (buttons.getPackButton().getButtonText(), "Show full pack");

    struct Case
    {
        const char* demo;
        const char* pack;
        bool demoShows, packShows;
    };

    const Case cases[] = {
        {"", "", false, false},
        {"https://example.com/demo", "", true, false},
        {"", "sonivault://product/4", false, true},
        {"https://example.com/demo", "sonivault://product/4", true, true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.demo) + " | " + c.pack);
        // The size was set once, before the loop, so setUrls itself has to lay the buttons out
        // again.
        buttons.setUrls (c.demo, c.pack);

        EXPECT_EQ (buttons.getDemoButton().isVisible(), c.demoShows);
        EXPECT_EQ (buttons.getPackButton().isVisible(), c.packShows);

        // computeLayout takes the pack flag before the demo flag, while setUrls and the
        // constructor take the demo address first. The hidden button is compared too, and must
        // have empty bounds.
        const auto layout = DemoPlayInfoButton::computeLayout (117, 65, c.packShows, c.demoShows);
        EXPECT_EQ (buttons.getDemoButton().getBounds(), layout.demo);
        EXPECT_EQ (buttons.getPackButton().getBounds(), layout.pack);
    }
}

TEST_F (DemoPlayInfoButtonTest, ClickedButtonsFollowTheirOwnAddressAndRefuseUnsafeOnes)
{
    // Declared before the buttons so that it is destroyed after them, because their opener points
    // into it.
    RecordingPackLinkOpener recorder;
    DemoPlayInfoButton buttons (services, "https://example.com/demo.mp3", "sonivault://product/42");
    buttons.setSize (117, 65);
    buttons.setLinkOpener (recorder.make());

    buttons.getDemoButton().triggerClick();
    buttons.getPackButton().triggerClick();
    // triggerClick posts the click as a message, so nothing has been recorded until the messages
    // are delivered.
    svtest::deliverPendingMessages();

    EXPECT_EQ (recorder.web, juce::StringArray ("https://example.com/demo.mp3"));
    EXPECT_EQ (recorder.internal, juce::StringArray ("sonivault://product/42"));
    // One entry for two clicks, since the web callback is given no source.
    EXPECT_EQ (recorder.sources, juce::StringArray (DemoPlayInfoButton::linkSource));

    // A page that hands out a local file or a foreign scheme gets nothing opened.
    buttons.setUrls ("file:///home/user/.bashrc", "steam://run/1");
    buttons.getDemoButton().triggerClick();
    buttons.getPackButton().triggerClick();
    svtest::deliverPendingMessages();

    // The recorder still holds the first round, so a count of 1 means that the second round of
    // clicks added nothing.
    EXPECT_EQ (recorder.web.size(), 1);
    EXPECT_EQ (recorder.internal.size(), 1);
}

TEST_F (DemoPlayInfoButtonTest, TheDemoButtonsLeftCornersAreSquareOnlyWhereItJoinsThePackButton)
{
    // At 40 by 20 the pack square covers columns 0 to 19 and the demo square columns 20 to 39,
    // which gives the corner pixels checked below.
    DemoPlayInfoButton buttons (services, "https://example.com/demo", "https://example.com/pack");
    buttons.setSize (40, 20);

    // Draws the buttons anew on each call, so it also shows the effect of a later setUrls. A pixel
    // that a rounded edge covers only in part has an alpha below 255 and counts as not opaque.
    const auto opaqueAt = [&] (int x, int y)
    {
        return buttons.createComponentSnapshot (buttons.getLocalBounds(), true, 1.0f)
                   .getPixelAt (x, y)
                   .getAlpha() == 255;
    };

    // Both: the pack square's corners are rounded, the demo square's left ones meet it squarely.
    EXPECT_FALSE (opaqueAt (0, 0));
    EXPECT_FALSE (opaqueAt (0, 19));
    EXPECT_TRUE (opaqueAt (20, 0));
    EXPECT_TRUE (opaqueAt (20, 19));
    EXPECT_FALSE (opaqueAt (39, 0));
    EXPECT_FALSE (opaqueAt (39, 19));

    // Alone, the demo square is rounded all round.
    buttons.setUrls ("https://example.com/demo", {});
    // Alone, the demo square is centred at (40 - 20) / 2 = 10, so its left corners are now in
    // column 10.
    EXPECT_FALSE (opaqueAt (10, 0));
    EXPECT_FALSE (opaqueAt (10, 19));
    // The middle must be opaque, or the two checks before it would also pass on a picture with
    // nothing in it.
    EXPECT_TRUE (opaqueAt (20, 10));
}

TEST_F (DemoPlayInfoButtonTest, PictureOverAPackCover)
{
    // The play icon comes from the installed icon set; the picture is still checked without it.
    const auto icons = zel::getAssetsFolder().getChildFile ("icons");
    // The copy is attempted only when there is no icon folder yet, so an installed set is neither
    // overwritten here nor deleted at the end.
    const bool copiedIcons =
        !icons.isDirectory() &&
        svtest::getRepositoryAssetsFolder().getChildFile ("icons").copyDirectoryTo (icons);

    juce::Component tile;
    tile.setSize (300, 300);

    struct Cover : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b3a55), 0, 0,
                                                     juce::Colour (0xffc46a4f), 300, 300, false));
            g.fillAll();
        }
    } cover;

    tile.addAndMakeVisible (cover);
    cover.setBounds (tile.getLocalBounds());

    DemoPlayInfoButton buttons (services, "https://example.com/demo.mp3", "sonivault://product/42");
    // Added after the cover, so that the buttons are painted on top of it.
    tile.addAndMakeVisible (buttons);
    buttons.placeOver (cover);
    // The pixel positions below are offsets from 91, 117 and mean nothing if the buttons lie
    // elsewhere, so the test stops here in that case.
    ASSERT_EQ (buttons.getBounds(), juce::Rectangle<int> (91, 117, 117, 65));

    const auto image = tile.createComponentSnapshot (tile.getLocalBounds(), true, 1.0f);
    const auto outputFolder = svtest::getTestOutputFolder();
    outputFolder.createDirectory();
    const auto file = outputFolder.getChildFile ("pack_demo_buttons.png");
    // A file output stream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    {
        // The block closes the stream, so the file is complete before the test goes on.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // The pack square in its colour with the white "i" down its middle, the demo square beside it.
    EXPECT_EQ (image.getPixelAt (91 + 10, 117 + 32), SvColours::demoInfoBg);
    EXPECT_EQ (image.getPixelAt (91 + 32, 117 + 32), SvColours::demoInfoFg);
    EXPECT_EQ (image.getPixelAt (91 + 32, 117 + 3), SvColours::demoInfoBg); // above the dot
    EXPECT_EQ (image.getPixelAt (91 + 65 + 2, 117 + 6 + 26), SvColours::searchBadgeBg);
    // The demo square starts 6 below the top of the pack square, so 2 below that top there must be
    // something other than its colour.
    EXPECT_NE (image.getPixelAt (91 + 65 + 2, 117 + 2), SvColours::searchBadgeBg); // above the demo square

    if (copiedIcons)
        icons.deleteRecursively();
}
