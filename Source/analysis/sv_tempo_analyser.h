#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

class SvLogger;

//==============================================================================
/** One tested tempo of a tempo analysis, and the form of the selected loop. */
struct TempoEvaluation
{
    int valid = 0;            ///< 1 when set
    float correlation = 0.0f; ///< best mean onset weight, 0 to 1; shown as the certainty
    float tempo = 0.0f;       ///< beats per minute
    float density = 0.0f;     ///< onsets per beat
    int swing = 0;            ///< percent, 0 to 100 (1/16 grid only)
    int misses = 0;           ///< onsets farther than 1/16 beat from the grid at the best phase
    int grid = 1;             ///< groove grid type, see getGridName()

    /** A correlation of at least 1, or no misses, at least 0.9875 and a tempo in 40..240. */
    bool isConclusive() const noexcept;
};

//==============================================================================
/**
    Decides whether an audio file is a loop or a one-shot and, for a loop, finds its tempo,
    groove grid, swing and how many onsets fall off the grid.

    Candidates come from the file's path, its duration (whole numbers of bars) and its note
    onsets; each is tested by correlating the onsets with grid templates. REX loops take their
    tempo from the file.

    One analyser per analysis thread; no locks inside. For each file call open(), then analyse();
    the results stay readable until the next open().
*/
class TempoAnalyser
{
public:
    TempoAnalyser();
    ~TempoAnalyser();

    /** Sets the logger (not owned; must outlive the analyser) and turns verbose off. */
    void setLogger (SvLogger* newLogger);

    /** Centres the tempo weighting on a tempo, with a tolerance of 0 to 1. */
    void setWeighting (float centreBpm, float tolerance);

    /** Opens a file. @returns an error text, empty on success. */
    juce::String open (const juce::String& path);

    /** Analyses the open file. @param hintBpm the expected tempo, 0 for none.
        @returns an error text, empty when a decision was made (isDone()).
    */
    juce::String analyse (int hintBpm);

    const TempoEvaluation& getResult() const noexcept { return result; }
    bool isDone() const noexcept { return done; }

    /** The open file's path, as given to open(). */
    const juce::String& getPath() const noexcept { return path; }

    /** The name of the format that decoded the open file; empty when no reader is open. */
    juce::String getFormatName() const;

    int getNumChannels() const noexcept { return numChannels; }
    juce::int64 getLengthInSamples() const noexcept { return lengthInSamples; }
    float getSampleRate() const noexcept { return sampleRate; }
    float getDuration() const noexcept { return duration; }

    /** The onset times of the last analysis, in seconds from the file start. */
    const std::vector<float>& getOnsets() const noexcept { return onsets; }

    /** "1/4", "1/8", "1/16", "1/8 triplet", "1/16 triplet", or "None" for any other type. */
    static juce::String getGridName (int gridType);

    //==============================================================================
    /** The positions within one beat (0 to 1) of a groove grid type, the 1/8 and 1/16 grids
        swung by a percentage; type 1 and unknown types have only the beat itself. */
    static std::vector<float> getGridPositions (int gridType, int swingPercent);

    /** How well onsets fit a grid: the best mean onset weight over the phase steps, and how
        many used onsets lie farther than 1/16 beat from the grid at that phase. */
    struct Correlation
    {
        float weight = 0.0f;
        int misses = 0;
    };

    /**
        Correlates the first onsetLimit onset times (seconds) with a grid at a tempo, shifting the
        grid through phaseSteps phases of one beat. Without positions every used onset misses;
        without onsets the weight is 0.
    */
    static Correlation correlate (const std::vector<float>& onsetTimes, float tempo,
                                  const std::vector<float>& positions, int phaseSteps, int onsetLimit);

    /** The weighting of a tempo, 0 to 1, highest at the weighting centre. */
    float getTempoWeight (float tempo) const noexcept;

    /** How well the open file's duration and sounding length fit whole bars of a tempo: 1 to 1.15. */
    float getDurationFit (float tempo) const noexcept;

    /** Seconds from the first sounding frame to the start of the final silence, as the last
        onset analysis found; 0 without sound. */
    float getSoundingLength() const noexcept;

    /** The formats files are opened with: JUCE's basic formats, then REX loops. */
    juce::AudioFormatManager& getFormatManager() noexcept;

    /** The lowest score a tested tempo must reach. */
    float minScore = 0.828f;

    /** Writes the detailed messages too (when a logger is set). */
    bool verbose = false;

private:
    struct Impl;

    void log (const juce::String& text) const;
    void logVerbose (const juce::String& text) const;
    void logWarning (const juce::String& text) const;
    void clearRunState();
    void analyseOnsets();
    void analyseFilenameAndDuration();
    std::vector<int> getOnsetShortlist();
    TempoEvaluation evaluate (int tempo) const;
    const TempoEvaluation& getEvaluation (int tempo);
    bool testCandidates (const std::vector<int>& candidates);
    void checkAliases();

    std::unique_ptr<Impl> impl;

    SvLogger* logger = nullptr;
    juce::String path;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    float sampleRate = 0.0f;
    float duration = 0.0f;
    std::vector<float> onsets;
    TempoEvaluation result;
    bool done = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoAnalyser)
};
