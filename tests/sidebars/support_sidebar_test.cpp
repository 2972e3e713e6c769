// The Support dock against the stand-in service on loopback: the shipped layout at once, the
// service's layout written to the cache, the cache read back offline, reloads, closing while a
// job runs, and a cache path that cannot be a file. The page reader and the dynamic sidebar it
// fills are checked on their own first.

#include <sidebars/sv_support_sidebar.h>
#include <store/sv_page_description.h>
#include <store/sv_page_dynamic_sidebar.h>
#include <store/sv_page_widgets.h>

#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <browser/sv_custom_url_handler.h>
#include <foundation/sv_garbage_collector.h>
#include <foundation/z_crash_submitter.h>
#include <sidebars/sv_sidebar_header.h>

#include "common/sv_message_pump.h"
#include "common/sv_test_support.h"
#include <ui/colour_table_guard.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using svtest::pumpMessagesUntil;

// A failed parse is recorded but does not end the test, because only functions returning void may
// use the ASSERT macros. Callers get null back and must stop by themselves before dereferencing
// it.
std::unique_ptr<juce::XmlElement> parseSupportXml (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    EXPECT_NE (xml, nullptr) << text;
    return xml;
}

/** A layout as the sidebar reads it: a title, and a sidebar column with one heading. */
juce::String makeSupportLayout (const juce::String& title, const juce::String& heading)
{
    // Both texts go into the attributes unescaped, so callers must pass none with quotes,
    // ampersands or angle brackets.
    return "<page title=\"" + title + "\"><column id=\"sidebar\"><row><widget id=\"SidebarHeading\" text=\"" +
           heading + "\"/></row></column></page>";
}

/** The heading the sidebar shows first; empty when its first widget is no heading. */
juce::String shownHeading (SvPageDynamicSidebar& sidebar)
{
    auto& content = sidebar.getScrollingSidebar();

    // An empty sidebar and one that starts with another kind of widget both answer an empty
    // string, so comparing with a heading text fails cleanly in either case instead of crashing.
    if (content.getNumWidgets() == 0)
        return {};

    if (auto* heading = dynamic_cast<SidebarHeading*> (content.getWidget (0)))
        return heading->getText();

    return {};
}

// Answers "(none)" when no description is set, which keeps that state apart from a description
// whose title is empty.
juce::String shownTitle (const SvPageDynamicSidebar& sidebar)
{
    auto content = sidebar.getContent();
    return content != nullptr ? content->getTitle() : juce::String ("(none)");
}

/** Remembers every description a job hands over; the list outlives the sidebar. */
class RecordingSupportSidebar : public SupportSidebar
{
public:
    // The base constructor runs before this class exists, so a virtual call made during it cannot
    // reach the override below. The list therefore holds only what arrives after construction,
    // never the shipped layout shown at once.
    RecordingSupportSidebar (const AppServices& appServices, std::shared_ptr<juce::StringArray> deliveredTitles)
        : SupportSidebar (appServices), delivered (std::move (deliveredTitles))
    {
    }

    void setContent (std::shared_ptr<const SvPageDescription> description) override
    {
        // The title has to be read before the next line moves the pointer away; afterwards the
        // parameter is null.
        delivered->add (description != nullptr ? description->getTitle() : juce::String ("(null)"));
        SupportSidebar::setContent (std::move (description));
    }

    std::shared_ptr<juce::StringArray> delivered;
};

//==============================================================================
TEST (PageDescriptionTest, TheTitleColumnsAndRowsAreReadAsTheServiceWritesThem)
{
    struct Case
    {
        const char* name;
        const char* xml;
        const char* title;
        int columns;
    };

    // Columns are counted with or without an id, so the bare column element in the fifth case
    // gives 1, and its missing title reads as an empty string rather than as a failure.
    for (const auto& c : {
             Case{"root title only", R"(<p title="Root"><column id="sidebar"/></p>)", "Root", 1},
             Case{"meta wins over the root", R"(<p title="Root"><meta title="Meta"/></p>)", "Meta", 0},
             Case{"meta without a title keeps it", R"(<p title="Root"><meta/></p>)", "Root", 0},
             Case{"the later meta wins", R"(<p><meta title="A"/><meta title="B"/></p>)", "B", 0},
             Case{"no title anywhere", R"(<p><column/></p>)", "", 1},
             // Root children are matched in their exact case.
             Case{"Column and Meta are skipped", R"(<p title="Root"><Column/><Meta title="X"/></p>)", "Root", 0},
             Case{"other children are skipped", R"(<p><junk/><column/><column/></p>)", "", 2},
         })
    {
        SCOPED_TRACE (c.name);
        const auto xml = parseSupportXml (c.xml);
        ASSERT_NE (xml, nullptr);
        const SvPageDescription description ({}, *xml);
        EXPECT_EQ (description.getTitle(), juce::String (c.title));
        EXPECT_EQ (description.getNumColumns(), c.columns);
    }
}

// One document holds every irregularity at once: ids and element names in mixed case, two columns
// with the same id, a version with trailing letters, two items elements, a row without a widget
// and a child that is no row.
TEST (PageDescriptionTest, ColumnsRowsAndItemsFollowTheirMatchingRules)
{
    const auto xml = parseSupportXml (R"(<p>
        <column id="main" version="12abc"/>
        <column id="MAIN" version="abc"/>
        <column id="Sidebar">
          <ROW><Widget id="SidebarTextList" Extra="yes"><ITEMS>
            <anything url="sonivault://firstSteps" text="From text"/>
            <item url="https://example.invalid/a" text="Text" title="Title wins"/>
            <item url="sonivault://x"/>
          </ITEMS><items><item url="ignored" text="second items"/></items></Widget></ROW>
          <row/>
          <stray/>
        </column></p>)");
    ASSERT_NE (xml, nullptr);
    const SvPageDescription description ({}, *xml);

    ASSERT_NE (description.getColumn ("MAIN"), nullptr);
    // The version tells which column was picked: "12abc" reads as 12 from its leading digits,
    // while the second column's "abc" has no digits to read. Getting 12 therefore proves that the
    // first one wins, whatever the case of the id asked for.
    EXPECT_EQ (description.getColumn ("main")->getVersion(), 12) << "the first of two columns named alike";
    EXPECT_EQ (description.getColumn ("nothing"), nullptr);

    // Inside a column the matching is looser than at the root: the id "Sidebar" answers to
    // "sidebar", and ROW, Widget and ITEMS are read like their lower-case forms.
    const auto* sidebar = description.getColumn ("sidebar");
    ASSERT_NE (sidebar, nullptr);
    // Two rows are the upper-case ROW and the empty row. The check ends the test on a mismatch
    // because the lines below index into the vector.
    ASSERT_EQ (sidebar->getRows().size(), 2u) << "the stray child is no row";

    const auto& row = sidebar->getRows()[0];
    EXPECT_EQ (row.type, "SidebarTextList");
    EXPECT_EQ (row.getAttribute ("extra"), "yes") << "attribute keys ignore case";
    // The element named "anything" counts as well, so an item's own tag name does not matter.
    // Reading the second items element too would make four.
    ASSERT_EQ (row.items.size(), 3u) << "only the first items element counts";
    EXPECT_EQ (row.items[0].title, "From text");
    EXPECT_EQ (row.items[0].link, "sonivault://firstSteps");
    EXPECT_EQ (row.items[1].title, "Title wins");
    EXPECT_EQ (row.items[2].title, "") << "an invalid item is kept";

    EXPECT_TRUE (sidebar->getRows()[1].type.isEmpty()) << "a row without a widget stays, empty";
    // Index 1 is a row that exists but names no widget, 2 is one past the end and -1 lies before
    // the start. All three must answer null rather than fail.
    EXPECT_EQ (sidebar->createWidget (1, nullptr), nullptr);
    EXPECT_EQ (sidebar->createWidget (2, nullptr), nullptr);
    EXPECT_EQ (sidebar->createWidget (-1, nullptr), nullptr);
}

TEST (PageDescriptionTest, TheShippedLayoutShowsAHeadingAndLinksToTheHelp)
{
    // Reads the layout from the repository's assets, not from the asset folder where the fixture
    // further down puts a layout of its own.
    const auto file = svtest::getRepositoryAssetsFolder().getChildFile ("help/default_support.xml");
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr) << file.getFullPathName();

    auto description = std::make_shared<SvPageDescription> (AppServices{}, *xml);
    SvPageDynamicSidebar sidebar ({});
    sidebar.setContent (description);

    auto& content = sidebar.getScrollingSidebar();
    // Each row adds its widget and then a spacer, so two rows make four widgets, with the heading
    // at 0 and the list at 2.
    ASSERT_EQ (content.getNumWidgets(), 4);
    EXPECT_NE (dynamic_cast<SidebarHeading*> (content.getWidget (0)), nullptr);
    auto* list = dynamic_cast<SidebarTextListWidget*> (content.getWidget (2));
    ASSERT_NE (list, nullptr);
    // Without this check an empty list would let the loop below pass without testing a single
    // link.
    ASSERT_GT (list->getNumEntries(), 0);

    for (int i = 0; i < list->getNumEntries(); ++i)
    {
        SCOPED_TRACE (list->getEntry (i)->getTitle());
        EXPECT_TRUE (list->getEntry (i)->getTitle().isNotEmpty());
        EXPECT_TRUE (list->getEntry (i)->getLink().startsWith ("sonivault://") ||
                     list->getEntry (i)->getLink().startsWith ("https://"));
    }
}

//==============================================================================
TEST (PageDynamicSidebarTest, EveryRowGetsASpacerAndTheStackFollowsTheWidth)
{
    // The middle row names a widget that cannot be made. It is there to show that such a row still
    // gets its spacer and does not stop the rows after it.
    const auto xml = parseSupportXml (R"(<p><column id="sidebar">
        <row><widget id="SidebarHeading" text="Heading"/></row>
        <row><widget id="NoSuchWidget"/></row>
        <row><widget id="SidebarTextList"><items>
          <item url="sonivault://a" text="A"/><item url="sonivault://b" text="B"/></items></widget></row>
        </column></p>)");
    ASSERT_NE (xml, nullptr);

    SvPageDynamicSidebar sidebar ({});
    sidebar.setBounds (0, 0, 300, 500);
    sidebar.setContent (std::make_shared<SvPageDescription> (AppServices{}, *xml));

    auto& content = sidebar.getScrollingSidebar();
    // The positions are only checked once the content has taken the sidebar's visible width, which
    // may need messages to be handled first.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return content.getWidth() == sidebar.getMaximumVisibleWidth(); }));

    // heading, spacer, spacer (the row that made nothing), list, spacer
    ASSERT_EQ (content.getNumWidgets(), 5);
    EXPECT_NE (dynamic_cast<SidebarHeading*> (content.getWidget (0)), nullptr);
    EXPECT_NE (dynamic_cast<SvPageDynamicSidebar::Spacing*> (content.getWidget (1)), nullptr);
    EXPECT_NE (dynamic_cast<SvPageDynamicSidebar::Spacing*> (content.getWidget (2)), nullptr);
    auto* list = dynamic_cast<SidebarTextListWidget*> (content.getWidget (3));
    ASSERT_NE (list, nullptr);
    EXPECT_NE (dynamic_cast<SvPageDynamicSidebar::Spacing*> (content.getWidget (4)), nullptr);

    // A margin of 10 pixels is kept on the left and on the right, hence 20 less than the content's
    // width.
    const auto width = content.getWidth() - 20;
    auto y = 10;

    // Each widget must start exactly where the one above it ends. The stack adds no gaps of its
    // own; the visible distance between rows comes from the spacers alone.
    for (int i = 0; i < content.getNumWidgets(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (content.getWidget (i)->getBounds(),
                   juce::Rectangle<int> (10, y, width, content.getWidget (i)->getHeight()));
        y += content.getWidget (i)->getHeight();
    }

    // Top margin 10, heading 24, two spacers of 10, a list of two entries at 30 each, and the last
    // spacer of 10 make 124. The next line adds the bottom margin, for a content height of 134.
    EXPECT_EQ (y, 10 + 24 + 10 + 10 + 60 + 10);
    EXPECT_EQ (content.getHeight(), y + 10);
    // Entry bounds are relative to the list, so the second entry starts at 30, one entry height
    // down. Its label counts from one: index 1 with the text "B" becomes "2 B".
    EXPECT_EQ (list->getEntry (1)->getBounds(), juce::Rectangle<int> (0, 30, width, 30));
    EXPECT_EQ (list->getEntry (1)->getLabel(), "2 B");
}

TEST (PageDynamicSidebarTest, ADescriptionWithoutASidebarColumnHidesItAndOneWithAColumnFillsItHidden)
{
    SvPageDynamicSidebar sidebar ({});
    // Visibility is switched on explicitly so that a hidden sidebar further down can only be the
    // work of setContent.
    sidebar.setVisible (true);

    const auto withColumn = parseSupportXml (makeSupportLayout ("With", "Shown"));
    const auto withoutColumn = parseSupportXml (R"(<p title="Without"><column id="main"/></p>)");
    ASSERT_TRUE (withColumn != nullptr && withoutColumn != nullptr);

    sidebar.setContent (nullptr);
    EXPECT_TRUE (sidebar.isVisible()) << "nothing to show changes nothing";
    EXPECT_EQ (shownTitle (sidebar), "(none)");

    sidebar.setContent (std::make_shared<SvPageDescription> (AppServices{}, *withoutColumn));
    EXPECT_FALSE (sidebar.isVisible());

    // The order matters here: the sidebar is still hidden from the previous description, which
    // shows that content is filled in without turning visibility back on.
    sidebar.setContent (std::make_shared<SvPageDescription> (AppServices{}, *withColumn));
    EXPECT_FALSE (sidebar.isVisible()) << "showing it again is its owner's choice";
    EXPECT_EQ (shownHeading (sidebar), "Shown");

    sidebar.clearContent();
    EXPECT_EQ (sidebar.getScrollingSidebar().getNumWidgets(), 0);
}

TEST (PageDynamicSidebarTest, ALinkGoesToTheBrowsersAddressHandlingAndIsNotOpenedHere)
{
    SimpleMessageManager bus;
    std::vector<SvURL> followed;
    // The handler writes into the vector by reference, so the vector is declared before it and
    // outlives it.
    SimpleHandler<InternalLinkMessage> handler (bus, [&] (const SvURL& url) { followed.push_back (url); });

    AppServices services;
    services.messageBus = &bus;
    // The parsed elements are temporaries that are gone at the end of this statement, while the
    // items stay in the list and are clicked afterwards.
    SidebarTextListWidget list (services, {SvPageLinkableItem::fromXml (*parseSupportXml (
                                               R"(<item url="https://example.invalid/help" text="Help"/>)")),
                                           SvPageLinkableItem::fromXml (*parseSupportXml (R"(<item text="No link"/>)"))});

    // A triggered click is delivered by a message and not run on the spot, so nothing has been
    // followed yet when these two lines return.
    list.getEntry (0)->triggerClick();
    list.getEntry (1)->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !followed.empty(); }));
    // The wait above ends with the first link. These 50 ms give a second one, wrongly sent by the
    // entry without a link, time to arrive before the count is checked.
    svtest::pumpMessagesFor (50);

    ASSERT_EQ (followed.size(), 1u) << "an entry without a link follows nothing";
    EXPECT_EQ (followed[0].toString (true), "https://example.invalid/help");
}

//==============================================================================
/** The stand-in service with a signed-in client, a pool, a shipped layout of the test's own in
    the asset folder and no cache at first.
*/
class SupportSidebarTest : public ::testing::Test
{
protected:
    // The shipped layout must be on disk before a test constructs its sidebar, which shows that
    // layout at once. If an assertion here fails, the test body is skipped but TearDown still
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE (client.signIn());

        services.api = client.api.get();
        services.threadPool = &pool;
        services.messageBus = &client.bus;

        shipped.getParentDirectory().createDirectory();
        ASSERT_TRUE (shipped.replaceWithText (makeSupportLayout ("Shipped", "Shipped help")));
        // The cache path takes no part of the fixture into account, so a file left by an earlier
        // test would be found by the next one.
        removeCache();
    }

    void TearDown() override
    {
        removeCache();
        shipped.deleteFile();
    }

    // Some tests put a folder at the cache path, and a folder with something in it can only be
    // removed recursively. The casts discard the results because a cache that is already absent is
    // fine.
    static void removeCache()
    {
        const auto cache = SupportSidebar::getCacheFile();
        cache.isDirectory() ? (void)cache.deleteRecursively() : (void)cache.deleteFile();
    }

    // Handles messages while it waits, as the results reach the sidebar on the message thread.
    // Tests look at the delivered titles right after this returns, so they rely on the pending
    // count reaching zero no sooner than the delivery.
    static bool waitForJobs (SupportSidebar& sidebar)
    {
        return pumpMessagesUntil ([&] { return sidebar.getNumPendingJobs() == 0; });
    }

    juce::StringArray errorLines (const juce::String& text) const
    {
        return svtest::usageLogLinesWith (logFolder.get(), text);
    }

    // Counts what the server received for this path, which tells a job that never asked from one
    // whose answer was dropped.
    int supportRequests() const { return client.server.countRequests ("/api/layouts/sidebar/support.xml"); }

    // Members are destroyed in reverse order, so the pool goes before the client its jobs call,
    // and the analytics before the log folder they are given. The services hold plain pointers to
    // the client's API, its bus and the pool.
    svapitest::SignedInClient client;
    svtest::TempFolder logFolder;
    SvAnalyticsManager analytics{logFolder.get(), "Sonivault"};
    svtest::RecordingNotify notify; // errors would show as dialogs
    SvThreadPool pool{1};
    AppServices services;
    const juce::File shipped = zel::getAssetFile ("help", "default_support.xml");
    std::shared_ptr<juce::StringArray> delivered = std::make_shared<juce::StringArray>();
};

TEST_F (SupportSidebarTest, OnlineTheServicesLayoutIsShownAndKeptInTheCache)
{
    RecordingSupportSidebar sidebar (services, delivered);
    // No message has been handled since the constructor, so this sees the state before any job
    // result could be delivered.
    EXPECT_EQ (shownHeading (sidebar), "Shipped help") << "the shipped layout shows at once";

    ASSERT_TRUE (waitForJobs (sidebar));
    EXPECT_EQ (*delivered, juce::StringArray ("Local service help")) << "the meta title wins over the root's";
    EXPECT_EQ (shownHeading (sidebar), "Help from the local service");
    EXPECT_EQ (supportRequests(), 1);

    const auto cache = SupportSidebar::getCacheFile();
    ASSERT_TRUE (cache.existsAsFile());
    EXPECT_EQ (cache.getFileName(), "support_sidebar.xml");
    EXPECT_EQ (cache.getParentDirectory(), zel::getEnvironmentDataFolder ({}, {}, false));

    const auto text = cache.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<layout")) << text;
    // Taking out every CR LF pair must leave no LF behind; a remaining one would be a bare line
    // end.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "CR LF line ends only";

    // Past 60 columns an element's further attributes go onto lines of their own.
    juce::StringArray lines;
    lines.addLines (text);
    // Finds the first line that names the forum link, or answers -1, which the assertion below
    // catches before the index is used.
    const auto forum = [&lines]
    {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains ("sonivault-forum"))
                return i;

        return -1;
    }();
    ASSERT_GE (forum, 0) << text;
    EXPECT_FALSE (lines[forum].contains ("subtitle")) << lines[forum];
    EXPECT_TRUE (lines[forum + 1].trim().startsWith ("subtitle=\"Questions from other users\"")) << text;

    // Reading the file back shows that the wrapped lines and the declaration still form a document
    // with the same title.
    const auto cached = juce::parseXML (cache);
    ASSERT_NE (cached, nullptr);
    EXPECT_EQ (SvPageDescription ({}, *cached).getTitle(), "Local service help");
}

TEST_F (SupportSidebarTest, AStartOfflineAfterAnOnlineOneShowsTheShippedLayoutThenTheCachedOne)
{
    {
        // This sidebar exists only to fill the cache. It is a plain SupportSidebar, so its
        // delivery does not enter the recorded list, and the scope ends it before the offline one
        // starts.
        SupportSidebar online (services);
        ASSERT_TRUE (waitForJobs (online));
    }

    ASSERT_TRUE (SupportSidebar::getCacheFile().existsAsFile());
    // Set only after the online job is done, since the fault is used up by a single request, which
    // must be the offline sidebar's.
    client.server.setFault (R"({"path": "/api/layouts/sidebar/support.xml", "kind": "drop", "count": 1})");

    RecordingSupportSidebar offline (services, delivered);
    EXPECT_EQ (shownHeading (offline), "Shipped help");
    ASSERT_TRUE (waitForJobs (offline));
    EXPECT_EQ (*delivered, juce::StringArray ("Local service help"));
    EXPECT_EQ (shownHeading (offline), "Help from the local service");
}

TEST_F (SupportSidebarTest, WithoutALayoutFromTheServiceOnlyACacheFileThatParsesIsShown)
{
    enum class Cache
    {
        none,
        layout,
        notXml,
        folder
    };

    struct Case
    {
        const char* name;
        const char* fault;
        Cache cache;
        const char* heading; // shown once the job is done
        // Whether the job hands over a description at all. This separates "kept the shipped
        // layout" from "delivered something that looks the same".
        bool delivered;
    };

    const auto dropped = R"({"path": "/api/layouts/sidebar/support.xml", "kind": "drop", "count": 1})";
    const auto unavailable =
        R"({"path": "/api/layouts/sidebar/support.xml", "kind": "status", "status": 503, "body": "down", "count": 1})";

    for (const auto& c : {Case{"no connection, no cache", dropped, Cache::none, "Shipped help", false},
                          Case{"no connection, a cache", dropped, Cache::layout, "Cached help", true},
                          Case{"an error status, a cache", unavailable, Cache::layout, "Cached help", true},
                          Case{"a cache that is no XML", dropped, Cache::notXml, "Shipped help", false},
                          Case{"a cache path that is a folder", dropped, Cache::folder, "Shipped help", false}})
    {
        SCOPED_TRACE (c.name);
        // Every round starts from an absent cache and an empty list, because the previous case may
        // have left a file or a folder at the path.
        removeCache();
        delivered->clear();
        const auto cache = SupportSidebar::getCacheFile();
        cache.getParentDirectory().createDirectory();

        if (c.cache == Cache::layout)
        {
            ASSERT_TRUE (cache.replaceWithText (makeSupportLayout ("Cached", "Cached help")));
        }
        else if (c.cache == Cache::notXml)
        {
            ASSERT_TRUE (cache.replaceWithText ("not a layout"));
        }
        else if (c.cache == Cache::folder)
        {
            ASSERT_TRUE (cache.createDirectory());
        }

        // The fault has to be in place before the sidebar is constructed, because the constructor
        // starts the job that sends the request.
        client.server.setFault (c.fault);

        RecordingSupportSidebar sidebar (services, delivered);
        EXPECT_EQ (shownHeading (sidebar), "Shipped help");
        ASSERT_TRUE (waitForJobs (sidebar));

        EXPECT_EQ (shownHeading (sidebar), juce::String (c.heading));
        EXPECT_EQ (delivered->size(), c.delivered ? 1 : 0);
        // A file may exist afterwards only where the case itself put one. The folder case answers
        // false too, as a folder is not a file.
        EXPECT_EQ (cache.existsAsFile(), c.cache == Cache::layout || c.cache == Cache::notXml)
            << "nothing is written without a layout";

        if (c.cache == Cache::notXml)
        {
            EXPECT_EQ (cache.loadFileAsString(), "not a layout");
        }
    }

    // Covers all five cases together: without a layout from the service no write is even tried, so
    // the folder at the cache path causes no error line either.
    EXPECT_TRUE (errorLines ("could not write support sidebar cache").isEmpty());
}

TEST_F (SupportSidebarTest, AnErrorAnswerWrittenInXmlIsNoLayoutAndLeavesTheCacheAlone)
{
    // The body is well-formed XML with a title, so parsing alone would accept it; the status has
    // to be what rejects it.
    client.server.setFault (
        R"({"path": "/api/layouts/sidebar/support.xml", "kind": "status", "status": 404, "body": "<gone title=\"Gone\"/>", "count": 1})");

    RecordingSupportSidebar sidebar (services, delivered);
    // Made visible because the error document has no sidebar column: had it been taken as the
    // layout, setContent would have hidden the sidebar, and the last check would notice.
    sidebar.setVisible (true);
    ASSERT_TRUE (waitForJobs (sidebar));

    EXPECT_TRUE (delivered->isEmpty()) << "the error document is not shown as the layout";
    EXPECT_FALSE (SupportSidebar::getCacheFile().existsAsFile()) << "nor kept as the cache";
    EXPECT_TRUE (sidebar.isVisible());
}

TEST_F (SupportSidebarTest, TwoReloadsRunTwoMoreJobsAndEachReplacesTheContent)
{
    RecordingSupportSidebar sidebar (services, delivered);
    sidebar.reloadContent();
    sidebar.reloadContent();
    ASSERT_TRUE (waitForJobs (sidebar));

    // The constructor starts one job and each reload another, which makes three requests and three
    // deliveries. Reloads are not merged while one is pending.
    EXPECT_EQ (*delivered, juce::StringArray ({"Local service help", "Local service help", "Local service help"}));
    EXPECT_EQ (supportRequests(), 3);
    // The layout makes four widgets; three deliveries that added to each other would leave twelve.
    EXPECT_EQ (sidebar.getScrollingSidebar().getNumWidgets(), 4) << "each delivery replaces, none adds";
}

TEST_F (SupportSidebarTest, ACachePathThatIsAFolderIsOneLoggedFailureAndTheFreshLayoutStillShows)
{
    // A folder holding something, which the write cannot replace.
    const auto cache = SupportSidebar::getCacheFile();
    ASSERT_TRUE (cache.createDirectory());
    // The file inside matters: an empty folder could be deleted and replaced by the cache file,
    // and the write would then not fail.
    ASSERT_TRUE (cache.getChildFile ("kept.txt").replaceWithText ("kept"));

    RecordingSupportSidebar sidebar (services, delivered);
    ASSERT_TRUE (waitForJobs (sidebar));

    EXPECT_EQ (*delivered, juce::StringArray ("Local service help"));
    EXPECT_EQ (shownHeading (sidebar), "Help from the local service");
    EXPECT_EQ (cache.getChildFile ("kept.txt").loadFileAsString(), "kept");

    const auto lines = errorLines ("could not write support sidebar cache");
    // Exactly one line is expected, so a failed write is neither silent nor repeated. The line has
    // to name the full path for the log to be of use.
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("ERROR")) << lines[0];
    EXPECT_TRUE (lines[0].contains (cache.getFullPathName())) << lines[0];
}

TEST_F (SupportSidebarTest, ThePoolShuttingDownStartsNoJob)
{
    // Set before construction, as the constructor would otherwise start its job straight away. The
    // later reload checks the same rule for an explicit request.
    pool.isShutdown = true;
    SupportSidebar sidebar (services);
    EXPECT_EQ (sidebar.getNumPendingJobs(), 0);
    sidebar.reloadContent();
    EXPECT_EQ (sidebar.getNumPendingJobs(), 0);
    pool.isShutdown = false;

    // Gives a job that was started in spite of the flag time to reach the server before the
    // requests are counted.
    svtest::pumpMessagesFor (50);
    EXPECT_EQ (supportRequests(), 0);
    EXPECT_EQ (shownHeading (sidebar), "Shipped help");
}

//==============================================================================
/** A client whose support layout request waits until the test lets it answer. */
class HeldSupportApi : public FakeGenericApi
{
public:
    using FakeGenericApi::FakeGenericApi;

    // Runs on the job's thread. It reports that the request has begun, then blocks until the test
    // signals release or 20 seconds pass, so a failing test cannot hold the pool for good. The
    // result pointer must not be null.
    int getSupportSidebarLayout (std::unique_ptr<juce::XmlElement>* result) override
    {
        started.signal();
        release.wait (20000);
        *result = std::make_unique<juce::XmlElement> ("late");
        // The late answer is a complete layout with a title and a sidebar column. It would be
        // shown if it were accepted, so an empty delivery list can only mean that it was dropped.
        result->get()->setAttribute ("title", "Late");
        result->get()->createNewChildElement ("column")->setAttribute ("id", "sidebar");
        return ServerOutcome::success;
    }

    juce::WaitableEvent started, release;
};

TEST_F (SupportSidebarTest, ClosedDuringAJobItsResultIsDroppedAndTheDeletionWaitsForTheJob)
{
    svtest::RecordingStatus status;
    HeldSupportApi heldApi{status, nullptr};
    // The sidebar must be constructed after this, or its job would call the fixture's client and
    // never wait.
    services.api = &heldApi;

    // The browser's options go before a closed sidebar does.
    svtest::TempFolder optionsFolder;
    // Held by pointer so that the test can destroy the options early, while the sidebar and its
    // job are still alive.
    auto options = std::make_unique<zel::AppOptions> (optionsFolder / "options.xml");
    services.options = options.get();

    GarbageCollector::SharedReference collector;
    // Created with new because ownership passes to the collector in add below; the test must not
    // delete it. The safe pointer turns null at the moment of deletion and is the only way to look
    // at it afterwards.
    auto* sidebar = new RecordingSupportSidebar (services, delivered);
    juce::Component::SafePointer<juce::Component> watch (sidebar);
    // Waits for the job to be inside the request. Closing the sidebar earlier might meet a job
    // that has not begun, and the pending count below would prove less.
    ASSERT_TRUE (heldApi.started.wait (20000));

    collector->add (sidebar);
    EXPECT_EQ (collector->getNumPending(), 1) << "the job still runs";
    // From here on the closing sidebar and its job have to manage without the options, both while
    // they wait and during the deletion.
    options.reset();
    svtest::pumpMessagesFor (250); // a few of the collector's checks
    EXPECT_NE (watch.getComponent(), nullptr);

    // Only now can the job finish. The deletion then follows through handled messages, so it is
    // waited for and not expected at once.
    heldApi.release.signal();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
    EXPECT_EQ (collector->getNumPending(), 0);
    EXPECT_TRUE (delivered->isEmpty()) << "a closing sidebar takes no result";
}

TEST_F (SupportSidebarTest, TheDockHandsItsSidebarToTheCollector)
{
    GarbageCollector::SharedReference collector;
    juce::Component::SafePointer<juce::Component> watch;

    {
        SupportSidebar::Dock dock (services);
        // Leaving this block destroys the dock, but its sidebar may live on until the collector
        // deletes it, which is why it is watched from outside the block.
        watch = &dock.getSidebar();
        dock.setSize (200, 300);
        EXPECT_EQ (dock.getSidebar().getBounds(), dock.getLocalBounds());
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return watch == nullptr; }));
    EXPECT_EQ (collector->getNumPending(), 0);
}

TEST_F (SupportSidebarTest, SnapshotOfTheSupportDock)
{
    svtest::ColourTableGuard colours;
    SidebarWithHeader<SupportSidebar::Dock, BaseSidebarHeader<SupportSidebar::Dock>> dock ("Support", services);
    dock.setSize (300, 360);
    ASSERT_TRUE (waitForJobs (dock.getSidebar().getSidebar()));
    // The first getSidebar gives the dock inside the header frame, the second the support sidebar
    // inside that dock.
    auto& sidebar = dock.getSidebar().getSidebar();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sidebar.getScrollingSidebar().getWidth() > 0; }));

    const auto picture = dock.createComponentSnapshot (dock.getLocalBounds(), true, 1.0f);
    const auto output = svtest::getTestOutputFolder();
    ASSERT_TRUE (output.createDirectory());
    const auto file = output.getChildFile ("support_sidebar.png");
    // An output stream on an existing file appends to it, so an older picture has to go first.
    file.deleteFile();
    {
        // The block closes the stream, and so writes out the last bytes, before the test goes on.
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    }

    // The list's text is drawn below the heading, in the text colour, on the sidebar's fill.
    auto* list = sidebar.getScrollingSidebar().getWidget (2);
    // Converts the list's area into the dock's coordinates. The snapshot is taken at scale 1, so
    // these are also pixel positions in the picture.
    const auto listArea = dock.getLocalArea (list, list->getLocalBounds());
    int ink = 0;

    for (int y = listArea.getY(); y < listArea.getBottom(); ++y)
        for (int x = listArea.getX(); x < listArea.getRight(); ++x)
            ink += picture.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;

    // Counts pixels darker than half brightness, which takes the text to be dark on a light fill.
    // The threshold only tells drawn text from none; it does not depend on exact glyph shapes.
    EXPECT_GT (ink, 100) << "the three links are drawn";
    // The pixel 5 in from the bottom right corner, at 295, 355 in the 300 by 360 picture, lies
    // clear of the text and must show the plain fill.
    EXPECT_EQ (picture.getPixelAt (dock.getWidth() - 5, dock.getHeight() - 5), SvColours::sidebarBg);
}
} // namespace
