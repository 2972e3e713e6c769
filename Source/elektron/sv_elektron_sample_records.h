#pragma once

#include "sv_elektron_drive_entry.h"

#include <cstdint>
#include <vector>

/** The outcome of writing a local file to the sample drive. */
struct SampleWriteResult
{
    /** The file was written and then found on the device. */
    bool ok = false;
    /** The device's hash and size of the written sample. */
    std::uint32_t hash = 0;
    std::uint32_t size = 0;
    /** The drive path written; empty on failure. */
    juce::String devicePath;
    /** What failed; empty on success and on a cancelled write. */
    juce::String error;
};

/** Which RAM slot a sample can go to. */
struct RamSlotChoice
{
    enum Status : int
    {
        alreadyInRam = 0, ///< slot holds the sample
        emptySlot = 1,    ///< slot is the first empty one (only when empty slots were preferred)
        unusedSlot = 2,   ///< slot is the first one the project does not use
        allUsed = 3,      ///< every slot holds a sample in use; slot 0
        unavailable = 4   ///< the RAM list could not be read, or the worker is stopping; slot -1
    };

    int status = unavailable;
    /** The device's slot number, from 1. */
    int slot = -1;
};

/** A sample this program uploaded, remembered so that only its own uploads are cleaned up. */
struct RecentUpload
{
    juce::String devicePath;
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    /** Milliseconds since 1970 when it was recorded. */
    juce::int64 time = 0;
};

/** One RAM slot of the device. */
struct RamEntry
{
    /** The drive file holding the slot's sample: empty path when the slot is empty or the file was
        not found; no device when the slot is empty.
    */
    ElektronDriveEntry sample;
    /** 0 for an empty slot. */
    std::uint32_t size = 0;
    std::uint32_t hash = 0;
    /** The current project uses the slot. */
    bool used = false;
    /** From 1. */
    int slot = 0;
};

/** One track of the device. */
struct TrackEntry
{
    /** From 0. */
    int track = 0;
    /** The drive file assigned to the track; the invalid entry when none was found. */
    ElektronDriveEntry sample;
    /** 0 when no file was found. */
    std::uint32_t size = 0;
    /** The RAM slot the track plays; 0 when no file was found. */
    int slot = 0;
};

/** One scan of the device's tracks and RAM. The default value is the empty, invalid scan. */
struct SampleUsageInfo
{
    std::vector<TrackEntry> tracks;
    /** In slot order. */
    std::vector<RamEntry> ram;
    bool valid = false;
    /** The device's two figures of its sample storage; 0 when it gave none, -1 in an invalid scan. */
    juce::int64 storageFirst = -1;
    juce::int64 storageSecond = -1;
};

/** Where a drive sample is used. */
struct SampleUsage
{
    std::vector<int> ramSlots;
    std::vector<int> tracks;
};

/** A byte count for the RAM rows: "999", "1.0 KB", "15 KB", "1.0 MB", "1.0 GB". */
juce::String formatSampleSize (juce::int64 bytes);
