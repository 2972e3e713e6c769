/*
 * Completes a set of replaceable functions with ones that ask the real keyboard, displays, account
 * and file choosers. withDefaults() works on a copy and tests each function for null, so an answer
 * the caller has already supplied is kept. The account and user-content defaults hold plain
 * pointers taken from the services, so those objects must outlive the returned environment. Both
 * chooser defaults go through launchChooser() and differ only in their flags and file pattern.
 */
#include "sv_preferences_page_environment.h"

#include <sync/sv_account_information.h>
#include <usercontent/sv_user_content.h>
#include <sync/sv_sync_ids.h>
#include <zel/zel_data_folders.h>

#include <memory>

namespace
{
/** Runs a JUCE chooser without blocking; the chooser lives until it has answered. */
void launchChooser (std::unique_ptr<juce::FileChooser> chooser, int flags,
                    PreferencesPageEnvironment::ChooserCallback onChosen)
{
    // launchAsync() returns while the dialog is still open. Ownership therefore leaves the
    // unique_ptr here, or the chooser would be destroyed at the end of this function; from now on
    // the callback has to free it.
    auto* raw = chooser.release();
    raw->launchAsync (flags,
                      [raw, onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
                      {
                          const auto results = finished.getResults();
                          const auto chosen = results.isEmpty() ? juce::File() : results.getFirst();

                          // The chooser is deleted after its callback has returned.
                          juce::MessageManager::callAsync ([raw] { delete raw; });

                          // An empty std::function throws when called, so a caller that wants no
                          // answer may pass null.
                          if (onChosen != nullptr)
                              onChosen (chosen);
                      });
}
} // namespace

PreferencesPageEnvironment PreferencesPageEnvironment::withDefaults (const SystemContext& services) const
{
    auto environment = *this;

    if (environment.isAltDown == nullptr)
        environment.isAltDown = [] { return juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown(); };

    if (environment.getDisplaysUserArea == nullptr)
        environment.getDisplaysUserArea = []
        {
            juce::Rectangle<int> area;

            // Displays at 0,0 of 1920x1040 and at 1920,0 of 1280x984 give 0,0 3200x1040, so the
            // result can contain areas that no display shows. Without displays it stays empty.
            for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
                area = area.isEmpty() ? display.userArea : area.getUnion (display.userArea);

            return area;
        };

    if (environment.hasBetaFeatures == nullptr)
    {
        // Only the pointer is captured and the property is read on each call, so a later change of
        // the account record is seen. Without a record the answer is false.
        auto* account = services.accountInformation;
        environment.hasBetaFeatures = [account]
        { return account != nullptr && account->getProperty (SyncIds::beta_features).toString() == "true"; };
    }

    if (environment.chooseFolder == nullptr)
        environment.chooseFolder = [] (const juce::String& title, const juce::File& start, ChooserCallback onChosen)
        {
            launchChooser (std::make_unique<juce::FileChooser> (title, start, "*"),
                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                           std::move (onChosen));
        };

    if (environment.chooseFile == nullptr)
        environment.chooseFile = [] (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                     ChooserCallback onChosen)
        {
            launchChooser (std::make_unique<juce::FileChooser> (title, start, patterns),
                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           std::move (onChosen));
        };

    if (environment.findRootOverlap == nullptr)
    {
        // Without a user-content object each path counts as unrelated.
        auto* userContent = services.userContent;
        environment.findRootOverlap = [userContent] (const juce::String& path)
        { return userContent != nullptr ? userContent->findRootOverlap (path) : (int)UserContent::pathUnrelated; };
    }

    if (environment.getAccountFolder == nullptr)
        environment.getAccountFolder = [] { return zel::getEnvironmentDataFolder ({}, {}, true); };

    return environment;
}
