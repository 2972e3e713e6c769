/*
 * Two preference rows that each keep a path in the options store: one for the folder of downloaded
 * samples, one for a fallback picture. A click leads through a dialog to a chosen File, then to a
 * method that checks it, does the disk work and writes the option as its last step, so a refusal
 * leaves the stored path alone. Neither row keeps a copy of the path: texts, layout and thumbnail
 * are derived from the option again at each refresh. Dialog callbacks hold weak references,
 * because an answer may come after the row is gone.
 */
#include "sv_library_folder_rows.h"
#include <foundation/sv_safe_image_reading.h>

#include <foundation/sv_log_event.h>
#include <foundation/sv_notify.h>
#include <foundation/z_crash_submitter.h>
#include <usercontent/sv_user_content.h>
#include <zel/zel_app_options.h>
#include <zel/zel_settings_keys.h>

namespace
{
constexpr const char* optionsSource = "z_options";

// Without an options store this gives a void var, whose text is empty, so callers treat a missing
// store like an unset option.
juce::var readOption (const juce::Identifier& key)
{
    auto* options = zel::getAppOptions();
    return options != nullptr ? options->getValue (key) : juce::var();
}

void writeOption (const juce::Identifier& key, const juce::var& value)
{
    if (auto* options = zel::getAppOptions())
        options->setValue (key, value);
}
} // namespace

//==============================================================================
const juce::String LibraryButtonClickedProperty::helpText (
    "The library folder is where downloaded samples are stored.  It should go on a drive with plenty of space.  "
    "You should not share this folder with other non-sonivault managed samples.  \n\n"
    "On Windows, because of the limited path length in Windows, we recommend that you put the library in the "
    "root folder of a drive to avoid errors.  \n\n"
    "Changing the library folder does not move or remove the contents of the old library folder.  \n\n"
    "If you'd like to move the existing library to the new location do so before changing this setting.  ");

LibraryButtonClickedProperty::LibraryButtonClickedProperty (const SystemContext& servicesToUse,
                                                            const PreferencesPageEnvironment& environmentToUse)
    : juce::ButtonPropertyComponent ("Library folder", false),
      services (servicesToUse),
      environment (environmentToUse.withDefaults (servicesToUse))
{
    // The base constructor cannot reach this class's getButtonText(), so the path is first put on
    // the button here.
    refresh();
}

LibraryButtonClickedProperty::~LibraryButtonClickedProperty() = default;

juce::String LibraryButtonClickedProperty::getButtonText() const
{
    return readOption (SettingsKeys::libraryLocation).toString();
}

void LibraryButtonClickedProperty::reportError (const juce::String& text)
{
    // Errors of the options are written to the log and shown to the user titled "Message".
    logAnalyticsEvent (optionsSource, __LINE__, Criticality::error, text);
}

void LibraryButtonClickedProperty::buttonClicked()
{
    juce::WeakReference<LibraryButtonClickedProperty> row (this);

    SvNotify::getInstance()->askOkCancel (0, "Library folder - important information", helpText,
                                          [row] (SvNotify::ButtonResult result)
                                          {
                                              if (row == nullptr)
                                                  return;

                                              if (result == SvNotify::firstButton)
                                                  row->chooseLibraryFolder();

                                              // Runs after Cancel too. If the folder chooser
                                              // returns before the user has picked, this still
                                              // shows the old path, and the callback in
                                              // chooseLibraryFolder() refreshes again after the
                                              // write.
                                              row->refresh();
                                          });
}

void LibraryButtonClickedProperty::chooseLibraryFolder()
{
    const juce::File current (readOption (SettingsKeys::libraryLocation).toString());
    juce::WeakReference<LibraryButtonClickedProperty> row (this);

    environment.chooseFolder ("Select library folder", current,
                              [row] (const juce::File& chosen)
                              {
                                  // The weak reference is tested first, so useChosenFolder() is
                                  // not called on a deleted row. A refused or cancelled choice
                                  // needs no refresh, since the option has not changed.
                                  if (row != nullptr && row->useChosenFolder (chosen))
                                      row->refresh();
                              });
}

bool LibraryButtonClickedProperty::useChosenFolder (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    const auto path = chosen.getFullPathName();

    // A file at this path has to be caught before the folder is made further down: isDirectory()
    // is false for it too, and createDirectory() would then fail with only a system message.
    if (chosen.existsAsFile())
    {
        reportError ("That location already exists and is a file.  The library must be a folder.");
        return false;
    }

    // Checked before anything is created, so a refused path leaves no new folder on disk. Every
    // result but pathUnrelated is refused, whichever way the two folders overlap.
    if (environment.findRootOverlap (path) != UserContent::pathUnrelated)
    {
        reportError ("This folder cannot overalap a User Content folder. \n User content is for user provided / created "
                     "samples. This folder is for files downloaded from the Sonivault store which do not need to be "
                     "added as User Content too. ");
        return false;
    }

    // The long-path warning is for Windows' limited path lengths; this system has none.

    if (!chosen.isDirectory())
        if (const auto created = chosen.createDirectory(); created.failed())
        {
            reportError ("Could not create the directory: " + created.getErrorMessage());
            return false;
        }

    // Reached only with a folder that was there or has just been created. Writing last keeps a
    // path that could not be created out of the option.
    writeOption (SettingsKeys::libraryLocation, path);
    return true;
}

//==============================================================================
UcFolderImageButtonClickedProperty::Inner::Inner (UcFolderImageButtonClickedProperty& ownerToUse) : owner (ownerToUse)
{
    addAndMakeVisible (button);
    button.onClick = [this] { owner.buttonClicked(); };
}

// The option decides the text and layout, the file only the thumbnail. resized() is called by hand
// because setting or clearing the image moves the button while the component's own size stays the
// same.
void UcFolderImageButtonClickedProperty::Inner::refreshImage()
{
    button.setButtonText (hasDefaultUcImage() ? "Clear" : "Click to select");

    const auto path = readOption (SettingsKeys::defaultUcImage).toString();
    thumbnail = path.isNotEmpty() && juce::File::isAbsolutePath (path) ? readImageSafely (juce::File (path))
                                                                        : juce::Image();
    repaint();
    resized();
}

void UcFolderImageButtonClickedProperty::Inner::paint (juce::Graphics& g)
{
    if (thumbnail.isValid())
    {
        // The whole picture is scaled into a square at the left, whatever its proportions: 200 by
        // 30 pixels gives a square of 30.
        const auto side = juce::jmin (getWidth(), getHeight());
        g.drawImage (thumbnail, 0, 0, side, side, 0, 0, thumbnail.getWidth(), thumbnail.getHeight());
    }
}

void UcFolderImageButtonClickedProperty::Inner::resized()
{
    // The option is asked, not the thumbnail: when the file cannot be read the square stays empty,
    // but the button can still clear the choice. At 200 by 30 the button starts at 30 and is 170
    // wide; without an image it takes all 200.
    if (hasDefaultUcImage())
    {
        const auto side = juce::jmin (getWidth(), getHeight());
        button.setBounds (side, 0, juce::jmax (0, getWidth() - side), getHeight());
    }
    else
    {
        button.setBounds (getLocalBounds());
    }
}

//==============================================================================
UcFolderImageButtonClickedProperty::UcFolderImageButtonClickedProperty (const SystemContext& servicesToUse,
                                                                        const PreferencesPageEnvironment& environmentToUse)
    : juce::PropertyComponent ("Default image"),
      services (servicesToUse),
      environment (environmentToUse.withDefaults (servicesToUse)),
      inner (*this)
{
    addAndMakeVisible (inner);
    inner.refreshImage();
}

UcFolderImageButtonClickedProperty::~UcFolderImageButtonClickedProperty() = default;

bool UcFolderImageButtonClickedProperty::hasDefaultUcImage()
{
    // Looks at the stored text only; a path whose file has vanished still counts as an image.
    return readOption (SettingsKeys::defaultUcImage).toString().isNotEmpty();
}

void UcFolderImageButtonClickedProperty::refresh()
{
    inner.refreshImage();
}

void UcFolderImageButtonClickedProperty::reportError (const juce::String& text)
{
    logAnalyticsEvent (optionsSource, __LINE__, Criticality::error, text);
}

void UcFolderImageButtonClickedProperty::buttonClicked()
{
    if (hasDefaultUcImage())
    {
        // The copy stays in the account folder: only the choice goes.
        writeOption (SettingsKeys::defaultUcImage, juce::String());
        refresh();
    }
    else
    {
        chooseDefaultImage();
    }

    inner.refreshImage();
}

void UcFolderImageButtonClickedProperty::chooseDefaultImage()
{
    const juce::File current (readOption (SettingsKeys::defaultUcImage).toString());
    juce::WeakReference<UcFolderImageButtonClickedProperty> row (this);

    environment.chooseFile ("Select default user content folder image", current, "*.jpg;*.png",
                            [row] (const juce::File& chosen)
                            {
                                // A second .png lands on the same default_image.png as the first,
                                // so the picture can change while the path does not; the refresh
                                // reads the file again.
                                if (row != nullptr && row->useChosenImage (chosen))
                                    row->refresh();
                            });
}

bool UcFolderImageButtonClickedProperty::useChosenImage (const juce::File& chosen)
{
    if (chosen == juce::File())
        return false;

    if (!chosen.existsAsFile())
    {
        reportError ("No such file");
        return false;
    }

    auto stream = chosen.createInputStream();

    if (stream == nullptr)
    {
        reportError ("Cannot open file");
        return false;
    }

    // The format that claims the extension must also recognise the file's start.
    auto* format = juce::ImageFileFormat::findImageFormatForFileExtension (chosen);

    // A text file renamed to photo.png finds the PNG format by its extension, but canUnderstand()
    // rejects its contents. A file whose extension no format claims stops at the null test.
    if (format == nullptr || !format->canUnderstand (*stream))
    {
        reportError ("Cannot interpret chosen file as image");
        return false;
    }

    stream.reset();
    // The extension is kept: photo.jpg becomes default_image.jpg, and an earlier default_image.png
    // stays beside it.
    const auto destination = environment.getAccountFolder().getChildFile ("default_image" + chosen.getFileExtension());

    // Picking the account's own copy skips the copying and just writes its path.
    if (destination != chosen)
    {
        // Copied beside the old copy, then put in its place: a failed copy keeps the image the
        // option names.
        const auto temporary = destination.getSiblingFile (destination.getFileName() + ".part");

        if (!chosen.existsAsFile() || !chosen.copyFileTo (temporary) || !temporary.moveFileTo (destination))
        {
            temporary.deleteFile();
            // Recorded as an error, but not put in front of the user: the choice simply stays.
            juce::StringPairArray logParameters;
            logParameters.set ("filename", destination.getFullPathName());
            logParameters.set ("additional_data", chosen.getFullPathName());
            SvAnalyticsManager::submitLogEvent (optionsSource, __LINE__, Criticality::error,
                                                "Could not copy default image to user folder", logParameters);
            return false;
        }
    }

    // The option names the account's copy, so moving or deleting an original elsewhere does not
    // affect it.
    writeOption (SettingsKeys::defaultUcImage, destination.getFullPathName());
    return true;
}
