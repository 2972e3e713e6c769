// Adding a folder of the user's own samples through the local API, with real folders, files and
// links in a temporary folder: what each path is answered, what reaches the user content system
// (a root being added, a rescan) and what the user is told.

#include "local_api_routes_fixture.h"

#include <local_api_routes/sv_status_routes.h>

#include <database/sv_archive_database.h>
#include <database/sv_database_ids.h>
#include <usercontent/sv_uc_roots.h>
#include <usercontent/sv_user_content.h>
#include <usercontent/uc_manager_fixture.h>

#include <unistd.h>

namespace statususercontenttest
{
class AddUserContentRouteTest : public routestest::LocalApiRoutesFixture
{
protected:
    void SetUp() override
    {
        LocalApiRoutesFixture::SetUp();

        if (HasFatalFailure())
            return;

        for (const auto* folder : {"Samples/Drums/Kicks", "Samples/drums", "Samples/Other", "New", "Linked"})
            ASSERT_TRUE (at (folder).createDirectory());

        ASSERT_TRUE (at ("Samples/loop.wav").create());
        link (at ("Samples/Drums"), at ("DrumsLink"));
        link (libraryFolder.get(), at ("LibraryLink"));
        link (at ("Linked"), at ("LinkedLink"));

        addRoot (at ("Samples/Drums"));
        addRoot (at ("LinkedLink")); // recorded as the link, as an older version kept roots

        manager =
            std::make_unique<UserContent> (database, archive, *zel::getAppOptions(), nullptr, bus, nullptr,
                                           nullptr, std::make_unique<ucmanagertest::HandFedWatcher> (events));
        auto services = context();
        services.userContent = manager.get();
        addRoute ("/api/v1/places/addusercontent$", std::make_unique<AddUserContentFolderHandler> (services));
    }

    void TearDown() override
    {
        if (api != nullptr)
            api->removeRoute ("/api/v1/places/addusercontent$");

        manager.reset();
        LocalApiRoutesFixture::TearDown();
    }

    static void link (const juce::File& target, const juce::File& linkFile)
    {
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()),
                   0);
    }

    void addRoot (const juce::File& folder)
    {
        const juce::Uuid uuid;
        ASSERT_TRUE (svtest::insertLibraryRow (database.getDb(), uuid, SpecialUuids::rootItem,
                                               folder.getFileName(), true,
                                               CloudItemFlags::mask (CloudItemFlags::USER_CONTENT)));
        database.setAttributeValue (item (uuid).getRowId(), DatabaseIds::localUserContentRoot,
                                    folder.getFullPathName());
        database.setUserContentRootAvailable (uuid, true);
    }

    /** The answer's status and line. */
    juce::String ask (const juce::String& path, const juce::String& extra = {})
    {
        const auto answer =
            get ("/api/v1/places/addusercontent?path=" + juce::URL::addEscapeChars (path, true) + extra);
        return juce::String (answer.status()) + " " + text (answer);
    }

    /** What reached the user content system and the user since the last call: each scan queued
        ("scan <path>") and each notice ("<title>: <message>"), waiting until as many as
        expected arrived.
    */
    juce::StringArray effects (int expected)
    {
        juce::StringArray seen;
        const auto collect = [this, &seen, expected]() -> bool
        {
            while (auto scan = manager->getQueue().takeNextScanInstruction())
                seen.add ("scan " + scan->path);

            for (const auto& n : notices.shown)
                seen.add (n.title + ": " + n.message +
                          (n.mode == SvNotify::kindInformation ? "" : " (error)"));

            notices.shown.clear();
            return seen.size() >= expected;
        };

        EXPECT_TRUE (svtest::pumpMessagesUntil (collect));
        svtest::deliverPendingMessages();
        collect();
        seen.sort (false); // the notice and the queued root reach the message thread in either order
        return seen;
    }

    /** A file or folder in the test's folder, by its real path. */
    juce::File at (const juce::String& relative) const { return base.getChildFile (relative); }

    svtest::RecordingNotify notices;
    svtest::TempFolder tempFolder;
    const juce::File base = UcRootPaths::resolve (tempFolder.get().getFullPathName()); // its real path
    ArchiveDatabase archive{at ("archive.db")};
    ucmanagertest::HeldEvents events;
    std::unique_ptr<UserContent> manager;
};

TEST_F (AddUserContentRouteTest, EachPathIsCheckedResolvedAndComparedExactlyBeforeAnythingIsQueued)
{
    const auto p = [this] (const char* relative) { return at (relative).getFullPathName(); };
    const juce::String adding ("Adding Elektron Content: Elektron has added a folder to your user content.");

    struct Case
    {
        const char* what;
        juce::String path, extra;
        juce::String answer;
        juce::StringArray effects;
    };

    const Case cases[] = {
        {"a new folder",
         p ("New"),
         {},
         "202 Folder being added as user content.",
         {"scan " + p ("New"), adding}},
        {"a root", p ("Samples/Drums"), {}, "200 Folder already added", {}},
        {"a root, rescanned",
         p ("Samples/Drums"),
         "&rescan=TRUE",
         "200 Folder already added, rescanning",
         {"scan " + p ("Samples/Drums")}},
        {"a root, \"rescan\" not true", p ("Samples/Drums"), "&rescan=yes", "200 Folder already added", {}},
        {"a link to a root, rescanned",
         p ("DrumsLink"),
         "&rescan=true",
         "200 Folder already added, rescanning",
         {"scan " + p ("Samples/Drums")}},
        {"\"..\" back to a root", p ("New/../Samples/Drums"), {}, "200 Folder already added", {}},
        {"the root's name in other letters is another folder",
         p ("Samples/drums"),
         {},
         "202 Folder being added as user content.",
         {"scan " + p ("Samples/drums"), adding}},
        {"other letters naming nothing", p ("Samples/DRUMS"), {}, "400 Path does not exist", {}},
        {"inside a root",
         p ("Samples/Drums/Kicks"),
         {},
         "200 Folder already added as a subfolder of another root",
         {}},
        {"\"..\" into a root",
         p ("New/../Samples/Drums/Kicks"),
         {},
         "200 Folder already added as a subfolder of another root",
         {}},
        {"the parent of a root", p ("Samples"), {}, "409 Folder is a parent of another user root", {}},
        {"a file", p ("Samples/loop.wav"), {}, "400 Path is not a directory", {}},
        {"nothing there", p ("Missing"), {}, "400 Path does not exist", {}},
        {"a relative path", "Samples", {}, "400 Path is not a valid absolute path", {}},
        {"no path", "", {}, "400 Path is not a valid absolute path", {}},
        {"the file system's root", "/", {}, "400 Path is not allowed as user content", {}},
        {"a kernel tree", "/proc/self", {}, "400 Path is not allowed as user content", {}},
        {"\"..\" up to the root",
         p ("../../../../../../../../.."),
         {},
         "400 Path is not allowed as user content",
         {}},
        // The folder queued is the real one, which the user content system then refuses itself.
        {"a link to the library folder",
         p ("LibraryLink"),
         {},
         "202 Folder being added as user content.",
         {adding, "Unsuitable folder: You cannot add the Sonivault sample folder as user content. (error)"}},
        // A root recorded through a link has no item at its real path: nothing to rescan.
        {"a root whose item the library lacks, rescanned",
         p ("Linked"),
         "&rescan=true",
         "200 Folder already added",
         {}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (ask (c.path, c.extra), c.answer);
        auto expected = c.effects;
        expected.sort (false);
        EXPECT_EQ (effects (c.effects.size()).joinIntoString (" | "), expected.joinIntoString (" | "));
    }
}

TEST_F (AddUserContentRouteTest, TheNewFolderIsAnsweredBeforeTheMessageThreadHasSeenIt)
{
    // The route does not wait for the message thread: nothing is delivered while it answers.
    EXPECT_EQ (ask (at ("New").getFullPathName()), "202 Folder being added as user content.");
    EXPECT_TRUE (notices.shown.empty());
    EXPECT_EQ (manager->getQueue().takeNextScanInstruction(), nullptr);

    ASSERT_TRUE (svtest::pumpMessagesUntil ([this] { return !notices.shown.empty(); }));
    EXPECT_EQ (notices.shown[0].kind, 0);
    EXPECT_EQ (notices.shown[0].mode, 1);
    EXPECT_EQ (notices.shown[0].title, "Adding Elektron Content");
}
} // namespace statususercontenttest
