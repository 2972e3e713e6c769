// The browser's page stack: which page is current after pages close, the tab limit, finding a
// page by its component's name, and ownership of every page it is given.

#include <ui/sv_view_stack.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace viewstacktest
{
/** A page that is its own component and records when it goes. */
class Page : public juce::Component, public ViewStackLayer
{
public:
    // The log is kept by reference and written in the destructor, so it has to outlive the page.
    Page (const juce::String& name, std::vector<juce::String>& deletedLog)
        : juce::Component (name), deleted (deletedLog)
    {
    }
    // The component base is destroyed after this body, so the name can still be read.
    ~Page() override { deleted.push_back (getName()); }

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    void setShowing (bool isShowing) override { showing = isShowing; }

    bool showing = false;

private:
    std::vector<juce::String>& deleted;
};

class ViewStackTest : public ::testing::Test
{
protected:
    // Hands the new page to the stack, which deletes it. The returned pointer is good only while
    // the stack holds the page.
    Page* add (const juce::String& name, bool makeCurrent = true)
    {
        auto* page = new Page (name, deleted);
        stack.addLayer (page, makeCurrent);
        return page;
    }

    juce::String currentName() const
    {
        auto* current = stack.getCurrentLayer();
        return current != nullptr ? current->getTitle() : juce::String();
    }

    juce::String names() const
    {
        juce::StringArray all;

        for (int i = 0; i < stack.getNumLayers(); ++i)
            all.add (stack.getLayer (i)->getTitle());

        return all.joinIntoString (",");
    }

    // Declared before the stack, so it is destroyed after it: pages deleted in the stack's
    // destructor still have a log to write to.
    std::vector<juce::String> deleted;
    ViewStack stack;
};

TEST_F (ViewStackTest, ClosingAPageShowsTheNeighbourOnItsLeftOrThePageThatTookItsPlace)
{
    // The current page is not simply kept. With R current, closing P shows Q, which now stands
    // first. With Q current, closing S shows R, the left neighbour of S.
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
        stack.setBounds (0, 0, 300, 200);

        for (auto* name : {"P", "Q", "R", "S"})
            add (name, false);

        stack.showLayerNamed (c.current);
        // Called for the pointer, but it also makes the page current, so the intended page is
        // shown again afterwards.
        auto* closed = stack.showLayerNamed (c.closed);
        stack.showLayerNamed (c.current);

        // Clearing the stack for this case logged the previous case's pages, which must not count
        // as closed here.
        deleted.clear();
        stack.removeLayer (closed);

        EXPECT_EQ (deleted, std::vector<juce::String>{c.closed});
        EXPECT_EQ (currentName(), c.expected);
        EXPECT_EQ (stack.getNumLayers(), 3);

        auto* shown = dynamic_cast<Page*> (stack.getCurrentLayer());
        ASSERT_NE (shown, nullptr);
        EXPECT_TRUE (shown->showing);
        EXPECT_TRUE (shown->isVisible());
        EXPECT_EQ (shown->getBounds(), stack.getLocalBounds());

        for (int i = 0; i < stack.getNumLayers(); ++i)
        {
            if (stack.getLayer (i) != shown)
            {
                EXPECT_FALSE (dynamic_cast<Page*> (stack.getLayer (i))->isVisible());
            }
        }
    }
}

TEST_F (ViewStackTest, APageBeyondTheTabLimitIsRefusedAndDeleted)
{
    // Runs maxTabs + 1 times, and each of these pages is accepted; the next one is refused.
    for (int i = 0; i <= ViewStack::maxTabs; ++i)
        ASSERT_TRUE (stack.addLayer (new Page ("page " + juce::String (i), deleted), false));

    EXPECT_FALSE (stack.addLayer (new Page ("one too many", deleted), true));
    EXPECT_EQ (stack.getNumLayers(), ViewStack::maxTabs + 1);
    EXPECT_EQ (deleted, std::vector<juce::String>{"one too many"});
    // No page was added as current, yet the first one into the empty stack became so, and the
    // refused page did not replace it.
    EXPECT_EQ (currentName(), "page 0");
}

TEST_F (ViewStackTest, PagesAreFoundByNameAndAPageNotInTheStackShowsTheFirst)
{
    add ("Launch");
    add ("Duplicate Report");
    add ("Results");

    EXPECT_EQ (stack.showLayerNamed ("Duplicate Report"), stack.getLayer (1));
    EXPECT_EQ (currentName(), "Duplicate Report");
    // The search is case-sensitive, and a miss leaves the current page as it was.
    EXPECT_EQ (stack.showLayerNamed ("duplicate report"), nullptr);
    EXPECT_EQ (currentName(), "Duplicate Report");

    std::vector<juce::String> elsewhere;
    // A local object, so the stack must not delete it, neither when asked to show it nor when
    // asked to remove it.
    Page stranger ("Stranger", elsewhere);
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
    // The recorder is a local and goes before the fixture's stack, so it has to be taken off the
    // listener list.
    stack.removeListener (&recorder);

    // The first three entries are the two additions and the return to A. Clearing then closes B
    // first, which reports A again, and closing A reports index 0 with no layer.
    EXPECT_EQ (recorder.heard.joinIntoString (" "), "0:A 1:B 0:A 0:A 0:none");
}
} // namespace viewstacktest
