/*
 * Tests a disk cache of collection covers, where a file is named by the SHA-256 digest of its
 * bytes and a collection's image field holds that name. The first fixture stores covers, tries
 * names and removes old files, judged by what the store's rows name and when a file was last used.
 * The second signs a client in to a local service, lets the library download covers, and compares
 * requests, rows and files. Helpers write the image field straight into the store's database file,
 * so a row has to exist first. Debug logging must be on before a library whose log lines are
 * counted is made.
 */
#include "collections_test_store.h"

#include <api/api_test_helpers.h>
#include <api/api_test_server.h>
#include <api/fake_generic_api.h>
#include <api/sv_api_products.h>
#include <collections/sv_collection_image_library.h>
#include <common/sv_scoped_app_option.h>
#include <foundation/z_file_logger.h>
#include <zel/zel_settings_keys.h>

#include <juce_cryptography/juce_cryptography.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

// Named: the room's test files are built together, and their helpers must not meet.
namespace cover_cache_test
{
namespace
{
// Fixed ids, as the download tests also build request paths from their dashed form.
const juce::Uuid drums{"5c0e0a52-84a4-4f8e-9d43-0a4b1c2d3e4f"};
const juce::Uuid bass{"7d1f1b63-95b5-4a9f-8e54-1b5c2d3e4f50"};
const juce::Uuid keys{"8e2a2c74-a6c6-4b0a-9f65-2c6d3e4f5061"};

/** The bytes of a small JPEG in one colour. */
juce::MemoryBlock jpegBytes (juce::Colour colour)
{
    // The same colour gives the same bytes on every call, so a test can work out a cover's digest
    // again where it needs it instead of carrying it along.
    juce::Image image (juce::Image::RGB, 8, 8, true);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    EXPECT_TRUE (juce::JPEGImageFormat().writeImageToStream (image, out));
    return out.getMemoryBlock();
}

juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    // 64 lower-case hexadecimal digits, the form that the cache accepts as a name.
    return juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();
}

juce::File writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    // Replaces what is there, so a test can restore a file that the library has removed or aged.
    // The file is returned to let calls be nested.
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())) << file.getFullPathName();
    return file;
}

/** Sets a stored row's image field, as the synchronisation leaves it. */
void setImageField (svtest::CollectionsTestStore& store, const juce::Uuid& id, const juce::String& value)
{
    // A second connection to the store's file, opened with the store's own schema version so that
    // the file is taken as current.
    SqliteDB db;
    ASSERT_TRUE (db.open (store.getDatabaseFile().getFullPathName(), SvCollections::schemaVersion).wasOk());
    auto* statement = db.prepare ("UPDATE Collection SET imageUrl = ? WHERE id = ?");
    // Declared after the connection and so destroyed before it: the statement is reset while the
    // database is still open.
    StatementResetter resetter (statement);
    // Bound and not pasted into the SQL, so values such as "../x" reach the column unchanged.
    statement->bindText (1, value);
    statement->bindUuid (2, id);
    // SQLite counts an UPDATE that matches no row as a success, so this does not notice a missing
    // row; putRow has to come first.
    ASSERT_TRUE (statement->step()) << statement->errorText;
}

/** Makes the file last read and last written `days` days ago. */
void setLastUse (const juce::File& file, double accessDaysAgo, double modificationDaysAgo)
{
    // One reading of the clock serves both times. Call this after the file's content is written,
    // as writing sets the times anew.
    const auto now = juce::Time::getCurrentTime();
    ASSERT_TRUE (file.setLastModificationTime (now - juce::RelativeTime::days (modificationDaysAgo)));
    ASSERT_TRUE (file.setLastAccessTime (now - juce::RelativeTime::days (accessDaysAgo)));
}

juce::StringArray fileNamesIn (const juce::File& folder)
{
    // Sorted, because a folder lists its files in no fixed order. Subfolders are not entered.
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

/** The lines a debug channel gains from the moment this is made (debug logging must be on
    when the channel's logger is made).
*/
class ChannelLines
{
public:
    // Remembers the present size of the channel's file, so earlier lines stay out of the count. A
    // file that does not exist yet has size 0, and then everything counts.
    explicit ChannelLines (const juce::String& channel)
        : file (SvDebugLogger::getChannelFile (channel)), start (file.getSize())
    {
    }

    // Opens the file anew on each call and so sees lines added since the last one; without a file
    // there is no text.
    juce::String text() const
    {
        if (auto in = file.createInputStream())
        {
            in->setPosition (start);
            return in->readEntireStreamAsString();
        }

        return {};
    }

    // Compares the end of each line, so whatever the logger puts in front of the message does not
    // matter, while extra text after it does.
    int count (const juce::String& line) const
    {
        int n = 0;

        for (const auto& l : juce::StringArray::fromLines (text()))
            if (l.endsWith (line))
                ++n;

        return n;
    }

private:
    // Must stay above the start position, which is read from this file during construction;
    // members are initialised in the order of their declaration.
    const juce::File file;
    const juce::int64 start;
};

//==============================================================================
class CollectionImageLibraryTest : public ::testing::Test
{
protected:
    svtest::CollectionsTestStore store;
    svtest::TempFolder temp;
    // Built from the temporary folder and so declared after it. Only the path is set here; making
    // the folder is the library's work.
    const juce::File cacheFolder = temp / "collection_images";
};
} // namespace

//==============================================================================
TEST_F (CollectionImageLibraryTest, TheSameBytesGiveTheSameNameAndOneFile)
{
    SvCollectionImageLibrary library (store.get(), cacheFolder);
    ASSERT_TRUE (cacheFolder.isDirectory()) << "made by the library";

    juce::Image image (juce::Image::RGB, 16, 16, true);
    image.clear (image.getBounds(), juce::Colours::teal);

    // Both calls encode the picture anew, so equal names also show that the encoder gives the same
    // bytes each time.
    const auto first = library.cacheImage (image);
    const auto second = library.cacheImage (image);
    ASSERT_TRUE (SvCollectionImageLibrary::isCacheName (first)) << first;
    EXPECT_EQ (second, first);
    EXPECT_EQ (fileNamesIn (cacheFolder), juce::StringArray (first + ".jpg"))
        << "one file, and nothing left over from writing it";

    const auto file = library.getImageFile (first);
    EXPECT_EQ (file, cacheFolder.getChildFile (first + ".jpg"));
    juce::MemoryBlock stored;
    ASSERT_TRUE (file.loadFileAsData (stored));
    EXPECT_EQ (sha256Of (stored), first) << "the name is the digest of the file's bytes";
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (file).isValid());

    // A file of the same bytes from elsewhere is moved in under the same name; storing it is a
    // use of the cover, however old the file was.
    const auto copy = writeFile (temp / "copy.jpeg", stored);
    // Ten days is past the four-day limit. If the move carried these times into the cache, the
    // removal below would delete a cover that was stored a moment ago.
    setLastUse (copy, 10, 10);
    EXPECT_EQ (library.storeFileInCache (copy), first);
    EXPECT_FALSE (copy.exists()) << "moved, not copied";
    EXPECT_EQ (fileNamesIn (cacheFolder).size(), 1);
    library.removeUnusedFiles();
    EXPECT_TRUE (file.existsAsFile()) << "named by no collection, but just stored";

    // Other bytes, another name; a file that is not there stores nothing.
    const auto other = library.storeFileInCache (writeFile (temp / "other", jpegBytes (juce::Colours::red)));
    // The digest is that of the file as given, so a stored file is not encoded again the way an
    // image is.
    EXPECT_EQ (other, sha256Of (jpegBytes (juce::Colours::red)));
    EXPECT_EQ (fileNamesIn (cacheFolder).size(), 2);
    // An empty name is how the library says that nothing was stored.
    EXPECT_TRUE (library.storeFileInCache (temp / "missing.jpg").isEmpty());
    EXPECT_TRUE (library.cacheImage (juce::Image()).isEmpty()) << "a null image is no cover";
}

TEST_F (CollectionImageLibraryTest, OnlyACacheNameNamesAFileInsideTheCache)
{
    SvCollectionImageLibrary library (store.get(), cacheFolder);
    // No file of this name exists yet: the check looks at the form of the name alone.
    const auto good = sha256Of (jpegBytes (juce::Colours::blue));
    ASSERT_TRUE (SvCollectionImageLibrary::isCacheName (good));
    EXPECT_EQ (library.getImageFile (good).getParentDirectory(), cacheFolder);

    // Values of the image field that name no file at all: each is taken as a row's field too,
    // where it must protect nothing.
    struct Case
    {
        juce::String value;
        bool reported; // a character outside the hexadecimal digits
    };

    // A good name has 64 digits. Dropping the first leaves 63 and adding "0" makes 65, wrong in
    // length but still hexadecimal, so they go unreported, as does the upper-case form. Dropping
    // one and adding "g" gives 64 again with one foreign character, which is reported, as are the
    // values with slashes or dots.
    const Case cases[]{
        {"../x", true},
        {"../" + good, true},
        {"/etc/passwd", true},
        {"https://127.0.0.1/cover.jpg", true},
        {good.toUpperCase(), false},
        {good.substring (1), false},
        {good + "0", false},
        {good.substring (1) + "g", true},
        {good + ".jpg", true},
        {"", false},
    };

    // Must come before the second library, as the logger takes note of the option when it is made.
    // The first library was made without it and serves only to work out paths here.
    svtest::ScopedAppOption logging (SettingsKeys::debug_logging, true);
    SvCollectionImageLibrary loggedLibrary (store.get(), cacheFolder);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value.toStdString());
        EXPECT_FALSE (SvCollectionImageLibrary::isCacheName (c.value));
        EXPECT_EQ (library.getImageFile (c.value), juce::File());

        // An old cover that the value might be read as naming, and an old file outside.
        const auto cover = writeFile (library.getImageFile (good), jpegBytes (juce::Colours::blue));
        // This is where "../x" would lead if it were simply joined to the cache folder with ".jpg"
        // added: one step up from "collection_images" lies "x.jpg".
        const auto outside = writeFile (temp / "x.jpg", jpegBytes (juce::Colours::blue));
        // Five days is past the limit, so only a row's field could still keep the cover. The
        // library deletes it on each pass, which is why it is written again each time.
        setLastUse (cover, 5, 5);
        setLastUse (outside, 5, 5);

        store.putRow (drums, "Drums", 0);
        setImageField (store, drums, c.value);

        // Made anew in each pass, so only the lines of this removal are counted.
        ChannelLines lines ("SvCollectionImageLibrary");
        loggedLibrary.removeUnusedFiles();
        EXPECT_FALSE (cover.exists()) << "not protected by the value";
        EXPECT_TRUE (outside.exists()) << "nothing outside the cache is touched";
        // One removal reports a bad value exactly once; a value of hexadecimal digits alone passes
        // without a line.
        EXPECT_EQ (lines.count ("unexpected data in image field - " + c.value), c.reported ? 1 : 0)
            << lines.text();
    }
}

TEST_F (CollectionImageLibraryTest, UnusedFilesGoAfterFourDaysOfTheLaterOfReadingAndWriting)
{
    SvCollectionImageLibrary library (store.get(), cacheFolder);

    // The first flag says whether a row's field holds the file's name, the second whether the file
    // must survive.
    struct Case
    {
        const char* what;
        double accessDaysAgo, modificationDaysAgo;
        bool named, kept;
    };

    // The later of the two times decides. Read 1 day ago and written 5 days ago counts as 1, and
    // so does the reverse, so both stay; 5 and 5 counts as 5 and goes. The first file is at 7 days
    // and stays only because a collection names it.
    const Case cases[]{
        {"named by a collection, untouched for a week", 7, 7, true, true},
        {"named by nobody, last used five days ago", 5, 5, false, false},
        {"named by nobody, last read yesterday", 1, 5, false, true},
        {"named by nobody, written yesterday on a mount without access times", 5, 1, false, true},
        {"named by nobody, used three days ago", 3, 3, false, true},
    };

    std::vector<juce::File> files;
    // One id for each case, matched by index. Only the first case stores a row, which leaves the
    // second id free for the deleted collection below.
    const juce::Uuid ids[]{drums, bass, keys, juce::Uuid(), juce::Uuid()};
    int index = 0;

    for (const auto& c : cases)
    {
        // The red part runs 0, 40, 80, 120, 160, which fits a byte and gives every case its own
        // bytes and so its own file name.
        const auto bytes = jpegBytes (juce::Colour ((juce::uint8) (40 * index), 90, 200));
        const auto file = writeFile (library.getImageFile (sha256Of (bytes)), bytes);

        if (c.named)
        {
            store.putRow (ids[index], c.what, index);
            setImageField (store, ids[index], sha256Of (bytes));
        }

        // Set last, after the file is written, or the writing would make it look new.
        setLastUse (file, c.accessDaysAgo, c.modificationDaysAgo);
        files.push_back (file);
        ++index;
    }

    // A deleted collection names nothing any more; other files are not the cache's.
    const auto deletedCover = jpegBytes (juce::Colours::orange);
    const auto deletedFile = writeFile (library.getImageFile (sha256Of (deletedCover)), deletedCover);
    // The row stays in the table with its deleted mark and its image field, so the library has to
    // look at the mark and not just at the field.
    store.putRow (bass, "Gone", 9, true, true);
    setImageField (store, bass, sha256Of (deletedCover));
    setLastUse (deletedFile, 6, 6);
    const auto notACover =
        writeFile (cacheFolder.getChildFile ("notes.txt"), jpegBytes (juce::Colours::orange));
    // Long past the limit and named by no row: only the fact that its name is no cover's keeps
    // this file.
    setLastUse (notACover, 30, 30);

    library.removeUnusedFiles();

    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ (files[i].exists(), cases[i].kept) << cases[i].what;

    EXPECT_FALSE (deletedFile.exists());
    EXPECT_TRUE (notACover.exists());
}

TEST_F (CollectionImageLibraryTest, AFolderThatCannotBeMadeIsReportedAndStoresNothing)
{
    svtest::deliverPendingMessages(); // what the fixture's store posted is not this test's
    svtest::RecordingNotify notify;
    // A plain file where a folder would be needed. Nothing can be made beneath it, whatever rights
    // the user running the test has.
    const auto blocker = writeFile (temp / "blocker", jpegBytes (juce::Colours::red));
    const auto unusable = blocker.getChildFile ("collection_images");

    // The failure does not stop the construction; the library stays usable, and each later call
    // has to cope with the missing folder.
    SvCollectionImageLibrary library (store.get(), unusable);
    // The report arrives as a message, so it has to be pumped before it can be seen.
    svtest::deliverPendingMessages();

    ASSERT_EQ (notify.shown.size(), 1u);
    EXPECT_TRUE (notify.shown[0].message.contains ("could not create collection image library folder"))
        << notify.shown[0].message;
    EXPECT_TRUE (notify.shown[0].message.contains (unusable.getFullPathName())) << notify.shown[0].message;

    juce::Image image (juce::Image::RGB, 4, 4, true);
    // The failed folder is reported once, by the constructor; storing into it afterwards answers
    // with an empty name.
    EXPECT_TRUE (library.cacheImage (image).isEmpty());

    const auto source = writeFile (temp / "cover.jpg", jpegBytes (juce::Colours::green));
    EXPECT_TRUE (library.storeFileInCache (source).isEmpty());
    EXPECT_TRUE (source.existsAsFile()) << "a file that was not stored stays where it was";
    library.removeUnusedFiles(); // nothing to list, nothing happens
}

//==============================================================================
namespace
{
/**
    The stand-in service with the test account signed in, for the cover downloads: the
    collections list and the covers come from it, over https, with the token.
*/
class CoverDownloadTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so no test works with a client
    // that is not signed in.
    void SetUp() override { ASSERT_TRUE (client.signIn()); }

    SonivaultApi& api() { return *client.api; }

    /** A collection of the test account on the service, with a cover when bytes are given. */
    void putOnService (const juce::Uuid& id, const juce::String& name, const juce::MemoryBlock& cover,
                       int visibility)
    {
        SvCollectionRow row;
        row.id = id;
        row.name = name;
        row.shared = visibility;
        // ASSERT leaves only this helper, not the test that called it; the failure is recorded and
        // the test goes on.
        ASSERT_EQ (api().createCollection (row), ServerOutcome::success);

        // An empty block means a collection without a cover. Creating sends the row alone; the
        // cover's file goes along with the update that follows.
        if (cover.getSize() > 0)
        {
            // Lies beside the cache folder and not in it, so it cannot be taken for a cover
            // already cached.
            const auto file = writeFile (temp / (name + ".jpg"), cover);
            ASSERT_EQ (api().updateCollection (row, file.getFullPathName()), ServerOutcome::success);
        }
        else
        {
            ASSERT_EQ (api().updateCollection (row, {}), ServerOutcome::success);
        }
    }

    /** Counts the rewrites of the table from here on, whoever makes them. */
    void countUpdates()
    {
        // SQLite fires the trigger once for each updated row, even when the new value equals the
        // old one. A count of 0 therefore means that no UPDATE touched the row, not just that
        // nothing changed. Call it after the test's own updates, which would be counted too.
        store.execute ("CREATE TABLE rewrites (id BLOB);"
                       "CREATE TRIGGER countRewrites AFTER UPDATE ON COLLECTION "
                       "BEGIN INSERT INTO rewrites VALUES (new.id); END;");
    }

    int rewritesOf (const juce::Uuid& id)
    {
        SqliteDB db;
        EXPECT_TRUE (db.open (store.getDatabaseFile().getFullPathName(), 0).wasOk());
        auto* statement = db.prepare ("SELECT count(*) FROM rewrites WHERE id = ?");
        StatementResetter resetter (statement);
        statement->bindUuid (1, id);
        // -1 marks a failed query, so that it cannot pass for a count of zero.
        return statement->step() && !statement->done ? statement->getInt (0) : -1;
    }

    juce::String imageField (const juce::Uuid& id)
    {
        const auto row = store.get().getCollectionRow (id);
        // A missing row gives a text that no digest equals, so it is told apart from a row whose
        // field is empty.
        return row.has_value() ? row->imageUrl.get() : juce::String ("(no row)");
    }

    // The service first: the store's own (offline) client then finds the local selection
    // pointing at it, and no client of this test ever tries another address.
    svapitest::SignedInClient client;
    svtest::CollectionsTestStore store;
    svtest::TempFolder temp;
    const juce::File cacheFolder = temp / "collection_images";
};
} // namespace

TEST_F (CoverDownloadTest, AMissingCoverFetchesEveryCoverAndRewritesOnlyTheRowsWhoseNameChanged)
{
    // Different colours give different digests, so a cover stored under the wrong collection would
    // show.
    const auto drumsCover = jpegBytes (juce::Colours::red);
    const auto bassCover = jpegBytes (juce::Colours::green);
    const auto keysCover = jpegBytes (juce::Colours::blue);

    // A private cover reaches the client through a link, a public one directly; both are the
    // service's own addresses, which answer only with the token.
    putOnService (drums, "Drums", drumsCover, SvCollectionRow::privateVisibility);
    putOnService (bass, "Bass", bassCover, SvCollectionRow::publicVisibility);
    putOnService (keys, "Keys", keysCover, SvCollectionRow::publicVisibility);
    const juce::Uuid plain{"9f3b3d85-b7d7-4c1b-8a76-3d7e4f506172"};
    const juce::Uuid onlyOnService{"a04c4e96-c8e8-4d2c-9b87-4e8f50617283"};
    putOnService (plain, "Plain", {}, SvCollectionRow::privateVisibility);
    putOnService (onlyOnService, "Elsewhere", jpegBytes (juce::Colours::yellow),
                  SvCollectionRow::publicVisibility);

    SvCollectionImageLibrary library (store.get(), cacheFolder);

    // Drums: its cover is there under the right name. Bass: no cover yet. Keys: an older cover
    // that is still on disk. Plain: no cover anywhere.
    store.putRow (drums, "Drums", 0);
    store.putRow (bass, "Bass", 1);
    store.putRow (keys, "Keys", 2);
    store.putRow (plain, "Plain", 3);
    // Storing returns the digest of the file, and that becomes the row's field. Drums gets the
    // digest of the very cover the service holds, so the download later arrives at the name
    // already there.
    setImageField (store, drums, library.storeFileInCache (writeFile (temp / "d", drumsCover)));
    setImageField (store, keys,
                   library.storeFileInCache (writeFile (temp / "k", jpegBytes (juce::Colours::grey))));
    // Only now, since setting the image fields above is itself an update of the table.
    countUpdates();

    // Switched on before the second library is made, so that its logger writes the lines counted
    // below.
    svtest::ScopedAppOption logging (SettingsKeys::debug_logging, true);
    SvCollectionImageLibrary logged (store.get(), cacheFolder);
    ChannelLines lines ("SvCollectionImageLibrary");
    // Drops the requests made while the collections were put on the service, so the counts below
    // are those of the download alone.
    client.server.forgetRequests();

    logged.downloadMissingImages (api());

    EXPECT_EQ (client.server.countRequests ("/api/collections.xml"), 1);
    EXPECT_EQ (client.server.countRequests (
                   "/api/collections/" + drums.toDashedString().toStdString() + "/image.jpg", 200),
               1)
        << "a cover already there is fetched again";
    EXPECT_EQ (client.server.countRequests (
                   "/api/collections/" + bass.toDashedString().toStdString() + "/image.jpg", 200),
               1);

    // Each field ends as the digest of the service's cover: unchanged for Drums, filled for Bass,
    // and replaced for Keys, whose grey cover was on disk but out of date.
    EXPECT_EQ (imageField (drums), sha256Of (drumsCover));
    EXPECT_EQ (imageField (bass), sha256Of (bassCover));
    EXPECT_EQ (imageField (keys), sha256Of (keysCover));
    EXPECT_EQ (imageField (plain), "");
    EXPECT_EQ (rewritesOf (drums), 0) << "its name did not change";
    EXPECT_EQ (rewritesOf (bass), 1);
    EXPECT_EQ (rewritesOf (keys), 1);
    EXPECT_EQ (rewritesOf (plain), 0);
    EXPECT_FALSE (store.get().getCollectionRow (onlyOnService).has_value()) << "no row is made";
    // Of the five collections on the service only one has no row here, hence one line.
    EXPECT_EQ (lines.count ("Unknown collection when syncing cache"), 1) << lines.text();
    EXPECT_TRUE (logged.getImageFile (sha256Of (keysCover)).existsAsFile());

    // Every cover is there now: the next start asks for nothing (the row without a cover
    // still counts as missing, so it goes for this check).
    store.putRow (plain, "Plain", 3, true, true);
    client.server.forgetRequests();
    logged.downloadMissingImages (api());
    // No request for the list at all: whether a cover is missing is settled from the rows and the
    // cache folder before the service is asked.
    EXPECT_EQ (client.server.countRequests ("/api/collections.xml"), 0);
}

namespace
{
/**
    A loopback https server of the test's own (another origin than the service), which serves
    a cover, a body too large and a body that is no image, and notes every Authorization
    header it is sent.
*/
class OtherSite
{
public:
    // The client accepts the test authority's certificate, as the one cover that is kept shows, so
    // the other files are refused for what they contain and not for the connection.
    explicit OtherSite (const juce::MemoryBlock& cover)
        : server (svapitest::getAuthority().serverCertificate.getFullPathName().toRawUTF8(),
                  svapitest::getAuthority().serverKey.getFullPathName().toRawUTF8())
    {
        // Runs on the server's threads, hence the lock. The handlers hold copies of it that point
        // back to this object, so the server has to stop before the members go.
        const auto note = [this] (const httplib::Request& req)
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The path comes without its query, so "/cover.jpg?signature=abc" is noted as
            // "/cover.jpg".
            paths.push_back (req.path);

            if (req.has_header ("Authorization"))
                authorizations.push_back (req.get_header_value ("Authorization"));
        };

        // Built with an explicit size because a JPEG contains zero bytes. The handlers take
        // copies, so nothing refers to the constructor's argument later.
        const std::string coverBytes (static_cast<const char*> (cover.getData()), cover.getSize());

        server.Get ("/cover.jpg",
                    [note, coverBytes] (const httplib::Request& req, httplib::Response& res)
                    {
                        note (req);
                        res.set_content (coverBytes, "image/jpeg");
                    });
        server.Get ("/huge.jpg",
                    [note, coverBytes] (const httplib::Request& req, httplib::Response& res)
                    {
                        note (req);
                        // A proper cover padded to one byte beyond the cap: its beginning is a
                        // valid JPEG, so size is the only ground for refusing it.
                        auto body = coverBytes;
                        body.resize ((size_t)SvProductRequests::maxCoverBytes + 1, '\0');
                        res.set_content (body, "image/jpeg");
                    });
        server.Get ("/page.jpg",
                    [note] (const httplib::Request& req, httplib::Response& res)
                    {
                        note (req);
                        // The type claims a JPEG while the body is a page, so only a look at the
                        // bytes can tell that it is no image.
                        res.set_content ("<html>not a cover</html>", "image/jpeg");
                    });

        // Takes any free port, and takes it before the thread starts, so the number is known when
        // the first address is made. Listening blocks, which is why it has a thread of its own.
        port = server.bind_to_any_port ("127.0.0.1");
        thread = std::thread ([this] { server.listen_after_bind(); });

        // Waits at most 2000 times 5 ms, about 10 seconds, and then goes on regardless; the test
        // checks that the server is running.
        for (int i = 0; i < 2000 && !server.is_running(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    ~OtherSite()
    {
        // Makes the listening call return, without which the join would wait forever. Destroying a
        // thread that was not joined would end the program.
        server.stop();

        if (thread.joinable())
            thread.join();
    }

    // With "http" the address still names the same port, so only the scheme differs from the cover
    // that is kept.
    juce::String address (const juce::String& path, const juce::String& scheme = "https") const
    {
        return scheme + "://127.0.0.1:" + juce::String (port) + path;
    }

    // Returns a copy made under the lock, so the caller can compare it while the server is still
    // answering.
    std::vector<std::string> getPaths()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return paths;
    }

    std::vector<std::string> getAuthorizations()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return authorizations;
    }

    httplib::SSLServer server;
    int port = 0;

private:
    std::thread thread;
    std::mutex lock;
    std::vector<std::string> paths, authorizations;
};

/** The signed-in client's cover reads, with a list of collections the test writes. */
class ListedCollectionsApi : public FakeGenericApi
{
public:
    ListedCollectionsApi (SvStatusReporter& status, SonivaultApi& clientToUse)
        : FakeGenericApi (status, nullptr), client (clientToUse)
    {
    }

    // Gives the whole list whatever time is asked for, and keeps that time for the test to check.
    int getCollectionsSince (std::vector<SvCollectionRow>& rows, juce::int64 since) override
    {
        sinceAsked = since;
        rows.insert (rows.end(), listed.begin(), listed.end());
        return ServerOutcome::success;
    }

    int downloadCollectionImage (const juce::String& address, juce::MemoryBlock& body) override
    {
        // Handed to the real client, so that the connection, the limits and the handling of the
        // token are the program's own; only the list of collections is made up.
        return client.downloadCollectionImage (address, body);
    }

    void list (const juce::Uuid& id, const juce::String& address)
    {
        SvCollectionRow row;
        row.id = id;
        row.imageUrl.set (address);
        listed.push_back (row);
    }

    std::vector<SvCollectionRow> listed;
    // Starts at a value other than the -1 the test expects, so the check also shows that the list
    // was asked for.
    juce::int64 sinceAsked = 0;

private:
    // Only referred to: the client belongs to the fixture and must outlive this object.
    SonivaultApi& client;
};
} // namespace

TEST_F (CoverDownloadTest, CoversElsewhereGoWithoutTheTokenAndOnlyWholeImagesOverHttpsAreKept)
{
    const auto cover = jpegBytes (juce::Colours::purple);
    OtherSite site (cover);
    ASSERT_TRUE (site.server.is_running());

    struct Case
    {
        const char* what;
        juce::Uuid id;
        juce::String address;
        bool kept;
    };

    // Only the first is a whole image over https. Each of the others fails on one ground alone:
    // size, content or scheme.
    const Case cases[]{
        {"a cover on another https site", drums, site.address ("/cover.jpg?signature=abc"), true},
        {"a body beyond the cap", bass, site.address ("/huge.jpg"), false},
        {"a body that is no image", keys, site.address ("/page.jpg"), false},
        {"plain http", juce::Uuid ("9f3b3d85-b7d7-4c1b-8a76-3d7e4f506172"),
         site.address ("/cover.jpg", "http"), false},
    };

    svtest::RecordingStatus status;
    ListedCollectionsApi listing (status, api());
    SvCollectionImageLibrary library (store.get(), cacheFolder);
    int position = 0;

    for (const auto& c : cases)
    {
        store.putRow (c.id, c.what, position++);
        // The field holds the address itself, which is no cache name, so each of the four rows
        // counts as lacking its cover. The list gives the same address, and a failed download must
        // leave it in place.
        setImageField (store, c.id, c.address);
        listing.list (c.id, c.address);
    }

    // Made just before the download, so the lines it finds come from there.
    svapitest::NewLogLines log (listing);
    library.downloadMissingImages (listing);
    EXPECT_EQ (listing.sinceAsked, -1) << "every collection is asked for";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto row = store.get().getCollectionRow (c.id);
        ASSERT_TRUE (row.has_value());

        if (c.kept)
        {
            EXPECT_EQ (row->imageUrl.get(), sha256Of (cover));
            EXPECT_TRUE (library.getImageFile (sha256Of (cover)).existsAsFile());
        }
        else
        {
            EXPECT_EQ (row->imageUrl.get(), c.address) << "the row stays as it was";
            EXPECT_TRUE (log.hasLine ("W  : failed to download " + c.address)) << log.text();
        }
    }

    // Four collections but three requests, in the order in which the list gave them.
    EXPECT_EQ (site.getPaths(), (std::vector<std::string>{"/cover.jpg", "/huge.jpg", "/page.jpg"}))
        << "the http address is never asked for";
    EXPECT_TRUE (site.getAuthorizations().empty()) << "the token stays with the service";
    // Neither refused body left a file, not even a partial one.
    EXPECT_EQ (fileNamesIn (cacheFolder), juce::StringArray (sha256Of (cover) + ".jpg"));
}
} // namespace cover_cache_test
