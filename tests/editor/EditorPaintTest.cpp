/*
 * Paints the plugin editor into off-screen images and checks what a paint changes: the labels, the
 * A/B switch, which child components are attached or visible, and the pixels below a short window.
 * The tests change the processor or the editor's components first and paint next, because the
 * paint is what carries that state into the interface. A first paint also adds components, so
 * tests that need the finished editor paint once before they look. The last test renders both
 * window heights and saves them as PNG files.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace editor_testing;

namespace
{
// The snapshot is painted before the call returns, so callers can check the effects of a paint
// right away, and several ignore the image. The scale multiplies the pixel size: a width of 1085
// at 2.0 gives 2170.
juce::Image paintEditor (SolvarAudioProcessorEditor& editor, float scale = 1.0f)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
}

// Returns void because a failing ASSERT macro leaves the function with a plain return. Such a
// failure ends this helper, not the test that called it.
void writePng (const juce::Image& image, const juce::String& fileName)
{
    const auto dir = juce::File (SOLVAR_TEST_OUTPUT_DIR);
    ASSERT_TRUE (dir.createDirectory());
    auto file = dir.getChildFile (fileName);
    // FileOutputStream appends to an existing file, so an image from an earlier run has to go
    // first.
    file.deleteFile();

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

TEST (EditorPaint, RepaintShowsTheActiveSlotsNamesWithoutRunningTheirCallbacks)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    int styleTextChanges = 0;

    // The first paint installs the style label's own callback, so the counter can only take its
    // place afterwards.
    paintEditor (*editor);
    editor->styleLabel.onTextChange = [&] { ++styleTextChanges; };

    processor.presetNameB = "Drum Bus";
    processor.styleNameB = "SMOOTH";
    processor.activePreset = 1;
    paintEditor (*editor);
    // Set again so that the counter is there for the switch back to slot A, whatever the last
    // paint left in onTextChange.
    editor->styleLabel.onTextChange = [&] { ++styleTextChanges; };

    EXPECT_TRUE (editor->abSwitch.getToggleState());
    EXPECT_EQ (editor->presetLabel.getText(), "Drum Bus");
    EXPECT_EQ (editor->styleLabel.getText(), "SMOOTH");

    processor.activePreset = 0;
    paintEditor (*editor);

    EXPECT_FALSE (editor->abSwitch.getToggleState());
    EXPECT_EQ (editor->presetLabel.getText(), processor.presetNameA);
    EXPECT_EQ (editor->styleLabel.getText(), processor.styleNameA);
    EXPECT_EQ (styleTextChanges, 0);
    // Showing slot A must not write its style name into slot B.
    EXPECT_EQ (processor.styleNameB, "SMOOTH");
}

TEST (EditorPaint, FirstPaintAddsTheStyleLabelAndTheShortWindowsStrip)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);

    EXPECT_EQ (editor->styleLabel.getParentComponent(), nullptr);
    EXPECT_EQ (editor->bottomRowImage.getParentComponent(), nullptr);

    paintEditor (*editor);

    EXPECT_EQ (editor->styleLabel.getParentComponent(), editor.get());
    EXPECT_TRUE (editor->styleLabel.isVisible());
    EXPECT_TRUE (editor->styleLabel.isAlwaysOnTop());
    EXPECT_EQ (editor->bottomRowImage.getParentComponent(), editor.get());
    EXPECT_TRUE (editor->bottomRowImage.isVisible());
    // 443 + 29 = 472, so the strip ends exactly at the bottom of the short window.
    EXPECT_EQ (editor->bottomRowImage.getBounds(), juce::Rectangle<int> (0, 443, 1085, 29));

    // The strip covers the xRatio speed selector, which would show through.
    EXPECT_GT (editor->getIndexOfChildComponent (&editor->bottomRowImage),
               editor->getIndexOfChildComponent (&editor->xRatioSpeedButton));

    // The toggle sends no notification, so the tall height is set by hand.
    editor->showStyleEditorButton.setToggleState (true, juce::dontSendNotification);
    editor->setSize (1085, 668);
    paintEditor (*editor);
    EXPECT_FALSE (editor->bottomRowImage.isVisible());
}

TEST (EditorPaint, DrawsNothingWhileTheAboutBoxIsOpen)
{
    SolvarAudioProcessor processor;
    set (processor, "showStyleEditorParam", 1.0f);
    OpenEditor editor (processor);
    paintEditor (*editor);

    editor->aboutBox.setVisible (true);
    paintEditor (*editor);
    EXPECT_FALSE (editor->showStyleEditorButton.isVisible());
    EXPECT_FALSE (editor->styleLabel.isVisible());

    editor->aboutBox.setVisible (false);
    paintEditor (*editor);
    EXPECT_TRUE (editor->showStyleEditorButton.isVisible());
    EXPECT_TRUE (editor->styleLabel.isVisible());
}

TEST (EditorPaint, ShortWindowBlacksOutTheLowerPanel)
{
    SolvarAudioProcessor processor;
    OpenEditor editor (processor);
    editor->setSize (1085, 668); // a fixed-size host keeps the tall window with the style controls hidden
    const auto image = paintEditor (*editor);

    // The points lie just below the 472 rows of the short window, at both edges and in between.
    // The pixel is made opaque before the comparison, so only its colour counts.
    for (auto [x, y] : { std::pair { 0, 473 }, std::pair { 700, 478 }, std::pair { 1084, 480 } })
        EXPECT_EQ (image.getPixelAt (x, y).withAlpha (1.0f), juce::Colour (0xFF000000)) << x << ", " << y;
}

// A processor that has run a second of silence, so the meter source has its
// channels and the meter has settled.
void runSilence (SolvarAudioProcessor& processor)
{
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Integer division gives 93 blocks: 93 * 512 = 47616 samples, or 0.992 s.
    for (int i = 0; i < 48000 / 512; ++i)
    {
        // processBlock works in place, so whatever it left in the buffer would otherwise be the
        // next block's input.
        buffer.clear();
        processor.processBlock (buffer, midi);
    }
}

// Renders the editor into PNG files under the build folder; docs/editor.png
// is a copy of the tall one (the README gives the command).
TEST (EditorScreenshot, RendersTallAndShortWindows)
{
    {
        SolvarAudioProcessor processor;
        set (processor, "showStyleEditorParam", 1.0f);
        runSilence (processor);
        OpenEditor editor (processor);
        paintEditor (*editor); // first paint adds the style label
        // Lets pending messages and timers run between the two paints, so the saved image shows
        // the editor after its first updates.
        testing_support::pumpMessages (20);

        const auto tall = paintEditor (*editor);
        EXPECT_EQ (tall.getWidth(), 1085);
        EXPECT_EQ (tall.getHeight(), 668);
        writePng (tall, "editor-tall.png");

        const auto tallDouble = paintEditor (*editor, 2.0f);
        EXPECT_EQ (tallDouble.getWidth(), 2170);
        writePng (tallDouble, "editor-tall@2x.png");
    }
    {
        // showStyleEditorParam keeps its default here, which opens the 472 pixel window.
        SolvarAudioProcessor processor;
        runSilence (processor);
        OpenEditor editor (processor);
        paintEditor (*editor);
        testing_support::pumpMessages (20);

        const auto shortWindow = paintEditor (*editor);
        EXPECT_EQ (shortWindow.getHeight(), 472);
        writePng (shortWindow, "editor-short.png");
    }
}
} // namespace
