#pragma once

#include <testmode/sv_startup_proof.h>

class MainContentComponent;

//==============================================================================
/** The program's side of the timed start: the sample browser of the main content. Message
    thread only; the content must outlive the host.
*/
class ProgramStartupProofHost : public StartupProof::Host
{
public:
    explicit ProgramStartupProofHost (MainContentComponent& contentToWatch) : content (contentToWatch) {}

    double getBrowserFirstPaintTime() override;

private:
    MainContentComponent& content;
};
