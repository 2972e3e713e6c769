#pragma once

#include <zel/zel_app_options.h>

/**
    Writes the default of every setting that has one, in a fixed order, and corrects stored
    values that are no longer offered: a row height other than 26 or 50 becomes 50, a store
    result count other than 100, 200 or 400 becomes 200, and a colour scheme without a file in
    the schemes folder becomes "Dark". Existing values are never overwritten otherwise.

    show_layout_on_startup goes into the user options, every other key into the application
    options, including the installation key when no installer provided one. Run it once while the
    application's main component is built, after it has started listening to the application
    options.
*/
void initialiseLibraryDefaults (zel::AppOptions& appOptions, zel::AppOptions& userOptions);

/** The folder of the selectable colour schemes: "schemes7" in the asset folder "views". */
juce::File getColourSchemesFolder();

/** The names (file names without extension) of the colour schemes in getColourSchemesFolder(). */
juce::StringArray getColourSchemeNames();

/**
    The default machine identifier: lower-case hexadecimal of a hash of /etc/machine-id, so the
    system's own identifier is never sent as it is; when that cannot be read, the session number
    in lower-case hexadecimal.
*/
juce::String makeMachineId (juce::int64 session,
                            const juce::File& machineIdFile = juce::File ("/etc/machine-id"));
