// The query's summary view comes from a maker that the user interface installs; without one the
// model, as the command-line search links it, makes no view.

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

TEST (SearchQueryView, NoViewWithoutAnInstalledMaker)
{
    SearchQuery query (nullptr, nullptr);
    query.setProperty (svsdk::Ids::string, "kick");

    EXPECT_EQ (query.createViewComponent(), nullptr);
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

    EXPECT_EQ (query.createViewComponent(), nullptr);
    EXPECT_EQ (calls, 1);
}
