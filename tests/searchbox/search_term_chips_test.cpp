// The chips of a query's non-tag terms and the query's summary row: their texts, their layout,
// and what removing a chip takes out of the query.

#include <searchbox/sv_search_query_view.h>
#include <searchbox/sv_search_term_chips.h>
#include <svsdk/search_query_test_support.h>
#include <svsdk/sv_similarity_search_position.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace
{
using svsdk::SearchQuery;
namespace Ids = svsdk::Ids;
namespace Tags = querytest::Tags;

constexpr int peakLevelId = 9; // level: 0.5 reads "-6.0dB"; short name "Peak"
constexpr int swingId = 20;    // proportion: 0.25 reads "25%"; short name "Swing"
// The bounds of an open-ended range: with this as the lower bound the chip text reads "<" and the
// upper value alone, with the largest float as the upper bound ">" and the lower value. It is
// lowest(), the most negative float; min() would be the smallest positive one.
constexpr float lowestFloat = std::numeric_limits<float>::lowest();
constexpr float largestFloat = std::numeric_limits<float>::max();

/** Draws nothing and records what it is asked; every text is 5 pixels a character wide and
    every tag 30 pixels.
*/
class RecordingChipPainter : public svsdk::TagLookAndFeel
{
public:
    // One record shape serves both draw calls, in paint order, so tests can index the chips from
    // left to right. Tell the two kinds apart by text, not by tag: a default juce::Uuid is a fresh
    // random id, so a text chip's tag is neither null nor meaningful.
    struct Drawn
    {
        juce::Rectangle<float> bounds, textArea;
        juce::String text; // empty for a tag
        juce::Uuid tag;
        // Filled for tags only; a text chip leaves it 0, while style is filled for text chips only
        // and is 0 for a tag.
        int state = 0;
        int style = 0;
    };

    void drawTag (juce::Graphics&, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                  const juce::Uuid& tag, bool, int state, bool, bool) override
    {
        drawn.push_back ({bounds, textArea, {}, tag, state, 0});
    }

    // A fixed width makes the clipping sums below exact and independent of any font.
    int getTagTextWidth (const juce::Uuid&, int, bool) override { return 30; }
    juce::String getTagName (const juce::Uuid&, bool) override { return {}; }
    bool isTagBefore (const juce::Uuid& a, const juce::Uuid& b) override { return a < b; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}

    void drawAdditionalTag (juce::Graphics&, juce::Rectangle<float> bounds, juce::Rectangle<float> textArea,
                            const juce::String& text, bool, int style) override
    {
        drawn.push_back ({bounds, textArea, text, {}, 0, style});
    }

    // "90 - 120 bpm" has 12 characters and so measures 60 pixels, the figure behind the preferred
    // width checked below.
    int getAdditionalTagTextWidth (const juce::String& text, int) override { return 5 * text.length(); }
    int getTypeaheadRowHeight() override { return 20; }

    std::vector<Drawn> drawn;
};

// Calls paint() directly, so only the component's own drawing reaches the painter: child
// components such as the close button are not painted. Set the size first, because the chips are
// laid out from it.
void paintInto (juce::Component& component)
{
    // An image needs at least one pixel each way, so a component without a size still gets a 1x1
    // canvas.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true);
    juce::Graphics g (image);
    component.paint (g);
}

// Gives the XML text that the similarityOrigin property holds. The id is random and differs on
// each call, so tests can compare the file name shown but not the whole property.
juce::String similarityOriginFor (const juce::String& fileName)
{
    svsdk::SimilaritySearchPosition position;
    position.uuid = juce::Uuid();
    position.fileName = fileName;
    return position.toXmlText();
}
} // namespace

//==============================================================================
TEST (SearchTermChips, TextsOfEachKindOfTerm)
{
    // A row fills a fresh query with setUp, lets make build the chip on it and compares the chip's
    // text. The maker returns the base type, which lets chips of different classes share one
    // table.
    struct Case
    {
        const char* what;
        std::function<void (SearchQuery&)> setUp;
        std::function<std::unique_ptr<svsdk::AdditionalTagComponent> (RecordingChipPainter*, SearchQuery*)> make;
        juce::String expected;
    };

    // These makers are named because several rows use them; kinds with their own single row build
    // the chip in place.
    const auto bpmChip = [] (auto* p, auto* q) { return std::make_unique<svsdk::BpmButtonWithDeleteOption> (p, q); };
    const auto jamahookChip = [] (auto* p, auto* q)
    { return std::make_unique<svsdk::JamahookSearchTagComponent> (p, q); };
    const auto peakChip = [] (auto* p, auto* q)
    { return std::make_unique<svsdk::AudioAttributeRangeWithDeleteOption> (p, q, peakLevelId); };

    // No row sets useBpm or useReleasedDate, so a chip's text depends on the stored values and not
    // on whether the term is in use. Levels read in decibels: 20 * log10 (0.25) is about -12.0 and
    // 20 * log10 (0.5) about -6.0, which gives "Peak -12.0dB - -6.0dB".
    const std::vector<Case> cases{
        {"whole tempi", [] (SearchQuery& q) { q.setProperty (Ids::minBpm, 90.0); q.setProperty (Ids::maxBpm, 120.0); },
         bpmChip, "90 - 120 bpm"},
        {"a fractional tempo", [] (SearchQuery& q) { q.setProperty (Ids::minBpm, 92.5); q.setProperty (Ids::maxBpm, 95.0); },
         bpmChip, "92.5 - 95 bpm"},
        {"tempi stored as integers", [] (SearchQuery& q) { q.setProperty (Ids::minBpm, 60); q.setProperty (Ids::maxBpm, 61); },
         bpmChip, "60 - 61 bpm"},
        {"a harmonic match",
         [] (SearchQuery& q) { q.setProperty (Ids::jamahookMode, 1); q.setProperty (Ids::jamahookFilename, "snare.wav"); },
         jamahookChip, "Harmonic match to snare.wav"},
        {"a rhythmic match",
         [] (SearchQuery& q) { q.setProperty (Ids::jamahookMode, 2); q.setProperty (Ids::jamahookFilename, "snare.wav"); },
         jamahookChip, "Rhythmic match to snare.wav"},
        {"a match without a file name", [] (SearchQuery& q) { q.setProperty (Ids::jamahookMode, 2); }, jamahookChip, ""},
        {"similar sounds", [] (SearchQuery& q) { q.setProperty (Ids::similarityOrigin, similarityOriginFor ("kick.wav")); },
         [] (auto* p, auto* q) { return std::make_unique<svsdk::SimilaritySearchTagComponent> (p, q); }, "Similar to kick.wav"},
        {"no similarity origin", [] (SearchQuery&) {},
         [] (auto* p, auto* q) { return std::make_unique<svsdk::SimilaritySearchTagComponent> (p, q); }, ""},
        {"the oldest release dates",
         [] (SearchQuery& q) { q.setProperty (Ids::minReleasedDate, 0.0); q.setProperty (Ids::maxReleasedDate, 0.0); },
         [] (auto* p, auto* q) { return std::make_unique<svsdk::ReleasedDateTagComponent> (p, q); }, "Released 2005 - 2005"},
        {"a range open below", [] (SearchQuery& q) { q.setAttributeFilter (peakLevelId, lowestFloat, 0.5f); }, peakChip,
         "Peak <-6.0dB"},
        {"a range open above", [] (SearchQuery& q) { q.setAttributeFilter (peakLevelId, 0.5f, largestFloat); }, peakChip,
         "Peak >-6.0dB"},
        {"a closed range", [] (SearchQuery& q) { q.setAttributeFilter (peakLevelId, 0.25f, 0.5f); }, peakChip,
         "Peak -12.0dB - -6.0dB"},
        {"a proportion", [] (SearchQuery& q) { q.setAttributeFilter (swingId, 0.25f, 0.5f); },
         [] (auto* p, auto* q) { return std::make_unique<svsdk::AudioAttributeRangeWithDeleteOption> (p, q, swingId); },
         "Swing 25% - 50%"},
    };

    for (const auto& c : cases)
    {
        // New for each row, so that no property of one case leaks into the next. Both are declared
        // before the chip is made because it is handed pointers to them.
        RecordingChipPainter painter;
        SearchQuery query (nullptr, nullptr);
        c.setUp (query);

        EXPECT_EQ (c.make (&painter, &query)->getText(), c.expected) << c.what;
    }
}

// All the terms live in one query and are removed one after another. Two attribute ranges are set,
// so that removing one can show that the other stays.
TEST (SearchTermChips, RemovingTakesOnlyItsTermOut)
{
    RecordingChipPainter painter;
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::useBpm, true);
    query.setProperty (Ids::minBpm, 90.0);
    query.setProperty (Ids::maxBpm, 120.0);
    query.setProperty (Ids::useReleasedDate, true);
    query.setProperty (Ids::minReleasedDate, 0.2);
    query.setProperty (Ids::maxReleasedDate, 0.7);
    query.setProperty (Ids::similarityOrigin, similarityOriginFor ("kick.wav"));
    query.setProperty (Ids::jamahookMode, 2);
    query.setProperty (Ids::jamahookUuid, juce::Uuid().toDashedString());
    query.setProperty (Ids::jamahookFilename, "snare.wav");
    query.setAttributeFilter (peakLevelId, 0.25f, 0.5f);
    query.setAttributeFilter (swingId, 0.25f, 0.5f);

    svsdk::BpmButtonWithDeleteOption bpm (&painter, &query);
    // The click is posted as a message and not handled inside this call, so the message loop has
    // to run before the query can be checked. The chip is a named object because it must still
    // exist when the message arrives; the chips below call removeFromQuery() directly and can be
    // temporaries.
    bpm.getCloseButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    EXPECT_FALSE (query.getPropertyAsBool (Ids::useBpm));
    EXPECT_EQ ((double)query.getProperty (Ids::minBpm), 90.0) << "the range stays for the next use";
    EXPECT_EQ ((double)query.getProperty (Ids::maxBpm), 120.0);

    // Unlike the tempo, whose range survives, the release dates go back to the full span: 0.2 to
    // 0.7 becomes 0.0 to 1.0.
    svsdk::ReleasedDateTagComponent (&painter, &query).removeFromQuery();
    EXPECT_FALSE (query.getPropertyAsBool (Ids::useReleasedDate));
    EXPECT_EQ ((double)query.getProperty (Ids::minReleasedDate), 0.0);
    EXPECT_EQ ((double)query.getProperty (Ids::maxReleasedDate), 1.0);

    svsdk::SimilaritySearchTagComponent (&painter, &query).removeFromQuery();
    EXPECT_FALSE (query.hasSimilarityOrigin());

    // The mode alone is not enough: the id and the file name of the matched sound have to be
    // emptied too.
    svsdk::JamahookSearchTagComponent (&painter, &query).removeFromQuery();
    EXPECT_FALSE (query.isJamahookSearch());
    EXPECT_TRUE (query.getProperty (Ids::jamahookUuid).toString().isEmpty());
    EXPECT_TRUE (query.getProperty (Ids::jamahookFilename).toString().isEmpty());

    svsdk::AudioAttributeRangeWithDeleteOption (&painter, &query, swingId).removeFromQuery();
    EXPECT_FALSE (query.hasAttributeFilter (swingId));
    EXPECT_TRUE (query.hasAttributeFilter (peakLevelId)) << "another attribute's range stays";
}

TEST (SearchTermChips, LayoutLeavesTheCloseButtonOutOfTheText)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> button;
        juce::Rectangle<float> textArea;
    };

    // The button is a square as wide as the chip is high, at the right end, inset by 2 on each
    // side: at 100x20 the square starts at 80 and the button at 82, 16 wide. The text starts at 2
    // and is width - height + 2 wide, here 82, but not below zero: 10 - 20 + 2 gives 0. At 3x2 the
    // inset uses up the whole square, leaving an empty button at (3, 2).
    const std::vector<Case> cases{
        {100, 20, {82, 2, 16, 16}, {2.0f, 0.0f, 82.0f, 20.0f}},
        {10, 20, {2, 2, 6, 16}, {2.0f, 0.0f, 0.0f, 20.0f}}, // narrower than high: no room for text
        {3, 2, {3, 2, 0, 0}, {2.0f, 0.0f, 3.0f, 2.0f}},
    };

    RecordingChipPainter painter;
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::minBpm, 90.0);
    query.setProperty (Ids::maxBpm, 120.0);

    for (const auto& c : cases)
    {
        svsdk::BpmButtonWithDeleteOption chip (&painter, &query);
        chip.setSize (c.width, c.height);

        EXPECT_EQ (chip.getCloseButton().getBounds(), c.button) << c.width << "x" << c.height;
        EXPECT_EQ (chip.getTextArea(), c.textArea) << c.width << "x" << c.height;
    }

    svsdk::BpmButtonWithDeleteOption chip (&painter, &query);
    // The inverse of the text width above: 20 + 60 - 2 = 78, and a chip 78 wide and 20 high has 78
    // - 20 + 2 = 60 pixels for its text.
    EXPECT_EQ (chip.getPreferredWidth (20), 20 + 5 * juce::String ("90 - 120 bpm").length() - 2);

    chip.setSize (100, 20);
    paintInto (chip);
    // The painter was shared with every chip above, but none of those was painted, so exactly one
    // record is expected.
    ASSERT_EQ (painter.drawn.size(), 1u);
    EXPECT_EQ (painter.drawn[0].text, "90 - 120 bpm");
    // A chip on its own draws with style 1, the summary row with style 2.
    EXPECT_EQ (painter.drawn[0].style, 1);
}

//==============================================================================
TEST (SearchQuerySummary, ChipTextsInOrder)
{
    // The terms are set in exactly the reverse of the order expected, so the row's order cannot
    // come from the order of setting.
    SearchQuery query (nullptr, nullptr);
    query.setProperty (Ids::string, "dusty");
    query.setAttributeFilter (swingId, 0.25f, 0.5f);
    query.setProperty (Ids::jamahookMode, 1);
    query.setProperty (Ids::jamahookFilename, "snare.wav");
    query.setProperty (Ids::similarityOrigin, similarityOriginFor ("kick.wav"));
    query.setProperty (Ids::useReleasedDate, true);
    // Only the upper date is set; the lower one still reads 2005.
    query.setProperty (Ids::maxReleasedDate, 0.0);
    query.setProperty (Ids::useBpm, true);
    query.setProperty (Ids::minBpm, 90);
    query.setProperty (Ids::maxBpm, 120);

    svsdk::SearchQueryViewComponent view (nullptr, query, nullptr);

    // The summary words the tempo in its own way, "90-120 BPM", where the removable chip says "90
    // - 120 bpm". Joining the texts checks their number and order in one comparison.
    EXPECT_EQ (view.getChipTexts().joinIntoString ("|"), juce::StringArray ({"90-120 BPM", "Released 2005 - 2005", "Similar to kick.wav",
                                                        "Harmonic match to snare.wav", "Swing 25% - 50%", "dusty"})
                                           .joinIntoString ("|"));
}

TEST (SearchQuerySummary, TermsThatShowNoChip)
{
    struct Case
    {
        const char* what;
        std::function<void (SearchQuery&)> setUp;
        juce::StringArray expected;
    };

    // A tempo needs useBpm besides its values, and a Jamahook match needs both a mode and a file
    // name; each half alone gives no chip. The last row is the counterpart: a single character of
    // text is already enough for one.
    const std::vector<Case> cases{
        {"a fresh query", [] (SearchQuery&) {}, {}},
        {"a tempo range not in use", [] (SearchQuery& q) { q.setProperty (Ids::minBpm, 90); }, {}},
        {"a Jamahook search without a file", [] (SearchQuery& q) { q.setProperty (Ids::jamahookMode, 2); }, {}},
        {"a Jamahook file without a mode", [] (SearchQuery& q) { q.setProperty (Ids::jamahookFilename, "a.wav"); }, {}},
        {"one character of text", [] (SearchQuery& q) { q.setProperty (Ids::string, "x"); }, {"x"}},
    };

    for (const auto& c : cases)
    {
        SearchQuery query (nullptr, nullptr);
        c.setUp (query);
        EXPECT_EQ (svsdk::SearchQueryViewComponent (nullptr, query, nullptr).getChipTexts(), c.expected) << c.what;
    }
}

TEST (SearchQuerySummary, ChipsAreCentredAndClippedAtTheRightEdge)
{
    struct Case
    {
        int width, height;
        float chipY, chipHeight;
    };

    // Chips are at most 20 high and centred: in a height of 30 they start at (30 - 20) / 2 = 5,
    // while in a height of 10 they shrink to fit and start at 0.
    for (const auto& c : std::vector<Case>{{300, 10, 0.0f, 10.0f}, {300, 30, 5.0f, 20.0f}, {40, 20, 0.0f, 20.0f}})
    {
        RecordingChipPainter painter;
        SearchQuery query (nullptr, nullptr);
        query.setTagState (Tags::bass, 1);
        query.setTagState (Tags::kick, 3);
        query.setProperty (Ids::string, "dusty");

        svsdk::SearchQueryViewComponent view (&painter, query, nullptr);
        view.setSize (c.width, c.height);
        paintInto (view);

        // Three records are expected at every width, since a chip with no room left is still
        // drawn, with a width of 0. This must be an ASSERT because the lines below index the list.
        ASSERT_EQ (painter.drawn.size(), 3u);
        EXPECT_EQ (painter.drawn[0].bounds.getX(), 3.0f) << "a 3 pixel margin first";

        for (const auto& drawn : painter.drawn)
        {
            EXPECT_EQ (drawn.bounds.getY(), c.chipY);
            EXPECT_EQ (drawn.bounds.getHeight(), c.chipHeight);
            EXPECT_LE (drawn.bounds.getRight(), (float)c.width) << "no chip beyond the view";
        }

        // Tags come first and sit edge to edge; the excluded one keeps its state.
        EXPECT_EQ (painter.drawn[1].bounds.getX(), painter.drawn[0].bounds.getRight());
        // The sum 1 + 3 holds whichever of the two tags is drawn first, so the test does not
        // depend on their order.
        EXPECT_EQ (painter.drawn[1].state + painter.drawn[0].state, 4);
        EXPECT_EQ (painter.drawn[2].text, "dusty");
        EXPECT_EQ (painter.drawn[2].style, 2);

        if (c.width == 40)
        {
            // The margin takes 3 and the first tag 30, which leaves 40 - 33 = 7 for the second.
            EXPECT_EQ (painter.drawn[1].bounds.getWidth(), 7.0f) << "the second tag gets what is left";
            EXPECT_EQ (painter.drawn[2].bounds.getWidth(), 0.0f) << "the text gets nothing";
        }
    }
}

TEST (SearchQuerySummary, TagsFollowTheCatalogueOrderAndUnknownTagsStillShow)
{
    querytest::Catalogue catalogue;
    catalogue.get()->enableSortOrders();
    catalogue.get()->computeSortOrders();

    SearchQuery query (nullptr, catalogue.get());
    query.setTagState (Tags::techno, 1);
    query.setTagState (Tags::bass, 3);
    query.setTagState (Tags::kick, 1);

    // Sorted by the catalogue's own numbers instead of being written out, so the test holds
    // whatever order the catalogue computes. The tag with state 3 takes its place among the others
    // and is not grouped apart.
    std::vector<juce::Uuid> expected{Tags::techno, Tags::bass, Tags::kick};
    std::sort (expected.begin(), expected.end(), [&] (const juce::Uuid& a, const juce::Uuid& b)
               { return catalogue.get()->getTagSortOrder (a) < catalogue.get()->getTagSortOrder (b); });

    EXPECT_EQ (svsdk::SearchQueryViewComponent (nullptr, query, catalogue.get()).getTagsInOrder(), expected);

    query.setTagState (Tags::stray, 1);
    // A new view is built because a view shows a copy of the query from when it was made. Only the
    // presence of the added tag is checked, not its position.
    const auto withStray = svsdk::SearchQueryViewComponent (nullptr, query, catalogue.get()).getTagsInOrder();
    EXPECT_EQ (withStray.size(), 4u);
    EXPECT_NE (std::find (withStray.begin(), withStray.end(), Tags::stray), withStray.end());
}
