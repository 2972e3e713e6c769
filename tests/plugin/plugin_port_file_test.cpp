/*
 * Checks how running plug-in instances publish their ports as small XML files in a common folder.
 * A writer takes the lowest free numbered name and later removes the file only while it is still
 * its own. Some tests go through whole processors, which write on construction and remove on
 * destruction; others use PluginPortFile directly to stage clashes and failures. The name a writer
 * gets depends on what the folder already holds, so the tests that write files begin by emptying
 * it.
 */
#include "plugin_test_support.h"

#include <sv_plugin_port_file.h>
#include <sv_plugin_processor.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
// Gives null when the file is missing or is not well-formed XML.
std::unique_ptr<juce::XmlElement> readPortFile (const juce::File& file)
{
    return juce::XmlDocument::parse (file);
}

// The folder is created here because cleanPortFolder() leaves none behind. The function returns
// void because ASSERT_TRUE needs that, and a failed assertion leaves only this helper, not the
// calling test.
void writeStaleFile (const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<plugin-info port=\"1\"/>"));
}
} // namespace

TEST (PluginPortFile, NamesCountUpFromTheUnnumberedFile)
{
    // Slot 1 carries no number at all, and 12 shows that larger numbers are written without
    // padding.
    const std::pair<int, const char*> cases[] = {{1, "sv-plugin-info.xml"},
                                                 {2, "sv-plugin-info2.xml"},
                                                 {3, "sv-plugin-info3.xml"},
                                                 {12, "sv-plugin-info12.xml"}};

    for (auto [slot, name] : cases)
        EXPECT_EQ (PluginPortFile::getFileNameForSlot (slot), name) << slot;
}

TEST (PluginPortFile, TwoProcessorsTakeTheirOwnFilesAndRemoveOnlyThem)
{
    // This has to come before the first processor, whose constructor already claims a name.
    const auto folder = plugintest::cleanPortFolder();

    auto first = std::make_unique<SonivaultAudioProcessor>();
    auto second = std::make_unique<SonivaultAudioProcessor>();

    ASSERT_GT (first->getPort(), 0);
    ASSERT_GT (second->getPort(), 0);
    EXPECT_NE (first->getPort(), second->getPort());
    // Earlier tests in the same run have used up numbers, so only the difference between the two
    // can be checked.
    EXPECT_EQ (second->instanceId, first->instanceId + 1);

    EXPECT_EQ (first->getPortFile(), folder.getChildFile ("sv-plugin-info.xml"));
    EXPECT_EQ (second->getPortFile(), folder.getChildFile ("sv-plugin-info2.xml"));

    for (auto* processor : {first.get(), second.get()})
    {
        auto xml = readPortFile (processor->getPortFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("plugin-info"));
        EXPECT_EQ (xml->getStringAttribute ("name"),
                   "Sonivault Plugin " + juce::String (processor->instanceId));
        EXPECT_EQ (xml->getIntAttribute ("port"), processor->getPort());
        EXPECT_EQ (xml->getStringAttribute ("daw"), processor->hostDescription);
        // The bound does not fit in 32 bits, so the attribute is read as text and converted to a
        // 64-bit value.
        EXPECT_GT (xml->getStringAttribute ("creation-time").getLargeIntValue(), 1600000000000LL);

        // Attribute order is part of the format the application reads.
        ASSERT_EQ (xml->getNumAttributes(), 4);
        EXPECT_EQ (xml->getAttributeName (0), "name");
        EXPECT_EQ (xml->getAttributeName (1), "daw");
        EXPECT_EQ (xml->getAttributeName (2), "port");
        EXPECT_EQ (xml->getAttributeName (3), "creation-time");
    }

    // Copy the path now: the processor that knows it is destroyed on the next line.
    const auto firstFile = first->getPortFile();
    first = nullptr;
    EXPECT_FALSE (firstFile.exists());
    EXPECT_TRUE (second->getPortFile().existsAsFile());

    // The freed name is the lowest free one again.
    auto third = std::make_unique<SonivaultAudioProcessor>();
    // File numbers are reused although instance numbers are not: the third processor gets the
    // unnumbered file while the second still holds number 2.
    EXPECT_EQ (third->getPortFile(), folder.getChildFile ("sv-plugin-info.xml"));

    const auto secondFile = second->getPortFile();
    second = nullptr;
    third = nullptr;
    EXPECT_FALSE (secondFile.exists());
    EXPECT_FALSE (folder.getChildFile ("sv-plugin-info.xml").exists());
}

TEST (PluginPortFile, FilesLeftByCrashedHostsAreSkippedAndKept)
{
    const auto folder = plugintest::cleanPortFolder();
    // With names 1 and 2 occupied, the next free one is 3. Both leftovers must outlast the
    // processor, which may remove only the file it wrote.
    writeStaleFile (folder, "sv-plugin-info.xml");
    writeStaleFile (folder, "sv-plugin-info2.xml");

    {
        // The inner scope destroys the processor, so its clean-up is over when the folder is
        // checked.
        SonivaultAudioProcessor processor;
        EXPECT_EQ (processor.getPortFile(), folder.getChildFile ("sv-plugin-info3.xml"));
    }

    EXPECT_TRUE (folder.getChildFile ("sv-plugin-info.xml").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("sv-plugin-info2.xml").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("sv-plugin-info3.xml").exists());
}

TEST (PluginPortFile, ANameTakenOverByAnotherInstanceIsNotDeleted)
{
    const auto folder = plugintest::cleanPortFolder();

    PluginPortFile mine;
    ASSERT_TRUE (mine.write (folder, PluginPortFile::createInfo (7, "host", 1234, 0)));
    const auto file = mine.getFile();

    // The application removed our file as dead, and another instance claimed the name.
    ASSERT_TRUE (file.deleteFile());
    PluginPortFile theirs;
    ASSERT_TRUE (theirs.write (folder, PluginPortFile::createInfo (8, "host", 5678, 0)));
    // Both objects now refer to the same path, which is what makes the removal below a real test.
    ASSERT_EQ (theirs.getFile(), file);

    // The path alone is not enough to decide on deletion. The file at that path now carries port
    // 5678 instead of 1234, so this call must leave it in place.
    mine.remove();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (readPortFile (file)->getIntAttribute ("port"), 5678);

    // The rightful owner can still remove the file afterwards.
    theirs.remove();
    EXPECT_FALSE (file.exists());
}

TEST (PluginPortFile, InstancesStartingTogetherNeverShareAName)
{
    const auto folder = plugintest::cleanPortFolder();
    constexpr int numWriters = 12;

    std::vector<std::unique_ptr<PluginPortFile>> files;
    std::vector<std::thread> threads;

    // All the objects exist before the first thread starts, so the vector does not grow while
    // threads read it, and each thread touches only its own element.
    for (int i = 0; i < numWriters; ++i)
        files.push_back (std::make_unique<PluginPortFile>());

    for (int i = 0; i < numWriters; ++i)
        threads.emplace_back (
            [&files, &folder, i]
            { files[(size_t)i]->write (folder, PluginPortFile::createInfo (i, "host", 1000 + i, 0)); });

    // Join before reading any result: the writers must be finished before their files are
    // inspected.
    for (auto& t : threads)
        t.join();

    std::set<juce::String> names;

    for (int i = 0; i < numWriters; ++i)
    {
        const auto file = files[(size_t)i]->getFile();
        // The threads ignore what write() returns, so a failed write shows up here as a missing
        // file.
        ASSERT_TRUE (file.existsAsFile()) << i;
        names.insert (file.getFileName());

        // Each file holds its own writer's port: nobody overwrote anybody.
        EXPECT_EQ (readPortFile (file)->getIntAttribute ("port"), 1000 + i);
    }

    // The set drops duplicates, so a size of 12 means twelve different names.
    EXPECT_EQ ((int)names.size(), numWriters);
    // Twelve writers in an empty folder should fill slots 1 to 12 without going past them; these
    // two lines check both ends of that range.
    EXPECT_TRUE (names.count ("sv-plugin-info.xml") == 1);
    EXPECT_TRUE (names.count ("sv-plugin-info" + juce::String (numWriters) + ".xml") == 1);

    // Only the port files are left: the staging files are gone.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), numWriters);
}

TEST (PluginPortFile, AFolderThatCannotBeMadeLeavesNoFile)
{
    // An ordinary file sits where the parent folder would have to be, so no folder can be created
    // beneath it.
    const auto base = plugintest::cleanPortFolder().getParentDirectory().getChildFile ("not-a-folder");
    ASSERT_TRUE (base.replaceWithText ("a file where a folder should be"));

    PluginPortFile file;
    EXPECT_FALSE (
        file.write (base.getChildFile ("plugin-ports"), PluginPortFile::createInfo (1, "host", 1, 0)));
    // After a failed write the object must not claim a path; it reports the default, empty File.
    EXPECT_EQ (file.getFile(), juce::File());
    base.deleteFile();
}
