#include "sv_export_settings_options.h"

#include <foundation/sv_log_event.h>
#include <zel/zel_settings_keys.h>

namespace
{
/** A path the options may hold as a folder: absolute, else none (juce::File refuses the rest). */
juce::File exportOptionsFolderFor (const juce::String& path)
{
    if (path.isEmpty() || !juce::File::isAbsolutePath (path))
        return {};

    return juce::File (path);
}

/**
    A value bound to one option that writes the store as soon as it is set, so that a property
    row's change is stored before the next message is handled, and follows later changes of the
    option made elsewhere.
*/
class StoredExportOptionValueSource : public juce::Value::ValueSource,
                                      private zel::AppOptions::Listener
{
public:
    StoredExportOptionValueSource (zel::AppOptions& storeToUse, const juce::Identifier& keyToUse)
        : store (storeToUse), key (keyToUse)
    {
        store.addListener (this);
    }

    ~StoredExportOptionValueSource() override { store.removeListener (this); }

    juce::var getValue() const override { return store.getValue (key); }

    void setValue (const juce::var& newValue) override
    {
        if (store.getValue (key) == newValue)
            return;

        store.setValue (key, newValue);
        sendChangeMessage (false);
    }

private:
    void optionsChanged (const juce::Identifier& changed) override
    {
        if (changed == key)
            sendChangeMessage (false);
    }

    zel::AppOptions& store;
    const juce::Identifier key;
};
} // namespace

//==============================================================================
AuditionExportOptions::AuditionExportOptions (zel::AppOptions* options)
    : store (options != nullptr ? options : zel::getAppOptions())
{
}

juce::var AuditionExportOptions::read (const juce::Identifier& key) const
{
    return store != nullptr ? store->getValue (key) : juce::var();
}

void AuditionExportOptions::write (const juce::Identifier& key, const juce::var& value)
{
    if (store != nullptr)
        store->setValue (key, value);
}

int AuditionExportOptions::getPreferredMode() const
{
    const auto mode = (int)read (SettingsKeys::export_preferred_setting);
    return mode >= 1 && mode <= 5 ? mode : 1;
}

void AuditionExportOptions::setPreferredMode (int mode)
{
    write (SettingsKeys::export_preferred_setting, mode);
}

bool AuditionExportOptions::getHideWhileDragging() const { return (bool)read (SettingsKeys::export_hide_sv); }
bool AuditionExportOptions::getShowAfterDrag() const { return (bool)read (SettingsKeys::export_show_sv_after); }
bool AuditionExportOptions::getNormalise() const { return (bool)read (SettingsKeys::export_normalise); }

bool AuditionExportOptions::getUseCustomFolder() const
{
    return (bool)read (SettingsKeys::export_use_destination_folder);
}

juce::String AuditionExportOptions::getCustomFolder() const
{
    return read (SettingsKeys::export_destination_folder).toString();
}

void AuditionExportOptions::setCustomFolder (const juce::String& path)
{
    write (SettingsKeys::export_destination_folder, path);
}

juce::String AuditionExportOptions::getLastDirectedFolder() const
{
    return read (SettingsKeys::export_last_directed_folder).toString();
}

void AuditionExportOptions::setLastDirectedFolder (const juce::String& path)
{
    write (SettingsKeys::export_last_directed_folder, path);
}

juce::File AuditionExportOptions::getDefaultCustomFolder() const
{
    const auto library = exportOptionsFolderFor (read (SettingsKeys::libraryLocation).toString());
    return library == juce::File() ? juce::File() : library.getChildFile ("_exported");
}

juce::String AuditionExportOptions::getShownCustomFolder() const
{
    const auto stored = getCustomFolder();
    return stored.isNotEmpty() ? stored : getDefaultCustomFolder().getFullPathName();
}

juce::Point<int> AuditionExportOptions::getWindowPosition() const
{
    // A store without the keys reads as 0; only the default table's -1 (or a stored negative)
    // asks for centring, so an absent key must not place the window in the corner.
    const auto x = read (SettingsKeys::export_window_x);
    const auto y = read (SettingsKeys::export_window_y);
    return {x.isVoid() ? -1 : juce::roundToInt ((double)x), y.isVoid() ? -1 : juce::roundToInt ((double)y)};
}

void AuditionExportOptions::setWindowPosition (juce::Point<int> topLeft)
{
    write (SettingsKeys::export_window_x, topLeft.x);
    write (SettingsKeys::export_window_y, topLeft.y);
}

juce::Value AuditionExportOptions::getBoundValue (const juce::Identifier& key) const
{
    if (store == nullptr)
        return {};

    return juce::Value (new StoredExportOptionValueSource (*store, key));
}

juce::StringArray AuditionExportOptions::getModeChoices()
{
    return {"Current Mix", "Original File", "Processed Current Track", "Processed Separate Files",
            "Original Separate Files"};
}

juce::Array<juce::var> AuditionExportOptions::getModeChoiceValues()
{
    return {1, 2, 3, 4, 5};
}

juce::File AuditionExportOptions::getChooserStartFolder() const
{
    const auto stored = exportOptionsFolderFor (getCustomFolder());

    if (stored != juce::File() && stored.isDirectory())
        return stored;

    return getDefaultCustomFolder();
}

juce::File AuditionExportOptions::resolveChosenFolder (const juce::File& chosen, const juce::File& startFolder)
{
    if (chosen.exists() && !chosen.isDirectory())
        return startFolder;

    return chosen;
}

juce::File AuditionExportOptions::storeChosenFolder (const juce::File& chosen, const juce::File& startFolder)
{
    const auto folder = resolveChosenFolder (chosen, startFolder);

    if (folder == juce::File())
    {
        // Nothing was chosen and there is no library location to fall back on: there is no
        // folder to create, and the stored text becomes empty (the row then shows the default).
        LogEvent ({}, Criticality::error, "Could not create export folder", __FILE__, __LINE__)
            .withFilename ({})
            .post();
    }
    else if (!folder.exists() && !folder.createDirectory().wasOk())
    {
        LogEvent ({}, Criticality::error, "Could not create export folder", __FILE__, __LINE__)
            .withFilename (folder.getFullPathName())
            .post();
    }

    // Stored even when it could not be made: exports fall back to the default folder while it
    // does not exist, and the user sees what was chosen.
    setCustomFolder (folder.getFullPathName());
    return folder;
}
