#pragma once

#include "sv_deep_tagger.h"
#include "sv_uc_analysis_pool.h"

#include <analysis/sv_feature_classifier.h>
#include <analysis/sv_feature_summaries.h>
#include <analysis/sv_pitch_analyser.h>
#include <analysis/sv_tempo_analyser.h>
#include <foundation/z_file_logger.h>

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class BulkTaggerRuleList;
class BulkTaggerRules;
class UcRulesLoader;

namespace SvAnalysis
{
class FeatureAnalyser;
}

namespace svsdk
{
class TagManager;
}

//==============================================================================
/** True when the data's features come from the current analyser version (feature 4 equals 0.21
    in single precision), so they need not be measured again.
*/
bool hasCurrentFeatures (const ArchivedItemData& data);

/** Erases every listed tag from the data's tag set. */
void removeTags (ArchivedItemData& data, const std::vector<juce::Uuid>& tags);

/** The measured values that items also carry as "audio_" attributes, by attribute name; the
    swing and rhythmic density only with includeRhythm (for loops). Values keep their type.
*/
std::map<juce::String, juce::var> featuresToAttributes (const SvAnalysis::AnalysisResultMap& features,
                                                        bool includeRhythm);

//==============================================================================
/**
    Builds a classifier's input vector from a feature map: first a one-hot block for each binned
    feature in the classifier's order, then one value per plain feature, where a group name
    ("MFCCs", "Chroma stddev", ...) stands for its range of feature ids.
*/
class FeatureVectorBuilder
{
public:
    /** Reads the classifier's feature lists; names that are neither a group (ignoring case) nor
        an exact feature name are skipped.
    */
    void configure (const FeatureClassifier& classifier);

    /** @throws std::runtime_error "missing feature " + name for a feature the map lacks. */
    std::vector<float> build (const SvAnalysis::AnalysisResultMap& features) const;

    int getInputSize() const noexcept { return inputSize; }
    const std::vector<int>& getPlainIds() const noexcept { return plainIds; }

private:
    std::vector<int> plainIds;
    std::vector<BinnedFeature> binnedFeatures;
    int inputSize = 0;
};

//==============================================================================
/** Tags from the instrument, format and user rules matched against the item's path. */
class InstrumentDeepTagger : public DeepTagger
{
public:
    /** @param rules the instrument rule list, not owned; null leaves the tagger uninitialised */
    explicit InstrumentDeepTagger (const BulkTaggerRuleList* rules);
    ~InstrumentDeepTagger() override;

    bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) override;
    juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                      ArchivedItemData& data) override;

private:
    std::unique_ptr<BulkTaggerRules> rules;
};

//==============================================================================
/** Key tags: from the file name's key rules when they name a key, else from key analysis. */
class KeyDeepTagger : public DeepTagger
{
public:
    KeyDeepTagger (svsdk::TagManager& tagManager, const BulkTaggerRuleList& keyRules);
    ~KeyDeepTagger() override;

    bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) override;
    juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                      ArchivedItemData& data) override;

    /** The children of the key category, read once when the tagger was made. */
    const std::vector<juce::Uuid>& getKeyTags() const noexcept { return keyTags; }

    /** The key tags named by a root note ("A", "C#", "Db", ...). */
    const std::vector<juce::Uuid>& getValidKeyTags() const noexcept { return validKeyTags; }

private:
    svsdk::TagManager& tagManager;
    SvDebugLogger logger{"KeyDeepTagger"};
    SvAnalysis::PitchAnalyser analyser;
    std::unique_ptr<BulkTaggerRules> rules;
    std::vector<juce::Uuid> keyTags, validKeyTags;
    std::map<juce::Uuid, juce::String> keyTagNames;
};

//==============================================================================
/** The loop or one-shot tag and, for loops, the tempo, swing and rhythmic density. */
class BPMDeepTagger : public DeepTagger
{
public:
    BPMDeepTagger();
    ~BPMDeepTagger() override;

    bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) override;
    juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                      ArchivedItemData& data) override;

private:
    SvDebugLogger logger{"Audio Analyzer Tagger"};
    TempoAnalyser analyser;
};

//==============================================================================
/** The measured audio features, and the "audio_" attributes made from them. */
class FeatureDeepTagger : public DeepTagger
{
public:
    /** @param analyser the analyser's own feature extractor, not owned */
    explicit FeatureDeepTagger (SvAnalysis::FeatureAnalyser& analyser);
    ~FeatureDeepTagger() override;

    bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) override;
    juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                      ArchivedItemData& data) override;

private:
    SvAnalysis::FeatureAnalyser& featureAnalyser;
    SvDebugLogger logger{"Audio Feature Analyser"};
};

//==============================================================================
/** The tag catalogue's hash of a uuid: h = h * 101 + byte, over its 16 bytes. */
struct CatalogueUuidHash
{
    size_t operator() (const juce::Uuid& uuid) const noexcept;
};

//==============================================================================
/**
    Instrument tags from the instrument classifier network, run on the file's features.

    Built once per analyser; its tables do not change afterwards.
*/
class AIDeepTagger : public DeepTagger
{
public:
    /** Loads the classifier and the label file and builds the label, ancestor and skip tables.
        @throws std::runtime_error when the model, its meta file or the labels cannot be loaded
    */
    AIDeepTagger (SvAnalysis::FeatureAnalyser& analyser, svsdk::TagManager& tagManager,
                  const juce::String& modelPath, const juce::String& labelPath, const juce::String& name);

    /** The same with a classifier of the caller's (tests drive the acceptance rules with one). */
    AIDeepTagger (SvAnalysis::FeatureAnalyser& analyser, svsdk::TagManager& tagManager,
                  std::unique_ptr<FeatureClassifier> classifier, const juce::String& labelPath);
    ~AIDeepTagger() override;

    bool accepts (const CloudItem& item, const juce::String& path, juce::uint64 flags) override;
    juce::String tag (const CloudItem& item, const juce::String& path, juce::uint64 flags,
                      ArchivedItemData& data) override;

    /** Upper case, keeping only space, digits, A to Z and the hyphen. */
    static juce::String normaliseLabel (const juce::String& text);

    /** The instrument names the classifier must not judge, in order. */
    static const juce::StringArray& getSkipNames();

    const std::map<juce::String, juce::Uuid>& getLabelMap() const noexcept { return labelMap; }
    const std::vector<juce::Uuid>& getSkipTags() const noexcept { return skipTags; }

private:
    void loadLabels (const juce::String& labelPath);

    SvAnalysis::FeatureAnalyser& featureAnalyser;
    svsdk::TagManager& tagManager;
    std::unique_ptr<FeatureClassifier> classifier;
    FeatureVectorBuilder builder;
    SvDebugLogger logger{"AI Analyser"};
    std::vector<juce::Uuid> instrumentTags;
    std::vector<juce::Uuid> skipTags;
    std::map<juce::String, juce::Uuid> labelMap;
    std::unordered_map<juce::Uuid, std::vector<juce::Uuid>, CatalogueUuidHash> ancestorMap;
};

//==============================================================================
/** The makers of every analyser's chain, in order: instrument rules, key, tempo, features and
    the instrument classifier, whose files are "model.pb" and "tags.xml" in classifierFolder.
    The tag manager and the rules must outlive the pool.
*/
std::vector<UcAnalysisPool::DeepTaggerMaker> makeDeepTaggerChain (svsdk::TagManager& tagManager,
                                                                  const UcRulesLoader& rules,
                                                                  const juce::File& classifierFolder);

/** "classifiers/instruments" in the shared asset folder. */
juce::File getInstrumentClassifierFolder();
