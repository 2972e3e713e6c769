#include "sv_uc_analysis_pool.h"

juce::String getAnalysisStatusText (UcAnalysisStatus status)
{
    switch (status)
    {
        case UcAnalysisStatus::cancelled:
            return "cancelled";
        case UcAnalysisStatus::fileReadError:
            return "file read error";
        case UcAnalysisStatus::fileNotFound:
            return "file not found";
        case UcAnalysisStatus::restoredFromArchive:
            return "restored from archive";
        case UcAnalysisStatus::completed:
            return "completed";
        case UcAnalysisStatus::invalid:
        default:
            return "invalid";
    }
}
