// The home page header's layout (title first, then Collections, Packs and "See All" from the
// right), its link buttons handing their link to the link handler, and the separator row.

#include <foundation/sv_message_manager.h>
#include <store/sv_home_page_header.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Rounds the measured width up, so 40.2 pixels of text gives 41. The layout checks compare whole
// pixels, and cutting the fraction off would make the expected width one too small.
int textWidth (const juce::Font& font, const juce::String& text)
{
    return (int)std::ceil (font.getStringWidthFloat (text));
}

struct LinkRecorder
{
    HomePageContext context;
    SimpleMessageManager bus;
    // One entry for each launched link, in call order: the bus passed on, the link, then its
    // source.
    std::vector<std::tuple<SimpleMessageManager*, juce::String, juce::String>> calls;

    LinkRecorder()
    {
        context.messageBus = &bus;
        // The lambda captures this and the context holds the address of bus, so a recorder has to
        // stay where it was built: a copy would still write into the first one's calls.
        context.launchLink = [this] (SimpleMessageManager& b, const juce::String& link,
                                     const juce::String& source) { calls.emplace_back (&b, link, source); };
    }
};
} // namespace

TEST (HomePageHeader, AThousandByEightyEightHeaderPlacesItsRowAndEndsAt971)
{
    HomePageHeader header (nullptr, "Explore", true, true);
    EXPECT_EQ (header.getHeight(), 88);
    header.setSize (1000, 88);

    auto& title = header.getTitleLabel();
    auto& collections = header.getCollectionsButton();
    auto& packs = header.getPacksButton();
    auto& seeAll = header.getSeeAllLabel();

    // The row starts at y 30 and takes the header's height less 60, so 88 leaves 28.
    EXPECT_EQ (title.getBounds(), juce::Rectangle<int> (0, 30, textWidth (title.getFont(), "Explore"), 28));
    // The right end is the width less 29, here 1000 - 29 = 971, and the row is filled leftwards
    // from there.
    EXPECT_EQ (collections.getBounds(), juce::Rectangle<int> (971 - collections.getPreferredWidth(), 30,
                                                              collections.getPreferredWidth(), 28));
    EXPECT_EQ (packs.getRight(), collections.getX() - 10);
    EXPECT_EQ (packs.getWidth(), packs.getPreferredWidth());
    EXPECT_EQ (seeAll.getRight(), packs.getX() - 10);
    // The caption gets a tenth more than its text, and the cast drops the fraction: 47 pixels of
    // text would give 51.7, so 51.
    EXPECT_EQ (seeAll.getWidth(), (int)(textWidth (seeAll.getFont(), "See All") * 1.1));
    EXPECT_EQ (seeAll.getY(), 30);

    for (auto* c : std::initializer_list<juce::Component*>{&title, &collections, &packs, &seeAll})
        EXPECT_TRUE (c->isVisible()) << c->getName();

    EXPECT_EQ (collections.getName(), "SvUrlButton - sonivault://collections");
    EXPECT_EQ (packs.getName(), "SvUrlButton - sonivault://products");
    EXPECT_EQ (collections.getPreferredWidth(), textWidth (collections.getFont(), "Collections") + 20);
}

TEST (HomePageHeader, ShownButtonsDecideWhatIsLaidOut)
{
    struct Case
    {
        bool packs, collections;
    };

    // The fourth combination, both buttons shown, is the one the layout test above uses.
    for (const auto c : {Case{false, false}, Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE (testing::Message() << "packs " << c.packs << ", collections " << c.collections);
        HomePageHeader header (nullptr, "Explore", c.packs, c.collections);
        header.setSize (1000, 88);

        EXPECT_EQ (header.getPacksButton().isVisible(), c.packs);
        EXPECT_EQ (header.getCollectionsButton().isVisible(), c.collections);
        EXPECT_EQ (header.getSeeAllLabel().isVisible(), c.packs || c.collections);

        // The one button shown stands at the right end, the caption a gap before it.
        if (c.packs || c.collections)
        {
            // No case shows both buttons, so when packs is false here the shown one has to be
            // Collections.
            auto& shown = c.packs ? header.getPacksButton() : header.getCollectionsButton();
            EXPECT_EQ (shown.getRight(), 971);
            EXPECT_EQ (header.getSeeAllLabel().getRight(), shown.getX() - 10);
        }
        else
        {
            EXPECT_TRUE (header.getSeeAllLabel().getBounds().isEmpty()) << "nothing but the title is placed";
        }
    }
}

TEST (HomePageHeader, ANarrowHeaderGivesTheTitleTheRoomFirstAndWidthZeroToWhatNoLongerFits)
{
    HomePageHeader header (nullptr, "Explore", true, true);
    const auto titleWidth = textWidth (header.getTitleLabel().getFont(), "Explore");

    // Past the 29 kept free at the right, the title takes its full width and 5 pixels remain.
    // Collections comes first from the right and gets those 5, which leaves 0 for Packs and the
    // caption.
    header.setSize (29 + titleWidth + 5, 88);
    EXPECT_EQ (header.getTitleLabel().getWidth(), titleWidth);
    EXPECT_EQ (header.getCollectionsButton().getWidth(), 5);
    EXPECT_EQ (header.getPacksButton().getWidth(), 0);
    EXPECT_EQ (header.getSeeAllLabel().getWidth(), 0);

    // Both sizes would go negative, 20 - 29 = -9 and 50 - 60 = -10, and are held at 0, while the
    // title's y stays 30.
    header.setSize (20, 50);
    EXPECT_EQ (header.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 30, 0, 0))
        << "no room: width max(W - 29, 0), height max(H - 60, 0)";
    EXPECT_EQ (header.getCollectionsButton().getWidth(), 0);
}

TEST (HomePageHeader, TheHeadingFaceIsInterStandingForMontserrat)
{
    HomePageHeader header (nullptr, "Explore", true, true);

    for (const auto& font : {header.getTitleLabel().getFont(), header.getSeeAllLabel().getFont(),
                             header.getPacksButton().getFont()})
    {
        // An assertion that ends the test, because the next check dereferences the pointer.
        ASSERT_NE (font.getTypefacePtr(), nullptr);
        EXPECT_TRUE (font.getTypefacePtr()->getName().containsIgnoreCase ("Inter"))
            << font.getTypefacePtr()->getName();
    }

    EXPECT_FLOAT_EQ (header.getTitleLabel().getFont().getHeight(), 30.0f);
    EXPECT_FLOAT_EQ (header.getSeeAllLabel().getFont().getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (header.getPacksButton().getFont().getHeight(), 14.0f);
}

TEST (SvUrlButton, AClickHandsTheLinkWithItsSourceToTheLinkHandler)
{
    LinkRecorder recorder;
    // The header holds a pointer to the recorder's context, so the recorder is declared first and
    // destroyed last.
    HomePageHeader header (&recorder.context, "Explore", true, true);

    // triggerClick only posts a message. The click itself happens while the dispatch loop below
    // runs, so without that loop no call would be recorded.
    header.getCollectionsButton().triggerClick();
    header.getPacksButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ASSERT_EQ (recorder.calls.size(), 2u);
    EXPECT_EQ (recorder.calls[0], std::make_tuple (&recorder.bus, juce::String ("sonivault://collections"),
                                                   juce::String ("explore page header buttons")));
    EXPECT_EQ (std::get<1> (recorder.calls[1]), "sonivault://products");

    // Without a context, or without a handler, a click goes nowhere and breaks nothing.
    SvUrlButton orphan (nullptr, "Packs", "sonivault://products");
    // Calling clicked() directly runs the handler at once, so the count can be checked below
    // without running the message loop.
    orphan.clicked();
    HomePageContext noHandler{&recorder.bus, nullptr};
    SvUrlButton unhandled (&noHandler, "Packs", "sonivault://products");
    unhandled.clicked();
    EXPECT_EQ (recorder.calls.size(), 2u);
}

TEST (SeparatorRow, IsFortyHighWithAOnePixelLineAtThirtyFivePercent)
{
    SeparatorRow row;
    EXPECT_EQ (row.getHeight(), 40);
    row.setSize (50, 40);

    // The last argument clears the image to transparent, so any alpha found later was put there by
    // paint.
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    {
        // The inner scope ends the graphics context, and with it the drawing, before pixels are
        // read.
        juce::Graphics g (image);
        row.paint (g);
    }

    // The line is centred on y 14 (35 % of 40): it covers 13.5 to 14.5, half of each pixel row.
    EXPECT_NEAR (image.getPixelAt (25, 13).getAlpha() + image.getPixelAt (25, 14).getAlpha(), 255, 2);
    // The image stores colours multiplied by alpha: 59 (0x3b) at half alpha is kept as about 30
    // and read back as 58 to 60, hence the tolerance of 3.
    EXPECT_NEAR (image.getPixelAt (25, 14).getRed(), 0x3b, 3) << "in 0xff3b3a3a";
    EXPECT_EQ (image.getPixelAt (25, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (25, 5).getAlpha(), 0);
}
