#include "sv_cover_image_utils.h"

#include <database/local_sample_database.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/sv_safe_open.h>
#include <usercontent/sv_uc_custom_image_cache.h>
#include <usercontent/sv_uc_roots.h>

// Named rather than anonymous: the room's files are compiled in batches, and their file-local
// helpers must not meet.
namespace FolderCoverFiles
{
constexpr const char* defaultCoverName = "sonivault.jpg";

void logProblem (int level, const juce::String& message, const juce::File& file, int line)
{
    LogEvent ({}, level, message, "cover_image_utils", line).withFilename (file.getFullPathName()).post();
}

void logError (const juce::String& message, const juce::File& file, int line)
{
    logProblem (Criticality::error, message, file, line);
}

/** A folder the library names outside every content root: refused without troubling the user. */
void logRefusedFolder (const juce::File& folder, int line)
{
    logProblem (Criticality::warning, "cover folder is not inside a user content folder", folder, line);
}

bool isOwnContent (const CloudItem& item)
{
    return item.isValid() && item.isUserContent();
}

/** The picture's extension as the folder cover takes it ("jpg" or "png", any case written
    lower-case); empty for anything else, which is never written.
*/
juce::String coverExtensionOf (const juce::File& picture)
{
    const auto extension = picture.getFileExtension().fromFirstOccurrenceOf (".", false, false).toLowerCase();
    return extension == "jpg" || extension == "png" ? extension : juce::String();
}

} // namespace FolderCoverFiles

//==============================================================================
CoverImageUtils::CoverImageUtils (LocalSampleDatabase* libraryToUse, CustomImageCache* imagesToUse,
                                  Hooks hooksToUse)
    : library (libraryToUse), images (imagesToUse), hooks (std::move (hooksToUse))
{
}

CoverImageUtils::~CoverImageUtils() = default;

bool CoverImageUtils::isApplicationCoverName (const juce::String& fileName)
{
    return fileName == "sonivault.jpg" || fileName == "sonivault.png";
}

juce::File CoverImageUtils::getItemFolder (const CloudItem& item)
{
    if (!item.isValid())
        return {};

    // getFile() takes "_donorFile" when it is an absolute path, else the library's folder chain.
    const auto file = item.getFile();

    if (file == juce::File())
        return {};

    return item.isDirectory() ? file : file.getParentDirectory();
}

juce::File CoverImageUtils::getWritableFolder (const CloudItem& item) const
{
    if (library == nullptr)
        return {};

    const auto stored = getItemFolder (item);

    if (stored == juce::File())
        return {};

    // Compared as the disk has them, so that neither a link nor ".." in a stored path leads out.
    const auto folder = UcRootPaths::resolve (stored.getFullPathName());

    if (folder == juce::File() || !folder.isDirectory())
        return {};

    for (const auto& rootUuid : library->getUserContentRoots())
    {
        const auto rootFile = CloudItem::forUuid (*library, rootUuid).getFile();

        if (rootFile == juce::File())
            continue;

        const auto root = UcRootPaths::resolveOrKeep (rootFile);

        if (folder == root || folder.isAChildOf (root))
            return folder;
    }

    return {};
}

juce::File CoverImageUtils::getUserCoverImageFile (const CloudItem& item) const
{
    if (!item.isValid())
        return {};

    if (images != nullptr)
        if (const auto known = images->getCustomImage (item); known != juce::File())
            return known;

    const auto folder = getItemFolder (item);
    return folder == juce::File() ? juce::File() : folder.getChildFile (FolderCoverFiles::defaultCoverName);
}

//==============================================================================
void CoverImageUtils::addUserCoverImage (const CloudItem& item, std::function<void()> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!FolderCoverFiles::isOwnContent (item))
        return;

    // Nothing is asked for a folder that will not be written.
    if (getWritableFolder (item) == juce::File())
    {
        FolderCoverFiles::logRefusedFolder (getItemFolder (item), __LINE__);
        return;
    }

    auto onPicked = [weakThis = juce::WeakReference<CoverImageUtils> (this), item,
                     done = std::move (done)] (const juce::File& picture)
    {
        if (auto* self = weakThis.get(); self != nullptr && picture != juce::File())
            self->pictureChosen (item, picture, done);
    };

    if (hooks.choosePicture != nullptr)
        hooks.choosePicture (std::move (onPicked));
    else
        launchFileChooser (std::move (onPicked));
}

void CoverImageUtils::pictureChosen (const CloudItem& item, const juce::File& picture,
                                     const std::function<void()>& done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    // Checked again: the library may have changed while the chooser was open.
    const auto folder = getWritableFolder (item);

    if (folder == juce::File())
    {
        FolderCoverFiles::logRefusedFolder (getItemFolder (item), __LINE__);
        return;
    }

    // Only the application's own cover is replaced; a picture of the user's stays where it is.
    const auto current = getUserCoverImageFile (item);

    if (current.existsAsFile() && current.getParentDirectory() == folder &&
        isApplicationCoverName (current.getFileName()) && !trash (current))
        FolderCoverFiles::logError ("error removing file", current, __LINE__);

    const auto extension = FolderCoverFiles::coverExtensionOf (picture);
    const auto destination = folder.getChildFile ("sonivault." + extension);

    if (extension.isEmpty() || !picture.existsAsFile() || !picture.copyFileTo (destination))
        FolderCoverFiles::logError ("error copying file", destination, __LINE__);

    forgetCovers();

    if (done != nullptr)
        done();
}

void CoverImageUtils::removeUserCoverImage (const CloudItem& item, std::function<void()> done)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!FolderCoverFiles::isOwnContent (item) || images == nullptr)
        return;

    const auto cover = images->getCustomImage (item);

    if (cover == juce::File() || cover.isDirectory())
        return;

    const auto weakThis = juce::WeakReference<CoverImageUtils> (this);
    const auto folder = getWritableFolder (item);

    // The cache also answers a folder above's cover and the default picture: only the
    // application's file in this very folder is the application's to remove.
    if (folder != juce::File() && cover.getParentDirectory() == folder &&
        isApplicationCoverName (cover.getFileName()))
    {
        SvNotify::getInstance()->askOkCancel (0, "REMOVE IMAGE?", "Delete " + cover.getFileName() + "?",
                                              [weakThis, cover, done] (SvNotify::ButtonResult result)
                                              {
                                                  auto* self = weakThis.get();

                                                  // A window closed without an answer removes nothing either.
                                                  if (self == nullptr || result != SvNotify::firstButton)
                                                      return;

                                                  if (!self->trash (cover))
                                                      FolderCoverFiles::logError ("error removing file",
                                                                                  cover, __LINE__);

                                                  self->forgetCovers();

                                                  if (done != nullptr)
                                                      done();
                                              });
        return;
    }

    SvNotify::getInstance()->askOkCancel (
        0, "SHOW IMAGE FILE?", "This image was not added by Sonivault. \n\nShow image file on disk?",
        [weakThis, cover, done] (SvNotify::ButtonResult result)
        {
            auto* self = weakThis.get();

            if (self == nullptr || result != SvNotify::firstButton)
                return;

            if (self->hooks.reveal != nullptr)
                self->hooks.reveal (cover);
            else
                revealInFileManager (cover);

            if (done != nullptr)
                done();
        });
}

//==============================================================================
void CoverImageUtils::launchFileChooser (std::function<void (const juce::File&)> onPicked)
{
    fileChooser = std::make_unique<juce::FileChooser> (chooserTitle, juce::File(), chooserPatterns);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [onPicked = std::move (onPicked)] (const juce::FileChooser& chooser)
                              { onPicked (chooser.getResult()); });
}

bool CoverImageUtils::trash (const juce::File& file) const
{
    return hooks.moveToTrash != nullptr ? hooks.moveToTrash (file) : file.moveToTrash();
}

void CoverImageUtils::forgetCovers() const
{
    // The cache keeps one answer per folder: the next look-up reads the folder again.
    if (images != nullptr)
        images->clear();
}
