// The listing hash of a folder tree: what the listing holds (full paths, each ended by a zero
// byte; links to folders listed but not entered), the digests it gives, and how a read stops.

#include <common/sv_test_support.h>
#include <usercontent/sv_uc_index_hash.h>

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes.getData(), bytes.getSize()).toHexString();
}

/** The whole stream, read in small pieces so that entries are split across reads. */
juce::MemoryBlock readListing (const juce::File& folder)
{
    IndexHashStream stream (folder);
    juce::MemoryOutputStream out;
    char piece[7];

    for (int n; (n = stream.read (piece, (int)sizeof (piece))) > 0;)
        out.write (piece, (size_t)n);

    EXPECT_EQ (stream.getPosition(), (juce::int64)out.getDataSize());
    return out.getMemoryBlock();
}

/** The listing's entries, in their order. */
juce::StringArray entriesOf (const juce::MemoryBlock& listing)
{
    juce::StringArray entries;
    auto* start = static_cast<const char*> (listing.getData());
    const auto* end = start + listing.getSize();

    for (auto* p = start; p < end; ++p)
    {
        if (*p == 0)
        {
            entries.add (juce::String::fromUTF8 (start, (int)(p - start)));
            start = p + 1;
        }
    }

    EXPECT_EQ (start, end) << "the listing ends with a zero byte";
    return entries;
}

//==============================================================================
TEST (IndexHash, KnownListingsGiveKnownDigests)
{
    svtest::TempFolder empty;
    EXPECT_EQ (generateHashForDirectory (empty.get()),
               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    svtest::TempFolder root;
    (root / "a.wav").replaceWithText ("RIFF");

    const auto listing = root.get().getFullPathName() + "/a.wav";
    juce::MemoryBlock expected (listing.toRawUTF8(), listing.getNumBytesAsUTF8() + 1); // with the zero byte

    EXPECT_EQ (generateHashForDirectory (root.get()), sha256Of (expected));
}

TEST (IndexHash, TheDigestFollowsPathsAndNothingElse)
{
    svtest::TempFolder first, second;

    for (auto* root : {&first, &second})
    {
        (*root / "Drums/Kicks").createDirectory();
        (*root / "Drums/Kicks/kick.wav").replaceWithText ("one");
        (*root / ".hidden.wav").replaceWithText ("two");
    }

    const auto digest = generateHashForDirectory (first.get());
    ASSERT_EQ (digest.length(), 64);
    EXPECT_TRUE (digest.containsOnly ("0123456789abcdef"));

    EXPECT_NE (generateHashForDirectory (second.get()), digest) << "the same tree under another root";

    (first / "Drums/Kicks/kick.wav").replaceWithText ("other content, same name");
    EXPECT_EQ (generateHashForDirectory (first.get()), digest) << "content does not count";

    (first / "Drums/Kicks/kick.wav").moveFileTo (first / "Drums/Kicks/Kick.wav");
    EXPECT_NE (generateHashForDirectory (first.get()), digest) << "a rename that only changes case";

    const auto entries = entriesOf (readListing (second.get()));
    EXPECT_TRUE (entries.contains ((second / ".hidden.wav").getFullPathName())) << "hidden entries count";
    EXPECT_EQ (entries.size(), 4) << entries.joinIntoString ("\n");

    // Depth first: a folder's own entry comes before its contents.
    EXPECT_LT (entries.indexOf ((second / "Drums").getFullPathName()),
               entries.indexOf ((second / "Drums/Kicks").getFullPathName()));
    EXPECT_LT (entries.indexOf ((second / "Drums/Kicks").getFullPathName()),
               entries.indexOf ((second / "Drums/Kicks/kick.wav").getFullPathName()));
}

TEST (IndexHash, LinksToFoldersAreListedButNotEntered)
{
    svtest::TempFolder root, elsewhere;
    (elsewhere / "far.wav").replaceWithText ("RIFF");
    (root / "Sub").createDirectory();

    // One link leads out of the tree, one back up to its root: following either would list
    // what is not below the root, the second without end.
    ASSERT_EQ (::symlink (elsewhere.get().getFullPathName().toRawUTF8(),
                          (root / "Out").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (root.get().getFullPathName().toRawUTF8(),
                          (root / "Sub/Loop").getFullPathName().toRawUTF8()),
               0);

    const auto entries = entriesOf (readListing (root.get()));

    juce::StringArray expected{(root / "Out").getFullPathName(), (root / "Sub").getFullPathName(),
                               (root / "Sub/Loop").getFullPathName()};
    auto sorted = entries;
    sorted.sort (false);
    EXPECT_EQ (sorted, expected) << entries.joinIntoString ("\n");
}

TEST (IndexHash, TheListingIsJucesRecursiveWalkWhateverTheEntryTypes)
{
    svtest::TempFolder root, elsewhere;
    (elsewhere / "far.wav").replaceWithText ("RIFF");

    for (const auto* path : {"Drums/Kicks/Deep", "Drums/Empty", ".hidden folder/inner", "Loops"})
        ASSERT_TRUE ((root / path).createDirectory().wasOk()) << path;

    for (const auto* path : {"Drums/Kicks/kick.wav", "Drums/Kicks/Deep/sub.wav", ".hidden folder/inner/x.wav",
                             "Loops/.DS_Store", "Loops/...", "Loops/back\\slash.wav", "top.wav"})
        ASSERT_TRUE ((root / path).replaceWithText ("RIFF")) << path;

    ASSERT_TRUE ((root / juce::String (juce::CharPointer_UTF8 ("Loops/gr\u00fc\u00dfe \u65e5\u672c.wav")))
                     .replaceWithText ("RIFF"));

    // Links to a folder outside, to a folder inside, to a file and to nothing; a named pipe.
    for (const auto& [target, link] : {std::pair<juce::File, const char*> (elsewhere.get(), "Loops/Out"),
                                       {root / "Drums", "Loops/Drums again"},
                                       {root / "top.wav", "Drums/top link.wav"},
                                       {root / "missing", "Drums/dangling"}})
        ASSERT_EQ (
            ::symlink (target.getFullPathName().toRawUTF8(), (root / link).getFullPathName().toRawUTF8()), 0)
            << link;

    ASSERT_EQ (::mkfifo ((root / "Drums/pipe").getFullPathName().toRawUTF8(), 0644), 0);

    juce::StringArray walked;

    for (const auto& entry : juce::RangedDirectoryIterator (
             root.get(), true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
        walked.add (entry.getFile().getFullPathName());

    // Seven folders, seven files (the name made only of dots is left out), four links, the pipe:
    // nothing from behind the links.
    ASSERT_EQ (walked.size(), 19) << walked.joinIntoString ("\n");

    for (const bool useReportedTypes : {true, false})
    {
        IndexHashStream stream (root.get(), useReportedTypes);
        juce::MemoryOutputStream out;
        char piece[64];

        for (int n; (n = stream.read (piece, (int)sizeof (piece))) > 0;)
            out.write (piece, (size_t)n);

        EXPECT_EQ (entriesOf (out.getMemoryBlock()), walked)
            << (useReportedTypes ? "reported types" : "looked up");
    }
}

TEST (IndexHash, ReadsThatCannotDeliverAnswerNothing)
{
    svtest::TempFolder root;
    (root / "a.wav").replaceWithText ("RIFF");

    IndexHashStream stream (root.get());
    char byte = 'x';
    EXPECT_EQ (stream.read (&byte, 0), 0);
    EXPECT_EQ (stream.read (&byte, -1), 0);
    EXPECT_EQ (byte, 'x');
    EXPECT_EQ (stream.getPosition(), 0);
    EXPECT_EQ (stream.getTotalLength(), -1);
    EXPECT_FALSE (stream.setPosition (0));

    // A thread that is asked to stop gets nothing more, so it can leave a huge tree at once.
    struct StoppedReader : public juce::Thread
    {
        explicit StoppedReader (IndexHashStream& s) : juce::Thread ("hash reader"), stream (s) {}

        void run() override
        {
            signalThreadShouldExit();
            char buffer[64];
            result = stream.read (buffer, (int)sizeof (buffer));
        }

        IndexHashStream& stream;
        std::atomic<int> result{-1};
    };

    StoppedReader reader (stream);
    reader.startThread();
    ASSERT_TRUE (reader.waitForThreadToExit (10000));
    EXPECT_EQ (reader.result, 0);
    EXPECT_EQ (stream.getPosition(), 0);

    // A folder that is not there is a failure, not an empty tree: the scanner must not take a
    // vanished root for an emptied one.
    EXPECT_EQ (generateHashForDirectory (root / "missing"), "");
    EXPECT_EQ (generateHashForDirectory (root / "a.wav"), "");
}
} // namespace
