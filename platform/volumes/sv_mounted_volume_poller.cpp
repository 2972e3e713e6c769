#include "sv_mounted_volume_poller.h"

#include <fstream>
#include <sstream>

SvMountedVolumePoller::SvMountedVolumePoller (std::function<void()> onMountsChanged,
                                              const juce::File& mountTable, int intervalMs)
    : callback (std::move (onMountsChanged)), table (mountTable), lastReading (readTable())
{
    startTimer (intervalMs);
}

SvMountedVolumePoller::~SvMountedVolumePoller()
{
    stopTimer();
}

void SvMountedVolumePoller::checkNow()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto reading = readTable();

    if (reading == lastReading)
        return;

    lastReading = std::move (reading);

    if (callback != nullptr)
        callback();
}

void SvMountedVolumePoller::timerCallback()
{
    checkNow();
}

std::string SvMountedVolumePoller::readTable() const
{
    // Files below /proc report a size of 0, so the table is read as a stream to its end rather
    // than by its announced length.
    std::ifstream in (table.getFullPathName().toStdString(), std::ios::binary);
    std::ostringstream contents;

    if (in)
        contents << in.rdbuf();

    return contents.str();
}
