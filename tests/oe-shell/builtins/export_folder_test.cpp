/*
 * Checks where ExportFolder puts a product's exports, which file names it accepts, and that a file
 * is replaced whole even when its writer is killed. The fixture tests write through one helper
 * into a fresh temporary tree, then look at the disk for files that landed, or leaked, elsewhere.
 * The kill tests are a pair: the parent starts a child that writes the same file over and over,
 * kills it, and checks what is left. Both build the content with the same function from a stamp,
 * so the parent can tell from the file alone which write it came from and whether it is complete.
 */
#include <builtins/export_folder.h>

#include <common/sv_killed_runs.h>
#include <common/sv_test_support.h>
#include <common/sv_scoped_environment.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace oe_smf_writer;

namespace
{
// Each test gets its own root with a place for the exports and a folder beside them that must stay
// untouched.
class ExportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be an array that can
        // be changed and not a pointer to a literal.
        char pattern[] = "/tmp/sv-export-folder-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        root = pattern;
        // This folder is deliberately not created here: the first write has to make it, together
        // with the folders above it.
        exports = root / "data" / "Sonivault Ravu" / "exports";
        outside = root / "outside";
        fs::create_directories (outside);
    }

    // remove_all deletes symbolic links themselves and does not go through them.
    void TearDown() override { fs::remove_all (root); }

    // A missing file reads as an empty string, so comparing with expected text fails instead of
    // throwing.
    static std::string read (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    // Returns what the writer returns: the number of bytes written, or 0 when nothing was. The
    // default text is 8 bytes long.
    int write (const std::string& name, const std::string& bytes = "MThd-ish")
    {
        return ExportFolder::writeMidiFile (exports.string(), name, reinterpret_cast<const std::uint8_t*> (bytes.data()),
                                            bytes.size());
    }

    fs::path root, exports, outside;
};
} // namespace

TEST_F (ExportFolderTest, MidiFileNamesInsideTheFolderAreWrittenAndNothingElse)
{
    // the folder is made on first use; its sub-folders, links and files are set up after that
    ASSERT_EQ (write ("first.mid"), 8);
    fs::create_directories (exports / "kits");
    fs::create_directory_symlink (outside, exports / "away");
    fs::create_symlink (outside / "victim.mid", exports / "linked.mid");
    fs::create_symlink (exports / "first.mid", exports / "inner-link.mid");
    fs::create_directories (exports / "folder.mid");
    // The marker text shows later whether a write went through the link to this file.
    std::ofstream (outside / "victim.mid") << "keep";

    struct Case
    {
        std::string name;
        bool written;
        // Where an accepted file must appear; refused names leave it empty and it is not read for
        // them.
        fs::path lands = {};
    };

    // The last name is built with its length, 9, because it has a null character inside: without
    // the length the string would end at "nul", and the case would test a name without an
    // extension.
    const Case cases[] = {
        {"song.mid", true, exports / "song.mid"},
        {"Song.MIDI", true, exports / "Song.MIDI"},
        {"kits/beat.midi", true, exports / "kits" / "beat.midi"},
        {"./kits//again.mid", true, exports / "kits" / "again.mid"},
        {(exports / "absolute.mid").string(), true, exports / "absolute.mid"},
        {"song.txt", false},
        {"song.mid.exe", false},
        {"mid", false},
        {".mid", false},
        {"", false},
        {"missing/song.mid", false},                // sub-folders are not made
        {"../escape.mid", false},
        {"kits/../../escape.mid", false},
        {"kits/../song2.mid", false},                // ".." anywhere, even when it stays inside
        {(outside / "escape.mid").string(), false},  // absolute elsewhere
        {(exports / ".." / "escape.mid").string(), false},
        {"/etc/escape.mid", false},
        {"away/escape.mid", false},                  // a linked folder leads out
        {"linked.mid", false},                       // a linked file leads out
        {"inner-link.mid", false},                   // no link is followed, wherever it points
        {"folder.mid", false},                       // a folder is no file
        {std::string ("nul\0l.mid", 9), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The name is part of the content, so a file left by an earlier case cannot pass for this
        // one.
        const std::string bytes = "bytes of " + c.name;
        const int result = write (c.name, bytes);

        if (c.written)
        {
            EXPECT_EQ (result, static_cast<int> (bytes.size()));
            EXPECT_EQ (read (c.lands), bytes);
        }
        else
        {
            EXPECT_EQ (result, 0);
        }
    }

    // These are the places where the refused names would have landed: "../escape.mid", for
    // instance, leads from the exports folder to the product folder above it.
    EXPECT_FALSE (fs::exists (root / "data" / "Sonivault Ravu" / "escape.mid"));
    EXPECT_FALSE (fs::exists (outside / "escape.mid"));
    EXPECT_FALSE (fs::exists (root / "escape.mid"));
    EXPECT_EQ (read (outside / "victim.mid"), "keep");
    // The link must still be a link: moving a finished file over it would leave the victim alone
    // but replace the link.
    EXPECT_TRUE (fs::is_symlink (exports / "linked.mid"));
    EXPECT_EQ (read (exports / "first.mid"), "MThd-ish");

    // no temporary file stays behind
    for (const auto& entry : fs::recursive_directory_iterator (exports))
        EXPECT_EQ (entry.path().filename().string().find (".part"), std::string::npos) << entry.path();
}

TEST_F (ExportFolderTest, ANewFileReplacesTheOldOneWhole)
{
    ASSERT_EQ (write ("take.mid", "a much longer first take"), 24);
    // The second text is shorter on purpose. Written over the first without cutting it, the file
    // would read "shorth longer first take" and not "short".
    ASSERT_EQ (write ("take.mid", "short"), 5);
    EXPECT_EQ (read (exports / "take.mid"), "short");

    // No data gives 0, the same as a failure, and must not leave an empty file behind.
    EXPECT_EQ (ExportFolder::writeMidiFile (exports.string(), "empty.mid", nullptr, 0), 0);
    EXPECT_FALSE (fs::exists (exports / "empty.mid"));
}

TEST_F (ExportFolderTest, AFolderThatCannotBeWrittenGivesZero)
{
    // Permission bits do not hold back the superuser, so the write would succeed and the test
    // would fail for no good reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes everywhere";

    // The folder must exist before its mode is changed. Mode 0500 lets the owner list and enter it
    // but not create files in it; the full mode is put back before the last check so that TearDown
    // can clear the tree.
    fs::create_directories (exports);
    ::chmod (exports.c_str(), 0500);
    EXPECT_EQ (write ("take.mid"), 0);
    ::chmod (exports.c_str(), 0700);
    EXPECT_FALSE (fs::exists (exports / "take.mid"));
}

TEST (ExportFolder, LiesInTheProductsFolderOfThePerUserDataFolder)
{
    struct Case
    {
        const char* dataHome;
        const char* home;
        const char* product;
        std::string expected;
    };

    // An absolute data home is used, with or without a slash at its end; a relative or empty one
    // is ignored in favour of .local/share under the home folder. A product name that is empty or
    // has a \"..\" part gives an empty path, whatever the data home.
    const Case cases[] = {
        {"/data/home", "/home/u", "Sonivault Ravu", "/data/home/Sonivault Ravu/exports"},
        {"/data/home/", "/home/u", "Sonivault Ravu", "/data/home/Sonivault Ravu/exports"},
        {"relative/home", "/home/u", "Sonivault Ravu", "/home/u/.local/share/Sonivault Ravu/exports"},
        {"", "/home/u", "Sonivault Ravu", "/home/u/.local/share/Sonivault Ravu/exports"},
        {"/data/home", "/home/u", "", ""},
        {"/data/home", "/home/u", "..", ""},
        {"/data/home", "/home/u", "a/../../b", ""},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.dataHome << " " << c.product);
        const svtest::ScopedEnvironmentVariable dataHome ("XDG_DATA_HOME", c.dataHome);
        const svtest::ScopedEnvironmentVariable home ("HOME", c.home);
        EXPECT_EQ (ExportFolder::forProduct (c.product), c.expected);
    }
}

//==============================================================================
// Kills while a script's export is written: a child of this program writes one MIDI file again
// and again, each time with new bytes, until it is killed.
namespace
{
// One mebibyte, so that a write takes long enough for a kill to fall into it.
constexpr std::size_t exportSize = 1 << 20;

/** The bytes of one write: its stamp, repeated to the size of every write. */
std::string exportBytesOf (const std::string& stamp)
{
    std::string bytes;

    // Whole copies of the stamp and a semicolon are added while they fit, and dots fill the rest.
    // For "last" a copy is 5 bytes: 209715 copies make 1048575 bytes, and one dot completes the
    // 1048576.
    while (bytes.size() + stamp.size() + 1 <= exportSize)
        bytes += stamp + ";";

    bytes.resize (exportSize, '.');
    return bytes;
}

std::string readFile (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

// GoogleTest passes over tests with this prefix in a normal run; the parent test starts this one
// in a process of its own.
TEST (ExportFolderKilledChild, DISABLED_WritesTheExportUntilKilled)
{
    const auto folder = svtest::killedRunFolder();

    if (folder == juce::File())
        GTEST_SKIP() << "run by ExportFolderKilled.TheExportIsTheLastOneWrittenOrANewerOneWhole";

    const auto exports = folder.getChildFile ("exports").getFullPathName().toStdString();

    for (int i = 0; i < 100000; ++i)
    {
        // Run 2 and step 37 give 200037. Steps stay below 100000, so stamps of different runs do
        // not meet and a later write has a larger number.
        const auto stamp = std::to_string (svtest::killedRunNumber() * 100000 + i);
        const auto bytes = exportBytesOf (stamp);
        ASSERT_EQ (ExportFolder::writeMidiFile (exports, "take.mid", reinterpret_cast<const std::uint8_t*> (bytes.data()),
                                                bytes.size()),
                   (int)bytes.size());
        // The mark follows the finished write, so a kill between the two leaves a file newer than
        // the last mark.
        svtest::markKilledRunStep (stamp);
    }
}

TEST (ExportFolderKilled, TheExportIsTheLastOneWrittenOrANewerOneWhole)
{
    svtest::TempFolder folder;
    const auto exports = folder.get().getChildFile ("exports");
    const auto take = exports.getChildFile ("take.mid");
    juce::Random random;
    // Kept across runs, because a child may be killed before its first mark; the file must then
    // still be at least as new as the last write marked in an earlier run.
    int lastDone = -1;

    for (int run = 0; run < 22; ++run)
    {
        SCOPED_TRACE ("run " + juce::String (run));

        // Every other run is killed while some file of the folder is shorter than a whole
        // export: while one is written, wherever it is written.
        const auto whileWritten = [&]
        {
            for (auto& file : exports.findChildFiles (juce::File::findFiles, false, "*"))
                if (file.getSize() < (juce::int64)exportSize)
                    return true;

            return false;
        };

        const auto killed = svtest::runAndKill ("ExportFolderKilledChild.*", folder.get(), run, 1 + random.nextInt (3),
                                                20000, random,
                                                run % 2 == 0 ? std::function<bool()> (whileWritten) : nullptr);
        // A child that ended by itself, for example on a failed write, would make the checks below
        // prove nothing.
        ASSERT_TRUE (killed.killed) << killed.output;

        if (!killed.marks.isEmpty())
            lastDone = killed.marks[killed.marks.size() - 1].getIntValue();

        const auto bytes = readFile (take);
        // The text before the first semicolon says which write this claims to be, and rebuilding
        // the whole content from it exposes a cut or mixed file. A missing file gives an empty
        // stamp, whose rebuilt content is not empty, so it fails too. Comparing inside ASSERT_TRUE
        // keeps a megabyte out of the failure message.
        const auto stamp = bytes.substr (0, bytes.find (';'));
        ASSERT_TRUE (bytes == exportBytesOf (stamp)) << "the export is cut or mixed: " << bytes.size() << " bytes";
        // Greater is allowed as well as equal, since the last write may have finished without its
        // mark.
        EXPECT_GE (std::stoi (stamp), lastDone) << "a write the script saw done is lost";
    }

    // What the killed writers left half-written goes with the next export of the same file; a
    // temporary of a live writer (this process's) and one of another file stay.
    const auto live = exports.getChildFile (".take.mid." + juce::String (::getpid()) + "-7.part");
    const auto other = exports.getChildFile (".other.mid.1-1.part");
    // The two names differ in what protects them: one carries this process's id, the other belongs
    // to a different target file.
    ASSERT_TRUE (live.replaceWithText ("live") && other.replaceWithText ("other"));
    const auto bytes = exportBytesOf ("last");
    ASSERT_EQ (ExportFolder::writeMidiFile (exports.getFullPathName().toStdString(), "take.mid",
                                            reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size()),
               (int)bytes.size());

    std::vector<juce::String> left;
    for (const auto& file : exports.findChildFiles (juce::File::findFiles, false, "*.part"))
        left.push_back (file.getFileName());

    // The order of a folder listing is not fixed. Sorted, ".other" comes before ".take", which is
    // the order of the expected list; a further name in it would be a killed writer's leftover.
    std::sort (left.begin(), left.end());
    EXPECT_EQ (left, (std::vector<juce::String>{other.getFileName(), live.getFileName()}));
}
