#pragma once

#include "sv_sidebar_inner.h"

//==============================================================================
/*
    Stand-ins for the four panels of the properties sidebar's frame, under the names and with
    the calls the frame makes of them; they show only what tells the frame working. The real
    panels replace this file (and its .cpp): the frame includes it from its .cpp only.

    What the frame asks of each panel (message thread):
      FilanameAndWaveformComponent (const SystemContext&, PropertiesSidebar::SidebarInner&)
          setItems (std::vector<CloudItem>), rebuild()
      AudioAttributesComponent (const SystemContext&), a VerticalLayout::VariableHeightItem
          setItems (std::vector<CloudItem>), setAttributes (std::vector<AttributeValues>),
          setTempoCallback (std::function<void (double)>)
      FileInformationComponent (const SystemContext&)
          setItems (std::vector<CloudItem>)
      SvTagManagerView (const SystemContext&)
*/

/** Stand-in for the filename and waveform header: the selection's count on the header colour. */
class FilanameAndWaveformComponent : public juce::Component
{
public:
    FilanameAndWaveformComponent (const SystemContext& services, PropertiesSidebar::SidebarInner& owner);

    void setItems (std::vector<CloudItem> newItems) { items = std::move (newItems); }
    const std::vector<CloudItem>& getItems() const noexcept { return items; }

    /** Repaints with the items set last. */
    void rebuild();

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::vector<CloudItem> items;
    juce::String itemName;
};

/** Stand-in for the audio attributes view: a titled panel listing how many records it holds. */
class AudioAttributesComponent : public juce::Component, public VerticalLayout::VariableHeightItem
{
public:
    explicit AudioAttributesComponent (const SystemContext& services);

    void setItems (std::vector<CloudItem> newItems);
    void setAttributes (std::vector<AttributeValues> newAttributes);
    void setTempoCallback (std::function<void (double)> callback) { onBpmEntered = std::move (callback); }

    const std::vector<CloudItem>& getItems() const noexcept { return items; }
    const std::vector<AttributeValues>& getAttributeRecords() const noexcept { return attributes; }
    const std::function<void (double)>& getTempoCallback() const noexcept { return onBpmEntered; }

    int getHeightForWidth (int width) override;

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::vector<CloudItem> items;
    std::vector<AttributeValues> attributes;
    std::function<void (double)> onBpmEntered;
};

/** Stand-in for the file information view: a titled panel naming the one selected file. */
class FileInformationComponent : public juce::Component
{
public:
    explicit FileInformationComponent (const SystemContext& services);

    void setItems (std::vector<CloudItem> newItems);
    const std::vector<CloudItem>& getItems() const noexcept { return items; }

    /** @internal */
    void paint (juce::Graphics& g) override;

private:
    std::vector<CloudItem> items;
};
