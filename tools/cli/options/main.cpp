// sonivault-options: reads and writes the application options of the per-user data folder that
// Sonivault uses ($SONIVAULT_DATA_DIR when set), for scripts and local runs.
//
//   sonivault-options get KEY
//   sonivault-options set KEY VALUE
//   sonivault-options set-credentials USER PASSWORD
//
// set-credentials stores the user name and the enciphered password exactly as the login window
// does; the password itself is never printed or stored in clear.

#include <zel/zel_app_options.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_stored_password.h>

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
int usage()
{
    std::cerr << "usage: sonivault-options get KEY\n"
                 "       sonivault-options set KEY VALUE\n"
                 "       sonivault-options set-credentials USER PASSWORD\n";
    return 2;
}

bool isValidKey (const juce::String& key)
{
    // Keys become XML attribute names in the options file.
    return key.isNotEmpty() &&
           key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") &&
           !juce::CharacterFunctions::isDigit (key[0]);
}

int save (zel::AppOptions& options)
{
    const auto result = options.saveToFile();

    if (result.failed())
    {
        std::cerr << "cannot write " << options.getFile().getFullPathName() << ": "
                  << result.getErrorMessage() << "\n";
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
        return usage();

    auto& options = *zel::getAppOptions();
    const auto command = args[0];

    if (command == "get" && args.size() == 2 && isValidKey (args[1]))
    {
        const auto value = options.getValue (juce::Identifier (args[1]));

        if (value.isVoid())
            return 1;

        std::cout << value.toString() << "\n";
        return 0;
    }

    if (command == "set" && args.size() == 3 && isValidKey (args[1]))
    {
        options.setValue (juce::Identifier (args[1]), args[2]);
        return save (options);
    }

    if (command == "set-credentials" && args.size() == 3 && args[1].isNotEmpty() && args[2].isNotEmpty())
    {
        options.setValue ("username", args[1]);
        options.setValue ("key1", zel::encipherStoredPassword (args[2]));
        return save (options);
    }

    return usage();
}
