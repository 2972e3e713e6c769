/*
 * Answers with the sample browser's own figure, or 0.0 while no browser exists.
 */
#include "sv_startup_proof_host.h"

#include "sample_browser.h"
#include "sv_main_content_component.h"

double ProgramStartupProofHost::getBrowserFirstPaintTime()
{
    auto* browser = content.getServices().sampleBrowser.get();
    return browser != nullptr ? browser->getFirstPaintTime() : 0.0;
}
