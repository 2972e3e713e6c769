// A query hands the summary view maker the painter the query was made with: the model only
// carries the painter for the view, which the user interface supplies.

#include <searchbox/sv_tag_look_and_feel.h>
#include <svsdk/sv_search_query.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** A painter that draws nothing; only its address matters here. */
class SilentTagPainter : public svsdk::TagLookAndFeel
{
public:
    void drawTag (juce::Graphics&, juce::Rectangle<float>, juce::Rectangle<float>, const juce::Uuid&, bool,
                  int, bool, bool) override
    {
    }

    int getTagTextWidth (const juce::Uuid&, int, bool) override { return 0; }
    juce::String getTagName (const juce::Uuid&, bool) override { return {}; }
    bool isTagBefore (const juce::Uuid&, const juce::Uuid&) override { return false; }
    void drawTagCloseButton (juce::Graphics&, juce::Rectangle<int>, bool, bool) override {}
};
} // namespace

TEST (SearchQueryViewMaker, GetsThePainterOfTheQueryAndOfItsCopies)
{
    SilentTagPainter painter;
    svsdk::SearchQuery query (&painter, nullptr);
    const svsdk::SearchQuery copy (query);

    std::vector<svsdk::TagLookAndFeel*> paintersSeen;

    svsdk::SearchQuery::setViewComponentFactory (
        [&] (svsdk::TagLookAndFeel* seen, const svsdk::SearchQuery&, svsdk::TagManager*)
        {
            paintersSeen.push_back (seen);
            return std::make_unique<juce::Component>();
        });

    const auto view = query.createViewComponent();
    const auto viewOfCopy = copy.createViewComponent();
    svsdk::SearchQuery::setViewComponentFactory (nullptr);

    EXPECT_NE (view, nullptr);
    EXPECT_NE (viewOfCopy, nullptr);
    EXPECT_EQ (paintersSeen, (std::vector<svsdk::TagLookAndFeel*>{&painter, &painter}));
}
