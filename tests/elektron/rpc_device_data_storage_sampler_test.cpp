// The data storage's listing and path operations, sent by the application's device to the
// simulated sampler over real loopback ports: what the device answers, and what its storage holds
// afterwards.

#include "sampler_connection_helpers.h"

#include <functional>

namespace datastoragesampler
{
// Gives each test a running sampler, a connected device and three items in the data storage. The
// items are written by the device itself, so these tests also depend on its file writing. What the
// storage holds afterwards is mostly read back through the device too, and from the disk where a
// folder matters.
class DataStorageSamplerTest : public sampler_connection::SamplerFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base is set up before the sampler starts, the sampler runs before
        // the device connects, and the writes need that connection. A fatal failure here keeps the
        // test's body from running on a half-filled storage.
        SamplerFixture::SetUp();
        startSampler();
        connect();
        ASSERT_TRUE (write ("/songs/one", "first song"));
        ASSERT_TRUE (write ("/songs/two", "second"));
        ASSERT_TRUE (write ("/kits/a", "kit"));
    }

    // The folder on disk that stands for the storage's root. A path such as "/../escaped" would
    // land beside it, directly in the storage folder, which is where the copy case looks for it.
    juce::File storage() const { return options.storageFolder.getChildFile ("data"); }

    ::testing::AssertionResult write (const std::string& path, const std::string& content)
    {
        // The device's message goes into the assertion result, so a failed write in SetUp says
        // why.
        const auto result = device->writeDataFile (path, {content.begin(), content.end()}, nullptr);
        return result.success ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << result.errorMessage;
    }

    /** What the device reads back of an item; "(none)" when the read fails. */
    std::string read (const std::string& path)
    {
        std::vector<std::uint8_t> bytes;
        const auto result = device->readDataFile (path, bytes, 1 << 16, nullptr);
        // An item without content reads as an empty text and so stays distinct from a failed read.
        // No test item may hold "(none)" itself, or it would pass as missing.
        return result.success ? std::string (bytes.begin(), bytes.end()) : "(none)";
    }

    /** A folder's listing, as "name:size" with a "/" after a folder's name. */
    juce::StringArray list (const std::string& path, elektron::MidiRpcDataListResponse::Data& listed)
    {
        // Only the call is checked here. The record's own ok and figures stay in listed for the
        // caller.
        EXPECT_TRUE (device->dataList (path, listed).success);
        juce::StringArray names;

        for (const auto& entry : listed.entries)
        {
            // Folders and items have the same kind, so the names below tell them apart by the
            // flag.
            EXPECT_EQ (entry.entryKind, 1) << entry.name;
            names.add (juce::String (entry.name) + (entry.entryFlag ? "/" : "") + ":" +
                       juce::String (entry.entryValue1));
        }

        return names;
    }
};

TEST_F (DataStorageSamplerTest, ListsFoldersWithTheirItemsSizesAndFigures)
{
    elektron::MidiRpcDataListResponse::Data listed;
    // The comparison covers the order as well: "kits" comes before "songs". Folders have size 0,
    // whatever they hold.
    EXPECT_EQ (list ("/", listed), juce::StringArray ("kits/:0", "songs/:0"));
    EXPECT_EQ (listed.ok, 1);
    // The first figure is the number of entries, the second the number of folders among them: 2
    // and 2 at the root, 2 and 0 in "/songs".
    EXPECT_EQ (listed.listResult1, 2u);
    EXPECT_EQ (listed.listResult2, 2u);

    // The sizes are the lengths of the seeded texts: "first song" has 10 characters and "second"
    // has 6.
    EXPECT_EQ (list ("/songs", listed), juce::StringArray ("one:10", "two:6"));
    EXPECT_EQ (listed.listResult1, 2u);
    EXPECT_EQ (listed.listResult2, 0u);

    // A missing folder, an item and a path out of the storage are refused with the reason; the
    // listing's call itself succeeds, as the reply was read.
    for (const auto* refused : {"/nothing", "/songs/one", "/../storage"})
    {
        // The record is cleared before each call, so entries or a reason from the previous listing
        // can't decide the checks.
        listed = {};
        ASSERT_TRUE (device->dataList (refused, listed).success) << refused;
        EXPECT_EQ (listed.ok, 0) << refused;
        EXPECT_EQ (listed.errorText, "No such folder") << refused;
        EXPECT_TRUE (listed.entries.empty()) << refused;
    }
}

TEST_F (DataStorageSamplerTest, PathOperationsChangeTheStorageOrSayWhyNot)
{
    using Check = std::function<void()>;

    // One step of the sequence: the operation, the answer expected from it, and a check of the
    // storage that follows whether it was refused or not.
    struct Case
    {
        const char* what;
        std::function<elektron::midi_rpc::RpcResult (std::string&)> call; // fills the device's text
        bool succeeds;
        const char* errorText; // the device's reason when refused
        Check after;
    };

    // Builds a call to be run later, when the loop reaches its case. The paths are therefore
    // captured by value; references to the parameters would be dangling by then.
    const auto operation = [this] (std::uint8_t type, std::string source, std::string destination)
    {
        return [this, type, source, destination] (std::string& errorText)
        {
            elektron::midi_rpc::RpcResult result;

            // Every path operation answers the same record.
            const auto run = [&] (auto& data, auto&& call)
            {
                // The records have the same fields but are different types, so both the runner and
                // the call are generic. The call fills the record by reference before the next
                // line reads it.
                result = call (data);
                errorText = data.ok ? std::string() : data.errorText;
                // A refusal has to come with a reason: if ok is 0 and the text is empty, this
                // fails.
                EXPECT_EQ (data.ok != 0, errorText.empty());
            };

            if (type == 90)
            {
                elektron::MidiRpcDataMoveResponse::Data data;
                run (data, [&] (auto& d) { return device->dataMove (source, destination, d); });
            }
            else if (type == 91)
            {
                elektron::MidiRpcDataCopyResponse::Data data;
                run (data, [&] (auto& d) { return device->dataCopy (source, destination, d); });
            }
            else if (type == 92)
            {
                // Clearing takes one path, so the destination is ignored and the table passes an
                // empty one.
                elektron::MidiRpcDataClearResponse::Data data;
                run (data, [&] (auto& d) { return device->dataClear (source, d); });
            }
            else if (type == 93)
            {
                elektron::MidiRpcDataSwapResponse::Data data;
                run (data, [&] (auto& d) { return device->dataSwap (source, destination, d); });
            }
            else
            {
                // Every type other than 90 to 93 ends up here; the table uses 94 for it.
                elektron::MidiRpcDataRenameResponse::Data data;
                run (data, [&] (auto& d) { return device->dataRename (source, destination, d); });
            }

            return result;
        };
    };

    // These return checks instead of checking at once, since the table is built before any
    // operation has run. The captured pointers stay valid because the table passes string
    // literals.
    const auto holds = [this] (const char* path, const char* content)
    { return [this, path, content] { EXPECT_EQ (read (path), content) << path; }; };
    const auto absent = [this] (const char* path)
    { return [this, path] { EXPECT_EQ (read (path), "(none)") << path; }; };
    const auto all = [] (std::initializer_list<Check> checks)
    {
        // The checks are copied into a vector because the array behind an initializer list is gone
        // once the table is built, long before the returned function runs.
        const std::vector<Check> each (checks);
        return [each] { for (const auto& check : each) check(); };
    };

    // In order: each case starts from what the ones before left.
    const Case cases[] = {
        {"move into a new folder", operation (90, "/songs/two", "/archive/old/two"), true, "",
         all ({holds ("/archive/old/two", "second"), absent ("/songs/two")})},
        {"move onto an item that is there", operation (90, "/kits/a", "/songs/one"), false, "Item exists",
         all ({holds ("/kits/a", "kit"), holds ("/songs/one", "first song")})},
        {"move of a missing item", operation (90, "/songs/two", "/songs/three"), false, "No such item",
         absent ("/songs/three")},
        {"move of a folder into itself", operation (90, "/archive", "/archive/inner"), false, "Bad destination",
         holds ("/archive/old/two", "second")},
        {"copy of an item", operation (91, "/songs/one", "/kits/one"), true, "",
         all ({holds ("/kits/one", "first song"), holds ("/songs/one", "first song")})},
        {"copy of a folder", operation (91, "/archive", "/backup"), true, "",
         all ({holds ("/backup/old/two", "second"), holds ("/archive/old/two", "second")})},
        {"copy out of the storage", operation (91, "/songs/one", "/../escaped"), false, "Bad path",
         [this] { EXPECT_FALSE (options.storageFolder.getChildFile ("escaped").exists()); }},
        {"swap of two items", operation (93, "/kits/a", "/songs/one"), true, "",
         all ({holds ("/kits/a", "first song"), holds ("/songs/one", "kit")})},
        {"swap with a missing item", operation (93, "/kits/a", "/kits/missing"), false, "No such item",
         holds ("/kits/a", "first song")},
        {"rename within its folder", operation (94, "/kits/one", "/kits/first"), true, "",
         all ({holds ("/kits/first", "first song"), absent ("/kits/one")})},
        {"rename into another folder", operation (94, "/kits/first", "/songs/first"), false,
         "Rename leaves the folder", all ({holds ("/kits/first", "first song"), absent ("/songs/first")})},
        {"clear of an item", operation (92, "/kits/a", ""), true, "", absent ("/kits/a")},
        {"clear of a folder empties it", operation (92, "/backup", ""), true, "",
         [this]
         {
             // Looked at on disk, as the other checks read items and can't show an empty folder.
             // The folder itself stays, while "old" and the item in it are gone.
             EXPECT_TRUE (storage().getChildFile ("backup").isDirectory());
             EXPECT_EQ (storage().getChildFile ("backup").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
         }},
        {"clear of a missing item", operation (92, "/kits/a", ""), false, "No such item", [] {}},
    };

    // Move, copy and rename report a refusal as a failed operation; swap and clear leave it to
    // the caller, who reads the record.
    const auto failsWhenRefused = [] (const juce::String& what)
    { return what.startsWith ("move") || what.startsWith ("copy") || what.startsWith ("rename"); };

    // Cases can't be reordered or dropped on their own. The swap, for instance, leaves "first
    // song" in "/kits/a", which the refused swap then expects there; a later case clears that
    // item, and the last one needs it to be missing.
    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.what);
        std::string errorText;
        const auto result = each.call (errorText);
        EXPECT_EQ (errorText, each.errorText);

        // The group is found by the first word of the description, so a new case must start with
        // its operation's name. A swap with a missing item gives a successful result and the text
        // "No such item"; a move of one gives the same text but a failed result.
        if (each.succeeds || !failsWhenRefused (each.what))
            EXPECT_TRUE (result.success) << result.errorMessage;
        else
            EXPECT_EQ (result.errorMessage, "Device failed with operation");

        // Runs after refusals too, which shows that a refused operation left the items it names as
        // they were.
        each.after();
    }

    // Checked once at the end, so it covers the writes of SetUp, the operations, refused ones
    // included, and the reads made by the checks.
    EXPECT_EQ (sampler->getNumOpenFiles(), 0);
}

TEST_F (DataStorageSamplerTest, ThePingListsTheDataStorageRequests)
{
    // One question for the listing and one for each of the five path operations in the table
    // above, so a request that the sampler stops announcing is noticed even while its call still
    // works.
    EXPECT_TRUE (device->supportsDataList());
    EXPECT_TRUE (device->supportsDataMove());
    EXPECT_TRUE (device->supportsDataCopy());
    EXPECT_TRUE (device->supportsDataSwap());
    EXPECT_TRUE (device->supportsDataClear());
    EXPECT_TRUE (device->supportsDataRename());
}
} // namespace datastoragesampler
