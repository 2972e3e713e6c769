// Drum kits from Maschine group files: the ".wav" references found in a group file's bytes, their
// lookup in the library by file and folder name, and a whole run with its counts, kit files and
// summary.
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <import_formats/sv_maschine_file_decoder.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
/** Bytes of a group file, put together from pieces. */
struct Bytes
{
    // Kept as std::string because the pieces contain zero bytes and malformed UTF-8, which must
    // reach the file unchanged.
    std::string data;

    Bytes& text (const std::string& piece) { data += piece; return *this; }
    Bytes& byte (unsigned char value) { data.push_back ((char)value); return *this; }
    // The letter 'z' is neither the marker byte nor a full stop, so filler can neither start a
    // reference nor hide one.
    Bytes& filler (size_t count) { data.append (count, 'z'); return *this; }

    /** A reference as group files store it: the marker byte, one skipped byte, the text. */
    Bytes& reference (const std::string& text) { return byte (0x01).byte (0x7f).text (text); }
};

// Each call overwrites the same group.mxgrp, so the cases of a table do not affect one another.
juce::StringArray referencesIn (const juce::File& folder, const Bytes& bytes)
{
    const auto file = folder.getChildFile ("group.mxgrp");
    // The size is passed explicitly because the bytes may include zeros, which would end a C
    // string early.
    file.replaceWithData (bytes.data.data(), bytes.data.size());
    return MaschineFileDecoder::findWavReferences (file);
}

class GroupFileFolder : public ::testing::Test
{
protected:
    juce::TemporaryFile temporary;
    // Built from temporary, so it has to be declared after it. TemporaryFile only supplies an
    // unused path; SetUp() makes a folder there.
    juce::File folder = temporary.getFile();

    void SetUp() override { ASSERT_TRUE (folder.createDirectory().wasOk()); }
    // The tests leave files in the folder, and a folder with contents can only be removed
    // recursively.
    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

//==============================================================================
TEST_F (GroupFileFolder, WavReferencesAreTheTextAfterTheLastMarkerOfTheWindowBeforeEachMatch)
{
    // Each piece is 300 bytes of filler, 2 bytes before the text and 11 or 12 bytes of text: 10 x
    // 313 + 10 x 314 = 6270 bytes. Filler follows each reference but the last, so the expected
    // texts also show that the window ends with ".wav" this far into a file.
    Bytes twenty;

    for (int i = 0; i < 20; ++i)
        twenty.filler (300).reference ("Fold/s" + std::to_string (i) + ".wav");

    juce::StringArray expectedTwenty;

    for (int i = 0; i < 20; ++i)
        expectedTwenty.add ("Fold/s" + juce::String (i) + ".wav");

    // Worked through for the first case: 10 bytes of filler put the marker at offset 10, the
    // skipped byte at 11 and the text at 12 to 28, with ".wav" starting at 25. So near the start
    // the window is not cut off at the match, and the four bytes of "tail" become part of the
    // reference.
    const struct
    {
        const char* what;
        // The other cases begin with 300 bytes or more of filler, which moves the match away from
        // the start of the file, where the window behaves differently.
        Bytes bytes;
        juce::StringArray expected;
    } cases[] = {
        {"near the start the window runs from offset 0 past the match",
         Bytes().filler (10).reference ("Kicks/Kick 01.wav").text ("tail"),
         {"Kicks/Kick 01.wavtail"}},
        {"at the file's end", Bytes().filler (300).reference ("A/B.wav"), {"A/B.wav"}},
        {"a full stop before the match hides it", Bytes().filler (300).reference ("kick..wav"), {}},
        {"upper case is not a match", Bytes().filler (300).reference ("KICK.WAV"), {}},
        {"no marker byte, no reference", Bytes().filler (300).text ("Kick.wav"), {}},
        {"the last marker of the window counts",
         Bytes().filler (300).reference ("old").reference ("Snares/Snare.wav"), {"Snares/Snare.wav"}},
        {"a UTF-8 byte-order mark is dropped",
         Bytes().filler (300).byte (0x01).byte (0x7f).byte (0xef).byte (0xbb).byte (0xbf).text ("Snare.wav"),
         {"Snare.wav"}},
        {"malformed UTF-8 becomes the replacement character",
         Bytes().filler (300).reference ("bad\xff\xc3.wav"),
         {juce::String::fromUTF8 ("bad\xef\xbf\xbd\xef\xbf\xbd.wav")}},
        {"every match in a long file, in order", twenty, expectedTwenty},
        // As the fuzzer found: UTF-16 at an odd place in the window, holding a lone surrogate.
        {"UTF-16 anywhere, a lone surrogate replaced",
         Bytes().filler (301).byte (0x01).byte (0x7f).byte (0xff).byte (0xfe).text ("S").byte (0).byte (0).byte (0xd8)
             .text (".wav"),
         {juce::String ("S") + juce::String::charToString (0xfffd) + juce::String::charToString (0x772e)
          + juce::String::charToString (0x7661)}},
    };

    // In the UTF-16 case the bytes FF FE mark little-endian text, so the rest is read in pairs: 53
    // 00 is "S", 00 D8 is the lone surrogate D800 and becomes FFFD, ".w" (2E 77) becomes 772E and
    // "av" (61 76) becomes 7661. The match is thus found in the raw bytes before the text is
    // decoded, and ".wav" need not survive the decoding.
    for (const auto& c : cases)
        EXPECT_EQ (referencesIn (folder, c.bytes), c.expected) << c.what;

    // A file that cannot be read gives an empty list, the same as a file without references.
    EXPECT_TRUE (MaschineFileDecoder::findWavReferences (folder.getChildFile ("missing.mxgrp")).isEmpty());
}

TEST (MaschineFileDecoderNames, KitFilesAreOneNameInTheKitsFolder)
{
    // Just the last extension is replaced, so "Lo.Fi.mxgrp" keeps its inner full stop. Slashes
    // become underscores while full stops stay: "../../outside.mxgrp" turns into
    // ".._.._outside.svdk", which is a single file name and cannot lead out of the kits' folder.
    const struct
    {
        const char* groupName;
        const char* expected;
    } cases[] = {
        {"Drums.mxgrp", "Drums.svdk"},
        {"x.mxgrp", "x.svdk"},
        {"Lo.Fi.mxgrp", "Lo.Fi.svdk"},
        {"noextension", "noextension.svdk"},
        {"../../outside.mxgrp", ".._.._outside.svdk"},
        {"a/b.mxgrp", "a_b.svdk"},
    };

    for (const auto& c : cases)
        EXPECT_EQ (MaschineFileDecoder::getKitFileName (c.groupName), c.expected) << c.groupName;
}

//==============================================================================
namespace
{
/**
    A library with two products that both hold "Kicks/Kick 01.wav", a snare in one of them and
    group files of our own, each with its file on disk through the donor-file attribute.
*/
class GroupLibrary : public GroupFileFolder
{
protected:
    // Declared before the database, which takes its address, so it is also destroyed after it.
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};
    // Item ids by full library path, filled by add(). The tests name items by path and never
    // handle ids directly.
    std::map<juce::String, juce::Uuid> uuids;
    // Not created here, so a run that writes kits has to make it. The decoder asks for it through
    // a lambda, which lets a test point it elsewhere between runs.
    juce::File desktop = folder.getChildFile ("Desktop");
    svtest::RecordingNotify notices;
    MaschineFileDecoder decoder{[this] { return desktop; }};

    // The order of these calls matters: a parent has to be added before its children, and Product
    // A comes before Product B, which makes its kick the first of the two matches.
    void SetUp() override
    {
        GroupFileFolder::SetUp();
        product ("Product A", 7);
        product ("Product B", 8);
        product ("Product C", 9);
        add ("Product A/Kicks", true);
        // The two kicks differ in fingerprint, so a pad filled from the wrong product shows up in
        // its fingerprint as well as its id.
        add ("Product A/Kicks/Kick 01.wav", false, "aaaa");
        add ("Product B/Kicks", true);
        add ("Product B/Kicks/Kick 01.wav", false, "bbbb");
        add ("Product B/Snares", true);
        add ("Product B/Snares/Snare.wav", false, "cccc");
        add ("Product A/Groups", true);
        // Product C holds no samples, so a group in it matches nothing of its own product.
        add ("Product C/Groups", true);
    }

    void product (const juce::String& name, int productId)
    {
        add (name, true);
        // The product id is set on the top folder alone. The items below carry none, so a group's
        // product has to be found through the folders above it.
        item (name).setAttribute (DatabaseIds::productId, juce::String (productId));
    }

    void add (const juce::String& path, bool isFolder, const juce::String& fingerprint = {})
    {
        // upToLastOccurrenceOf() returns the whole text when there is no slash, so parentPath
        // equals path for a top-level name and the root becomes the parent. "Product A/Kicks/Kick
        // 01.wav" gives the parent "Product A/Kicks" and the name "Kick 01.wav". A parent that was
        // not added makes at() throw.
        const auto parentPath = path.upToLastOccurrenceOf ("/", false, false);
        const auto parent = parentPath == path ? SpecialUuids::rootItem : uuids.at (parentPath);
        const juce::Uuid uuid;
        svtest::insertLibraryRow (database.getDb(), uuid, parent, path.fromLastOccurrenceOf ("/", false, false),
                                  isFolder);
        // Has to be stored before item (path) is called below, which looks the id up in this map.
        uuids[path] = uuid;

        if (fingerprint.isNotEmpty())
            item (path).setAttribute (DatabaseIds::fingerprint, fingerprint);
    }

    /** A group item whose file holds these references (none: its file is not there). */
    CloudItem group (const juce::String& path, const std::vector<std::string>& references, bool onDisk = true)
    {
        add (path, false);
        // Named by id, so the file on disk does not carry the group's name, and a kit called
        // "Drums" must have got that from the library item.
        const auto file = folder.getChildFile (juce::String (uuids[path].toString()) + ".bin");

        if (onDisk)
        {
            Bytes bytes;

            for (const auto& reference : references)
                bytes.filler (300).reference (reference);

            EXPECT_TRUE (file.replaceWithData (bytes.data.data(), bytes.data.size()));
        }

        // Set even when no file was written, so such an item names a path where nothing exists,
        // like a group not downloaded yet.
        item (path).setAttribute (DatabaseIds::donorFile, file.getFullPathName());
        return item (path);
    }

    CloudItem item (const juce::String& path) { return CloudItem::forUuid (database, uuids.at (path)); }

    /** Runs over the items as the items operation does: each in turn, then the completion. */
    void run (const std::vector<CloudItem>& selection)
    {
        // convertSelection() does not walk the items itself. It passes its two callbacks to the
        // function given here, whose result says whether the walk was started.
        decoder.convertSelection ([selection] (std::function<void (CloudItem*)> perItem, std::function<void()> onComplete)
        {
            // Copied because the callback takes a pointer to a non-const item, while the captured
            // selection is const.
            for (auto copy : selection)
                perItem (&copy);

            onComplete();
            return true;
        });
    }

    juce::var kitAt (const juce::String& name)
    {
        // A missing or unreadable kit file parses to a void var, so the checks on its fields then
        // fail instead of crashing.
        return juce::JSON::parse (desktop.getChildFile ("SonivaultDrumkits").getChildFile (name));
    }
};
} // namespace

TEST_F (GroupLibrary, PadsTakeTheItemOfTheReferencesFileAndFolderName)
{
    // The groups need no references in their files, because convertPad() is given the reference
    // directly. Only their place in the library matters here.
    const auto groupOfA = group ("Product A/Groups/A.mxgrp", {});
    const auto groupOfC = group ("Product C/Groups/C.mxgrp", {});
    const juce::String notFound ("Could not find this item in Sonivault DB ");

    const struct
    {
        const char* what;
        CloudItem groupItem;
        const char* reference;
        const char* expectedItem; // empty: no item
        const char* expectedFilename;
        juce::String expectedNotes;
        int expectedIssues;
    } cases[] = {
        {"folders above are ignored", groupOfA, "Samples/Snares/Snare.wav", "Product B/Snares/Snare.wav", "Snare.wav", {}, 0},
        {"several matches: the group's own product", groupOfA, "x/Kicks/Kick 01.wav", "Product A/Kicks/Kick 01.wav",
         "Kick 01.wav", {}, 0},
        {"several matches, none of the group's product: the first", groupOfC, "Kicks/Kick 01.wav",
         "Product A/Kicks/Kick 01.wav", "Kick 01.wav", "File matched multiple items in Sonivault. Chose Item 1 of 2", 0},
        {"no slash: an empty folder name", groupOfA, "Snare.wav", "", "Snare.wav", notFound + "Snare.wav", 1},
        {"backslashes are no separators", groupOfA, "Samples\\Snares\\Snare.wav", "", "Samples\\Snares\\Snare.wav",
         notFound + "Samples\\Snares\\Snare.wav", 1},
        {"names are compared exactly", groupOfA, "Snares/snare.wav", "", "snare.wav", notFound + "Snares/snare.wav", 1},
    };

    for (const auto& c : cases)
    {
        // A fresh pad for each case, so values left by an earlier match cannot pass for the result
        // of this one.
        RavuKitPad pad;
        // The count adds up over the calls, so each case is measured by the difference. Several
        // matches put a note on the pad but are no issue; a reference without an item is one.
        const auto issuesBefore = decoder.getIssueCount();
        decoder.convertPad (c.groupItem, c.reference, pad);

        const auto& record = pad.getRecord();
        const juce::String expectedItem (c.expectedItem);
        EXPECT_EQ (record["filename"].get<std::string>(), juce::String (c.expectedFilename).toStdString()) << c.what;
        EXPECT_EQ (record["notes"].get<std::string>(), c.expectedNotes.toStdString()) << c.what;
        EXPECT_EQ (record["itemUuid"].get<std::string>(),
                   (expectedItem.isEmpty() ? juce::String ("00000000-0000-0000-0000-000000000000")
                                           : uuids.at (expectedItem).toDashedString()).toStdString()) << c.what;
        EXPECT_EQ (record["fingerprint"].get<std::string>(),
                   (expectedItem.isEmpty() ? juce::String() : item (expectedItem).getHash()).toStdString()) << c.what;
        EXPECT_EQ (decoder.getIssueCount() - issuesBefore, c.expectedIssues) << c.what;
    }
}

TEST_F (GroupLibrary, ARunWritesAKitPerGroupAndSumsUpIssues)
{
    // The snare is listed twice on purpose: repeated references are not merged and each takes its
    // own pad, so pads 1 and 2 both hold it.
    const auto drums = group ("Product A/Groups/Drums.mxgrp", {"Kicks/Kick 01.wav", "Snares/Snare.wav", "Snares/Snare.wav"});
    const auto shouted = group ("Product A/Groups/Loud.MXGRP", {"Kicks/Kick 01.wav"});
    run ({drums, shouted, item ("Product A/Kicks/Kick 01.wav")});

    EXPECT_EQ (decoder.getConvertedCount(), 1) << "an upper-case extension is no group file";
    // The skipped .MXGRP item and the plain sample are passed over silently and do not count as
    // issues.
    EXPECT_EQ (decoder.getIssueCount(), 0);
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Processing Complete");
    EXPECT_EQ (notices.shown[0].message, "Items converted: [1]. See log for details.");
    EXPECT_FALSE (decoder.isRunning());

    const auto kit = kitAt ("Drums.svdk");
    EXPECT_EQ (kit["kitName"].toString(), "Drums");
    EXPECT_EQ (kit["notes"].toString(), "Auto Generated by Sonivault");
    ASSERT_EQ (kit["pads"].size(), 16);
    // Both products have this kick. The group lies in Product A, so that product's copy is chosen.
    EXPECT_EQ (kit["pads"][0]["itemUuid"].toString(), uuids["Product A/Kicks/Kick 01.wav"].toDashedString());
    EXPECT_EQ (kit["pads"][2]["filename"].toString(), "Snare.wav");
    EXPECT_EQ (kit["pads"][3]["filename"].toString(), "") << "pads beyond the references keep their defaults";
    EXPECT_FALSE (desktop.getChildFile ("SonivaultDrumkits/Loud.svdk").exists());
}

TEST_F (GroupLibrary, MissingFilesLongGroupsAndUnwritableFoldersAreIssues)
{
    // A kit has 16 pads, so 4 of the 20 references find no place. Together they count as one
    // issue, not four.
    std::vector<std::string> twenty (20, "Snares/Snare.wav");
    const auto many = group ("Product A/Groups/Many.mxgrp", twenty);
    const auto absent = group ("Product A/Groups/Absent.mxgrp", {}, false);
    run ({many, absent});

    EXPECT_EQ (decoder.getConvertedCount(), 2) << "a group not downloaded still gives a default kit";
    // One issue for the references Many.mxgrp has too many of, and one for the file Absent.mxgrp
    // lacks.
    EXPECT_EQ (decoder.getIssueCount(), 2);
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].title, "Processing Complete WITH ISSUES");
    EXPECT_EQ (notices.shown[0].message, "Items converted: [2]. Issue count: [2]. See log for details.");
    EXPECT_EQ (kitAt ("Many.svdk")["pads"][15]["filename"].toString(), "Snare.wav");
    // The kit's file is named after the item, but the name inside keeps its default because there
    // was no group file to read.
    EXPECT_EQ (kitAt ("Absent.svdk")["kitName"].toString(), "New Kit");

    // A desktop that is a plain file: no kits' folder can be made, and no kit counts as converted.
    desktop = folder.getChildFile ("plain file");
    ASSERT_TRUE (desktop.replaceWithText ("x"));
    // Cleared so that the size checked below counts the second run's notice alone.
    notices.shown.clear();
    run ({many});

    EXPECT_EQ (decoder.getConvertedCount(), 0);
    // The counts start again with each run; carried over from the first run, this would be 4.
    EXPECT_EQ (decoder.getIssueCount(), 2) << "more than 16 references, and the kit not written";
    ASSERT_EQ (notices.shown.size(), 1u);
    EXPECT_EQ (notices.shown[0].message, "Items converted: [0]. Issue count: [2]. See log for details.");
}

TEST_F (GroupLibrary, ARunAskedForWhileOneIsUnderWayChangesNothing)
{
    const auto drums = group ("Product A/Groups/Drums.mxgrp", {"Snares/Snare.wav"});
    std::function<void (CloudItem*)> firstPerItem;
    std::function<void()> firstCompletion;

    // This function only stores the callbacks and reports a start, which holds the run open until
    // the test calls firstCompletion().
    decoder.convertSelection ([&] (std::function<void (CloudItem*)> perItem, std::function<void()> onComplete)
    {
        firstPerItem = std::move (perItem);
        firstCompletion = std::move (onComplete);
        return true;
    });

    auto copy = drums;
    firstPerItem (&copy);
    ASSERT_EQ (decoder.getConvertedCount(), 1);

    int secondStarts = 0;
    decoder.convertSelection ([&] (auto, auto) { ++secondStarts; return true; });
    // The second request is dropped before its start function is called, so no second walk could
    // mix its items into the first one's counts.
    EXPECT_EQ (secondStarts, 0);
    EXPECT_EQ (decoder.getConvertedCount(), 1) << "the counts of the run under way are kept";

    firstCompletion();
    EXPECT_EQ (notices.shown.size(), 1u);

    // Refused by the operation manager: the next run may start.
    decoder.convertSelection ([] (auto, auto) { return false; });
    EXPECT_FALSE (decoder.isRunning());
}
