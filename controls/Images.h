#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Built-in images, looked up by file name at run time, so a control draws
// nothing (rather than failing to build or crashing) when an image is missing.

// "knob_big_arrow_94px@2x.png" -> "knob_big_arrow_94px2x_png": the binary
// resource identifier of a file name.
juce::String imageResourceName (const juce::String& fileName);

// Decodes (or fetches from juce::ImageCache) the built-in image of that file
// name; an invalid image when there is none.
juce::Image loadImage (const char* fileName);

// "a.png" -> "a@2x.png".
juce::String doubleSizeFileName (const juce::String& fileName);

// Physical pixels per logical pixel of the surface a Graphics paints on.
float physicalPixelScaleOf (juce::Graphics& g);

// The double-size images are drawn from a physical scale of 1.1 upwards.
bool wantsDoubleSizeImages (float physicalPixelScale) noexcept;
bool wantsDoubleSizeImages (juce::Graphics& g);

// Holds one decoded image for as long as its owner lives. juce::ImageCache
// forgets images nobody references after a few seconds, and re-decoding the
// big filmstrips would stall the UI; holding the reference keeps them.
// A missing image is looked up again on the next use.
class KeptImage
{
public:
    explicit KeptImage (juce::String fileNameToUse) : fileName (std::move (fileNameToUse)) {}

    const juce::Image& get();
    const juce::String& getFileName() const noexcept { return fileName; }

private:
    juce::String fileName;
    juce::Image image;
};

// A normal image and its "@2x" twin; get() picks by the painting context.
class KeptImagePair
{
public:
    // doubleOnly: the file exists only at double size and is always used.
    explicit KeptImagePair (const juce::String& normalFileName, bool doubleOnly = false);

    const juce::Image& get (bool doubleSize);
    const juce::Image& get (juce::Graphics& g) { return get (wantsDoubleSizeImages (g)); }

private:
    KeptImage normal, twice;
    bool onlyDouble;
};
