/*
 * Turns drawing specs into PNG files, one per spec. writeImages walks the list from makeImageTable
 * and has renderImage paint the frames of a spec into one vertical strip in memory. The first
 * failed encode or write ends the run, and files written before it stay on disk.
 */
#include "ImageTable.h"

namespace solvar::assets
{

ImageList makeImageTable()
{
    ImageList list;
    addKnobImages (list);
    addButtonImages (list);
    addDisplayImages (list);
    addPanelImages (list);
    return list;
}

juce::Image renderImage (const ImageSpec& spec)
{
    juce::Image image (juce::Image::ARGB, spec.pixelWidth(), spec.pixelHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto frameBounds = juce::Rectangle<float> ((float) spec.frameWidth, (float) spec.frameHeight);

    for (int index = 0; index < spec.numFrames; ++index)
    {
        juce::Graphics::ScopedSaveState state (g);
        const auto top = index * spec.frameHeight * spec.scale;
        // The clip is set in strip pixels, so it must precede the transform; with 48 px frames at
        // scale 2, frame 3 owns rows 288 to 383.
        g.reduceClipRegion (0, top, spec.pixelWidth(), spec.frameHeight * spec.scale);
        g.addTransform (juce::AffineTransform::scale ((float) spec.scale).translated (0.0f, (float) top));
        spec.paint (g, frameBounds, { index, spec.numFrames });
    }

    return image;
}

bool writeImages (const juce::File& folder)
{
    for (auto& spec : makeImageTable())
    {
        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;
        if (! format.writeImageToStream (renderImage (spec), png))
            return false;

        if (! folder.getChildFile (spec.fileName).replaceWithData (png.getData(), png.getDataSize()))
            return false;
    }

    return true;
}

} // namespace solvar::assets
