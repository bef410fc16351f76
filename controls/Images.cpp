/*
 * Turns file names into built-in images and picks the normal or double-size one. A name becomes a
 * resource identifier, the resource is decoded through juce::ImageCache, and a failed lookup
 * passes on as an invalid image that the drawing code has to test for.
 */
#include "controls/Images.h"

#include <BinaryData.h>

juce::String imageResourceName (const juce::String& fileName)
{
    return fileName.removeCharacters ("@-").replaceCharacter ('.', '_');
}

juce::Image loadImage (const char* fileName)
{
    if (fileName == nullptr || *fileName == 0)
        return {};

    const auto identifier = imageResourceName (fileName);
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (identifier.toRawUTF8(), size))
        if (size > 0)
            return juce::ImageCache::getFromMemory (data, size);

    return {};
}

juce::String doubleSizeFileName (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');

    if (dot < 0)
        return fileName + "@2x";

    return fileName.substring (0, dot) + "@2x" + fileName.substring (dot);
}

float physicalPixelScaleOf (juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor();
}

bool wantsDoubleSizeImages (float physicalPixelScale) noexcept
{
    return physicalPixelScale >= 1.1f;
}

bool wantsDoubleSizeImages (juce::Graphics& g)
{
    return wantsDoubleSizeImages (physicalPixelScaleOf (g));
}

const juce::Image& KeptImage::get()
{
    if (! image.isValid())
        image = loadImage (fileName.toRawUTF8());

    return image;
}

// With doubleOnly the given name goes to twice unchanged, with no "@2x" added, and normal keeps an
// empty name that get() never asks for.
KeptImagePair::KeptImagePair (const juce::String& normalFileName, bool doubleOnly)
    : normal (doubleOnly ? juce::String() : normalFileName),
      twice (doubleOnly ? normalFileName : doubleSizeFileName (normalFileName)),
      onlyDouble (doubleOnly)
{
}

const juce::Image& KeptImagePair::get (bool doubleSize)
{
    return (doubleSize || onlyDouble) ? twice.get() : normal.get();
}
