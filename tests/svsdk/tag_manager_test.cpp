// The tag catalogue: its cache file, reading the service's tag document, placeholders and error
// reports, listeners, the download attempts and the consistency lines.

#include "tag_test_helpers.h"

#include <gtest/gtest.h>

using namespace svtagtest;
using svsdk::SvTag;
using svsdk::TagManager;

namespace
{
// One call of the catalogue's error callback. The tag is the null uuid when the report concerns no
// single tag, as with a cache that cannot be saved or a download without usable tags.
struct Report
{
    juce::String message;
    juce::Uuid tag;
};

/** A catalogue whose download ends at once with a refusal, recording its error reports. */
class TagManagerTest : public ::testing::Test
{
protected:
    // The callback captures the fixture and the download goes on asking tagApi after this returns,
    // so both must outlive the catalogue. Tests therefore declare their api object before the
    // catalogue. An empty File gives a catalogue without a cache.
    std::unique_ptr<TagManager> makeCatalogue (const juce::File& cacheFile, ScriptedTagApi& tagApi)
    {
        return std::make_unique<TagManager> (
            tagApi, cacheFile,
            [this] (const juce::String& message, const juce::Uuid& tag)
            {
                // Keeps a report that arrives while getReports copies the vector from changing it
                // halfway.
                const std::lock_guard<std::mutex> guard (reportLock);
                reports.push_back ({message, tag});
            },
            quickTiming());
    }

    // Returns a copy, so a test can check size and entries of one snapshot without holding the
    // lock.
    std::vector<Report> getReports()
    {
        const std::lock_guard<std::mutex> guard (reportLock);
        return reports;
    }

    svtest::TempFolder folder;
    // Ends the download without delivering tags, so tests that wait for it first can then add tags
    // by hand without a later download replacing them.
    ScriptedTagApi refusingApi;
    std::mutex reportLock;
    std::vector<Report> reports;
};

// Names come sorted, so an expected text such as "Fresh,New name" does not depend on the order
// getAllTags gives. The sort is case-sensitive, and a catalogue without tags yields an empty
// string.
juce::String namesOf (const TagManager& catalogue)
{
    juce::StringArray names;

    for (auto& tag : catalogue.getAllTags())
        names.add (catalogue.getTag (tag).name);

    names.sort (false);
    return names.joinIntoString (",");
}
} // namespace

//==============================================================================
TEST_F (TagManagerTest, TheCacheFileHoldsEveryTagAsAnSvTagElementWithSevenAttributes)
{
    const auto cacheFile = folder / "tags.cache";
    const juce::Uuid a ("0123abcd-0000-4000-8000-000000000001"), b ("0123abcd-0000-4000-8000-000000000002");

    {
        // The block destroys this catalogue before the file is looked at. Waiting for the download
        // first keeps its final update from falling between the edits below.
        auto catalogue = makeCatalogue (cacheFile, refusingApi);
        ASSERT_TRUE (finishDownload (*catalogue));

        // Each field is set away from its default so that a lost one shows. The name holds
        // characters XML has to escape, -3 needs its sign kept, and hidden is set precisely
        // because the file has no attribute for it.
        auto first = makeTag (a, SpecialUuids::tagTreeRoot, "Drums & \"Bass\"", juce::Colour (0xff3366ccu));
        first.readOnly = true;
        first.hidden = true;
        first.sortOrder = 7;
        first.gridSortOrder = -3;
        catalogue->addTag (first, false);
        catalogue->addTag (makeTag (b, a, "Kick", juce::Colour (0x00000abcu)), false);
        catalogue->saveCache();
    }

    const auto text = cacheFile.loadFileAsString();
    // The raw text is checked before parsing, because a parsed document no longer tells how the
    // header or the line ends were written.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    // Once each CR LF pair is taken out, an LF that remains must have stood without its CR.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("cache"));
    ASSERT_EQ (xml->getNumChildElements(), 2);

    for (auto* element : xml->getChildIterator())
    {
        EXPECT_TRUE (element->hasTagName ("SvTag"));
        juce::StringArray attributes;

        for (int i = 0; i < element->getNumAttributes(); ++i)
            attributes.add (element->getAttributeName (i));

        // The joined text fixes both the set of attributes and their order, so an added hidden
        // attribute would fail here as well.
        EXPECT_EQ (attributes.joinIntoString (" "),
                   "uuid parentId name readOnly colour sortOrder gridSortOrder");

        // Elements are recognised by uuid, so the test does not depend on which of the two tags is
        // written first.
        if (element->getStringAttribute ("uuid") == a.toDashedString())
        {
            EXPECT_EQ (element->getStringAttribute ("parentId"), "b7cca048-701d-701d-701d-bfe819a22f11");
            EXPECT_EQ (element->getStringAttribute ("name"), "Drums & \"Bass\"");
            EXPECT_EQ (element->getStringAttribute ("readOnly"), "1");
            EXPECT_EQ (element->getStringAttribute ("colour"), "ff3366cc");
            EXPECT_EQ (element->getStringAttribute ("gridSortOrder"), "-3");
        }
        else
        {
            EXPECT_EQ (element->getStringAttribute ("readOnly"), "0");
            EXPECT_EQ (element->getStringAttribute ("colour"), "abc") << "lower case, no leading zeros";
        }
    }

    // Read back by the next catalogue, before any download: everything but the hidden flag.
    ScriptedTagApi neverReady ({}, false);
    // The service never becomes ready here, so no download can replace the records, and being
    // ready can only come from the cache file.
    auto again = makeCatalogue (cacheFile, neverReady);
    EXPECT_TRUE (again->isReady());

    auto expected = makeTag (a, SpecialUuids::tagTreeRoot, "Drums & \"Bass\"", juce::Colour (0xff3366ccu));
    expected.readOnly = true;
    expected.sortOrder = 7;
    expected.gridSortOrder = -3;
    EXPECT_EQ (again->getTag (a), expected);
    EXPECT_EQ (again->getTag (b), makeTag (b, a, "Kick", juce::Colour (0x00000abcu)))
        << "a cache colour keeps its alpha, so abc is transparent";
}

TEST_F (TagManagerTest, AnEmptyCatalogueWritesACacheElementWithoutChildren)
{
    const auto cacheFile = folder / "tags.cache";
    auto catalogue = makeCatalogue (cacheFile, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));

    catalogue->saveCache();
    const auto xml = juce::parseXML (cacheFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("cache"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

// The cache reader is more lenient than the reader of the service document: it accepts a null
// uuid, a missing name and an element called Other, going by the attributes alone. An absent
// attribute leaves an empty name, a null parent or false.
TEST_F (TagManagerTest, CacheRecordsAreStoredAsTheyAreEvenWithoutUuidOrName)
{
    const auto cacheFile = folder / "tags.cache";
    cacheFile.replaceWithText (
        "<cache>"
        "<SvTag uuid='00000000-0000-0000-0000-000000000000' name='no uuid'/>"
        "<Other uuid='0123abcd-0000-4000-8000-000000000001' colour='ff00ff00' sortOrder='4'/>"
        "</cache>");

    ScriptedTagApi neverReady ({}, false);
    auto catalogue = makeCatalogue (cacheFile, neverReady);

    EXPECT_TRUE (catalogue->containsTag (juce::Uuid::null()));
    const auto unnamed = catalogue->getTag (juce::Uuid ("0123abcd-0000-4000-8000-000000000001"));
    EXPECT_EQ (unnamed.name, "");
    EXPECT_EQ (unnamed.colour, juce::Colour (0xff00ff00u));
    EXPECT_EQ (unnamed.sortOrder, 4);
    EXPECT_TRUE (unnamed.parentId.isNull()) << "no parentId attribute reads as the null uuid";
    EXPECT_FALSE (unnamed.readOnly);
}

TEST_F (TagManagerTest, AMissingOrBrokenCacheStartsEmptyWithoutAReport)
{
    for (auto text : {juce::String(), juce::String ("<cache><SvTag uuid="), juce::String ("not xml at all")})
    {
        SCOPED_TRACE (text);
        const auto cacheFile = folder / "tags.cache";
        // Removing the file of the previous round makes the empty text stand for a missing file;
        // the other two texts are a cut-off element and something that is not XML.
        cacheFile.deleteFile();

        if (text.isNotEmpty())
            cacheFile.replaceWithText (text);

        ScriptedTagApi neverReady ({}, false);
        auto catalogue = makeCatalogue (cacheFile, neverReady);
        // Nothing came from the cache and the download is still waiting for the service, so
        // neither source has made the catalogue ready.
        EXPECT_FALSE (catalogue->isReady());
    }

    EXPECT_TRUE (getReports().empty());
}

TEST_F (TagManagerTest, ACacheThatCannotBeWrittenIsReported)
{
    // A plain file stands where the cache path needs a folder, so creating tags.cache below it
    // must fail.
    const auto blocker = folder / "a file";
    blocker.replaceWithText ("in the way");

    auto catalogue = makeCatalogue (blocker.getChildFile ("tags.cache"), refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));
    // The update that ends the download may already have tried to write this path. Dropping its
    // report leaves exactly the one caused by saveCache below.
    reports.clear();

    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "Kick"), false);
    catalogue->saveCache();

    const auto got = getReports();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].message, "Could not save tag cache");
    EXPECT_TRUE (got[0].tag.isNull());
    EXPECT_TRUE (catalogue->isReady()) << "the catalogue itself is unaffected";
}

//==============================================================================
TEST (TagDocument, UsableTagElementsBecomeRecordsInDocumentOrder)
{
    const juce::Uuid a ("0123abcd-0000-4000-8000-000000000001"), b ("0123abcd-0000-4000-8000-000000000002"),
        c ("0123abcd-0000-4000-8000-000000000003"), d ("0123abcd-0000-4000-8000-000000000004");

    // Nine elements go in and four come out. Dropped are those with a null, empty or absent uuid,
    // the one with an empty name and the one called label. The root element's name plays no part.
    const auto xml =
        juce::parseXML ("<anything>"
                        "<tag><uuid>" +
                        a.toDashedString() +
                        "</uuid><name>Plain</name></tag>"
                        "<tag><uuid>00000000-0000-0000-0000-000000000000</uuid><name>Null uuid</name></tag>"
                        "<tag><uuid></uuid><name>Empty uuid</name></tag>"
                        "<tag><name>No uuid</name></tag>"
                        "<tag><uuid>" +
                        juce::Uuid().toDashedString() +
                        "</uuid><name></name></tag>"
                        "<label><uuid>" +
                        juce::Uuid().toDashedString() +
                        "</uuid><name>Not a tag element</name></label>"
                        "<tag><uuid>" +
                        b.toDashedString() +
                        "</uuid><name>Coloured</name><colour>abc</colour>"
                        "<read_only>true</read_only><parent><uuid>" +
                        a.toDashedString() +
                        "</uuid></parent></tag>"
                        "<tag><uuid>" +
                        c.toDashedString() +
                        "</uuid><name>Odd</name><colour>#12zz34x56</colour>"
                        "<read_only>TRUE</read_only><parent/></tag>"
                        "<tag><uuid>" +
                        d.toDashedString() +
                        "</uuid><name>Wide</name><colour>7f123456</colour></tag>"
                        "</anything>");
    ASSERT_NE (xml, nullptr);

    const auto records = TagManager::readTagDocument (*xml);
    ASSERT_EQ (records.size(), 4u);

    EXPECT_EQ (records[0], makeTag (a, SpecialUuids::tagTreeRoot, "Plain", juce::Colours::white))
        << "no colour reads as FFFFFF and no parent element as the top root";

    // The digits abc read as 000abc and the alpha is set to ff, giving ff000abc. The same text in
    // a cache file would stay transparent.
    auto coloured = makeTag (b, a, "Coloured", juce::Colour (0xff000abcu));
    coloured.readOnly = true;
    EXPECT_EQ (records[1], coloured) << "a service colour is always opaque";

    // From #12zz34x56 the characters #, z and x fall away, which leaves the digits 123456; the
    // alpha ff is then added.
    EXPECT_EQ (records[2].colour, juce::Colour (0xff123456u)) << "non-digits are skipped";
    EXPECT_FALSE (records[2].readOnly) << "only the exact text true counts";
    // An empty parent element gives the null uuid, whereas leaving the element out, as the first
    // record does, gives the top root.
    EXPECT_TRUE (records[2].parentId.isNull()) << "a parent element without uuid";

    // The leading 7f of 7f123456 is cut off instead of being taken as an alpha, so the result
    // equals that of the previous record.
    EXPECT_EQ (records[3].colour, juce::Colour (0xff123456u)) << "only the low 24 bits give the colour";
}

//==============================================================================
TEST_F (TagManagerTest, ADownloadReplacesTheCachedTagsAndIsWrittenBack)
{
    const auto cacheFile = folder / "tags.cache";
    const juce::Uuid cached, kept, fresh;

    {
        // This first catalogue only prepares the file. Its service never gets ready, so the two
        // tags added by hand are all that is saved.
        ScriptedTagApi neverReady ({}, false);
        auto seed = makeCatalogue (cacheFile, neverReady);
        seed->addTag (makeTag (cached, SpecialUuids::tagTreeRoot, "Only cached"), false);
        seed->addTag (makeTag (kept, SpecialUuids::tagTreeRoot, "Old name"), false);
        seed->saveCache();
    }

    // The download covers the three possible fates of a tag: kept is in both and gets its new
    // name, fresh is only in the download, and cached is only in the file and must go.
    ScriptedTagApi tagApi ({{0, "<tags>" + tagElement (kept, "New name", SpecialUuids::tagTreeRoot) +
                                    tagElement (fresh, "Fresh", kept) + "</tags>"}});
    auto catalogue = makeCatalogue (cacheFile, tagApi);
    EXPECT_TRUE (catalogue->containsTag (cached)) << "the cache is read at once";

    CountingListener listener;
    catalogue->addListener (&listener);
    ASSERT_TRUE (finishDownload (*catalogue));

    EXPECT_EQ (namesOf (*catalogue), "Fresh,New name");
    EXPECT_FALSE (catalogue->containsTag (cached)) << "tags missing from the download disappear";
    EXPECT_GE (listener.calls.load(), 1);

    const auto xml = juce::parseXML (cacheFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 2);
    EXPECT_TRUE (getReports().empty());
    // The listener was declared after the catalogue and is therefore destroyed before it, so it
    // has to be taken off the list while it still exists.
    catalogue->removeListener (&listener);
}

TEST_F (TagManagerTest, ADownloadWithoutUsableTagsKeepsTheCatalogueAndIsReported)
{
    const auto cacheFile = folder / "tags.cache";
    const juce::Uuid cached;

    {
        ScriptedTagApi neverReady ({}, false);
        auto seed = makeCatalogue (cacheFile, neverReady);
        seed->addTag (makeTag (cached, SpecialUuids::tagTreeRoot, "Cached"), false);
        seed->saveCache();
    }

    // All three texts are well-formed XML delivered with success, yet none yields a record: an
    // empty list, an unrelated document and a tag whose uuid is null. Taking any of them as a full
    // replacement would wipe the user's cached tags.
    for (auto document :
         {"<tags/>", "<errors><error>maintenance</error></errors>",
          "<tags><tag><uuid>00000000-0000-0000-0000-000000000000</uuid><name>x</name></tag></tags>"})
    {
        SCOPED_TRACE (document);
        // The report list is shared by all rounds, so it is emptied to let each document be
        // checked for exactly one report.
        reports.clear();
        ScriptedTagApi tagApi ({{0, document}});
        auto catalogue = makeCatalogue (cacheFile, tagApi);
        ASSERT_TRUE (finishDownload (*catalogue));

        EXPECT_EQ (namesOf (*catalogue), "Cached");
        EXPECT_EQ (tagApi.downloads.load(), 1) << "the answer was a success, so no retry";

        const auto got = getReports();
        ASSERT_EQ (got.size(), 1u);
        EXPECT_EQ (got[0].message, "Downloaded tag list holds no tags");
        EXPECT_TRUE (got[0].tag.isNull());
    }
}

// Ten and eleven lie on either side of the limit: only a document with more than ten tags is
// written to the cache during parsing, before the listeners hear of it.
TEST_F (TagManagerTest, ElevenDownloadedTagsWriteTheCacheWhileParsingTenDoNot)
{
    for (auto count : {10, 11})
    {
        SCOPED_TRACE (count);
        // Each count has its own file; otherwise the file left by the first round would make the
        // existence check of the second meaningless.
        const auto cacheFile = folder / ("tags" + juce::String (count) + ".cache");
        ScriptedTagApi tagApi ({{0, documentOfTags (count)}});
        auto catalogue = makeCatalogue (cacheFile, tagApi);

        // Listeners are told before the update's own write, so they see only the parsing write.
        bool existedWhenTold = false;
        CountingListener listener;
        listener.onCall = [&] { existedWhenTold = cacheFile.existsAsFile(); };
        catalogue->addListener (&listener);

        ASSERT_TRUE (finishDownload (*catalogue));
        // One call exactly matters here, because the callback overwrites its flag and a later call
        // would see the file that the update itself has written.
        ASSERT_EQ (listener.calls.load(), 1);
        EXPECT_EQ (existedWhenTold, count == 11);
        EXPECT_TRUE (cacheFile.existsAsFile()) << "the update writes it either way";
        catalogue->removeListener (&listener);
    }
}

//==============================================================================
TEST_F (TagManagerTest, UnknownTagsGetAPlaceholderAndAReportButTheNullUuidOnlyAPlaceholder)
{
    auto catalogue = makeCatalogue ({}, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));

    const auto null = catalogue->getTag (juce::Uuid::null());
    EXPECT_EQ (null.name, "NULL");
    EXPECT_TRUE (null.uuid.isNull());
    // Has to be checked before the unknown tag is asked for, since that lookup adds a report of
    // its own.
    EXPECT_TRUE (getReports().empty());

    const juce::Uuid unknown ("0123abcd-5555-4000-8000-000000000009");
    const auto placeholder = catalogue->getTag (unknown);
    // The placeholder's name is made from the first eight hex digits of the uuid asked for, so the
    // missing tag can still be recognised on screen or in a log.
    EXPECT_EQ (placeholder.name, "INVALID 0123abcd");
    EXPECT_EQ (placeholder.uuid, unknown);

    for (auto& tag : {null, placeholder})
    {
        EXPECT_EQ (tag.parentId, SpecialUuids::tagTreeRoot);
        EXPECT_TRUE (tag.readOnly);
        EXPECT_FALSE (tag.hidden);
        EXPECT_EQ (tag.sortOrder, 0);
        EXPECT_EQ (tag.gridSortOrder, 0);
        EXPECT_EQ (tag.colour, juce::Colours::white);
    }

    const auto got = getReports();
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0].message, "Tag not found");
    EXPECT_EQ (got[0].tag, unknown);
    EXPECT_FALSE (catalogue->containsTag (unknown)) << "the placeholder is not stored";
}

TEST_F (TagManagerTest, EditsStoreWholeRecordsAndRemovalLeavesChildrenLinked)
{
    auto catalogue = makeCatalogue ({}, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));

    const juce::Uuid parent, child;
    catalogue->addTag (makeTag (parent, SpecialUuids::tagTreeRoot, "Parent"), false);
    catalogue->addTag (makeTag (child, parent, "Child"), false);

    auto moved = makeTag (child, SpecialUuids::tagTreeRoot, "Moved", juce::Colours::red);
    moved.hidden = true;
    moved.sortOrder = 12;
    // The uuid is already in the catalogue, so this replaces the stored record instead of adding a
    // second one.
    catalogue->addTag (moved, false);
    EXPECT_EQ (catalogue->getTag (child), moved) << "every field is overwritten, hidden included";
    EXPECT_FALSE (catalogue->isTagOrDescendantOf (child, parent)) << "the parent link follows the record";

    // Puts the child below its parent again, so that the removal that follows really leaves a link
    // pointing at nothing.
    catalogue->addTag (makeTag (child, parent, "Child"), false);
    catalogue->removeTag (parent);
    catalogue->removeTag (juce::Uuid()); // absent: ignored
    EXPECT_FALSE (catalogue->containsTag (parent));
    EXPECT_EQ (catalogue->getTag (child).parentId, parent);
    // The chain still names the removed parent, as the child's record does, and stops there
    // because no record tells what lies above it.
    EXPECT_EQ (catalogue->getParentChain (child), (std::vector<juce::Uuid>{child, parent}));
}

//==============================================================================
TEST_F (TagManagerTest, ListenersAreToldNewestFirstAndOnceEach)
{
    auto catalogue = makeCatalogue ({}, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));

    std::vector<int> order;
    CountingListener first, second, third;
    first.onCall = [&] { order.push_back (1); };
    second.onCall = [&] { order.push_back (2); };
    third.onCall = [&] { order.push_back (3); };

    // The list must end up as first, second, third. Had the repeated add moved the first listener
    // to the end, the order told would be 3, 1, 2; had it been stored twice, 3, 1, 2, 1. The null
    // pointer is ignored.
    catalogue->addListener (&first);
    catalogue->addListener (&second);
    catalogue->addListener (&first); // already present
    catalogue->addListener (nullptr);
    catalogue->addListener (&third);

    // Both edits are made before any message is delivered, so their requests for an update merge
    // and each listener is told once.
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "A"), true);
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "B"), true);
    svtest::deliverPendingMessages();
    EXPECT_EQ (order, (std::vector<int>{3, 2, 1})) << "two edits, one update";

    // updateTag tells them at once, inside the call.
    order.clear();
    // No messages are delivered between this call and the check, which is what proves that the
    // listeners were told inside the call.
    catalogue->updateTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "C"));
    EXPECT_EQ (order, (std::vector<int>{3, 2, 1}));

    // Not notified: no update follows.
    order.clear();
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "D"), false);
    svtest::deliverPendingMessages();
    EXPECT_TRUE (order.empty());

    // The listeners and the vector they write to are destroyed before the catalogue, so none of
    // them may stay registered.
    for (auto* l : {&first, &second, &third})
        catalogue->removeListener (l);
}

TEST_F (TagManagerTest, AListenerRemovedDuringANotificationIsNotCalled)
{
    auto catalogue = makeCatalogue ({}, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));

    CountingListener removed, remover;
    // The callback changes the listener list while the catalogue is going through it, taking out
    // both a listener whose turn is still to come and the one being called. The catalogue must
    // cope with both.
    remover.onCall = [&]
    {
        catalogue->removeListener (&removed);
        catalogue->removeListener (&remover);
    };

    catalogue->addListener (&removed);
    catalogue->addListener (&remover); // newest, so called first

    catalogue->updateTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "A"));
    EXPECT_EQ (remover.calls.load(), 1);
    EXPECT_EQ (removed.calls.load(), 0);

    // A second update shows that the listener's removal of itself lasted: its count stays at 1.
    catalogue->updateTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "B"));
    EXPECT_EQ (remover.calls.load(), 1);
}

//==============================================================================
TEST_F (TagManagerTest, DownloadAttemptsStopOnRefusalAndOtherwiseTryThreeTimes)
{
    // The script lists the answers in the order they are given, each a status and a document,
    // where empty braces mean no document. The other two members are the expected number of
    // attempts and the expected result of namesOf.
    struct Case
    {
        const char* name;
        std::vector<ScriptedTagApi::Answer> script;
        int downloads;
        const char* names;
    };

    const auto oneTag = "<tags>" + tagElement (juce::Uuid(), "Got it", SpecialUuids::tagTreeRoot) + "</tags>";

    // Status 0 is success, 2 a refusal, 1 and 3 failures. In the second case 1, 3 and 1 use up the
    // three attempts, so the good fourth answer is never fetched. In the last, 3 allows another
    // attempt but 2 stops at once, after two. A document counts only when it comes with status 0.
    const Case cases[] = {
        {"refused at once", {{2, oneTag}}, 1, ""},
        {"failures only", {{1, {}}, {3, {}}, {1, {}}, {0, oneTag}}, 3, ""},
        {"success without a document is retried", {{0, {}}, {0, oneTag}}, 2, "Got it"},
        {"a document with a failure status is dropped", {{1, oneTag}, {3, oneTag}, {0, oneTag}}, 3, "Got it"},
        {"refusal after a failure", {{3, {}}, {2, {}}, {0, oneTag}}, 2, ""},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedTagApi tagApi (c.script);
        CountingListener listener;
        auto catalogue = makeCatalogue ({}, tagApi);
        catalogue->addListener (&listener);

        ASSERT_TRUE (finishDownload (*catalogue));
        EXPECT_EQ (tagApi.downloads.load(), c.downloads);
        EXPECT_EQ (namesOf (*catalogue), c.names);
        EXPECT_EQ (listener.calls.load(), 1) << "the update runs once, after failures too";
        catalogue->removeListener (&listener);
    }
}

TEST_F (TagManagerTest, WithoutACacheAnEmptyOrFailedDownloadLeavesTheCatalogueReadyWithoutTags)
{
    // What the start-up waits for: a catalogue that stayed unready after its download was over
    // would keep the program from ever opening.
    struct Case
    {
        const char* name;
        std::vector<ScriptedTagApi::Answer> script;
    };

    // No case has a cache path, so being ready can only come from the download being over. The
    // second list holds one tag with a null uuid and one with an empty name, neither of which is
    // usable.
    const Case cases[] = {
        {"an empty tag list", {{0, "<tags/>"}}},
        {"a list without usable tags",
         {{0, "<tags><tag><uuid>00000000-0000-0000-0000-000000000000</uuid><name>x</name></tag>"
              "<tag><uuid>0123abcd-0000-4000-8000-000000000001</uuid><name></name></tag></tags>"}}},
        {"refused", {{2, {}}}},
        {"failed three times", {{1, {}}, {3, {}}, {1, {}}}},
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedTagApi tagApi (c.script, false);
        auto catalogue = makeCatalogue ({}, tagApi);

        // Two questions show that the download is running and has gone round its wait at least
        // once, so the check below does not merely catch it before it started.
        ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return tagApi.readyQuestions.load() >= 2; }));
        EXPECT_FALSE (catalogue->isReady()) << "nothing loaded while the download has not run";

        // A listener told of the update finds the catalogue ready already.
        CountingListener listener;
        bool readyWhenTold = false;
        listener.onCall = [&] { readyWhenTold = catalogue->isReady(); };
        catalogue->addListener (&listener);

        // Set only after the listener is registered, so the single update cannot slip past it.
        tagApi.ready = true;
        ASSERT_TRUE (finishDownload (*catalogue));
        EXPECT_TRUE (catalogue->isReady());
        EXPECT_TRUE (catalogue->getAllTags().empty());
        EXPECT_EQ (listener.calls.load(), 1);
        EXPECT_TRUE (readyWhenTold);
        catalogue->removeListener (&listener);
    }
}

TEST_F (TagManagerTest, ARefusalEndsTheDownloadWithoutWaiting)
{
    // With the product's waits a retry would take seconds; with these it would outlast the test's
    // limit, so finishing at all shows that nothing waited.
    TagManager::DownloadTiming slow;
    // 600000 ms are ten minutes. The catalogue is built directly because makeCatalogue would pass
    // the quick timing.
    slow.retryWaitStepMs = 600000;

    ScriptedTagApi tagApi (std::vector<ScriptedTagApi::Answer>{{2, {}}});
    TagManager catalogue (tagApi, {}, nullptr, slow);
    EXPECT_TRUE (finishDownload (catalogue));
    EXPECT_EQ (tagApi.downloads.load(), 1);
}

TEST_F (TagManagerTest, TheDownloadWaitsForTheServiceAndEndsPromptlyWhenDestroyed)
{
    ScriptedTagApi tagApi (
        {{0, "<tags>" + tagElement (juce::Uuid(), "Late", SpecialUuids::tagTreeRoot) + "</tags>"}}, false);
    auto catalogue = makeCatalogue ({}, tagApi);

    // Repeated questions without a download show that the service is polled and that waiting for
    // it uses up none of the attempts.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return tagApi.readyQuestions.load() >= 3; }));
    EXPECT_EQ (tagApi.downloads.load(), 0) << "nothing is asked before the service is ready";

    tagApi.ready = true;
    ASSERT_TRUE (finishDownload (*catalogue));
    EXPECT_EQ (namesOf (*catalogue), "Late");

    // A catalogue destroyed while still waiting for the service stops, even with long waits.
    TagManager::DownloadTiming slow;
    slow.retryWaitStepMs = 600000;
    ScriptedTagApi notReady ({{1, {}}}, false);
    auto waiting = std::make_unique<TagManager> (notReady, juce::File(), nullptr, slow);
    // Makes sure the wait has begun; destroying the catalogue earlier would not exercise the
    // interruption of a running wait.
    ASSERT_TRUE (svtest::pumpMessagesUntil ([&] { return notReady.readyQuestions.load() >= 1; }));
    // The destructor has to wake the download and return. If it sat out the full wait instead, the
    // test would hang here for minutes.
    waiting.reset();
    EXPECT_LE (notReady.downloads.load(), 1);
}

//==============================================================================
TEST_F (TagManagerTest, ConsistencyLinesReportTheCacheNamesAndDuplicates)
{
    const auto cacheFile = folder / "tags.cache";
    auto catalogue = makeCatalogue (cacheFile, refusingApi);
    ASSERT_TRUE (finishDownload (*catalogue));
    // The update after the download may have written the file already, and the lines below are to
    // describe a missing one.
    cacheFile.deleteFile();

    const juce::Uuid blank ("0123abcd-0000-4000-8000-0000000000bb");
    // Bass and BASS differ only in case and count as the same name, which gives one warning for
    // the pair. The name made of a space and a tab counts as no name at all.
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "Bass"), false);
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "BASS"), false);
    catalogue->addTag (makeTag (juce::Uuid(), SpecialUuids::tagTreeRoot, "Kick"), false);
    catalogue->addTag (makeTag (blank, SpecialUuids::tagTreeRoot, " \t"), false);

    auto lines = catalogue->checkConsistency();
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "checking tags");
    EXPECT_EQ (lines[1], "cache file missing");
    EXPECT_EQ (lines[2], "cache age: 0");

    EXPECT_EQ (std::count (lines.begin(), lines.end(), juce::String ("warning: duplicate name BASS")), 1);

    int missingNames = 0;

    for (auto& line : lines)
    {
        if (line.startsWith ("tag missing name: "))
        {
            ++missingNames;
            // The rest of the line after the prefix is the record written as an XML element, so it
            // can be parsed to see which tag is meant.
            const auto xml = juce::parseXML (line.fromFirstOccurrenceOf ("tag missing name: ", false, false));
            ASSERT_NE (xml, nullptr) << line;
            EXPECT_TRUE (xml->hasTagName ("SvTag"));
            EXPECT_EQ (xml->getStringAttribute ("uuid"), blank.toDashedString());
        }
    }

    EXPECT_EQ (missingNames, 1);
    // Three opening lines, one duplicate warning and one missing name make five, so Kick and the
    // null-free records cause no further line.
    EXPECT_EQ (lines.size(), 5) << lines.joinIntoString ("\n");

    // With the file present its age is given instead: dated back by more than two weeks, so
    // that the seconds the test itself takes do not reach the two largest units shown.
    catalogue->saveCache();
    // The age is 17 days and one hour, that is 2 weeks, 3 days and a remainder too small to be
    // shown. The extra hour keeps the age clear of the 17-day boundary, where a slight rounding of
    // the file time could turn 3 days into 2.
    ASSERT_TRUE (cacheFile.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (17) -
                                                    juce::RelativeTime::hours (1)));
    lines = catalogue->checkConsistency();
    EXPECT_EQ (lines[1], "cache age: 2 weeks 3 days");

    // A folder is no cache file.
    auto onFolder = makeCatalogue (folder.get(), refusingApi);
    ASSERT_TRUE (finishDownload (*onFolder));
    EXPECT_EQ (onFolder->checkConsistency()[1], "cache file missing");
}
