// The browser's page stack: which page is current after pages close or move, the tab limit, the
// sidebar each page gets back, what the browser is told on every change of page, and ownership
// of every page it is given.

#include "view_stack_harness.h"

#include <foundation/sv_garbage_collector.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace viewstacktest
{
/** A page that is its own component and records when it goes. */
class Page : public juce::Component, public ViewStackLayer
{
public:
    // The page keeps a reference to the log, so the log must outlive every page, including one a
    // collector deletes late.
    Page (const juce::String& name, std::vector<juce::String>& deletedLog)
        : juce::Component (name), deleted (deletedLog)
    {
    }
    // The base component still exists while this body runs, so its name can still be read. The
    // order of entries in the log is the order of deletion.
    ~Page() override { deleted.push_back (getName()); }

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    void setShowing (bool isShowing) override { showing = isShowing; }
    void addToWorkspace (WorkspaceData&) override {}
    bool allowsAuditionPlayer() override { return allowsPlayer; }
    bool getLayoutHint() override { return true; }
    PageSearchContext* getFilterSource() override { return filterSource; }
    PageSearchContext* getAttributeFilterSource() override
    {
        // Without an attribute source of its own the page uses the base class's answer. The filter
        // source test expects "search A" for such a page, so that answer is the page's own filter
        // source.
        return attributeSource != nullptr ? attributeSource : ViewStackLayer::getAttributeFilterSource();
    }

    // The flag holds what setShowing was last told, kept apart from the component's visibility so
    // that tests can check that the two agree.
    bool showing = false, allowsPlayer = true;
    PageSearchContext* filterSource = nullptr;
    PageSearchContext* attributeSource = nullptr;

private:
    std::vector<juce::String>& deleted;
};

/** Before the stack, so that the pages the stack deletes as it goes can still write here. */
struct DeletedLog
{
    std::vector<juce::String> deleted;
};

// Bases are destroyed in reverse order of this list, so the harness with its stack goes first and
// the log after it. With the last two swapped, the page destructors would write to a vector that
// is gone.
class ViewStackTest : public ::testing::Test, protected DeletedLog, protected svtest::ViewStackHarness
{
protected:
    // A page the stack refuses has already been deleted by it, so null is returned in place of a
    // dangling pointer. Otherwise the pointer is good until the stack removes the page.
    Page* add (const juce::String& name, bool makeCurrent = true)
    {
        auto* page = new Page (name, deleted);
        return stack.addLayer (page, makeCurrent) ? page : nullptr;
    }

    // An empty stack gives an empty string, so a wrong state fails the comparison and does not
    // crash the test.
    juce::String currentName() const
    {
        auto* current = stack.getCurrentLayer();
        return current != nullptr ? current->getTitle() : juce::String();
    }

    // The titles are listed in tab order, as "P,Q,R,S", so one comparison checks both the order
    // and the number of pages.
    juce::String names() const
    {
        juce::StringArray all;

        for (int i = 0; i < stack.getNumLayers(); ++i)
            all.add (stack.getLayer (i)->getTitle());

        return all.joinIntoString (",");
    }
};

TEST_F (ViewStackTest, ClosingAPageShowsTheNeighbourOnItsLeftOrThePageThatTookItsPlace)
{
    // The page shown afterwards need not be the one that was current. With R current and P closed,
    // Q,R,S remain and Q is shown, as it took P's place. With Q current and S closed, R is shown,
    // being left of S. Closing the current R shows Q, but closing the current P, which has nothing
    // on its left, shows Q as well.
    const struct
    {
        const char* current;
        const char* closed;
        const char* expected;
    } cases[] = {
        {"R", "P", "Q"}, {"R", "Q", "R"}, {"R", "S", "R"}, {"R", "R", "Q"}, {"Q", "S", "R"}, {"P", "P", "Q"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " current, " + c.closed + " closed");
        stack.removeAllLayers();

        for (auto* name : {"P", "Q", "R", "S"})
            add (name, false);

        stack.showLayerNamed (c.current);
        // Looking a page up by name also makes it current, so the page meant to be current has to
        // be shown again afterwards.
        auto* closed = stack.showLayerNamed (c.closed);
        stack.showLayerNamed (c.current);

        // Emptying the stack for this case logged the four pages of the case before, so the log is
        // cleared just ahead of the removal under test.
        deleted.clear();
        // The stack deletes the page here. The pointer dangles from now on, which is why the
        // checks below compare names.
        stack.removeLayer (closed);

        EXPECT_EQ (deleted, std::vector<juce::String>{c.closed});
        EXPECT_EQ (currentName(), c.expected);
        EXPECT_EQ (stack.getNumLayers(), 3);

        auto* shown = dynamic_cast<Page*> (stack.getCurrentLayer());
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->showing);
        EXPECT_TRUE (shown->isVisible());
        // The stack sizes its current page to fill it, here 800 by 600 as set by the harness.
        EXPECT_EQ (shown->getBounds(), stack.getLocalBounds());

        for (int i = 0; i < stack.getNumLayers(); ++i)
        {
            // The condition is the comparison alone. The cast gives no null here, because every
            // page in this stack was added as a Page.
            if (auto* other = dynamic_cast<Page*> (stack.getLayer (i)); other != shown)
            {
                EXPECT_FALSE (other->isVisible());
                EXPECT_FALSE (other->showing);
            }
        }
    }
}

TEST_F (ViewStackTest, MovingATabKeepsTheCurrentPageCurrentAtItsNewPosition)
{
    // The target counts after the page is taken out: moving P from 0 to 2 leaves Q,R,S and inserts
    // P behind R, giving "Q,R,P,S". A target past the end, 9, puts the page last, and a source
    // that does not exist, 7, changes nothing.
    const struct
    {
        int from, to;
        const char* order;
    } cases[] = {
        {0, 2, "Q,R,P,S"}, {3, 0, "S,P,Q,R"}, {1, 1, "P,Q,R,S"}, {1, 9, "P,R,S,Q"}, {7, 0, "P,Q,R,S"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to));
        stack.removeAllLayers();

        for (auto* name : {"P", "Q", "R", "S"})
            add (name, false);

        stack.showLayerNamed ("R");
        stack.moveLayer (c.from, c.to);

        EXPECT_EQ (names(), c.order);
        EXPECT_EQ (currentName(), "R");
        // The expected index comes from the expected order. For "Q,R,P,S" it is 1, although R
        // stood at 2 before the move.
        EXPECT_EQ (stack.getCurrentIndex(), juce::StringArray::fromTokens (c.order, ",", {}).indexOf ("R"));
    }
}

TEST_F (ViewStackTest, GoingBackWalksThroughThePagesLeftBeforeAndPassesOverClosedOnes)
{
    for (auto* name : {"P", "Q", "R", "S"})
        add (name, false);

    // Each helper returns a step to be run later, so building the table below does not touch the
    // stack. The names are captured as pointers, which is sound for string literals.
    const auto show = [this] (const char* name) { return [this, name] { stack.showLayerNamed (name); }; };
    const auto back = [this] { EXPECT_TRUE (stack.showPreviousLayer()); };
    const auto close = [this] (const char* name)
    {
        return [this, name]
        {
            // Removing a page shifts the indices behind it, so the loop is left as soon as the
            // page is found.
            for (int i = 0; i < stack.getNumLayers(); ++i)
                if (stack.getLayer (i)->getTitle() == name)
                    return stack.removeLayer (stack.getLayer (i));
        };
    };

    // The steps build on each other and cannot be reordered. P is current at the start, as the
    // first page added. Once P is shown again, the pages to go back to are R and then Q. Going
    // back does not remember the page it leaves, so after the return from T to P nothing remains.
    const struct
    {
        const char* what;
        std::function<void()> step;
        const char* current;
    } steps[] = {
        {"show Q", show ("Q"), "Q"},
        {"show S", show ("S"), "S"},
        {"show R", show ("R"), "R"},
        {"the same page again is no step", show ("R"), "R"},
        {"back", back, "S"},
        {"back again goes further", back, "Q"},
        {"show R", show ("R"), "R"},
        {"show P: each page is remembered where it was left last", show ("P"), "P"},
        {"back", back, "R"},
        {"closing S, right of the current page, keeps it", close ("S"), "R"},
        {"back", back, "Q"},
        {"closing the current page shows its neighbour", close ("Q"), "P"},
        {"a new current page", [this] { add ("T"); }, "T"},
        {"back", back, "P"},
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.what);
        s.step();
        EXPECT_EQ (currentName(), s.current);

        auto* shown = dynamic_cast<Page*> (stack.getCurrentLayer());
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->showing);
        EXPECT_TRUE (shown->isVisible());
    }

    // Every page left before was gone back to or closed: nothing is left to go back to, and the
    // current page stays.
    EXPECT_FALSE (stack.showPreviousLayer());
    EXPECT_EQ (currentName(), "P");
    EXPECT_EQ (names(), "P,R,T");
}

TEST_F (ViewStackTest, APageBeyondTheTabLimitIsRefusedDeletedAndReportedOnce)
{
    svtest::RecordingNotify notify;
    svtest::BusCounter counter (bus, {7, 42});

    // The loop includes maxTabs itself, so with a limit of 32 it adds 33 pages and all are
    // accepted. The next one is refused.
    for (int i = 0; i <= ViewStack::maxTabs; ++i)
        ASSERT_NE (add ("page " + juce::String (i), false), nullptr);

    // Adding the pages posted messages of its own. The reset delivers those first and then forgets
    // them, so the empty result below speaks for the refused page alone.
    counter.reset();
    EXPECT_EQ (add ("one too many"), nullptr);
    EXPECT_EQ (counter.delivered(), "") << "a refused page changes no page";
    EXPECT_EQ (stack.getNumLayers(), 33);
    EXPECT_EQ (deleted, std::vector<juce::String>{"one too many"});
    // The first page of an empty stack becomes current even when added with makeCurrent false, and
    // the refused page does not displace it although it asked to be current.
    EXPECT_EQ (currentName(), "page 0");

    svtest::pumpMessagesUntil ([&] { return !notify.shown.empty(); });
    // A second report would arrive in this extra round, so the count of one below means that the
    // refusal was reported once.
    svtest::deliverPendingMessages();
    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_TRUE (notify.shown[0].message.contains (
        "You have reached the maximum number of tabs (32) please close some tabs and try again"));
}

TEST_F (ViewStackTest, PagesAreFoundByNameOrComponentAndAPageNotInTheStackShowsTheFirst)
{
    add ("Launch");
    auto* report = add ("Duplicate Report");
    add ("Results");

    EXPECT_EQ (stack.showLayerNamed ("Duplicate Report"), report);
    EXPECT_EQ (currentName(), "Duplicate Report");
    // Names are compared with case, and a name that is not found leaves the current page as it
    // was.
    EXPECT_EQ (stack.showLayerNamed ("duplicate report"), nullptr);
    EXPECT_EQ (currentName(), "Duplicate Report");

    // An index past the end shows the last page.
    stack.showLayerAt (99);
    EXPECT_EQ (currentName(), "Results");
    stack.showLayerForComponent (report);
    EXPECT_EQ (currentName(), "Duplicate Report");

    std::vector<juce::String> elsewhere;
    // This page lives in the test function and has a log of its own. The stack must not take
    // ownership of it, and its destruction cannot disturb the check on the fixture's log.
    Page stranger ("Stranger", elsewhere);
    stack.showLayerForComponent (&stranger);
    EXPECT_EQ (currentName(), "Duplicate Report");
    // The two lookups differ for a page the stack does not hold: by component the current page
    // stays, while by page the first one is shown.
    stack.showLayer (&stranger);
    EXPECT_EQ (currentName(), "Launch");

    stack.removeLayer (&stranger);
    EXPECT_EQ (names(), "Launch,Duplicate Report,Results");
    EXPECT_TRUE (deleted.empty());
}

TEST_F (ViewStackTest, ListenersHearEveryChangeOfPageAndTheLastPageClosing)
{
    struct Recorder : public ViewStack::Listener
    {
        void currentLayerChanged (int index, ViewStackLayer* layer) override
        {
            heard.add (juce::String (index) + ":" + (layer != nullptr ? layer->getTitle() : "none"));
        }

        juce::StringArray heard;
    } recorder;

    stack.addListener (&recorder);
    auto* first = add ("A");
    add ("B");
    stack.showLayer (first);
    stack.removeAllLayers();
    // The recorder is local and goes before the fixture's stack, so it has to be unregistered
    // here.
    stack.removeListener (&recorder);

    // The last two entries come from removeAllLayers. It closes B first, which reports A at 0, and
    // then A, which reports index 0 with no page. Closing A first would have given "0:B".
    EXPECT_EQ (recorder.heard.joinIntoString (" "), "0:A 1:B 0:A 0:A 0:none");
}

TEST_F (ViewStackTest, EveryChangeOfPagePostsMessageSevenAndAnAddedPageAlsoFortyTwo)
{
    svtest::BusCounter counter (bus, {7, 42});
    add ("P");
    add ("Q", false);
    counter.reset();

    // The cases share one stack. It holds P,Q,R,S with R current when index 1 is shown, so that
    // really changes the page to Q. The move then gives Q,R,S,P, and the last case closes Q.
    const struct
    {
        const char* what;
        std::function<void()> change;
        const char* delivered;
    } cases[] = {
        {"adding a current page", [&] { add ("R"); }, "7 7 42"},
        {"adding a page behind", [&] { add ("S", false); }, "7 7 42"},
        {"showing a page", [&] { stack.showLayerAt (1); }, "7"},
        {"moving a tab", [&] { stack.moveLayer (0, 3); }, "7 7"},
        {"closing a page", [&] { stack.removeLayer (stack.getLayer (0)); }, "7"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        counter.reset();
        c.change();
        EXPECT_EQ (counter.delivered(), c.delivered);
    }
}

TEST_F (ViewStackTest, TheBrowserIsToldThePlayerRuleLayoutHintAndFilterSourcesOfEachCurrentPage)
{
    juce::StringArray sources;
    PageSearchContext search, attributes;
    // A source that is neither of the two contexts is written as "default". The letters A and T
    // tell which kinds of filter the call was meant for.
    layoutHolder.onActiveSourcesChanged =
        [&] (PageSearchContext* source, bool attributeFilters, bool tagFilter)
    {
        const auto name = source == &search ? "search" : source == &attributes ? "attributes" : "default";
        sources.add (juce::String (name) + (attributeFilters ? " A" : "") + (tagFilter ? " T" : ""));
    };

    auto* player = add ("Player");
    // The sources and the player rule are set after the page was added and are asked for again
    // when it is next shown. What the adding itself reported is cleared below.
    player->filterSource = &search;
    auto* report = add ("Report");
    report->allowsPlayer = false;
    report->filterSource = &search;
    report->attributeSource = &attributes;

    playerRequests.clear();
    sources.clear();
    stack.showLayer (player);
    stack.showLayer (report);
    EXPECT_EQ (playerRequests.joinIntoString (", "), "show page, hide page");
    // Each page is reported in two calls, first the source for the tag filter and then the one for
    // the attribute filters. They differ for Report, which has an attribute source of its own.
    EXPECT_EQ (sources.joinIntoString (", "), "search T, search A, search T, attributes A");

    sources.clear();
    stack.removeLayer (report);
    // Closing the page first sets both kinds of filter back to the default, so that nothing keeps
    // using the sources of the closed page, and then announces those of Player.
    EXPECT_EQ (sources.joinIntoString (", "), "default A T, search T, search A");
}

//==============================================================================
class ViewStackSidebarTest : public ViewStackTest
{
protected:
    ViewStackSidebarTest()
    {
        for (auto [name, id] : {std::pair<const char*, int>{"tags", 5104}, {"history", 5106}})
            stack.getSidebarManager().registerSidebar (name, nullptr, id, 0);

        // This is the sidebar a page gets when it has none of its own yet.
        options.setValue (SettingsKeys::selected_sidebar, "tags");
    }

    juce::String sidebar() { return stack.getSidebarManager().getCurrentSidebar().toString(); }
};

TEST_F (ViewStackSidebarTest, EachPageGetsBackItsSidebarAndNoneInANarrowWindow)
{
    // The widths lie on both sides of the narrow rule: 700 still counts as wide and 650 does not.
    // "no" is what the sidebar manager answers when no sidebar is shown.
    const struct
    {
        int windowWidth;
        const char *onFirstShowOfQ, *backOnP;
    } cases[] = {
        {1200, "tags", "history"}, // Q never had one: the chosen sidebar; P gets its own back
        {700, "tags", "history"},
        {650, "no", "no"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.windowWidth);
        stack.removeAllLayers();
        // The window is made wide before pages are added, since adding one in a narrow window
        // would hide the sidebar.
        mainWindow.setSize (1200, 800);
        auto* p = add ("P");
        auto* q = add ("Q", false);
        // P is current here, as Q was added behind it, so this sidebar becomes the one P gets
        // back.
        stack.getSidebarManager().showSidebar ("history");

        mainWindow.setSize (c.windowWidth, 800);
        stack.showLayer (q);
        EXPECT_EQ (sidebar(), c.onFirstShowOfQ);
        stack.showLayer (p);
        EXPECT_EQ (sidebar(), c.backOnP);
    }
}

TEST_F (ViewStackSidebarTest, AddingAPageHidesTheSidebarOnlyInANarrowWindow)
{
    for (auto [width, expected] : {std::pair<int, const char*>{650, "no"}, {1200, "history"}})
    {
        SCOPED_TRACE (width);
        add ("P");
        stack.getSidebarManager().showSidebar ("history");
        mainWindow.setSize (width, 800);
        // Q goes behind the current page, so the sidebar is hidden by the adding alone and not by
        // a change of page.
        add ("Q", false);
        svtest::deliverPendingMessages();
        EXPECT_EQ (sidebar(), expected);
        // The next round starts wide again, so that its page and sidebar are set up before the
        // window is narrowed.
        mainWindow.setSize (1200, 800);
    }
}

//==============================================================================
/** A page that cannot go at once: it waits for its work to stop, as a page with a thread does. */
class SlowPage : public Page, public LazyDelete
{
public:
    using Page::Page;

    void prepareForDeletion() override { prepared = true; }
    bool canBeDeleted() override { return mayGo; }

    // The test sets mayGo by hand to play the moment when the page's work has stopped. Until then
    // the page must stay alive.
    bool prepared = false, mayGo = false;
};

TEST_F (ViewStackTest, APageThatCannotGoAtOnceIsHandedToTheCollector)
{
    GarbageCollector::SharedReference collector;
    add ("P");
    auto* slow = new SlowPage ("slow", deleted);
    stack.addLayer (slow, true);

    stack.removeLayer (slow);
    EXPECT_EQ (currentName(), "P");
    EXPECT_TRUE (slow->prepared);
    EXPECT_TRUE (deleted.empty());
    // The page leaves the component tree at once, although its deletion has to wait.
    EXPECT_EQ (slow->getParentComponent(), nullptr);

    slow->mayGo = true;
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return !deleted.empty(); }));
    EXPECT_EQ (deleted, std::vector<juce::String>{"slow"});
}
TEST_F (ViewStackTest, TheStackGoesWithItsPagesLastFirstAndASlowPageGoesToTheCollector)
{
    // The reference is held outside the harness below, which is destroyed halfway through the test
    // while the slow page is still waiting.
    GarbageCollector::SharedReference collector;
    // A second harness is used because it can be destroyed inside the test. Its pages write to the
    // fixture's log, which outlives them.
    auto pages = std::make_unique<svtest::ViewStackHarness>();
    auto* slow = new SlowPage ("slow", deleted);

    pages->stack.addLayer (new Page ("A", deleted), true);
    pages->stack.addLayer (slow, false);
    pages->stack.addLayer (new Page ("C", deleted), false);

    pages.reset();
    // Slow stood between the two and is missing from the log, so a page that has to wait does not
    // hold up the deletion of the others.
    EXPECT_EQ (deleted, (std::vector<juce::String>{"C", "A"}));
    EXPECT_TRUE (slow->prepared);
    EXPECT_EQ (slow->getParentComponent(), nullptr);

    slow->mayGo = true;
    EXPECT_TRUE (svtest::pumpMessagesUntil ([&] { return deleted.size() == 3; }));
    EXPECT_EQ (deleted.back(), "slow");
}
} // namespace viewstacktest
