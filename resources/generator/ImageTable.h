#pragma once

#include "DrawingHelpers.h"

namespace solvar::assets
{

void addKnobImages (ImageList& list);
void addButtonImages (ImageList& list);
void addDisplayImages (ImageList& list);
void addPanelImages (ImageList& list);

/** Every image file the plug-in embeds. */
ImageList makeImageTable();

/** Draws every frame of one file into a fresh ARGB image. */
juce::Image renderImage (const ImageSpec& spec);

/** Renders and writes every image as PNG; false if a file fails. */
bool writeImages (const juce::File& folder);

} // namespace solvar::assets
