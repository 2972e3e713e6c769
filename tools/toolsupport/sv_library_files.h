#pragma once

#include <svsdk/sv_tag_manager.h>

#include <juce_core/juce_core.h>

#include <memory>

// What the command-line programs that open a user's library share: the checks made before a
// file is handed to the application's classes, and the tag catalogue's service when there is
// no web service.

namespace svtools
{

/** Checks, without writing anything, that a file is a library database of this program's
    version: an SQLite file with the library's tables and the current user_version.

    A file opened by LocalSampleDatabase is given the library tables (a new file is created) and
    an older one is upgraded in place, so a program must ask this before it opens a user's file.
    The failure message names the file and what is wrong: "no such file", "not a file",
    "cannot read", "not a library database", or the version found.
*/
juce::Result checkLibraryFile (const juce::File& file);

/** How much of a tag cache file checkTagCacheFile() reads. */
enum class TagCacheCheck
{
    wholeFile,  ///< the whole document must parse
    rootElement ///< only the document's outer element is read (for a program that may not use the file)
};

/** Checks that a file is a readable tag cache file (an XML document of type "cache"): a
    catalogue quietly left empty would make every tag find nothing. A large catalogue takes
    longer to parse than many searches; a program that will not read the catalogue can ask for
    the outer element only, which still tells a wrong file (plain text, another document).
    Either way the file must pass the limits the application reads it within (XmlReadLimits):
    its size, depth and entities are checked without parsing, which takes far less.
*/
juce::Result checkTagCacheFile (const juce::File& file, TagCacheCheck extent = TagCacheCheck::wholeFile);

//==============================================================================
/** The tag catalogue's web service in a program that has none: never ready, and refusing if
    asked anyway, so the catalogue keeps what it was given.
*/
class OfflineTagService : public svsdk::TagManagerApiInterface
{
public:
    bool isTagServiceReady() override { return false; }
    int downloadTags (std::unique_ptr<juce::XmlElement>&) override { return 2; }
};

//==============================================================================
/** A private temporary folder for the files a program's objects keep while it runs (a copy of
    the tag cache, the child information file), deleted at the end.
*/
struct ScratchFolder
{
    /** @param name  the folder's name in the temporary folder; a free variant is taken */
    explicit ScratchFolder (const juce::String& name)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile (name, {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (ScratchFolder)
};

} // namespace svtools
