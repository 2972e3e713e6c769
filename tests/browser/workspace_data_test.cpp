// The record of open pages: its file form (UTF-16 with a byte-order mark, CR LF, addresses as
// "urlPage" elements), files that are no workspace or too big or too deep, unwritable places, and
// the view stack opening the pages of a record again.

#include "view_stack_harness.h"

#include <browser/sv_custom_url_handler.h>
#include <browser/sv_workspace_data.h>
#include <common/sv_test_support.h>
#include <network/sv_url.h>
#include <zel/zel_settings_keys.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#if JUCE_LINUX || JUCE_MAC
#include <csignal>
#include <sys/resource.h>
#endif

namespace workspacedatatest
{
using svtest::TempFolder;

// Needs two units in UTF-16, so every record that holds it also tests the path for text that one
// unit can't carry, from writing through to reading back.
const juce::String drum = juce::String::fromUTF8 ("\xf0\x9f\xa5\x81"); // U+1F941, beyond 16 bits

// The seed doubles as a label: the restore tests log it, so seed 9 shows up as "search 9". The
// text goes into a child element, which gives a saved page some nesting to keep.
juce::ValueTree makeSearchPage (int seed, const juce::String& text)
{
    juce::ValueTree page (WorkspaceData::searchPageType);
    page.setProperty ("randomSortSeed", seed, nullptr);
    page.setProperty ("verticalPositionStore", 0.25, nullptr);
    page.appendChild (juce::ValueTree ("SearchQuery", {{"string", text}}), nullptr);
    return page;
}

// Looks at direct children only, the level at which addresses stand in the file. In a record they
// belong in the separate list that getUrls gives, so finding one here means it was left behind in
// the tree.
bool hasUrlPages (const juce::ValueTree& tree)
{
    return tree.getChildWithName (WorkspaceData::urlPageType).isValid();
}

/** A record with a little of everything a browser writes. */
WorkspaceData makeFullRecord()
{
    WorkspaceData record;
    // The order of these calls matters to the file test, which expects the search page before the
    // player state. The first and last address are equal on purpose: a record that dropped
    // duplicates would come back with two addresses instead of three.
    record.addPageState (makeSearchPage (7, "kick " + drum));
    record.getTree().appendChild (juce::ValueTree ("AuditionPlayerData", {{"AuditionPlayerMinimised", true}}),
                                  nullptr);
    record.addUrl ("sonivault://products?order=name&direction=normal&text=deep%20house&genre=");
    record.addUrl ("preferences");
    record.addUrl ("sonivault://products?order=name&direction=normal&text=deep%20house&genre=");
    return record;
}

//==============================================================================
TEST (WorkspaceData, WritingThenReadingGivesTheSameAddressesInOrderAndTheTreeWithoutAddressElements)
{
    const struct
    {
        const char* what;
        // A function rather than a finished record, so that the record is built inside the loop
        // and shares no tree with another case.
        std::function<WorkspaceData()> make;
    } cases[] = {
        {"an empty record", [] { return WorkspaceData(); }},
        {"pages, player state and addresses (one twice)", makeFullRecord},
        {"addresses only",
         []
         {
             WorkspaceData record;
             record.addUrl ("sonivault://page/welcome");
             record.addUrl ("sonivault://collections?order=created&direction=reversed&text=" + drum);
             return record;
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto file = folder / "autoSave.svstate";
        const auto written = c.make();
        // A ValueTree is a handle to shared data. Without createCopy this would follow each change
        // writing makes, and the comparison below would hold whatever happened.
        const auto treeBefore = written.getTree().createCopy();

        ASSERT_TRUE (written.writeToFile (file));
        EXPECT_TRUE (written.getTree().isEquivalentTo (treeBefore)) << "writing changed the record";

        // Read into a record that holds something already: the file replaces all of it.
        auto read = makeFullRecord();
        ASSERT_TRUE (read.readFromFile (file));

        // Compares order and repeats as well as content. The full record that was in place before
        // must be gone, so the empty case has to end with no addresses at all.
        EXPECT_EQ (read.getUrls(), written.getUrls());
        EXPECT_FALSE (hasUrlPages (read.getTree()));
        EXPECT_TRUE (read.getTree().isEquivalentTo (written.getTree())) << read.getTree().toXmlString();
        // The comparison above only shows that the two trees agree with each other; this one ties
        // them to the expected type.
        EXPECT_TRUE (read.getTree().hasType (WorkspaceData::treeType));
    }
}

TEST (WorkspaceData, TheFileIsUtf16WithAByteOrderMarkCrLfLineEndsAndTheAddressesLast)
{
    TempFolder folder;
    const auto file = folder / "user.svstate";
    ASSERT_TRUE (makeFullRecord().writeToFile (file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 2u);
    // The bytes ff fe mark little-endian units. The cast is needed because char may be signed, in
    // which case 0xff would compare as -1.
    EXPECT_EQ ((juce::uint8)bytes[0], 0xff);
    EXPECT_EQ ((juce::uint8)bytes[1], 0xfe);
    ASSERT_EQ (bytes.getSize() % 2, 0u);

    // Everything beyond ASCII is written as a character reference: the low byte of each unit
    // is enough to read the text.
    juce::String text;
    // Starts behind the two-byte mark and takes the first byte of each pair, which is the low one
    // in little-endian order: "<" is stored as 3c 00 and gives 3c.
    for (size_t i = 2; i < bytes.getSize(); i += 2)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8)bytes[i]);

    // The declaration names UTF-8 although the units are 16 bits wide; the match is on this exact
    // text, line end included.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    // Splitting at LF alone leaves the CR at the end of each line, where the loop can look for it.
    // The last token is whatever follows the final LF and has no line end of its own, so the loop
    // stops one short.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_GT (lines.size(), 4);
    for (int i = 0; i < lines.size() - 1; ++i)
        EXPECT_TRUE (lines[i].endsWithChar ('\r')) << "line " << i << " ends in a bare LF";

    const auto search = text.indexOf ("<SearchPage");
    const auto player = text.indexOf ("<AuditionPlayerData");
    const auto address = text.indexOf ("<urlPage url=\"preferences\"");
    // indexOf gives -1 for text that isn't there, and the chain of comparisons then fails too, so
    // this line checks presence and order together. The address looked for is the second of the
    // three in the record.
    EXPECT_TRUE (search > 0 && search < player && player < address) << text;
}

TEST (WorkspaceData, AFileThatIsNoWorkspaceLeavesTheRecordAsItWas)
{
    TempFolder folder;
    const auto good = folder / "good.svstate";
    ASSERT_TRUE (makeFullRecord().writeToFile (good));
    // The cases below cut or pad these bytes and hold them by reference, so the block has to
    // outlive the table.
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));

    const struct
    {
        const char* what;
        // Puts the unreadable thing at the path it is given. The first case does nothing, which
        // leaves the path empty.
        std::function<void (const juce::File&)> make;
    } cases[] = {
        {"no file", [] (const juce::File&) {}},
        {"an empty file", [] (const juce::File& f) { f.create(); }},
        {"plain text", [] (const juce::File& f) { f.replaceWithText ("tabs: kick, snare"); }},
        {"a byte-order mark alone", [] (const juce::File& f) { f.replaceWithData ("\xff\xfe", 2); }},
        {"the first half of a workspace file",
         [&] (const juce::File& f) { f.replaceWithData (goodBytes.getData(), goodBytes.getSize() / 2); }},
        {"a workspace file cut inside its last end tag",
         [&] (const juce::File& f) { f.replaceWithData (goodBytes.getData(), goodBytes.getSize() - 8); }},
        {"a folder", [] (const juce::File& f) { f.createDirectory(); }},
        {"a good workspace padded past the size bound",
         [&] (const juce::File& f)
         {
             juce::MemoryOutputStream out;
             out.write (goodBytes.getData(), goodBytes.getSize());
             // Each short is two bytes, so the padding alone comes to about maxFileBytes and the
             // good bytes in front carry the total past the bound. Written low byte first, a
             // padding unit is a plain space in the file's own encoding, and blanks after the end
             // tag are valid XML: size is the only ground for refusal.
             for (juce::int64 i = 0; i < WorkspaceData::maxFileBytes / 2; ++i)
                 out.writeShort (' ');
             f.replaceWithData (out.getData(), out.getDataSize());
         }},
        {"elements nested deep enough to exhaust the reader's stack",
         [] (const juce::File& f)
         {
             // Depth has to be refused without descending into it. A parser that calls itself for
             // each level would run out of stack and end the whole test program instead of
             // returning false.
             juce::MemoryOutputStream out;
             out << "<ViewStackData>";
             for (int i = 0; i < 200000; ++i)
                 out << "<a>";
             for (int i = 0; i < 200000; ++i)
                 out << "</a>";
             out << "</ViewStackData>";
             f.replaceWithData (out.getData(), out.getDataSize());
         }},
        {"deep nesting whose tags hold '/>' and '<' in quotes",
         [] (const juce::File& f)
         {
             juce::MemoryOutputStream out;
             out << "<ViewStackData>";
             for (int i = 0; i < 200000; ++i)
                 out << "<a x=\"/>\">";
             for (int i = 0; i < 200000; ++i)
                 out << "</a y=\"<\">";
             out << "</ViewStackData>";
             f.replaceWithData (out.getData(), out.getDataSize());
         }},
        {"elements nested one level deeper than allowed",
         [] (const juce::File& f)
         {
             juce::String text ("<ViewStackData>");
             // The top element is level 1 and this loop adds maxElementDepth - 1 more, so the b
             // element lands one level too deep. With a limit of 4, the a elements take levels 2
             // to 4 and b is level 5.
             for (int i = 1; i < WorkspaceData::maxElementDepth; ++i)
                 text << "<a>";
             text << "<b/>";
             for (int i = 1; i < WorkspaceData::maxElementDepth; ++i)
                 text << "</a>";
             f.replaceWithText (text << "</ViewStackData>");
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder / (juce::String ("bad ") + c.what);
        c.make (file);

        // Starts from a full record so that a reader which clears or fills it before it has
        // accepted the file is caught. Both the address list and the tree are compared, since a
        // failed read must leave both untouched.
        auto record = makeFullRecord();
        const auto urlsBefore = record.getUrls();
        const auto treeBefore = record.getTree().createCopy();

        EXPECT_FALSE (record.readFromFile (file));
        EXPECT_EQ (record.getUrls(), urlsBefore);
        EXPECT_TRUE (record.getTree().isEquivalentTo (treeBefore));
    }
}

TEST (WorkspaceData, ElementsNestedAsDeepAsAllowedAreRead)
{
    TempFolder folder;
    const auto file = folder / "deep.svstate";

    // The top element counts as the first level; self-closing and closing tags each end one.
    juce::String text ("<?xml version=\"1.0\"?>\n<!-- saved --><ViewStackData><urlPage url=\"a/b/\"/>");
    // Counts from 2 because the top element is level 1, which puts b exactly on the limit: with a
    // limit of 4, the a elements are levels 2 and 3 and b is level 4. The refusal test starts its
    // loop at 1 and so goes one deeper.
    for (int i = 2; i < WorkspaceData::maxElementDepth; ++i)
        text << "<a x=\"1\">";
    text << "<b/>";
    for (int i = 2; i < WorkspaceData::maxElementDepth; ++i)
        text << "</a>";
    ASSERT_TRUE (file.replaceWithText (text << "<urlPage url=\"c\"/></ViewStackData>"));

    WorkspaceData record;
    ASSERT_TRUE (record.readFromFile (file));
    // The second address stands behind the deep part, so it is found only if reading carries on
    // after the nesting has closed again.
    EXPECT_EQ (record.getUrls(), juce::StringArray ({"a/b/", "c"}));
}

TEST (WorkspaceData, AnyTopElementIsReadAndAnEightBitFileToo)
{
    TempFolder folder;
    const auto file = folder / "handmade.svstate";
    ASSERT_TRUE (
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Saved><urlPage url=\"preferences\"/><SearchPage randomSortSeed=\"3\"/>"
                              "<urlPage url=\"sonivault://page/welcome\"/></Saved>\n"));

    WorkspaceData record;
    ASSERT_TRUE (record.readFromFile (file));

    // The two addresses stand on either side of the search page. They are taken out in file order,
    // and the page is left as the only child.
    EXPECT_EQ (record.getUrls(), juce::StringArray ({"preferences", "sonivault://page/welcome"}));
    // The record takes over the top element's type from the file instead of going back to
    // treeType.
    EXPECT_TRUE (record.getTree().hasType ("Saved"));
    ASSERT_EQ (record.getTree().getNumChildren(), 1);
    EXPECT_EQ ((int)record.getTree().getChild (0)["randomSortSeed"], 3);
}

//==============================================================================
TEST (WorkspaceData, AnUnwritablePlaceGivesFalseAndLeavesWhatIsThereAlone)
{
    // Big enough that a limit on the file size cuts the write short.
    WorkspaceData big = makeFullRecord();
    // Each address has at least 58 characters, or 116 bytes in UTF-16, so 400 of them make over
    // 46,000 bytes, far beyond the 4096-byte limit set below.
    for (int i = 0; i < 400; ++i)
        big.addUrl ("sonivault://product/" + juce::String (i) + "/" + juce::Uuid().toDashedString());

    const struct
    {
        const char* what;
        // Sets up the place inside the given folder and returns the path to write to.
        std::function<juce::File (const TempFolder&)> prepare;
        bool limitFileSize;
    } cases[] = {
        {"a missing folder",
         [] (const TempFolder& f) { return (f / "missing").getChildFile ("autoSave.svstate"); }, false},
        {"a folder in the target's place",
         [] (const TempFolder& f)
         {
             const auto target = f / "autoSave.svstate";
             // create also makes the missing parent, which turns the target itself into a folder.
             // The file inside shows afterwards whether that folder was emptied or replaced.
             target.getChildFile ("inside.txt").create();
             return target;
         },
         false},
#if JUCE_LINUX || JUCE_MAC
        {"a disk that fills up during the write",
         [] (const TempFolder& f)
         {
             const auto target = f / "autoSave.svstate";
             // A small file that was there before. It must survive the failed write whole, neither
             // cut short nor half replaced.
             target.replaceWithText ("<ViewStackData/>");
             return target;
         },
         true},
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder folder;
        const auto target = c.prepare (folder);
        // Empty text also stands for "no file here" in the checks below, so a case that starts
        // from an existing file must give it some content.
        const auto before = target.existsAsFile() ? target.loadFileAsString() : juce::String();

        bool written = true;

#if JUCE_LINUX || JUCE_MAC
        if (c.limitFileSize)
        {
            // A file-size limit makes the write fail part-way, as a full disk does (also for root).
            rlimit previous{};
            ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &previous), 0);
            auto limited = previous;
            // Lowers only the soft limit. The hard limit stays, which lets a process without
            // special rights raise the soft one again afterwards.
            limited.rlim_cur = 4096;
            // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it
            // turns into an ordinary write error that writeToFile can report.
            const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);
            // The limit holds for the whole process, so nothing but the write happens under it.
            // The result is kept and checked only once the limit and the handler are back.
            written = big.writeToFile (target);
            setrlimit (RLIMIT_FSIZE, &previous);
            std::signal (SIGXFSZ, previousHandler);
        }
        else
#endif
        {
            written = big.writeToFile (target);
        }

        EXPECT_FALSE (written);

        EXPECT_EQ (target.existsAsFile(), before.isNotEmpty());
        if (target.existsAsFile())
        {
            EXPECT_EQ (target.loadFileAsString(), before);
        }

        // A missing parent folder is a failure, not something for the write to create.
        EXPECT_FALSE ((folder / "missing").exists());
        EXPECT_TRUE (!target.isDirectory() || target.getChildFile ("inside.txt").existsAsFile());

        // No temporary file is left behind.
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder.get(), false, "*", juce::File::findFiles))
            EXPECT_EQ (entry.getFile(), target);
    }
}

//==============================================================================
/** A product grid page as the factory builds it: named after its element's "name". */
class GridPage : public juce::Component, public ViewStackLayer
{
public:
    explicit GridPage (const juce::String& name) : juce::Component (name) {}

    juce::String getTitle() override { return getName(); }
    juce::Component* getComponent() override { return this; }
    void addToWorkspace (WorkspaceData& workspace) override
    {
        // Saves the name under the same type and property that the restorer in setRestorers reads,
        // which is what lets a page make the round trip.
        workspace.addPageState (juce::ValueTree (WorkspaceData::productGridType, {{"name", getName()}}));
    }
    bool allowsAuditionPlayer() override { return true; }
};

// Search pages, grids and links all write to one log with a prefix for each kind, so a single
// string comparison covers what was opened and in which order across kinds.
class WorkspaceRestoreTest : public ::testing::Test, protected svtest::ViewStackHarness
{
protected:
    /** Every search page handed over and every address delivered, in order. */
    juce::StringArray opened;

    // Restoring must append allowDuplicates=true behind the parameters an address already has,
    // hence the checks on the last name and value. The handler writes to the log declared above
    // it; members are destroyed in reverse order, so the log outlives it.
    SimpleHandler<InternalLinkMessage> links{
        bus, [this] (const SvURL& link)
        {
            opened.add ("link " + link.toString (true));
            EXPECT_EQ (link.getParameterNames().strings.getLast(), "allowDuplicates");
            EXPECT_EQ (link.getParameterValues().strings.getLast(), "true");
        }};

    void setRestorers()
    {
        // The search restorer only logs and adds no layer, so pageNames lists grids alone. The
        // grid restorer returns the new page, or null for an element without a name, and it does
        // so before logging: a refused element leaves no trace in the log.
        stack.setWorkspacePageRestorers (
            [this] (const juce::ValueTree& page)
            { opened.add ("search " + page["randomSortSeed"].toString()); },
            [this] (const juce::ValueTree& page) -> std::unique_ptr<ViewStackLayer>
            {
                if (page["name"].toString().isEmpty())
                    return nullptr;

                opened.add ("grid " + page["name"].toString());
                return std::make_unique<GridPage> (page["name"].toString());
            });
    }

    juce::String pageNames() const
    {
        juce::StringArray names;
        for (int i = 0; i < stack.getNumLayers(); ++i)
            names.add (stack.getLayer (i)->getTitle());
        return names.joinIntoString (",");
    }
};

TEST_F (WorkspaceRestoreTest, TheSearchPageOpensFirstAndTheAddressesAfterTheCallReturnsInOrder)
{
    const struct
    {
        const char* what;
        juce::StringArray urls;
        const char* delivered;
    } cases[] = {
        {"two addresses",
         {"sonivault://product/12/3f1c2c9e-1111-2222-3333-444455556666?sortSeed=4&verticalPosition=120",
          "sonivault://page/welcome"},
         "link sonivault://product/12/3f1c2c9e-1111-2222-3333-444455556666?sortSeed=4&verticalPosition=120"
         "&allowDuplicates=true|link sonivault://page/welcome?allowDuplicates=true"},
        {"the same product twice",
         {"sonivault://product/12", "sonivault://product/12"},
         "link sonivault://product/12?allowDuplicates=true|link sonivault://product/12?allowDuplicates=true"},
    };

    setRestorers();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        opened.clear();

        WorkspaceData record;
        // The addresses go in before the search page, so the expected order can't come from the
        // order of these calls.
        for (const auto& url : c.urls)
            record.addUrl (url);
        record.addPageState (makeSearchPage (9, "kick"));

        stack.restoreWorkspacePages (record);
        // Checked before any message is delivered: at this point the addresses may only be queued.
        EXPECT_EQ (opened.joinIntoString ("|"), "search 9") << "an address was followed within the call";

        svtest::deliverPendingMessages();
        EXPECT_EQ (opened.joinIntoString ("|"), juce::String ("search 9|") + c.delivered);
    }
}

TEST_F (WorkspaceRestoreTest, OtherElementsAndElementsThatGiveNoPageAreSkippedAndTheRestIsRestored)
{
    WorkspaceData record;
    record.getTree().appendChild (juce::ValueTree ("AuditionPlayerData"), nullptr);
    record.addPageState (makeSearchPage (1, "kick"));
    record.addPageState (juce::ValueTree (WorkspaceData::productGridType, {{"name", "Grid A"}}));
    record.getTree().appendChild (juce::ValueTree ("editorSession"), nullptr);
    record.addPageState (juce::ValueTree (WorkspaceData::productGridType)); // gives no page
    record.addPageState (makeSearchPage (2, "snare"));
    record.addPageState (juce::ValueTree (WorkspaceData::productGridType, {{"name", "Grid B"}}));
    record.addUrl ("preferences");
    // The same record serves both cases, so restoring must neither use it up nor change it.
    const auto treeBefore = record.getTree().createCopy();

    const struct
    {
        const char* what;
        bool withRestorers;
        const char* opened;
        const char* pages;
    } cases[] = {
        {"with restorers", true,
         "search 1|grid Grid A|search 2|grid Grid B|link preferences?allowDuplicates=true", "Grid A,Grid B"},
        {"before any restorer is set", false, "link preferences?allowDuplicates=true", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        stack.removeAllLayers();
        opened.clear();
        // The stack is shared by the cases. Without this reset the second case would still have
        // the restorers of the first and would open its pages.
        stack.setWorkspacePageRestorers ({}, {});

        if (c.withRestorers)
            setRestorers();

        stack.restoreWorkspacePages (record);
        svtest::deliverPendingMessages();

        EXPECT_EQ (opened.joinIntoString ("|"), c.opened);
        EXPECT_EQ (pageNames(), c.pages);
        if (c.withRestorers)
        {
            // Only the two named grids become layers, so index 1 is Grid B, the last one restored.
            EXPECT_EQ (stack.getCurrentLayer(), stack.getLayer (1)) << "each grid opens as the current page";
        }
        EXPECT_TRUE (record.getTree().isEquivalentTo (treeBefore));
    }
}

/** Hears the current-page notices of the stack. */
struct CurrentPageNotices : public ViewStack::Listener
{
    void currentLayerChanged (int index, ViewStackLayer* layer) override
    {
        heard.add (juce::String (index) + " " + (layer != nullptr ? layer->getTitle() : "none"));
    }

    juce::StringArray heard;
};

TEST_F (WorkspaceRestoreTest, RestoredPagesEndAsThoughEachHadBeenShownInTurnAndTheLastIsShownOnce)
{
    for (auto [name, id] : {std::pair<const char*, int>{"tags", 5104}, {"history", 5106}})
        stack.getSidebarManager().registerSidebar (name, nullptr, id, 0);

    options.setValue (SettingsKeys::selected_sidebar, "tags");
    setRestorers();

    const juce::StringArray names{"Grid A", "Grid B", "Grid C"};
    CurrentPageNotices notices;
    stack.addListener (&notices);

    // Every page: parent, visibility, bounds, the sidebar it keeps, front-most; then the stack.
    const auto describe = [this]
    {
        juce::StringArray lines;

        for (int i = 0; i < stack.getNumLayers(); ++i)
        {
            auto* page = stack.getLayer (i);
            auto* component = page->getComponent();
            lines.add (page->getTitle() + (component->getParentComponent() == &stack ? " child" : " loose")
                       + (component->isVisible() ? " visible " : " hidden ") + component->getBounds().toString()
                       + " sidebar " + page->getLastSidebar().toString() + " z "
                       + juce::String (stack.getIndexOfChildComponent (component)));
        }

        lines.add ("current " + juce::String (stack.getCurrentIndex()) + " sidebar "
                   + stack.getSidebarManager().getCurrentSidebar().toString() + " player "
                   + playerRequests[playerRequests.size() - 1]); // the rule of the page shown
        return lines.joinIntoString ("\n");
    };

    // Gives both runs the same starting point. The logs are cleared last because the steps before
    // can themselves cause notices and player requests.
    const auto startFromHome = [this, &notices]
    {
        stack.removeAllLayers();
        stack.addLayer (new GridPage ("Home"), true);
        stack.getSidebarManager().showSidebar ("history");
        svtest::deliverPendingMessages();
        playerRequests.clear();
        notices.heard.clear();
    };

    startFromHome();
    for (const auto& name : names)
        stack.addLayer (new GridPage (name), true);
    // Taken now, because the next startFromHome removes these pages.
    const auto shownInTurn = describe();
    // Home holds index 0, so the added pages count from 1.
    EXPECT_EQ (notices.heard.joinIntoString ("|"), "1 Grid A|2 Grid B|3 Grid C");

    startFromHome();
    WorkspaceData record;
    for (const auto& name : names)
        record.addPageState (juce::ValueTree (WorkspaceData::productGridType, {{"name", name}}));
    stack.restoreWorkspacePages (record);

    EXPECT_EQ (describe(), shownInTurn);
    // Pages added one at a time give three notices; the restore may give just one, for the final
    // page at index 3, and must still end in the same state.
    EXPECT_EQ (notices.heard.joinIntoString ("|"), "3 Grid C") << "the last page is shown once";

    // A later restore into the same stack starts afresh.
    notices.heard.clear();
    WorkspaceData more;
    more.addPageState (juce::ValueTree (WorkspaceData::productGridType, {{"name", "Grid D"}}));
    stack.restoreWorkspacePages (more);
    // Home and the three grids hold indices 0 to 3, so the new page comes in at 4 and the earlier
    // ones stay.
    EXPECT_EQ (notices.heard.joinIntoString ("|"), "4 Grid D");
    EXPECT_EQ (stack.getCurrentLayer()->getTitle(), "Grid D");

    // The listener is a local object while the stack belongs to the fixture, so it must be taken
    // off before the function ends. An ASSERT added above would return early and skip this.
    stack.removeListener (&notices);
}

TEST_F (WorkspaceRestoreTest, PagesSavedThroughThePageInterfaceOpenAgain)
{
    setRestorers();
    stack.addLayer (new GridPage ("Grid A"), true);
    stack.addLayer (new GridPage ("Grid B"), true);

    WorkspaceData record;
    // Goes through the layers in index order, which becomes the order in the record and so the
    // order in which the pages open again.
    for (int i = 0; i < stack.getNumLayers(); ++i)
        stack.getLayer (i)->addToWorkspace (record);

    ASSERT_TRUE (record.writeToFile (folder / "onClose.svstate"));
    // Emptied after saving, so the names checked at the end can only come from the file.
    stack.removeAllLayers();

    WorkspaceData read;
    // The result isn't checked here; a failed read leaves the new record empty and shows up as
    // missing page names below.
    read.readFromFile (folder / "onClose.svstate");
    stack.restoreWorkspacePages (read);
    EXPECT_EQ (pageNames(), "Grid A,Grid B");
}
} // namespace workspacedatatest
