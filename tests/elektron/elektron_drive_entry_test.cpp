// The drive entries' path rules, the device text of names and the sizes shown in the RAM rows.

#include <elektron/sv_elektron_sample_records.h>

#include <gtest/gtest.h>

namespace
{
TEST (ElektronDriveEntryTest, PathRules)
{
    struct Case
    {
        juce::String path;
        juce::String name;
        juce::String parent; // empty: no parent
        juce::String childOfX;
    };

    // The name is what follows the last slash, so a trailing slash gives an empty name and "/a/b"
    // as the parent. A child path gets exactly one slash between, even after "/" or "/a/b/".
    // Without any slash there is no parent.
    const Case cases[] = {
        {"/", "/", "", "/x"},
        {"/a", "a", "/", "/a/x"},
        {"/a/b.wav", "b.wav", "/a", "/a/b.wav/x"},
        {"/a/b/", "", "/a/b", "/a/b/x"},
        {"", "", "", "/x"},
        {"loose", "loose", "", "loose/x"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const ElektronDriveEntry entry (true, c.path, nullptr);
        EXPECT_EQ (entry.getName(), c.name);
        EXPECT_EQ (entry.getChildPath ("x"), c.childOfX);

        const auto parent = entry.getParent();
        EXPECT_EQ (parent.isValid(), c.parent.isNotEmpty());
        EXPECT_EQ (parent.getPath(), c.parent);

        EXPECT_EQ (parent.isFolder(), parent.isValid());
    }

    EXPECT_FALSE (ElektronDriveEntry().isValid());

    const auto child = ElektronDriveEntry (true, "/a", nullptr).getChildFile ("kick");
    // getChildFile() makes a file entry, although the entry it is called on is a folder.
    EXPECT_FALSE (child.isFolder());
    EXPECT_EQ (child.getPath(), "/a/kick");
}

TEST (ElektronDriveEntryTest, InsideIsJudgedByPathsAlone)
{
    const auto folder = [] (const juce::String& path) { return ElektronDriveEntry (true, path, nullptr); };
    const ElektronDriveEntry file (false, "/drums/kicks/808", nullptr);

    EXPECT_TRUE (file.isInside (folder ("/drums/kicks")));
    EXPECT_TRUE (file.isInside (folder ("/drums")));
    EXPECT_TRUE (file.isInside (folder ("/")));
    EXPECT_FALSE (file.isInside (folder ("/drums/kicks/808")));
    // "/dru" is a prefix of the text but not a whole folder name, so a plain prefix comparison
    // would be wrong here.
    EXPECT_FALSE (file.isInside (folder ("/dru")));
    EXPECT_FALSE (file.isInside (folder ("/bass")));
    EXPECT_FALSE (file.isInside (folder ("")));
}

TEST (ElektronDriveEntryTest, DeviceTextKeepsNameCharactersOnly)
{
    EXPECT_EQ (toDeviceString ("/Drums/Kick 01-a.wav"), "/Drums/Kick 01-a.wav");
    EXPECT_EQ (toDeviceString ("a*b:c<d>e?f\\g|h\"i"), "a?b?c?d?e?f?g?h?i");
    // The device text has one byte per character: Ä becomes 0xc4, while the euro sign has no such
    // byte and turns into a question mark.
    EXPECT_EQ (toDeviceString (juce::CharPointer_UTF8 ("\xc3\x84pfel \xe2\x82\xac")), "\xc4pfel ?");
    EXPECT_EQ (fromDeviceString ("\xc4pfel"), juce::String (juce::CharPointer_UTF8 ("\xc3\x84pfel")));
}

TEST (ElektronDriveEntryTest, SampleSizes)
{
    // The unit changes at 1000 but the division is by 1024: 1000 / 1024 = 0.98, shown as 1.0 KB.
    // One decimal is kept below ten (10137 / 1024 = 9.9) and none above (15360 / 1024 = 15).
    const std::pair<juce::int64, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1.0 KB"},
        {10137, "9.9 KB"},
        {15360, "15 KB"},
        {1048575, "1.0 MB"},
        {1048576, "1.0 MB"},
        {52428800, "50 MB"},
        {1073741824, "1.0 GB"},
        {21474836480, "20 GB"},
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (formatSampleSize (bytes), text) << bytes;
}
} // namespace
