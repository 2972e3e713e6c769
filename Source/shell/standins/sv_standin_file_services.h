#pragma once

#include <browser/sv_browser_actions.h>

#include <atomic>

/*
    A stand-in for the content installer that the browser's item commands call.
    It does nothing and says so once in the log, so that a command that reaches it is seen in
    the log rather than silently lost.
*/

//==============================================================================
/** Stand-in content installer (its room: Source/import_formats): knows no installable content and
    installs nothing.
*/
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
