#include "editor_session.h"

// Stand-ins for the session's mixdown operations until their own source file is in. The job
// class is only given a body so that the stand-in can hand back an empty one.
class SessionMixJob
{
};

std::unique_ptr<SessionMixJob> EditorSession::createMixJob()
{
    mixNotified = false;
    return nullptr;
}

bool EditorSession::acceptMixJob (SessionMixJob*)
{
    return false;
}

bool EditorSession::isMixReady() const
{
    return false;
}

juce::Range<double> EditorSession::getMixRange() const
{
    return {};
}

void EditorSession::clearRenderedAudio()
{
    dropRenderedAudio();
}

EditorAudio::Ptr EditorSession::getMixWithGain (float)
{
    return {};
}

EditorAudio::Ptr EditorSession::getNormalisedMix()
{
    return {};
}

juce::String EditorSession::getExportBaseName() const
{
    return "audio";
}
