// The tag catalogue, which the search expressions fuzz target never hands to the expressions: its
// parts abort, so that reaching them shows up as a crash of the target.

#include <svsdk/sv_tag_manager.h>

#include <cstdlib>

svsdk::SvTag svsdk::TagManager::getTag (const juce::Uuid&) const { std::abort(); }
std::vector<juce::Uuid> svsdk::TagManager::getDescendantTags (const juce::Uuid&, int) const { std::abort(); }
std::vector<juce::Uuid> svsdk::TagManager::getAllTags() const { std::abort(); }
