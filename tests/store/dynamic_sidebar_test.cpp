// The dynamic sidebar as the pages use it: rows and spacers, what it paints while empty, the
// scroll-bar option, the two sidebar widgets' layouts, and the sidebar that loads its own layout
// on the pool, with the way it is deleted while a load waits on the network.

#include "store_test_support.h"

#include <api/api_test_server.h>
#include <common/sv_message_pump.h>
#include <foundation/sv_garbage_collector.h>
#include <network/curl_worker_thread.h>
#include <store/sv_page_dynamic_sidebar.h>
#include <store/sv_page_widgets.h>
#include <store/sv_sidebar_widgets.h>
#include <ui/colour_table_guard.h>
#include <ui/sv_colour_scheme.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace dynamicsidebartest
{
// Text that does not parse is recorded as a failure and gives null. EXPECT is used because gtest's
// ASSERT macros cannot return from a function that has a result.
std::shared_ptr<SvPageDescription> describe (const AppServices& services, const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml != nullptr ? std::make_shared<SvPageDescription> (services, *xml) : nullptr;
}

// Titles and links count from 1, matching the numbers a numbered list shows. No image is set, so
// layout tests using these need no server.
std::vector<SvPageLinkableItem> someItems (int count)
{
    std::vector<SvPageLinkableItem> items;

    for (int i = 0; i < count; ++i)
    {
        SvPageLinkableItem item;
        item.title = "Item " + juce::String (i + 1);
        item.subtitle = "Label";
        item.link = "sonivault://item/" + juce::String (i + 1);
        items.push_back (item);
    }

    return items;
}

/** How many pixels of the picture differ from the colour. */
int pixelsOtherThan (const juce::Image& picture, juce::Colour colour)
{
    int count = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            count += picture.getPixelAt (x, y) != colour ? 1 : 0;

    return count;
}

//==============================================================================
TEST (DynamicSidebarTest, RowsThatAllFailStillGiveOneSpacerEachAndEndTheLoadingText)
{
    svtest::ColourTableGuard colours;
    SvPageDynamicSidebar sidebar ({});
    sidebar.setBounds (0, 0, 300, 200);

    // Taken before any content is set, which is the state that shows the loading text.
    const auto empty = sidebar.createComponentSnapshot (sidebar.getLocalBounds(), true, 1.0f);
    EXPECT_GT (pixelsOtherThan (empty, SvColours::sidebarBg), 50) << "\"Loading...\" while empty";

    // The text is the background darkened by a tenth (it is light), centred in the sidebar.
    const auto ink = SvColours::sidebarBg.overlaidWith (juce::Colours::black.withAlpha (0.1f));
    // The bounding box of every pixel that is not background, grown one pixel at a time in the
    // loop below.
    juce::Rectangle<int> inked;
    int fullInk = 0;

    for (int y = 0; y < empty.getHeight(); ++y)
    {
        for (int x = 0; x < empty.getWidth(); ++x)
        {
            const auto pixel = empty.getPixelAt (x, y);

            if (pixel == SvColours::sidebarBg)
                continue;

            // Smoothed glyph edges lie between the background and the full ink, so no pixel may be
            // darker than the ink; 0.01 allows for rounding.
            EXPECT_GE (pixel.getBrightness(), ink.getBrightness() - 0.01f) << x << ", " << y;
            // The brightness check alone would also pass for paler text, so at least one pixel
            // must have exactly the ink colour.
            fullInk += pixel == ink ? 1 : 0;
            inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                    : inked.getUnion (juce::Rectangle<int> (x, y, 1, 1));
        }
    }

    EXPECT_GT (fullInk, 0);
    // The middle of 300 by 200 is (150, 100). The box follows the ink rather than the line of
    // text, and the tail of the "g" shifts its centre a little, hence the tolerances.
    EXPECT_NEAR (inked.getCentreX(), 150, 2);
    EXPECT_NEAR (inked.getCentreY(), 100, 3);
    EXPECT_LE (inked.getHeight(), 13) << "one line of the 13-pixel font";

    // Three ways for a row to give no widget: an unknown name, a known kind with none of its
    // attributes, and a row with nothing in it.
    sidebar.setContent (describe ({}, R"(<p><column id="sidebar">
        <row><widget id="NoSuchWidget"/></row><row><widget id="SupportArticle"/></row><row/>
        </column></p>)"));

    auto& content = sidebar.getScrollingSidebar();
    ASSERT_EQ (content.getNumWidgets(), 3) << "one spacer per row, whether or not it made a widget";

    for (int i = 0; i < 3; ++i)
    {
        auto* spacing = dynamic_cast<SvPageDynamicSidebar::Spacing*> (content.getWidget (i));
        ASSERT_NE (spacing, nullptr);
        EXPECT_EQ (spacing->getHeight(), 10);
    }

    // A single differing pixel fails this. It shows that the loading text depends on the content
    // holding any widget at all, spacers included, and not on a row having succeeded.
    const auto filled = sidebar.createComponentSnapshot (sidebar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (pixelsOtherThan (filled, SvColours::sidebarBg), 0) << "spacers only, and no loading text";
}

TEST (DynamicSidebarTest, A300PixelSidebarPlacesItsWidgets280WideFromX10)
{
    SvPageDynamicSidebar sidebar ({});
    sidebar.setScrollBarsShown (false, false); // the whole width for the content
    sidebar.setBounds (0, 0, 300, 400);
    // The column id is in capitals here and in small letters elsewhere: it is matched without
    // regard to case.
    sidebar.setContent (describe ({}, R"(<p><column id="SIDEBAR">
        <row><widget id="SidebarHeading" text="Charts"/></row>
        <row><widget id="SidebarFullWidthImage" imagewidth="600" imageheight="300"><items>
          <item image="https://example.invalid/a.png" url="sonivault://a"/></items></widget></row>
        </column></p>)"));

    auto& content = sidebar.getScrollingSidebar();
    // Setting the content does not lay it out at once; the width arrives through the message loop
    // and the bounds below follow from it.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return content.getWidth() == 300; }));
    ASSERT_EQ (content.getNumWidgets(), 4);

    // A margin of 10 on both sides leaves 300 - 20 = 280. Down the page, the heading covers 10 to
    // 34, its spacer 34 to 44, and the image 44 to 184, as 280 x 300 / 600 = 140.
    EXPECT_EQ (content.getWidget (0)->getBounds(), juce::Rectangle<int> (10, 10, 280, 24));
    EXPECT_EQ (content.getWidget (1)->getBounds(), juce::Rectangle<int> (10, 34, 280, 10));
    EXPECT_EQ (content.getWidget (2)->getBounds(), juce::Rectangle<int> (10, 44, 280, 140))
        << "the image takes its height from its width";
    // The image's end at 184, its row's spacer of 10 and the bottom margin of 10 make 204.
    EXPECT_EQ (content.getHeight(), 44 + 140 + 10 + 10);
}

TEST (DynamicSidebarTest, WithoutASidebarColumnItHidesAndALaterColumnLeavesItAsItIs)
{
    SvPageDynamicSidebar sidebar ({});
    // A JUCE component starts out hidden, so it is shown first to make the hiding below
    // observable.
    sidebar.setVisible (true);
    const auto withColumn =
        describe ({}, R"(<p><column id="sidebar"><row><widget id="SidebarHeading"/></row></column></p>)");
    const auto withoutColumn = describe ({}, R"(<p><column id="main"/></p>)");

    sidebar.setContent (withColumn);
    EXPECT_TRUE (sidebar.isVisible());

    // A description with no sidebar column changes the visibility alone and leaves the old widgets
    // in place.
    sidebar.setContent (withoutColumn);
    EXPECT_FALSE (sidebar.isVisible());
    EXPECT_EQ (sidebar.getScrollingSidebar().getNumWidgets(), 2) << "the widgets shown stay";

    sidebar.setContent (withColumn);
    // Setting content can hide the sidebar but does not show it again: whoever owns it has to make
    // it visible.
    EXPECT_FALSE (sidebar.isVisible()) << "filled, but still hidden";
    EXPECT_EQ (sidebar.getScrollingSidebar().getNumWidgets(), 2) << "replaced, not added to";
}

/** Counts the store's announcements of one key. */
struct AnnouncementCounter : public zel::AppOptions::Listener
{
    // Other keys are ignored, so a rise in the count means that the scroll-bar option itself was
    // announced.
    void optionsChanged (const juce::Identifier& key) override
    {
        count += key == SettingsKeys::scrollbar_style ? 1 : 0;
    }
    int count = 0;
};

TEST (DynamicSidebarTest, TheScrollBarOptionAppliesAtOnceAndAMissingOneLeavesTheDefault)
{
    svtest::TempFolder folder;
    zel::AppOptions options (folder / "options.xml");
    AppServices services;
    services.options = &options;

    SvPageDynamicSidebar sidebar (services);
    // Read from a plain viewport instead of written as a number, so the check follows whatever the
    // current look and feel uses.
    const auto defaultThickness = juce::Viewport().getScrollBarThickness();
    EXPECT_EQ (sidebar.getScrollBarThickness(), defaultThickness) << "no option: not the thin style";

    // The store announces a change once it has saved it; the open sidebar follows that pass.
    AnnouncementCounter announced;
    options.addListener (&announced);

    struct Case
    {
        juce::var value;
        int thickness;
    };

    // The order matters. "wide" comes after 1, so keeping 10 shows that the value was ignored; a
    // fall back to style 0 would give 6. The last value is text, which shows that a digit stored
    // as a string is read as a style too.
    for (const auto& c : std::vector<Case>{{1, 10}, {"wide", 10}, {"0", 6}})
    {
        SCOPED_TRACE (c.value.toString());
        // Taken anew for each value, so the wait ends on this change's announcement and not on an
        // earlier one.
        const auto before = announced.count;
        options.setValue (SettingsKeys::scrollbar_style, c.value);
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return announced.count > before; }));
        EXPECT_EQ (sidebar.getScrollBarThickness(), c.thickness)
            << "a value that names no style changes nothing";
    }

    // The counter is destroyed before the options, being declared after them, so it is taken off
    // first; otherwise the options would keep a dangling listener.
    options.removeListener (&announced);
}

//==============================================================================
TEST (SidebarCoverListTest, BandsOf60WithGapsOf10AndNumbersFrom1)
{
    struct Case
    {
        int items;
        bool numbered;
        int width, height, coverX;
    };

    // Each entry takes 60 + 10, and the gap after the last one counts: 3 give 210, 5 give 350, 1
    // gives 70 and none give 0. Numbers push the covers to 25, one pixel past the 24-wide number.
    for (const auto& c : std::vector<Case>{
             {3, false, 280, 210, 0}, {5, true, 280, 350, 25}, {1, true, 100, 70, 25}, {0, true, 280, 0, 0}})
    {
        SCOPED_TRACE (juce::String (c.items) + (c.numbered ? " numbered" : " plain"));
        SidebarCoverList list ({}, someItems (c.items), c.numbered);
        // The height passed is a dummy: the list works out its own from the number of entries
        // while it is being resized.
        list.setSize (c.width, 0);
        EXPECT_EQ (list.getHeight(), c.height);
        ASSERT_EQ ((int)list.getEntries().size(), c.items);
        ASSERT_EQ (list.getNumNumberLabels(), c.numbered ? c.items : 0);

        for (int i = 0; i < c.items; ++i)
        {
            SCOPED_TRACE (i);
            const auto y = i * 70;
            const auto& entry = *list.getEntries()[(size_t)i];
            // What is left to the right of the cover: 280 - (25 + 60) = 195 when numbered, 280 -
            // 60 = 220 when plain. The texts start 4 further in, so they get 191 and 216.
            const auto rest = c.width - (c.coverX + 60);
            EXPECT_EQ (entry.overlay->getBounds(), juce::Rectangle<int> (c.coverX, y, 60, 60));
            EXPECT_EQ (entry.title->getBounds(), juce::Rectangle<int> (c.coverX + 64, y + 4, rest - 4, 28));
            // Within the 60-pixel band the title covers rows 4 to 32 and the label rows 42 to 54.
            EXPECT_EQ (entry.label->getBounds(), juce::Rectangle<int> (c.coverX + 64, y + 42, rest - 4, 12));

            if (c.numbered)
            {
                EXPECT_EQ (list.getNumberLabel (i)->getText(), juce::String (i + 1));
                EXPECT_EQ (list.getNumberLabel (i)->getBounds(), juce::Rectangle<int> (0, y, 24, 60));
                EXPECT_EQ (list.getChartBackground (i)->getBounds(), juce::Rectangle<int> (85, y, rest, 60));
                // JUCE paints children in index order, so the lower index puts the band
                // underneath; the other way round it would cover the texts.
                EXPECT_LT (list.getIndexOfChildComponent (list.getChartBackground (i)),
                           list.getIndexOfChildComponent (entry.title.get()))
                    << "behind the entry's texts";
            }
        }
    }
}

TEST (SidebarCoverListTest, NarrowerThanTheNumberTheNumbersTakeTheWidthAndTheRestNone)
{
    SidebarCoverList list ({}, someItems (2), true);
    // 20 is less than the 24 a number wants. The number is cut to 20, and what follows must end at
    // zero width instead of going negative.
    list.setSize (20, 0);
    EXPECT_EQ (list.getHeight(), 140);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        const auto& entry = *list.getEntries()[(size_t)i];
        EXPECT_EQ (list.getNumberLabel (i)->getBounds(), juce::Rectangle<int> (0, i * 70, 20, 60));
        EXPECT_EQ (entry.overlay->getWidth(), 0);
        EXPECT_EQ (list.getChartBackground (i)->getWidth(), 0);
        EXPECT_EQ (entry.title->getWidth(), 0);
        EXPECT_EQ (entry.label->getWidth(), 0);
        // Even at zero width the title's position is held inside the list.
        EXPECT_LE (entry.title->getRight(), 20);
    }
}

TEST (SidebarFullWidthImageTest, TheDesignSizeGivesTheHeightAndAnUnusableOneGivesNone)
{
    struct Case
    {
        int designWidth, designHeight, width, height;
    };

    // The height is the width times design height over design width, rounded. For 300 x 301 that
    // is 280 x 301 / 300 = 280.93, so 281. A plain division would accept -600 / -300 as 0.5, so
    // the signs matter too. For 1 x 100000 the ratio would give 28,000,000; the limit makes it 4 x
    // 280 = 1120.
    for (const auto& c : std::vector<Case>{{600, 300, 280, 140},
                                           {300, 301, 280, 281}, // 280.93 rounds up
                                           {0, 300, 280, 0},     // no ratio without a width
                                           {600, 0, 280, 0},
                                           {-600, -300, 280, 0},   // two negatives make no ratio
                                           {1, 100000, 280, 1120}, // held at four times the width
                                           {600, 300, 0, 0}})
    {
        SCOPED_TRACE (juce::String (c.designWidth) + " x " + juce::String (c.designHeight));
        SvPageLinkableItem item;
        item.link = "sonivault://page/free";
        SidebarFullWidthImage image ({}, item, c.designWidth, c.designHeight);
        // The 17 matches no expected height, so a widget that kept the height it was given would
        // fail in every case.
        image.setSize (c.width, 17);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (image.getOverlay().getBounds(), image.getLocalBounds());
        EXPECT_EQ (image.getOverlay().getLink(), "sonivault://page/free");
    }
}

//==============================================================================
/** An API client whose sidebar layout answers with a fixed layout once the test lets it. */
class HeldSidebarApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Runs on the pool's thread. The name is stored before the signal, so a test woken by it finds
    // the request under way. The wait is bounded: after 20 seconds it answers anyway, so a failed
    // test cannot leave the thread stuck.
    int getSidebarLayout (const juce::String& name, std::unique_ptr<juce::XmlElement>* result) override
    {
        requested.add (name);
        started.signal();
        release.wait (20000);
        *result = juce::parseXML (
            R"(<p><column id="sidebar"><row><widget id="SidebarHeading" text="Served"/></row></column></p>)");
        return ServerOutcome::success;
    }

    juce::StringArray requested; // pool thread writes, read once the job is over
    // Both reset themselves and remember a signal, so it does not matter whether the signal or the
    // wait comes first; one release lets one request through.
    juce::WaitableEvent started, release;
};

class ApiDynamicSidebarTest : public ::testing::Test
{
protected:
    // The services only point at the fixture's members, so they are filled in before a test builds
    // its sidebar from them.
    void SetUp() override
    {
        services.api = &api;
        services.threadPool = &pool;
    }

    // Gives an empty string when nothing is shown yet or when the first widget is not a heading,
    // so "not filled" can be tested without a separate check.
    static juce::String shownHeading (SvPageDynamicSidebar& sidebar)
    {
        auto& content = sidebar.getScrollingSidebar();
        auto* heading =
            content.getNumWidgets() > 0 ? dynamic_cast<SidebarHeading*> (content.getWidget (0)) : nullptr;
        return heading != nullptr ? heading->getText() : juce::String();
    }

    svtest::RecordingStatus status;
    HeldSidebarApi api{status, nullptr};
    // One thread, so a single busy job keeps all others queued. The pool is declared after the
    // client and therefore destroyed before it, while a job may still be using the client.
    SvThreadPool pool{1};
    AppServices services;
};

TEST_F (ApiDynamicSidebarTest, ItShowsTheNamedLayoutAndIsDeletableOnlyOnceItsJobEnds)
{
    SvPageApiDynamicSidebar sidebar (services, "charts.xml");
    // The constructor has already queued the load. Blocking the message thread is fine here
    // because the request runs on the pool; once this returns, the job is inside the request.
    ASSERT_TRUE (api.started.wait (20000));
    EXPECT_FALSE (sidebar.canBeDeleted()) << "a job in flight";

    api.release.signal();
    // The job hands its result over through the message loop, so messages must be pumped before
    // the count drops and the heading can appear.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return sidebar.getNumPendingJobs() == 0; }));
    EXPECT_EQ (api.requested, juce::StringArray ("charts.xml"));
    EXPECT_EQ (shownHeading (sidebar), "Served");
    EXPECT_TRUE (sidebar.canBeDeleted());
}

TEST_F (ApiDynamicSidebarTest, HandedToTheCollectorDuringALoadItWaitsForTheJobAndDropsItsResult)
{
    GarbageCollector::SharedReference collector;
    auto* sidebar = new SvPageApiDynamicSidebar (services, "charts.xml");
    // Turns null when the component is destroyed, which is how the test sees a deletion it does
    // not perform itself.
    juce::Component::SafePointer<juce::Component> watch (sidebar);
    ASSERT_TRUE (api.started.wait (20000));

    // The collector owns the sidebar from here on; the raw pointer may be used only while the
    // watch is not null.
    collector->add (sidebar);
    svtest::pumpMessagesFor (250); // a few of the collector's checks
    ASSERT_NE (watch.getComponent(), nullptr) << "still loading";
    EXPECT_EQ (collector->getNumPending(), 1);

    bool shown = false;
    api.release.signal();
    ASSERT_TRUE (svtest::pumpMessagesUntil (
        [&]
        {
            // Looked at on every pass, since the sidebar may go soon after the job ends and a
            // heading shown briefly would be missed. Testing the watch first keeps the raw pointer
            // from being used after the deletion.
            shown = shown || (watch != nullptr && shownHeading (*sidebar).isNotEmpty());
            return watch == nullptr;
        }));
    EXPECT_FALSE (shown) << "a sidebar being deleted takes no result";
    EXPECT_EQ (collector->getNumPending(), 0);
}

TEST_F (ApiDynamicSidebarTest, DeletedWithAJobStillQueuedItTakesTheJobOutOfThePool)
{
    // The pool's only thread is busy, so the sidebar's job waits in the queue.
    juce::WaitableEvent busyRelease;
    pool.getThreadPool().addJob ([&busyRelease] { busyRelease.wait (20000); });

    auto sidebar = std::make_unique<SvPageApiDynamicSidebar> (services, "charts.xml");
    // Kept purely as a key for asking the pool; it is not dereferenced once the sidebar is gone.
    const auto* owner = sidebar.get();
    EXPECT_EQ (sidebar->getNumPendingJobs(), 1);
    EXPECT_TRUE (pool.hasJobsForOwner (owner));

    // The busy job is still waiting at this point, so the destructor has to take the queued job
    // out rather than wait for its turn.
    sidebar.reset();
    EXPECT_FALSE (pool.hasJobsForOwner (owner));
    EXPECT_EQ (pool.getThreadPool().getNumJobs(), 1) << "only the busy job";

    busyRelease.signal();
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return pool.getThreadPool().getNumJobs() == 0; }));
    // A wait of 0 just polls. The pool has run dry by now, so a job that had survived the removal
    // would have signalled already.
    EXPECT_FALSE (api.started.wait (0)) << "the removed job never asked";
}

//==============================================================================
/** The stand-in service on loopback, its transfers on the network worker as in the program. */
class ApiDynamicSidebarNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The worker is brought up before signing in, so it is already there for the client's
        // first transfers.
        network = std::make_unique<CurlWorkerThread::ScopedReference>();
        ASSERT_TRUE (client.signIn());
        services.api = client.api.get();
        services.threadPool = &pool;
    }

    svapitest::SignedInClient client;
    std::unique_ptr<CurlWorkerThread::ScopedReference> network;
    // Destroyed before the network reference and the client, both declared above it, so its jobs
    // end while what they use still exists.
    SvThreadPool pool{1};
    AppServices services;
};

TEST_F (ApiDynamicSidebarNetworkTest, PreparingForDeletionCancelsTheTransferItsJobWaitsOn)
{
    auto* transfers = &network->worker;
    // Signing in may leave a connection running. Waiting for none first means that the count seen
    // below belongs to the sidebar's request.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers->getNumRunningConnections() == 0; }));

    // Far longer than the 20 s a job gets to stop before the process is ended.
    client.server.setFault (R"({"path":"/api/layouts/sidebar/charts.xml","kind":"stall","ms":120000})");
    GarbageCollector::SharedReference collector;
    auto* sidebar = new SvPageApiDynamicSidebar (services, "charts.xml");
    juce::Component::SafePointer<juce::Component> watch (sidebar);
    // Waits for the transfer itself and not just for the queued job, so that the deletion meets a
    // job that is blocked on the network.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return transfers->getNumRunningConnections() > 0; }));
    EXPECT_FALSE (sidebar->canBeDeleted());

    // Passes ownership on and prepares the sidebar for deletion, which is what cancels the
    // transfer. Without the cancel, the job would sit in the stalled answer for two minutes.
    GarbageCollector::deleteWhenSafe (sidebar);
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return watch == nullptr; }));
    // The sidebar being gone is not enough: its connection must be closed and its job out of the
    // pool as well.
    EXPECT_EQ (transfers->getNumRunningConnections(), 0);
    EXPECT_EQ (pool.getThreadPool().getNumJobs(), 0);
}
} // namespace dynamicsidebartest
