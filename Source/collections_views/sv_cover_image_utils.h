#pragma once

#include <database/cloud_item.h>
#include <sidebars/properties/sv_item_cover_editor.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class CustomImageCache;
class LocalSampleDatabase;

//==============================================================================
/**
    The cover pictures of the user's own folders: setting one from a picture file and removing
    it, as the properties sidebar's "Edit Cover" menu offers.

    The application only ever writes "sonivault.jpg" or "sonivault.png" and only ever moves those
    to the trash; any other picture in a folder belongs to the user and is at most shown in the
    file manager. The folder comes from the library (the item's "_donorFile" or its folder chain),
    which is data from disk and the web service: a cover is written or removed only when that
    folder lies inside one of the user's content roots, links resolved.

    Owned by the properties sidebar. Message thread only: the file chooser and the questions
    answer later, and an answer that arrives after this object has gone is dropped.
*/
class CoverImageUtils : public ItemCoverEditor
{
public:
    /** What talks to the user and the desktop; tests fill it in so that nothing is shown. */
    struct Hooks
    {
        /** Lets the user pick a picture; hands back the file, or a null File when nothing was
            picked. Empty: JUCE's file chooser, titled "Select png or jpg to use", "*.jpg;*.png".
        */
        std::function<void (std::function<void (const juce::File&)> onPicked)> choosePicture;

        /** Moves a file to the desktop's trash; answers whether it went. Empty: File::moveToTrash. */
        std::function<bool (const juce::File&)> moveToTrash;

        /** Shows a file in the file manager. Empty: revealInFileManager (never a shell). */
        std::function<void (const juce::File&)> reveal;
    };

    /** @param library  the main library, whose content roots bound what may be written; may be
                        null (then nothing is written)
        @param images   the user-content service's cover cache; may be null (then no item has a
                        cover file yet)
        Both must outlive this object.
    */
    CoverImageUtils (LocalSampleDatabase* library, CustomImageCache* images, Hooks hooks = {});
    ~CoverImageUtils() override;

    //==============================================================================
    /** The file that holds, or would hold, the item's cover: the cover the cover cache knows
        for it (which may be its folder's, the folder above's or the default picture), else
        "sonivault.jpg" in its folder (a file's folder for a file). Empty for an invalid item.
        Reads the disk.
    */
    juce::File getUserCoverImageFile (const CloudItem& item) const;

    /**
        For a valid item of the user's own content: lets the user pick a picture and copies it
        into the item's folder as "sonivault" with the picture's extension (jpg or png),
        replacing that file; an earlier "sonivault.jpg" or "sonivault.png" of the folder goes to
        the trash first. A folder outside the content roots writes nothing and logs. done runs
        once a picture was picked, also when the copy failed ("error removing file",
        "error copying file" are logged).
    */
    void addUserCoverImage (const CloudItem& item, std::function<void()> done) override;

    /**
        For a valid item of the user's own content with a cover file: when the file is
        "sonivault.jpg" or "sonivault.png" in the item's own folder inside a content root, asks
        "REMOVE IMAGE?" and on OK moves it to the trash; otherwise the picture is the user's (or
        another folder's): asks "SHOW IMAGE FILE?" and on OK shows it in the file manager, never
        removing it. done runs after either action.
    */
    void removeUserCoverImage (const CloudItem& item, std::function<void()> done) override;

    //==============================================================================
    /** The folder whose cover the item shows: the folder itself, or a file's folder; null for an
        invalid item or one the library cannot place on disk.
    */
    static juce::File getItemFolder (const CloudItem& item);

    /** The item's folder when it exists and lies inside one of the library's content roots
        (links resolved); else a null File.
    */
    juce::File getWritableFolder (const CloudItem& item) const;

    /** True for the names the application writes: "sonivault.jpg" and "sonivault.png". */
    static bool isApplicationCoverName (const juce::String& fileName);

    static constexpr const char* chooserTitle = "Select png or jpg to use";
    static constexpr const char* chooserPatterns = "*.jpg;*.png";

private:
    void pictureChosen (const CloudItem& item, const juce::File& picture, const std::function<void()>& done);
    void launchFileChooser (std::function<void (const juce::File&)> onPicked);
    bool trash (const juce::File& file) const;
    void forgetCovers() const;

    LocalSampleDatabase* const library;
    CustomImageCache* const images;
    Hooks hooks;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CoverImageUtils)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoverImageUtils)
};
