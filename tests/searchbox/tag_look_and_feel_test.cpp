// The application's drawing of tags: the palette behind chip colours, the chip colours of each
// style, measured widths and the catalogue changes that forget them, the order of tags, the
// strike through excluded tags and the rows of the search box's suggestion menu.

#include <ui/colour_table_guard.h>
#include <ui/image_checks.h>

#include <common/sv_test_support.h>
#include <searchbox/sv_app_tag_look_and_feel.h>
#include <svsdk/tag_test_helpers.h>
#include <ui/sv_colour_scheme.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Checks colours, widths and ordering through return values, and drawing by reading pixels back
// from small off-screen images. The scheme colours are global and writable, so the fixture and the
// tests set them before they ask for a colour or draw, and a guard puts them back. A tag's record
// carries a colour number that selects a scheme colour; it is not itself the colour drawn. Changes
// to the catalogue reach the look-and-feel and make it drop its measured widths, while a message
// on the bus makes it release cached images; queued ones take effect only when messages are
// delivered.
const juce::Uuid plainTag = juce::Uuid ("a0000000-0000-4000-8000-000000000001");
const juce::Uuid userTag = juce::Uuid ("a1000000-0000-4000-8000-000000000001");
const juce::Uuid noColourTag = juce::Uuid ("a2000000-0000-4000-8000-000000000001");
const juce::Uuid unnamedTag = juce::Uuid ("a3000000-0000-4000-8000-000000000001");
// These two are never added to the catalogue. The second has the smaller uuid, so a sort that fell
// back on comparing uuids would put it before the first.
const juce::Uuid missingTag = juce::Uuid ("af000000-0000-4000-8000-000000000001");
const juce::Uuid missingTag2 = juce::Uuid ("ae000000-0000-4000-8000-000000000001");

// As a colour number this selects palette entry 1, the genre colour, which the fixture sets to
// white.
constexpr juce::uint32 genreNumber = 0xfff883ff;

/** A catalogue of a few tags, the bus and the look and feel, with every palette colour of the
    scheme made distinct (several share a default) and put back afterwards.
*/
class TagLookAndFeelTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the colour guard already exists when the
    // scheme colours are overwritten, and the look-and-feel exists before the first tag is added.
    TagLookAndFeelTest()
    {
        SvColours::tagInstrument = juce::Colour (0xff100001);
        // White, while the other palette colours set here are nearly black, gives the tests a
        // light fill whose text has to be darkened.
        SvColours::tagGenre = juce::Colour (0xffffffff);
        SvColours::tagFormat = juce::Colour (0xff100003);
        SvColours::tagLabelAndKey = juce::Colour (0xff100004);
        SvColours::tagContentType = juce::Colour (0xff100005);
        SvColours::tagUser0 = juce::Colour (0xff100006);
        SvColours::tagUser1 = juce::Colour (0xff100007);
        SvColours::tagUser2 = juce::Colour (0xff100008);
        SvColours::tagUnknown = juce::Colour (0xff100009);

        addTag (plainTag, "Kick", juce::Colour (genreNumber), 2);
        addTag (userTag, "Mine", juce::Colour (0xff000002), 1);
        addTag (noColourTag, "Odd", juce::Colour (0x00000000), 3);
        // An empty name leaves the chip without text, so the pixel tests can tell a stroke from
        // letters.
        addTag (unnamedTag, "", juce::Colour (genreNumber), 4);
    }

    void addTag (const juce::Uuid& uuid, const juce::String& name, juce::Colour colour, int sortOrder)
    {
        auto record = svtagtest::makeTag (uuid, SpecialUuids::userTagsParent, name, colour);
        record.sortOrder = sortOrder;
        catalogue.get()->addTag (record, false);
    }

    // Works on a copy of the record and writes it back, so the other fields keep their values and
    // the catalogue sees the new name only at updateTag().
    void rename (const juce::Uuid& uuid, const juce::String& name)
    {
        auto record = catalogue.get()->getTag (uuid);
        record.name = name;
        catalogue.get()->updateTag (record);
    }

    // Declared first and so destroyed last: the colours are restored after the look-and-feel, the
    // bus and the catalogue have gone. The look-and-feel comes last because it is built from the
    // two before it.
    svtest::ColourTableGuard colourGuard;
    svtagtest::HandMadeCatalogue catalogue;
    SimpleMessageManager bus;
    SvTagLookAndFeel lookAndFeel{*catalogue.get(), bus};
};

/** The share of the way from the background to the ink colour a pixel has gone, 0 to 1, from
    the channel where they differ most.
*/
float inkShare (juce::Colour pixel, juce::Colour background, juce::Colour ink)
{
    // Equal background and ink give 0 and avoid a division by zero. With background 255 and ink
    // 51, a pixel of 153 gives -102 / -204 = 0.5. The result is not clamped, so a pixel beyond the
    // ink exceeds 1.
    const auto share = [] (int p, int b, int i) { return b == i ? 0.0f : (float)(p - b) / (float)(i - b); };
    const int channels[3][3] = {{pixel.getRed(), background.getRed(), ink.getRed()},
                                {pixel.getGreen(), background.getGreen(), ink.getGreen()},
                                {pixel.getBlue(), background.getBlue(), ink.getBlue()}};
    // The search starts from red and moves on only for a strictly larger difference. The widest
    // span makes rounding of the pixel values matter least.
    auto best = 0;

    for (int c = 1; c < 3; ++c)
        if (std::abs (channels[c][1] - channels[c][2]) > std::abs (channels[best][1] - channels[best][2]))
            best = c;

    return share (channels[best][0], channels[best][1], channels[best][2]);
}

/** Where the strongest ink of a column lies and how strong it is. */
struct ColumnInk
{
    // A row of -1 together with a share of 0 means that no ink was found.
    int y = -1;
    float share = 0.0f;
};

ColumnInk findColumnInk (const juce::Image& image, int x, juce::Colour background, juce::Colour ink)
{
    ColumnInk strongest;

    // Two rows at the top and bottom are left out, so a 20-pixel image is searched from row 2 to
    // row 17 and the chip's edges are not taken for ink.
    for (int y = 2; y < image.getHeight() - 2; ++y)
    {
        const auto share = inkShare (image.getPixelAt (x, y), background, ink);

        // Only a strictly stronger pixel replaces the current one, so the topmost of equal pixels
        // wins and a column of pure background keeps the row at -1.
        if (share > strongest.share)
            strongest = {y, share};
    }

    return strongest;
}
} // namespace

//==============================================================================
TEST_F (TagLookAndFeelTest, ColourNumbersMapToPaletteEntriesAndSchemeColours)
{
    // The scheme colour is held by pointer, so the check reads the value the scheme has at that
    // moment.
    struct Case
    {
        juce::uint32 number;
        int paletteIndex;
        juce::Colour* scheme;
    };

    // A number has to match in full. 0xffdee351 is one away from the entry at index 5, and
    // 0x00000002 lacks only the alpha of the entry at index 7; both fall to index 8, the unknown
    // colour.
    const std::vector<Case> cases{
        {0xffffb4a1, 0, &SvColours::tagInstrument},  {0xfff883ff, 1, &SvColours::tagGenre},
        {0xff83e8ff, 2, &SvColours::tagFormat},      {0xff21bbef, 3, &SvColours::tagLabelAndKey},
        {0xff50e3c2, 4, &SvColours::tagContentType}, {0xffdee350, 5, &SvColours::tagUser0},
        {0xff000001, 6, &SvColours::tagUser1},       {0xff000002, 7, &SvColours::tagUser2},
        {0x00000000, 8, &SvColours::tagUnknown},     {0xffdee351, 8, &SvColours::tagUnknown},
        {0x00000002, 8, &SvColours::tagUnknown},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((juce::int64)c.number).toStdString());
        EXPECT_EQ (SvTagLookAndFeel::paletteIndexForColourNumber (c.number), c.paletteIndex);
        EXPECT_EQ (SvTagLookAndFeel::tagColourFromNumber (c.number), *c.scheme);
        EXPECT_EQ (SvTagLookAndFeel::tagColourForPaletteIndex (c.paletteIndex), *c.scheme);

        // The way back is checked for the first eight entries only, because many numbers lead to
        // index 8 and none of them is its single inverse.
        if (c.paletteIndex < 8)
        {
            EXPECT_EQ (SvTagLookAndFeel::colourNumberForPaletteIndex (c.paletteIndex), c.number);
        }
    }

    // Indices outside 0 to 7 share one fallback number, which is none of the eight in the table.
    // Index 8 counts as outside here although it has a scheme colour.
    for (const auto index : {-1, 8, 100})
        EXPECT_EQ (SvTagLookAndFeel::colourNumberForPaletteIndex (index), 0xffff69b4u) << index;
}

TEST_F (TagLookAndFeelTest, ATagTakesTheSchemeColourOfItsRecordsColourNumber)
{
    EXPECT_EQ (lookAndFeel.tagColourForTag (plainTag), SvColours::tagGenre);
    EXPECT_EQ (lookAndFeel.tagColourForTag (userTag), SvColours::tagUser2);
    EXPECT_EQ (lookAndFeel.tagColourForTag (noColourTag), SvColours::tagUnknown);
    // A tag that the catalogue does not hold gets the same colour as one whose number is unknown.
    EXPECT_EQ (lookAndFeel.tagColourForTag (missingTag), SvColours::tagUnknown);

    // The scheme recolours tags of a kind at once.
    SvColours::tagUser2 = juce::Colour (0xff123456);
    // The new colour shows without any notification, so tag colours must be looked up on each call
    // and not kept.
    EXPECT_EQ (lookAndFeel.tagColourForTag (userTag), juce::Colour (0xff123456));
}

TEST_F (TagLookAndFeelTest, ChipColoursOfEachStyle)
{
    // The alpha is below full, so the expectations also show which colours keep it and which
    // replace it.
    SvColours::tagNormalFg = juce::Colour (0xc0406080);
    SvColours::tagNormalBg = juce::Colour (0xffeeeeee);
    SvColours::tagUser2 = juce::Colour (0xff202020); // dark: its text is lightened

    const auto fg = SvColours::tagNormalFg;
    // Scales the brightness alone and keeps hue, saturation and alpha. A factor of 0.75 turns (64,
    // 96, 128) into (48, 72, 96).
    const auto fromFg = [fg] (float brightnessFactor)
    {
        return juce::Colour (fg.getHue(), fg.getSaturation(), fg.getBrightness() * brightnessFactor,
                             fg.getAlpha());
    };
    const auto clear = juce::Colour (0x00000000);
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;

    struct Case
    {
        const char* what;
        juce::Uuid tag;
        int style;
        bool colourTags;
        SvTagLookAndFeel::TagChipColours expected;
    };

    // White overlaid with black at 0.8 comes out near 51, a dark text. The dark tag goes the other
    // way: 32 overlaid with white at 0.8 is about 210.
    const auto lightTag = SvColours::tagGenre;
    // The dark tag colour at half alpha, which the faded style uses as its fill and as the ground
    // for its text.
    const auto fadedDark = juce::Colour (0x80202020);
    // Styles 1 and 3 expect equal colours, since the strike is drawn separately and is no part of
    // them. Style 0 ignores the tag colour in any case. A null tag gives what a real tag gives
    // with tag colours switched off, and styles outside 0 to 3 give four transparent colours.
    const std::vector<Case> cases{
        {"plain", plainTag, 0, true, {fromFg (0.75f), fromFg (0.75f), fromFg (0.225f), fromFg (0.225f)}},
        {"coloured, light tag",
         plainTag,
         1,
         true,
         {fg, lightTag.overlaidWith (black.withAlpha (0.8f)), lightTag, clear}},
        {"coloured, dark tag",
         userTag,
         1,
         true,
         {fg, SvColours::tagUser2.overlaidWith (white.withAlpha (0.8f)), SvColours::tagUser2, clear}},
        {"struck through",
         userTag,
         3,
         true,
         {fg, SvColours::tagUser2.overlaidWith (white.withAlpha (0.8f)), SvColours::tagUser2, clear}},
        {"faded",
         userTag,
         2,
         true,
         {fadedDark.overlaidWith (white.withAlpha (0.8f)), fadedDark.overlaidWith (white.withAlpha (0.8f)),
          fadedDark, clear}},
        {"coloured without tag colours", userTag, 1, false, {fg, fg, SvColours::tagNormalBg, clear}},
        {"struck through without tag colours", userTag, 3, false, {fg, fg, SvColours::tagNormalBg, clear}},
        {"faded without tag colours",
         userTag,
         2,
         false,
         {fg.withAlpha ((juce::uint8)128), fg.withAlpha ((juce::uint8)128), SvColours::tagNormalBg, clear}},
        {"plain without tag colours",
         userTag,
         0,
         false,
         {fromFg (0.75f), fromFg (0.75f), fromFg (0.225f), fromFg (0.225f)}},
        {"a chip of a text (no tag)", juce::Uuid::null(), 1, true, {fg, fg, SvColours::tagNormalBg, clear}},
        {"a faded chip of a text",
         juce::Uuid::null(),
         2,
         true,
         {fg.withAlpha ((juce::uint8)128), fg.withAlpha ((juce::uint8)128), SvColours::tagNormalBg, clear}},
        {"an unknown style", userTag, 4, true, {clear, clear, clear, clear}},
        {"a negative style", userTag, -1, true, {clear, clear, clear, clear}},
    };

    // Each colour channel may differ by 1 because mixing and brightness conversion round, but the
    // alpha must match exactly.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 &&
               std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The setting stays on the look-and-feel, so every case sets it again instead of
        // inheriting it from the case before.
        lookAndFeel.setColourTags (c.colourTags);
        const auto got = lookAndFeel.computeChipColours (c.tag, c.style);
        EXPECT_PRED2 (near, got.base, c.expected.base) << got.base.toDisplayString (true).toStdString();
        EXPECT_PRED2 (near, got.text, c.expected.text) << got.text.toDisplayString (true).toStdString();
        EXPECT_PRED2 (near, got.fill, c.expected.fill) << got.fill.toDisplayString (true).toStdString();
        EXPECT_PRED2 (near, got.outline, c.expected.outline)
            << got.outline.toDisplayString (true).toStdString();
    }
}

//==============================================================================
TEST_F (TagLookAndFeelTest, WidthsFollowTheNameAndAreForgottenOnEveryCatalogueChange)
{
    // The expected width is the text in a 13-point font, rounded up to a whole pixel, plus 12.
    const auto expectedWidth = [] (const juce::String& text)
    { return (int)std::ceil (juce::Font (13.0f).getStringWidthFloat (text)) + 12; };

    // Measuring before the rename matters: it gives the look-and-feel a width it could wrongly go
    // on using.
    const auto before = lookAndFeel.getTagTextWidth (plainTag, 20, false);
    EXPECT_EQ (before, expectedWidth ("Kick"));
    // Neither the height nor the context flag changes the width, and a plain text of the same
    // letters measures the same as a tag.
    EXPECT_EQ (lookAndFeel.getTagTextWidth (plainTag, 22, true), before);
    EXPECT_EQ (lookAndFeel.getAdditionalTagTextWidth ("Kick", 40), before);

    rename (plainTag, "Kick with a much longer name");
    EXPECT_EQ (lookAndFeel.getTagTextWidth (plainTag, 20, false),
               expectedWidth ("Kick with a much longer name"));
    // The width was also asked for with these arguments before the rename, so this shows that no
    // older measurement survives under another height or flag.
    EXPECT_EQ (lookAndFeel.getTagTextWidth (plainTag, 22, true),
               expectedWidth ("Kick with a much longer name"));

    // A change announced later, on the message thread, forgets them too.
    auto record = catalogue.get()->getTag (plainTag);
    record.name = "K";
    // This uuid is already in the catalogue, so the call replaces its record. The change is
    // announced through the message queue, which is why messages are delivered before the width is
    // read.
    catalogue.get()->addTag (record, true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (lookAndFeel.getTagTextWidth (plainTag, 20, false), expectedWidth ("K"));
}

TEST_F (TagLookAndFeelTest, NamesLongerThanEighteenCharactersAreLong)
{
    // 18 is the last length that does not count as long, and 19 the first that does.
    rename (plainTag, juce::String::repeatedString ("x", 18));
    EXPECT_FALSE (lookAndFeel.isTagNameLong (plainTag));

    rename (plainTag, juce::String::repeatedString ("x", 19));
    EXPECT_TRUE (lookAndFeel.isTagNameLong (plainTag));

    // A tag missing from the catalogue has an empty name, so it is not long and asking for its
    // name is not an error.
    EXPECT_FALSE (lookAndFeel.isTagNameLong (missingTag));
    EXPECT_EQ (lookAndFeel.getTagName (missingTag, false), juce::String());
    EXPECT_EQ (lookAndFeel.getTagName (userTag, true), "Mine");
}

TEST_F (TagLookAndFeelTest, TagOrderIsAStrictWeakOrderWithUnknownTagsLast)
{
    // Sort orders: userTag 1, plainTag 2, noColourTag 3, unnamedTag 4; two tags unknown.
    const std::vector<juce::Uuid> tags{unnamedTag, missingTag, plainTag, missingTag2, userTag, noColourTag};
    const auto before = [this] (const juce::Uuid& a, const juce::Uuid& b)
    { return lookAndFeel.isTagBefore (a, b); };

    // Goes through all 6 * 6 * 6 triples. The order must be irreflexive, asymmetric and
    // transitive, and "neither is before the other" must be transitive too. The standard sorts
    // rely on this, and their behaviour is undefined without it.
    for (const auto& a : tags)
    {
        EXPECT_FALSE (before (a, a));

        for (const auto& b : tags)
        {
            if (before (a, b))
            {
                EXPECT_FALSE (before (b, a));
            }

            for (const auto& c : tags)
            {
                if (before (a, b) && before (b, c))
                {
                    EXPECT_TRUE (before (a, c));
                }

                // Two tags are equal when neither comes before the other, as with the two unknown
                // ones.
                const auto equal = [&] (const juce::Uuid& x, const juce::Uuid& y)
                { return !before (x, y) && !before (y, x); };

                if (equal (a, b) && equal (b, c))
                {
                    EXPECT_TRUE (equal (a, c)) << a.toDashedString() << " " << c.toDashedString();
                }
            }
        }
    }

    auto sorted = tags;
    // A stable sort keeps equal tags in their input order. The unknown tags come out as they went
    // in, which shows that the order treats them as equal.
    std::stable_sort (sorted.begin(), sorted.end(), before);
    const std::vector<juce::Uuid> expected{userTag,    plainTag,   noColourTag,
                                           unnamedTag, missingTag, missingTag2};
    EXPECT_EQ (sorted, expected);
}

//==============================================================================
TEST_F (TagLookAndFeelTest, ExcludedTagsAreStruckThroughAndToggleableOnesHintAtItOnHover)
{
    // The unnamed tag draws a chip without text, so only the stroke marks the chip. Its colour is
    // white, so its text colour is white made contrasting by 0.8.
    const auto fill = SvColours::tagGenre;
    // Contrasting white by 0.8 mixes in that much black, so the ink is a dark grey near 51.
    const auto ink = fill.contrasting (0.8f);

    // The two shares bound how strong the stroke may be in a column, where 0 is background and 1
    // is full ink.
    struct Case
    {
        const char* what;
        int state;
        bool mouseOver, toggleable;
        float minShare, maxShare;
    };

    // An excluded tag needs a strong stroke, and an included, toggleable one under the mouse a
    // weak one of about a third. The other included cases and the one without a state allow next
    // to nothing. The range is wider for the excluded tag under the mouse because its background
    // changes while the ink is still worked out from the normal fill.
    const std::vector<Case> cases{
        {"excluded", 3, false, false, 0.7f, 1.01f},
        {"excluded under the mouse", 3, true, true, 0.5f, 1.5f},
        {"included under the mouse, toggleable", 1, true, true, 0.25f, 0.45f},
        {"included under the mouse, not toggleable", 1, true, false, 0.0f, 0.02f},
        {"included, toggleable, mouse elsewhere", 1, false, true, 0.0f, 0.02f},
        {"without a state", 0, false, false, 0.0f, 0.02f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto image = imagecheck::makeClearImage (100, 20);
        {
            // The Graphics object lives in its own block, so it is finished with the image before
            // any pixel is read.
            juce::Graphics g (image);
            lookAndFeel.drawTag (g, {0.0f, 0.0f, 100.0f, 20.0f}, {0.0f, 0.0f, 100.0f, 20.0f}, unnamedTag,
                                 c.mouseOver, c.state, c.toggleable, true);
        }

        // Under the mouse the fill itself moves a tenth of the way towards black, so the shares
        // must be measured from that colour.
        const auto background = c.mouseOver ? fill.contrasting (0.1f) : fill;
        // Row 3 is clear of the stroke, which crosses column 50 at row 10.
        EXPECT_EQ (image.getPixelAt (50, 3), background);

        // The stroke runs from (2, 12) down to (98, 8): low on the left, high on the right.
        for (const auto x : {10, 30, 50, 70, 90})
        {
            const auto found = findColumnInk (image, x, background, ink);
            EXPECT_GE (found.share, c.minShare) << "column " << x;
            EXPECT_LE (found.share, c.maxShare) << "column " << x;

            // Where no stroke is required there may be no ink at all, and its row would mean
            // nothing.
            if (c.minShare > 0.0f)
            {
                // The row falls by 4 over 96 columns: column 50 gives 12 - 4 * 48 / 96 = 10, and
                // column 10 gives about 11.7. One pixel of tolerance covers the rounding to whole
                // rows.
                EXPECT_NEAR ((float)found.y, 12.0f - 4.0f * (float)(x - 2) / 96.0f, 1.0f) << "column " << x;
            }
        }
    }
}

TEST_F (TagLookAndFeelTest, CrossMarksAreSmallOnChipsAndFullWidthInTheSearchBox)
{
    struct Case
    {
        bool fullSize;
        juce::Rectangle<int> inkWithin;
    };

    // Bounds (10, 5, 20, 30): the small cross is 6 pixels square at (17, 17).
    for (const auto& c : {Case{false, {16, 16, 8, 8}}, Case{true, {9, 9, 22, 22}}})
    {
        SCOPED_TRACE (c.fullSize ? "full size" : "small");
        auto image = imagecheck::makeClearImage (40, 40);
        {
            juce::Graphics g (image);
            SvTagLookAndFeel::drawCrossMark (g, {10, 5, 20, 30}, true, c.fullSize);
        }

        const auto ink = imagecheck::getInkBounds (image);
        EXPECT_TRUE (c.inkWithin.contains (ink)) << ink.toString();
        // Being inside the area is not enough, since a mere dot would pass. The ink must also be
        // at least 4 pixels wide for the small cross and 18 for the full one.
        EXPECT_GE (ink.getWidth(), c.inkWithin.getWidth() - 4) << ink.toString();
    }

    // The chip's close button: its colour at full strength only when highlighted.
    SvColours::tagCloseButton = juce::Colour (0xff000000);

    for (const auto highlighted : {false, true})
    {
        auto image = imagecheck::makeClearImage (20, 20);
        {
            juce::Graphics g (image);
            lookAndFeel.drawTagCloseButton (g, {0, 0, 20, 20}, highlighted, false);
        }

        // The largest alpha in the image is used because the soft edges of the cross are weaker
        // than its lines.
        int strongest = 0;

        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                strongest = juce::jmax (strongest, (int)image.getPixelAt (x, y).getAlpha());

        // 191 is about three quarters of 255. A button that is not highlighted stays at or below
        // that but, as the last check says, is still visible.
        if (highlighted)
            EXPECT_GT (strongest, 191);
        else
            EXPECT_LE (strongest, 191);

        EXPECT_GT (strongest, 0);
    }
}

//==============================================================================
TEST_F (TagLookAndFeelTest, CompletionTextsDimTheirPrefixAndLoseTheirQuotes)
{
    const juce::Font font (14.0f);
    const auto colour = juce::Colour (0xfff0f0f0);
    const auto dimmed = colour.contrasting (0.3f);

    struct Part
    {
        juce::String text;
        juce::Colour colour;
    };

    struct Case
    {
        juce::String text;
        std::vector<Part> parts;
    };

    // The part up to and including the colon is dimmed, and every quote is dropped, also those
    // inside the name. A text without a prefix is one part in the full colour, and an empty text
    // has no parts.
    const std::vector<Case> cases{
        {"kick drum", {{"kick drum", colour}}},
        {"tag:\"Bass\"", {{"tag:", dimmed}, {"Bass", colour}}},
        {"pack:\"Deep \"House\" Vol 1\"", {{"pack:", dimmed}, {"Deep House Vol 1", colour}}},
        {"\"Bass\"", {{"Bass", colour}}},
        {"", {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        const auto laidOut = SvTagLookAndFeel::makeCompletionText (c.text, font, colour);
        // This has to stop the test on a mismatch, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ (laidOut.getNumAttributes(), (int)c.parts.size());

        for (int i = 0; i < laidOut.getNumAttributes(); ++i)
        {
            const auto& attribute = laidOut.getAttribute (i);
            // The ranges refer to the text without its quotes. For the bass tag they are 0 to 4
            // for "tag:" and 4 to 8 for "Bass", so dropping a quote must also shift the ranges
            // after it.
            EXPECT_EQ (laidOut.getText().substring (attribute.range.getStart(), attribute.range.getEnd()),
                       c.parts[(size_t)i].text);
            EXPECT_EQ (attribute.colour, c.parts[(size_t)i].colour);
        }
    }
}

TEST_F (TagLookAndFeelTest, MenuRowsTakeTheColoursOfTheirKind)
{
    // Each background gets a value of its own, so a single pixel tells which kind of row was
    // drawn.
    SvColours::searchCompleteBg = juce::Colour (0xff010101);
    SvColours::searchCompleteFg = juce::Colour (0xfff0f0f0);
    SvColours::searchCompleteHeaderBg = juce::Colour (0xff020202);
    SvColours::searchCompleteHeaderFg = juce::Colour (0xffe0e0e0);
    SvColours::searchCompleteHighlightBg = juce::Colour (0xff030303);
    SvColours::searchCompleteHighlightFg = juce::Colour (0xffd0d0d0);

    using Item = svsdk::SearchBoxMenuItem;

    const auto makeItem = [] (int kind, bool header, bool ticked)
    {
        Item item;
        item.text = "Auto complete";
        item.kind = kind;
        item.isHeader = header;
        // The tick is a function that the row can call while it is drawn. It holds its own copy of
        // the flag, so it stays valid after this helper returns.
        item.isTicked = [ticked] { return ticked; };
        return item;
    };

    struct Case
    {
        const char* what;
        Item item;
        bool selected;
        juce::Colour background;
    };

    // Being selected changes the background of a suggestion but not that of a switch, which keeps
    // the ordinary one.
    const std::vector<Case> cases{
        {"a suggestion", makeItem (Item::plainKind, false, false), false, SvColours::searchCompleteBg},
        {"the selected suggestion", makeItem (Item::plainKind, false, false), true,
         SvColours::searchCompleteHighlightBg},
        {"a header", makeItem (Item::plainKind, true, false), false, SvColours::searchCompleteHeaderBg},
        {"a selected switch", makeItem (Item::toggleKind, false, true), true, SvColours::searchCompleteBg},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto image = imagecheck::makeClearImage (300, 22);
        {
            juce::Graphics g (image);
            lookAndFeel.drawSearchBoxMenuItem (g, c.item, {0, 0, 300, 22}, c.selected);
        }

        // The top right corner is far from the text, so it shows the bare background.
        EXPECT_EQ (image.getPixelAt (299, 0), c.background);
    }

    // A switch that is on shows a tick after its text; one that is off shows none.
    const auto inkRightOfText = [&] (bool ticked)
    {
        auto image = imagecheck::makeClearImage (300, 22);
        {
            juce::Graphics g (image);
            lookAndFeel.drawSearchBoxMenuItem (g, makeItem (Item::toggleKind, false, ticked), {0, 0, 300, 22},
                                               false);
        }

        // The text begins 5 pixels from the left in a 14-point font. Counting starts 2 pixels
        // after its measured end, so the soft edge of the last letter is not taken for a tick.
        const auto textEnd = 5 + (int)std::ceil (juce::Font (14.0f).getStringWidthFloat ("Auto complete"));
        // Anything that differs from the ordinary row background, set to 0xff010101 above, counts
        // as ink.
        return imagecheck::countPixels (image.getClippedImage ({textEnd + 2, 0, 300 - textEnd - 2, 22}),
                                        [] (juce::Colour p) { return p != juce::Colour (0xff010101); });
    };

    EXPECT_GT (inkRightOfText (true), 0);
    EXPECT_EQ (inkRightOfText (false), 0);
}

TEST_F (TagLookAndFeelTest, TagRowsDrawTheirTagsChipStruckThroughWhenExcluded)
{
    // The row is drawn as selected, so this is the colour expected around the chip.
    SvColours::searchCompleteHighlightBg = juce::Colour (0xff030303);

    for (const auto exclude : {false, true})
    {
        SCOPED_TRACE (exclude ? "excluded" : "included");
        svsdk::SearchBoxMenuItem item;
        item.text = "Kick";
        item.kind = svsdk::SearchBoxMenuItem::tagKind;
        // The unnamed tag is used although the item has a text, so the chip has no letters and its
        // middle column can hold only fill and stroke.
        item.tagUuid = unnamedTag;
        item.isExclude = exclude;

        auto image = imagecheck::makeClearImage (200, 22);
        {
            juce::Graphics g (image);
            lookAndFeel.drawSearchBoxMenuItem (g, item, {0, 0, 200, 22}, true);
        }

        // The chip is as wide as the tag's measured width and is never drawn highlighted.
        const auto width = lookAndFeel.getTagTextWidth (unnamedTag, 22, false);
        // An empty name measures 0 + 12 = 12, so the chip is sampled at column 6, and column 14
        // lies just past its right end. Exact equality with the plain fill shows that the selected
        // row does not darken the chip.
        EXPECT_EQ (image.getPixelAt (width / 2, 3), SvColours::tagGenre);
        EXPECT_EQ (image.getPixelAt (width + 2, 3), juce::Colour (0xff030303));

        // The column through the middle of the chip is searched, where an excluded tag's stroke
        // must cross.
        const auto stroke =
            findColumnInk (image, width / 2, SvColours::tagGenre, SvColours::tagGenre.contrasting (0.8f));
        if (exclude)
            EXPECT_GT (stroke.share, 0.7f);
        else
            EXPECT_LT (stroke.share, 0.02f);
    }
}

TEST_F (TagLookAndFeelTest, ColourChangesReleaseUnusedCachedImages)
{
    // An arbitrary key, used for this one cache entry.
    const juce::int64 hash = 0x5a7a6c1e;
    // The image is a temporary, so the cache is left holding the only reference to it. An image
    // still held elsewhere would count as used and stay in the cache.
    juce::ImageCache::addImageToCache (juce::Image (juce::Image::ARGB, 4, 4, true), hash);
    // Makes sure the entry was there to begin with, as the last check would otherwise pass for
    // nothing. The image returned here is dropped at once and does not keep the entry in use.
    ASSERT_TRUE (juce::ImageCache::getFromHashCode (hash).isValid());

    bus.post<SimpleMessageManager::MessageNoContent<3>>();
    // Posting only queues the message; the cache is emptied when it is delivered.
    svtest::deliverPendingMessages();

    EXPECT_FALSE (juce::ImageCache::getFromHashCode (hash).isValid());
}
