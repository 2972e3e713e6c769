// Installing and opening one library item's downloaded file over a fake downloader: the texts
// collected for each outcome, the stop after an item of unknown type, pack folders named after
// the item's parent (and refused when that name leads outside), overwriting, and which files may
// be handed to the opener.
#include <common/sv_test_support.h>
#include <database/cloud_item.h>
#include <database/cloud_item_notifier.h>
#include <database/library_test_rows.h>
#include <database/local_sample_database.h>
#include <database/local_sample_database_schema.h>
#include <database/sv_database_ids.h>
#include <import_formats/sv_content_install_registry.h>
#include <import_formats/sv_file_handling_utils.h>
#include <zel/zel_app_options.h>

#include <gtest/gtest.h>

#include <thread>

namespace filehandlingtest
{
// The tests put this tag on items meant for registry row 2, the row serumFolder() reads. The tag
// alone does not make an item installable: a tagged .wav is still refused as of unknown type.
const juce::Uuid serumPresetTag ("3f46a776-e04c-43e7-b57e-f06dba028f39");

// Members are built in the order they are declared: the paths come from temp, the database takes
// the notifier's address and utils takes the registry's. Each one must therefore stay below what
// it uses.
class DownloadedContent : public ::testing::Test
{
protected:
    svtest::TempFolder temp;
    juce::File downloads = temp / "library";
    zel::AppOptions options{temp / "app_options.xml"};
    ContentInstallRegistry registry{options, temp / "Documents"};
    CloudItemNotifier notifier;
    LocalSampleDatabase database{juce::File(), juce::File(), nullptr, true, nullptr, &notifier};

    /** What the fake downloader writes, by item name; an item not listed fails to download. */
    std::map<juce::String, juce::String> served;
    // Holds every name asked for, failed downloads included, so its size also shows when no
    // download was tried.
    std::vector<juce::String> downloaded;
    std::mutex downloadLock;

    FileHandlingUtils utils{&registry, [this] (const CloudItem& item) { return fakeDownload (item); }};

    // Asks the registry on each call instead of keeping the path, so the result follows
    // setInstallFolder (2, ...).
    juce::File serumFolder() const { return juce::File (registry.getItem (2).currentFolder); }

    bool fakeDownload (const CloudItem& item)
    {
        // OverlappingInstallsKeepEveryText gets here from two threads at once, and a vector must
        // not be appended to concurrently.
        const std::lock_guard<std::mutex> sl (downloadLock);
        downloaded.push_back (item.getName());
        const auto found = served.find (item.getName());
        // An unlisted name ends at the first half of the condition, so a failed download leaves no
        // file behind.
        return found != served.end() && item.getFile().replaceWithText (found->second);
    }

    CloudItem folder (const juce::String& name, const CloudItem& parent = {})
    {
        // A default-constructed juce::Uuid is random, so folders with equal names are still
        // separate rows.
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (
            database.getDb(), uuid, parent.isNull() ? SpecialUuids::rootItem : parent.getUuid(), name, true));
        return CloudItem::forUuid (database, uuid);
    }

    /** A file item in the folder whose local file is library/<name> (not there yet). */
    CloudItem file (const CloudItem& parent, const juce::String& name, std::vector<juce::Uuid> tags,
                    const juce::String& localName = {})
    {
        const juce::Uuid uuid;
        EXPECT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, parent.getUuid(), name, false));
        auto item = CloudItem::forUuid (database, uuid);
        // The item's name and the name of its file can differ: "Guide.pdf" with localName
        // "guide.desktop" points at library/guide.desktop.
        EXPECT_TRUE (item.setAttribute (
            DatabaseIds::donorFile,
            downloads.getChildFile (localName.isEmpty() ? name : localName).getFullPathName()));

        // With an empty tag list the item matches no installable type, which is how the tests make
        // an untagged item.
        for (const auto& tag : tags)
            EXPECT_TRUE (item.assignTag (tag));

        // Looked up again so that the returned item is made after its attribute and tags were
        // stored.
        return CloudItem::forUuid (database, uuid);
    }

    // fakeDownload() and the tests write straight into this folder, and replaceWithText() does not
    // make missing parent folders. A failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE (downloads.createDirectory().wasOk()); }
};
} // namespace filehandlingtest

using namespace filehandlingtest;

//==============================================================================
TEST_F (DownloadedContent, AMissingFileIsDownloadedAndCopiedIntoItsPackFolderAgainAndAgain)
{
    const auto pack = folder ("Neon Leads");
    const auto lead = file (pack, "Lead.fxp", {serumPresetTag});
    served["Lead.fxp"] = "v1";

    EXPECT_FALSE (utils.isInstalled (lead));
    // An empty list is the success result; each problem adds a text.
    EXPECT_TRUE (utils.installContentFile (lead).isEmpty());
    EXPECT_EQ (downloaded, std::vector<juce::String> ({"Lead.fxp"}));
    EXPECT_EQ (serumFolder().getChildFile ("Neon Leads/Lead.fxp").loadFileAsString(), "v1");
    EXPECT_TRUE (utils.isInstalled (lead));

    // The check looks at the row's folder itself, so a second install replaces the pack copy;
    // the file is there now, so nothing is downloaded.
    ASSERT_TRUE (lead.getFile().replaceWithText ("v2"));
    EXPECT_TRUE (utils.installContentFile (lead).isEmpty());
    EXPECT_EQ (downloaded.size(), 1u);
    EXPECT_EQ (serumFolder().getChildFile ("Neon Leads/Lead.fxp").loadFileAsString(), "v2");
    EXPECT_TRUE (utils.getInstallErrors().isEmpty());

    // A row folder the user moved: the mark follows it.
    registry.setInstallFolder (2, (temp / "moved").getFullPathName());
    // isInstalled() judges by the folder the row names now, not by the install made earlier.
    EXPECT_FALSE (utils.isInstalled (lead));
}

TEST_F (DownloadedContent, EachOutcomeAddsItsText)
{
    const auto pack = folder ("Pack");
    served["Gone.fxp"] = "x";

    const auto same = file (pack, "Same.fxp", {serumPresetTag});
    ASSERT_TRUE (same.getFile().replaceWithText ("same"));
    // create() also makes the missing parent folders. The plain replaceWithText() for Edited.fxp
    // further down relies on the row's folder existing by then.
    ASSERT_TRUE (serumFolder().getChildFile ("Same.fxp").create().wasOk());
    ASSERT_TRUE (serumFolder().getChildFile ("Same.fxp").replaceWithText ("same"));

    const auto edited = file (pack, "Edited.fxp", {serumPresetTag});
    ASSERT_TRUE (edited.getFile().replaceWithText ("catalogue"));
    ASSERT_TRUE (serumFolder().getChildFile ("Edited.fxp").replaceWithText ("the user's edit"));

    const auto notServed = file (pack, "Missing.fxp", {serumPresetTag});
    // The pack folder is named after the direct parent, here "..", so the copy would land at <row
    // folder>/../Escape.fxp, beside the row's folder instead of in it.
    const auto outside = file (folder ("..", pack), "Escape.fxp", {serumPresetTag});
    // The file is already there, so the refusal can only come from the folder name and not from a
    // failed download.
    ASSERT_TRUE (outside.getFile().replaceWithText ("x"));

    const struct
    {
        const char* what;
        CloudItem item;
        juce::String expected;
    } cases[] = {
        {"identical file in the row's folder", same, "Same.fxp: This file already exists"},
        {"different file in the row's folder", edited,
         "Unable to install content - There is a different file with this name, have you saved changes to "
         "this preset?"},
        {"the download failed", notServed, "Missing.fxp: Unable to find file to install"},
        {"a parent folder named ..", outside, "Unable to install content - couldn't create pack folder"},
    };

    // Each call returns just its own texts, while getInstallErrors() goes on collecting. Four
    // cases with one text each therefore make the 4 checked below.
    for (const auto& c : cases)
        EXPECT_EQ (utils.installContentFile (c.item), juce::StringArray (c.expected)) << c.what;

    EXPECT_EQ (serumFolder().getChildFile ("Edited.fxp").loadFileAsString(), "the user's edit");
    // Neither place may hold the file: not the folder that ".." leads to, and not the row's folder
    // as a fallback.
    EXPECT_FALSE (serumFolder().getParentDirectory().getChildFile ("Escape.fxp").exists());
    EXPECT_FALSE (serumFolder().getChildFile ("Escape.fxp").exists());
    EXPECT_EQ (utils.getInstallErrors().size(), 4);

    // The same item gave "already exists" a moment ago. With no usable folder for the row, the
    // missing directory is reported instead.
    registry.setInstallFolder (2, "");
    EXPECT_EQ (utils.installContentFile (same),
               juce::StringArray ("Same.fxp: Installation directory does not exist - "));
}

TEST_F (DownloadedContent, AnItemOfUnknownTypeStopsInstallingUntilTheNextInstallStarts)
{
    const auto pack = folder ("Pack");
    const auto untagged = file (pack, "Untagged.fxp", {});
    // Tagged like the others but with an audio extension, so it tests the extension and not the
    // tag.
    const auto audio = file (pack, "Kick.wav", {serumPresetTag});
    const auto lead = file (pack, "Lead.fxp", {serumPresetTag});
    served["Lead.fxp"] = "v1";
    // Served although it must not be installed, so a failed download cannot be what causes its
    // error.
    served["Untagged.fxp"] = "v1";

    EXPECT_EQ (utils.installContentFile (untagged), juce::StringArray (FileHandlingUtils::unknownTypeError));
    EXPECT_TRUE (utils.isInstallingStopped());
    // While installing is stopped the call returns an empty list, just as it does on success. A
    // caller has to ask isInstallingStopped() or look at getInstallErrors() to tell the two apart.
    EXPECT_TRUE (utils.installContentFile (lead).isEmpty());
    EXPECT_TRUE (utils.installContentFile (audio).isEmpty());
    EXPECT_FALSE (serumFolder().getChildFile ("Pack/Lead.fxp").exists()) << "nothing more is installed";
    // Still one entry: items passed over after the stop add no text of their own.
    EXPECT_EQ (utils.getInstallErrors(), juce::StringArray (FileHandlingUtils::unknownTypeError));

    // Clears the collected texts and lifts the stop, so the same lead that was passed over above
    // now installs.
    utils.startInstalling();
    EXPECT_TRUE (utils.getInstallErrors().isEmpty());
    EXPECT_TRUE (utils.installContentFile (lead).isEmpty());
    EXPECT_TRUE (serumFolder().getChildFile ("Pack/Lead.fxp").existsAsFile());
    // Comes last on this object because an unknown type stops installing again.
    EXPECT_EQ (utils.installContentFile (audio), juce::StringArray (FileHandlingUtils::unknownTypeError))
        << "an audio file is of no installable type";

    // Without a registry no row can be found, so even a properly tagged preset counts as of
    // unknown type.
    FileHandlingUtils withoutRegistry (nullptr, {});
    EXPECT_EQ (withoutRegistry.installContentFile (lead),
               juce::StringArray (FileHandlingUtils::unknownTypeError));
    EXPECT_FALSE (withoutRegistry.isInstalled (lead));
}

TEST_F (DownloadedContent, OverlappingInstallsKeepEveryText)
{
    const auto pack = folder ("Pack");
    std::vector<CloudItem> items;

    // A missing file adds a text but does not stop installing, unlike an unknown type. That is why
    // all 40 items can each add one.
    for (int i = 0; i < 40; ++i)
        items.push_back (
            file (pack, "P" + juce::String (i) + ".fxp", {serumPresetTag})); // none served: each fails

    std::thread other (
        [&]
        {
            for (int i = 0; i < 20; ++i)
                utils.installContentFile (items[(size_t)i]);
        });

    for (int i = 20; i < 40; ++i)
        utils.installContentFile (items[(size_t)i]);

    // The join has to come before the count is read, and before items and the thread object go out
    // of scope: destroying a thread that is still joinable ends the program.
    other.join();
    // Only the number is checked, since the order in which two threads add their texts is not
    // fixed.
    EXPECT_EQ (utils.getInstallErrors().size(), 40);
}

//==============================================================================
TEST_F (DownloadedContent, OnlyDocumentsWhoseNameAndFileArePermittedReachTheOpener)
{
    const auto pack = folder ("Docs");
    served["Later.PDF"] = "%PDF";

    const auto manual = file (pack, "Manual.TXT", {});
    ASSERT_TRUE (manual.getFile().replaceWithText ("read me"));
    const auto page = file (pack, "index.html", {});
    ASSERT_TRUE (page.getFile().replaceWithText ("<html/>"));
    const auto program = file (pack, "setup.sh", {});
    ASSERT_TRUE (program.getFile().replaceWithText ("#!/bin/sh"));
    // The item's name has a permitted extension but its file does not. Checking the name alone
    // would hand guide.desktop to the opener.
    const auto disguised = file (pack, "Guide.pdf", {}, "guide.desktop");
    ASSERT_TRUE (disguised.getFile().replaceWithText ("[Desktop Entry]"));
    const auto later = file (pack, "Later.PDF", {});
    // Its extension is permitted and it is not in served, so the error comes from the download
    // step and not from the extension check.
    const auto unavailable = file (pack, "Gone.txt", {});

    const juce::String notPermitted (
        "The file extension does not match the list of permitted file extensions to "
        "execute.  Note: users should not be able to see this error as we shouldn't "
        "offer to execute things we don't support the execution of!");
    const struct
    {
        const char* what;
        CloudItem item;
        juce::File expectedOpened; // none: nothing opened
        juce::String expectedError;
    } cases[] = {
        {"a text document, extension in capitals", manual, manual.getFile(), {}},
        {"a web page", page, page.getFile(), {}},
        {"a script", program, {}, notPermitted},
        {"a permitted name over a launcher file", disguised, {}, notPermitted},
        {"a missing document is downloaded first", later, later.getFile(), {}},
        {"a download that fails", unavailable, {}, "Could not download item"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<juce::File> opened;
        juce::StringArray errors;

        // The hooks stand in for the download, the opener and the error message, so no program is
        // started. They capture locals of this loop by reference, so they must not be called after
        // the iteration ends.
        FileHandlingUtils::OpenHooks hooks;
        hooks.download = [this] (const CloudItem& item) { return fakeDownload (item); };
        hooks.open = [&opened] (const juce::File& f) { opened.push_back (f); };
        hooks.reportError = [&errors] (const juce::String& text) { errors.add (text); };
        FileHandlingUtils::openItemWithShell (c.item, hooks);

        // A default juce::File stands for "nothing opened" in the table. Comparing whole vectors
        // also catches a file that is opened twice.
        EXPECT_EQ (opened, c.expectedOpened == juce::File() ? std::vector<juce::File>()
                                                            : std::vector<juce::File>{c.expectedOpened});
        EXPECT_EQ (errors,
                   c.expectedError.isEmpty() ? juce::StringArray() : juce::StringArray (c.expectedError));
    }
}
