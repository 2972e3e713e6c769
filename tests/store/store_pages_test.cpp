// The two pages that show service-laid-out pages in the browser's tabs: the "Explore" home page
// and the page an address opens. Their tab answers, their sidebar beside the content (the whole
// width without a "sidebar" column), their title and address, and what makes the home page load
// again or build anew.

#include "store_test_support.h"

#include <browser/sv_workspace_data.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_thread_pool.h>
#include <store/sv_generic_page.h>
#include <store/sv_home_page.h>
#include <store/sv_home_page_header.h>
#include <ui/sv_scrollbar_style.h>

#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <mutex>

namespace storepagestest
{
/** Answers every layout request with the layout it holds, and counts them. */
class LayoutApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Stores the name before it looks at the layout, so a request that fails is counted too. The
    // lock covers the layout text and the name list together, because loads may run on the pool's
    // threads while the test calls answer().
    int getLayout (const juce::String& pageName, std::unique_ptr<juce::XmlElement>* result) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        names.add (pageName);

        // With no layout set, the result stays untouched and the outcome is noConnection. That is
        // the state of a fresh fixture, so a test that never calls answer() sees a failed load.
        if (layout.isNotEmpty())
            *result = juce::parseXML (layout);

        return layout.isNotEmpty() ? ServerOutcome::success : ServerOutcome::noConnection;
    }

    // Changes what later requests get. A page that has already loaded keeps its old layout until
    // something makes it load again.
    void answer (const juce::String& text)
    {
        std::lock_guard<std::mutex> lock (mutex);
        layout = text;
    }

    // Hands out a copy made under the lock, so the caller can compare it while another request is
    // adding a name.
    juce::StringArray askedNames()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return names;
    }

    /** Every sidebar layout is a heading titled with its name. */
    int getSidebarLayout (const juce::String& sidebarName, std::unique_ptr<juce::XmlElement>* result) override
    {
        {
            // The inner block ends the lock before the parsing, which needs nothing but the
            // parameter.
            std::lock_guard<std::mutex> lock (mutex);
            sidebarNames.add (sidebarName);
        }

        *result = juce::parseXML ("<layout><column id=\"sidebar\"><row><widget id=\"SidebarHeading\" text=\""
                                  + sidebarName + "\"/></row><row><widget id=\"Separator\"/></row></column></layout>");
        // Succeeds whatever answer() was given, so a missing sidebar cannot be blamed on the main
        // layout's setting.
        return ServerOutcome::success;
    }

    juce::StringArray askedSidebarNames()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return sidebarNames;
    }

private:
    std::mutex mutex;
    juce::String layout;
    // In order of request and with repeats kept: the tests read the sizes as the number of loads
    // so far.
    juce::StringArray names, sidebarNames;
};

const juce::String withSidebar = "<page title=\"Free stuff\"><column id=\"main\">"
                                 "<row><widget id=\"Separator\"/></row>"
                                 "</column><column id=\"sidebar\">"
                                 "<row><widget id=\"SidebarHeading\" text=\"Help\"/></row>"
                                 "</column></page>";

// The sidebar column has no rows of its own, just a layout name. The blanks around the name are
// deliberate: the page must ask for "labels.xml" without them.
const juce::String namingSidebar = "<page title=\"Label\"><column id=\"main\">"
                                   "<row><widget id=\"Separator\"/></row>"
                                   "</column><column id=\"sidebar\" layout=\" labels.xml \"/></page>";

const juce::String withoutSidebar = "<page title=\"Charts\"><column id=\"main\">"
                                    "<row><widget id=\"Separator\"/></row>"
                                    "</column></page>";

class StorePagesTest : public storetest::CatalogueFixture
{
protected:
    void SetUp() override
    {
        // The base class opens and empties the catalogue and sets the products and the bus in the
        // services, so the lines below add just what a page needs to load.
        CatalogueFixture::SetUp();
        services.api = &api;
        services.threadPool = &pool;
        services.options = &options;
    }

    // Pumps messages while it waits, since a load's end reaches the content through the message
    // loop. It covers the content's own load, not the separate one of a sidebar that fetches a
    // named layout.
    void waitForLoad (SvPageContent& content)
    {
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return !content.isLoading(); }));
    }

    // Hides the base fixture's member of the same name: the catalogue was built on that one, while
    // the pages reach this one through the services. Declared before the pool, it is destroyed
    // after it, so a job still running there has an api to call.
    LayoutApi api{status, nullptr};
    SvThreadPool pool{2};
    // Must stay above the options, which take their path from it and are destroyed first.
    svtest::TempFolder optionsFolder;
    zel::AppOptions options{optionsFolder / "options.xml"};
    juce::ApplicationCommandManager commands;
};

//==============================================================================
TEST_F (StorePagesTest, AGenericPageIsTitledByItsLayoutAndSavedAsItsAddress)
{
    // Set before the page is made, because the page asks for its layout without being told to.
    api.answer (withSidebar);
    SvGenericPage page (services, "label/7");
    page.setSize (1000, 600);
    // Read before any message is pumped, so the placeholder is still there even if the request has
    // already been answered.
    EXPECT_EQ (page.getTitle(), "Page loading...");

    waitForLoad (page.getContent());
    EXPECT_EQ (api.askedNames(), juce::StringArray ("label/7"));
    EXPECT_EQ (page.getTitle(), "Free stuff");
    EXPECT_TRUE (page.canBeClosed());

    WorkspaceData workspace;
    page.addToWorkspace (workspace);
    EXPECT_EQ (workspace.getUrls(), juce::StringArray ("sonivault://page/label/7"));
}

TEST_F (StorePagesTest, TheSidebarSitsRightOfTheContentOnlyWhileTheLayoutHasOne)
{
    struct Case
    {
        const char* label;
        juce::String layout;
        bool sidebarShown;
    };

    for (const auto& c : {Case{"with a sidebar column", withSidebar, true},
                          Case{"without one", withoutSidebar, false}})
    {
        SCOPED_TRACE (c.label);
        api.answer (c.layout);
        SvGenericPage page (services, "free");
        page.setSize (1000, 600);
        waitForLoad (page.getContent());

        EXPECT_EQ (page.getSidebar().isVisible(), c.sidebarShown);
        // The sidebar is 300 wide, so a page of 1000 leaves 700 for the viewport, and the sidebar
        // starts at x = 700.
        const auto contentWidth = c.sidebarShown ? 1000 - storePageSidebarWidth : 1000;
        EXPECT_EQ (page.getViewport().getBounds(), juce::Rectangle<int> (0, 0, contentWidth, 600));
        // The content is as wide as the visible part of the viewport, which is less than the
        // viewport itself when a vertical scroll bar takes room.
        EXPECT_EQ (page.getContent().getWidth(), page.getViewport().getMaximumVisibleWidth());

        if (c.sidebarShown)
        {
            EXPECT_EQ (page.getSidebar().getBounds(), juce::Rectangle<int> (700, 0, 300, 600));
            EXPECT_EQ (page.getSidebar().getScrollingSidebar().getNumWidgets(), 2) << "heading and spacing";
        }
    }
}

TEST_F (StorePagesTest, ALaterLayoutWithASidebarColumnShowsTheSidebarAgain)
{
    api.answer (withoutSidebar);
    SvGenericPage page (services, "free");
    page.setSize (1000, 600);
    waitForLoad (page.getContent());
    ASSERT_FALSE (page.getSidebar().isVisible());

    api.answer (withSidebar);
    // The page is not resized after this, so the new load alone must bring the sidebar back and
    // narrow the viewport.
    page.getContent().reload();
    waitForLoad (page.getContent());

    EXPECT_TRUE (page.getSidebar().isVisible());
    EXPECT_EQ (page.getViewport().getWidth(), 1000 - storePageSidebarWidth);
    EXPECT_EQ (page.getSidebar().getScrollingSidebar().getNumWidgets(), 2) << "heading and spacing";
}

TEST_F (StorePagesTest, ALayoutNamingASidebarLayoutShowsThatLayoutUntilALaterOneNamesNone)
{
    // Both store pages: an address's page and Explore.
    for (const bool home : {false, true})
    {
        SCOPED_TRACE (home ? "home page" : "generic page");
        api.answer (namingSidebar);
        std::unique_ptr<juce::Component> page;
        // The two page classes answer their content differently, one by pointer and one by
        // reference, so these give both one form. They ask the page at each call, because it may
        // replace its sidebar between loads.
        std::function<SvPageDynamicSidebar&()> sidebar;
        std::function<SvPageContent&()> content;

        if (home)
        {
            // The unique_ptr owns the page. The lambdas keep a plain pointer of the real type,
            // valid for as long as that owner holds it.
            auto* made = new SvHomePage (services, commands, nullptr);
            page.reset (made);
            sidebar = [made]() -> SvPageDynamicSidebar& { return made->getSidebar(); };
            content = [made]() -> SvPageContent& { return *made->getContent(); };
        }
        else
        {
            auto* made = new SvGenericPage (services, "label/7");
            page.reset (made);
            sidebar = [made]() -> SvPageDynamicSidebar& { return made->getSidebar(); };
            content = [made]() -> SvPageContent& { return made->getContent(); };
        }

        page->setSize (1000, 600);
        // The api serves both rounds and keeps its list, so counts are relative to this start: 0
        // for the generic page, which asks twice, then 2 for the home page, whose first request is
        // therefore at index 2.
        const auto sidebarsAsked = api.askedSidebarNames().size();
        waitForLoad (content());

        auto* fetching = dynamic_cast<SvPageApiDynamicSidebar*> (&sidebar());
        ASSERT_NE (fetching, nullptr) << "the page shows the named layout in a sidebar that fetches it";
        EXPECT_EQ (fetching->getSidebarName(), "labels.xml");
        EXPECT_EQ (fetching->getParentComponent(), page.get());
        // A second wait is needed because the sidebar's own request follows the content's load.
        // The two rows served, each with its spacing, make 4 widgets.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return fetching->getScrollingSidebar().getNumWidgets() == 4; }))
            << "heading, separator and their spacings";
        EXPECT_EQ (api.askedSidebarNames().size(), sidebarsAsked + 1);
        EXPECT_EQ (api.askedSidebarNames()[sidebarsAsked], "labels.xml");
        EXPECT_TRUE (fetching->isVisible());
        EXPECT_EQ (fetching->getBounds(), juce::Rectangle<int> (700, 0, 300, 600));

        // The page loaded again loads the named sidebar again, in the same sidebar.
        content().reload();
        waitForLoad (content());
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.askedSidebarNames().size() == sidebarsAsked + 2; }));
        // The same address shows that the sidebar was kept and loaded again, not replaced by
        // another of its kind.
        EXPECT_EQ (&sidebar(), fetching);

        // A layout that names none shows its own column again.
        api.answer (withSidebar);
        content().reload();
        waitForLoad (content());
        // The page now answers a different sidebar, so it is asked anew from here on; the pointer
        // taken earlier is no longer used.
        EXPECT_EQ (dynamic_cast<SvPageApiDynamicSidebar*> (&sidebar()), nullptr);
        EXPECT_EQ (sidebar().getParentComponent(), page.get());
        EXPECT_TRUE (sidebar().isVisible());
        EXPECT_EQ (sidebar().getBounds(), juce::Rectangle<int> (700, 0, 300, 600));
        EXPECT_EQ (sidebar().getScrollingSidebar().getNumWidgets(), 2) << "heading and spacing";
    }
}

//==============================================================================
TEST_F (StorePagesTest, TheHomePageIsAFixedExploreTabWithoutThePlayer)
{
    api.answer (withSidebar);
    SvHomePage page (services, commands, nullptr);
    page.setSize (1000, 600);
    ASSERT_NE (page.getContent(), nullptr);
    waitForLoad (*page.getContent());

    // The home page asks for its layout as "/", not by a page name.
    EXPECT_EQ (api.askedNames(), juce::StringArray ("/"));
    EXPECT_EQ (page.getTitle(), "Explore");
    EXPECT_EQ (page.getName(), "Home Page") << "no title target: the layout's title is not the tab's";
    EXPECT_FALSE (page.canBeClosed());
    EXPECT_TRUE (page.isTabFixed());
    EXPECT_FALSE (page.allowsAuditionPlayer()) << "shown, it hides the player and the docked panel";

    WorkspaceData workspace;
    // Adds nothing, unlike a generic page, which saves its address.
    page.addToWorkspace (workspace);
    EXPECT_TRUE (workspace.getUrls().isEmpty());

    EXPECT_TRUE (page.getSidebar().isVisible());
    EXPECT_EQ (page.getViewport().getWidth(), 1000 - storePageSidebarWidth);
    ASSERT_GT (page.getContent()->getNumRows(), 0);
    // The layout's main column holds just a separator, so the header in row 0 is put there by the
    // page itself.
    EXPECT_NE (dynamic_cast<HomePageHeader*> (page.getContent()->getRow (0)), nullptr);
}

TEST_F (StorePagesTest, TheHomePageLoadsAgainOnAppliedUpdatesAndBuildsAnewOnACatalogueChange)
{
    // No layout has been set, so this first load fails, yet it counts as request 1.
    SvHomePage page (services, commands, nullptr);
    page.setSize (800, 600);
    waitForLoad (*page.getContent());
    EXPECT_EQ (api.askedNames().size(), 1);

    api.answer (withoutSidebar);
    bus.post<ProductInformationDatabase::AwaitedProductsArrived>();
    // Waits for the second request before waiting for the load: right after the post the content
    // may not have begun loading, and waitForLoad would then return at once.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return api.askedNames().size() == 2; }));
    waitForLoad (*page.getContent());
    // The header and the one separator of the layout.
    EXPECT_EQ (page.getContent()->getNumRows(), 2);

    // A SafePointer turns null when its component is deleted. Comparing plain addresses would
    // prove nothing, since the new content could be given the old one's memory.
    juce::Component::SafePointer<SvPageContent> before (page.getContent());
    page.rebuildContent();
    EXPECT_EQ (before.getComponent(), nullptr) << "the old content is gone";
    ASSERT_NE (page.getContent(), nullptr);
    EXPECT_EQ (page.getViewport().getViewedComponent(), page.getContent());
    // The new content loads by itself, which makes request 3.
    waitForLoad (*page.getContent());
    EXPECT_EQ (api.askedNames().size(), 3);
    EXPECT_EQ (page.getContent()->getWidth(), page.getViewport().getMaximumVisibleWidth());
}

TEST_F (StorePagesTest, TheHomePageScrollBarsFollowTheOption)
{
    for (int style : {0, 1, 2})
    {
        SCOPED_TRACE (style);
        options.setValue (SettingsKeys::scrollbar_style, style);
        SvHomePage page (services, commands, nullptr);
        EXPECT_EQ (page.getViewport().getScrollBarThickness(), SvScrollbarStyle::getThickness (style));

        // Steps 0 to 1, 1 to 2 and 2 to 0, so each style is tested both as the one a page starts
        // with and as the one it changes to while open.
        const auto next = (style + 1) % 3;
        options.setValue (SettingsKeys::scrollbar_style, next);
        // The open page takes up the change through the message loop, so the thickness is polled,
        // not read straight after setValue.
        ASSERT_TRUE (svtest::pumpMessagesUntil (
            [&] { return page.getViewport().getScrollBarThickness() == SvScrollbarStyle::getThickness (next); }));
    }
}
} // namespace storepagestest
