#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace solvar::assets
{

/** One dark look: charcoal panels, one warm accent, quiet light text. */
namespace palette
{
    const juce::Colour window { 0xff131416 };
    const juce::Colour panel { 0xff1c1e21 };
    const juce::Colour panelEdge { 0xff2b2e32 };
    const juce::Colour well { 0xff0d0e0f };
    const juce::Colour field { 0xff212121 };
    const juce::Colour control { 0xff2a2c30 };
    const juce::Colour controlLight { 0xff3a3d42 };
    const juce::Colour line { 0xff34373c };
    const juce::Colour bar { 0xff0f1012 };
    const juce::Colour text { 0xffc9ccd1 };
    const juce::Colour textDim { 0xff9a9ea6 };
    const juce::Colour textFaint { 0xff90949b };
    const juce::Colour accent { 0xffe89c4c };
    const juce::Colour accentDim { 0xff5a3f27 };
    const juce::Colour red { 0xffe5533f };
    const juce::Colour redDim { 0xff4a2320 };

    /** Scale ticks and unlit symbols: marks, never text. */
    const juce::Colour mark { 0xff4f535a };

    /** The ends of the window's and the panels' shading. */
    const juce::Colour windowTop = window.brighter (0.03f);
    const juce::Colour windowBottom = window.darker (0.1f);
    const juce::Colour panelTop = panel.brighter (0.04f);
    const juce::Colour panelBottom = panel.darker (0.08f);

    /** A pressed or switched-on control. */
    const juce::Colour controlRaised = control.brighter (0.1f);

    /** Every colour text is drawn in and every surface it is drawn on: at the
        window's smallest size each pair must keep a contrast of 4.5:1. Only
        the brightest text is drawn on raised controls. */
    const juce::Colour textColours[] = { text, textDim, textFaint, accent };
    const juce::Colour textSurfaces[] = { windowTop, windowBottom, panelTop, panelBottom, bar, well, field, control };
    const juce::Colour raisedSurfaces[] = { controlRaised, controlLight };
}

/** Where a painter is in a filmstrip. */
struct Frame
{
    int index = 0;
    int count = 1;

    float proportion() const { return count > 1 ? (float) index / (float) (count - 1) : 0.0f; }
};

/** Draws one frame into bounds given in logical pixels; the renderer scales
    the context for the double-size files, so every picture is drawn as
    vectors at its own resolution. */
using Painter = std::function<void (juce::Graphics&, juce::Rectangle<float>, Frame)>;

/** One image file: logical frame size, frame count, and pixel scale. */
struct ImageSpec
{
    juce::String fileName;
    int frameWidth = 0;
    int frameHeight = 0;
    int numFrames = 1;
    int scale = 1;
    Painter paint;

    int pixelWidth() const { return frameWidth * scale; }
    int pixelHeight() const { return frameHeight * numFrames * scale; }
};

using ImageList = std::vector<ImageSpec>;

/** Adds "name.png" and "name@2x.png". */
inline void addPair (ImageList& list, const juce::String& name, int width, int height, int frames, Painter painter)
{
    list.push_back ({ name + ".png", width, height, frames, 1, painter });
    list.push_back ({ name + "@2x.png", width, height, frames, 2, painter });
}

/** Adds one file under exactly this name, drawn at the given pixel scale. */
inline void addSingle (ImageList& list, const juce::String& fileName, int width, int height, int frames, int scale, Painter painter)
{
    list.push_back ({ fileName, width, height, frames, scale, painter });
}

/** Adds a file that exists only at double size. */
inline void addDoubleOnly (ImageList& list, const juce::String& name, int width, int height, int frames, Painter painter)
{
    list.push_back ({ name + "@2x.png", width, height, frames, 2, painter });
}

//==============================================================================
inline juce::Font uiFont (float height, bool bold = false, float kerning = 0.0f)
{
    juce::Font font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
    font.setExtraKerningFactor (kerning);
    return font;
}

/** Knob sweep: from the lower left over the top to the lower right, in the
    framework's angle convention (0 at twelve o'clock, clockwise). */
constexpr float sweepStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float sweepEnd = 0.75f * juce::MathConstants<float>::pi;

inline float sweepAngle (float proportion)
{
    return sweepStart + (sweepEnd - sweepStart) * proportion;
}

inline void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
                      juce::Colour colour, juce::Justification justification = juce::Justification::centred)
{
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, false);
}

/** A small upper-case caption, centred on x. */
inline void drawCaption (juce::Graphics& g, const juce::String& text, float centreX, float top,
                         juce::Colour colour = palette::textDim, float height = 8.5f)
{
    drawText (g, text, { centreX - 50.0f, top, 100.0f, height + 3.0f }, uiFont (height, true, 0.06f), colour);
}

inline void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to,
                       float thickness, juce::Colour colour)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

inline void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness, juce::Colour colour)
{
    juce::Path path;
    path.startNewSubPath (from);
    path.lineTo (to);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** A chevron pointing "down", "up", "left" or "right" inside area. */
inline void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, char direction, float thickness, juce::Colour colour)
{
    juce::Path path;
    const auto c = area.getCentre();
    const auto w = area.getWidth() * 0.5f, h = area.getHeight() * 0.5f;

    switch (direction)
    {
        case 'u': path.startNewSubPath (c.x - w, c.y + h * 0.5f); path.lineTo (c.x, c.y - h * 0.5f); path.lineTo (c.x + w, c.y + h * 0.5f); break;
        case 'l': path.startNewSubPath (c.x + w * 0.5f, c.y - h); path.lineTo (c.x - w * 0.5f, c.y); path.lineTo (c.x + w * 0.5f, c.y + h); break;
        case 'r': path.startNewSubPath (c.x - w * 0.5f, c.y - h); path.lineTo (c.x + w * 0.5f, c.y); path.lineTo (c.x - w * 0.5f, c.y + h); break;
        default:  path.startNewSubPath (c.x - w, c.y - h * 0.5f); path.lineTo (c.x, c.y + h * 0.5f); path.lineTo (c.x + w, c.y - h * 0.5f); break;
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

/** A soft round glow, for lamps and LEDs. */
inline void fillGlow (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    juce::ColourGradient glow (colour.withAlpha (alpha), centre, colour.withAlpha (0.0f), centre.translated (radius, 0.0f), true);
    g.setGradientFill (glow);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

/** A round body lit from above: lighter top, darker bottom. */
inline void fillDome (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour top, juce::Colour bottom)
{
    juce::ColourGradient body (top, centre.x, centre.y - radius, bottom, centre.x, centre.y + radius, false);
    g.setGradientFill (body);
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

} // namespace solvar::assets
