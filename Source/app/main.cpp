// The Sonivault program. Until the application window exists, it brings up the foundation
// services, lets them write the options and the log, and shuts them down again in order.

#include <sv_build_info.h>
#include <foundation/sv_log_event.h>
#include <foundation/sv_message_manager.h>
#include <foundation/sv_settings_defaults.h>
#include <foundation/z_crash_submitter.h>
#include <zel/zel_data_folders.h>
#include <zel/zel_settings_keys.h>

#include <juce_events/juce_events.h>

#include <iostream>

int main()
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    const auto dataFolder = zel::getUserAppDataFolder();

    {
        SvAnalyticsManager analytics (dataFolder, "Sonivault");
        SimpleMessageManager messageBus;

        auto* appOptions = zel::getAppOptions();
        auto* userOptions = zel::getUserOptions();
        initialiseLibraryDefaults (*appOptions, *userOptions);
        SvAnalyticsManager::setUserData (appOptions->getValue (SettingsKeys::username).toString());

        SV_LOG_EVENT ({}, Criticality::info, "system_type")
            .withAdditionalData (juce::SystemStats::getOperatingSystemName())
            .post();

        // Let the options store settle its first burst of changes and save.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (zel::AppOptions::saveDelayMs + 500);

        SV_LOG_EVENT ({}, Criticality::info, "shutdown").post();

        std::cout << "Sonivault " << SONIVAULT_VERSION_STRING << " foundation services ran.\n"
                  << "  options: " << appOptions->getFile().getFullPathName() << "\n"
                  << "           " << userOptions->getFile().getFullPathName() << "\n"
                  << "  log:     " << dataFolder.getChildFile ("app.log").getFullPathName() << std::endl;
    }

    // The options stores are deleted (and saved) when the runtime shuts down.
    return 0;
}
