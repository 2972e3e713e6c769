#pragma once

#include <ui/sv_browser_actions.h>

#include <atomic>

/*
    Stand-ins for the purchases and the content installer that the browser's item commands call.
    Each does nothing and says so once in the log, so that a command that reaches one is seen in
    the log rather than silently lost.
*/

//==============================================================================
/** Stand-in purchase manager: buys nothing, sells no points. */
class StandinPurchaseActionManager : public PurchaseActionManager
{
public:
    StandinPurchaseActionManager() = default;

    void purchaseItems (const std::vector<CloudItemLite>& items, const juce::Uuid& purchaseId) override;
    void buyPoints() override;

private:
    JUCE_DECLARE_NON_COPYABLE (StandinPurchaseActionManager)
};

//==============================================================================
/** Stand-in content installer: knows no installable content and installs nothing. */
class StandinContentFileInstaller : public ContentFileInstaller
{
public:
    StandinContentFileInstaller() = default;

    juce::StringArray installContentFile (const CloudItem& item) override;
    bool isInstallable (const CloudItem&) const override { return false; }

private:
    std::atomic<bool> toldOnce{false}; // installs run per item on a worker: one line, not thousands

    JUCE_DECLARE_NON_COPYABLE (StandinContentFileInstaller)
};
