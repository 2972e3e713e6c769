// The query's summary view comes from a maker that a program may install; without one the
// query makes the user interface's own chip row.

#include <searchbox/sv_search_query_view.h>
#include <svsdk/sv_search_query.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using svsdk::SearchQuery;

/** Installs a view maker for one test and removes it again, so no other test sees it. */
struct ScopedViewFactory
{
    explicit ScopedViewFactory (SearchQuery::ViewComponentFactory factory)
    {
        SearchQuery::setViewComponentFactory (std::move (factory));
    }

    ~ScopedViewFactory() { SearchQuery::setViewComponentFactory (nullptr); }
};
} // namespace

TEST (SearchQueryView, WithoutAnInstalledMakerTheViewIsTheChipRowOfACopy)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (svsdk::Ids::string, "kick");

    const auto view = query.createViewComponent();
    auto* summary = dynamic_cast<svsdk::SearchQueryViewComponent*> (view.get());

    ASSERT_NE (summary, nullptr);
    query.setProperty (svsdk::Ids::string, "snare");
    EXPECT_EQ (summary->getChipTexts(), juce::StringArray ("kick")) << "the view shows a copy";
}

TEST (SearchQueryView, TheInstalledMakerBuildsTheViewOfTheQueryAndRemovingItEndsThat)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (svsdk::Ids::string, "kick");

    int calls = 0;
    juce::String textSeen;
    juce::Component* made = nullptr;

    {
        const ScopedViewFactory installed (
            [&] (svsdk::TagLookAndFeel*, const SearchQuery& seen, svsdk::TagManager*)
            {
                ++calls;
                textSeen = seen.getProperty (svsdk::Ids::string).toString();
                auto view = std::make_unique<juce::Component>();
                made = view.get();
                return view;
            });

        const auto view = query.createViewComponent();

        EXPECT_EQ (calls, 1);
        EXPECT_EQ (textSeen, "kick");
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view.get(), made) << "the caller gets the maker's view, not a wrapper";
    }

    const auto fallback = query.createViewComponent();
    EXPECT_NE (dynamic_cast<svsdk::SearchQueryViewComponent*> (fallback.get()), nullptr)
        << "removing the maker brings back the chip row";
    EXPECT_EQ (calls, 1);
}
