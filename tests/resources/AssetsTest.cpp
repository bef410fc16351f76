/*
 * Checks the impulse responses and images embedded in the binary, and the contrast of the colours
 * used to draw captions. Two tables, impulseCases and imageCases, state what must be embedded; a
 * file name from them is turned into a resource identifier, fetched as bytes and decoded by JUCE,
 * and the tests measure the result. The same tables are compared with the full list of embedded
 * files, so adding, renaming or removing an asset means changing its row as well. The colour tests
 * read the generator's palette directly and need no resource.
 */
#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include "resources/generator/DrawingHelpers.h"

#include <complex>
#include <set>

namespace
{
    // The identifier juceaide gives a file: "@" and "-" dropped, "." to "_".
    juce::String resourceIdentifier (const juce::String& fileName)
    {
        // Because characters are dropped, two file names can end up with one identifier: "a-b.png"
        // and "ab.png" both give "ab_png".
        return fileName.removeCharacters ("@-").replaceCharacter ('.', '_');
    }

    // Returns a copy of the resource's bytes, or an empty block if the name is unknown. Callers
    // notice a missing file by its size of 0 or by the decoding that fails afterwards.
    juce::MemoryBlock namedResource (const juce::String& fileName)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceIdentifier (fileName).toRawUTF8(), size);
        if (data == nullptr)
            return {};
        return { data, (size_t) size };
    }

    //==========================================================================
    struct ImpulseCase
    {
        const char* fileName;
        double sampleRate;
        int numFrames;
        // Whole file, header included. A mono 24-bit frame takes 3 bytes, and these files hold 80
        // bytes besides the samples, plus one pad byte when the sample data has an odd length. For
        // tone48.wav that is 4402 * 3 + 80 = 13286; for tone44.wav it is 4915 * 3 + 80 + 1 =
        // 14826.
        int fileBytes;
    };

    const ImpulseCase impulseCases[] = {
        { "tone44.wav", 44100.0, 4915, 14826 },  { "tone48.wav", 48000.0, 4402, 13286 },
        { "tone88.wav", 88200.0, 5611, 16914 },  { "tone96.wav", 96000.0, 5761, 17364 },
        { "tone176.wav", 176400.0, 6121, 18444 }, { "tone192.wav", 192000.0, 7181, 21624 }
    };

    // Stays at zeros with no samples if the file cannot be opened, so the comparisons with the
    // table fail instead of the loader.
    struct LoadedImpulse
    {
        double sampleRate = 0;
        unsigned int numChannels = 0, bitsPerSample = 0;
        juce::int64 numFrames = 0;
        std::vector<float> samples;
    };

    LoadedImpulse loadImpulse (const juce::String& fileName)
    {
        LoadedImpulse result;
        auto data = namedResource (fileName);
        juce::WavAudioFormat wav;
        // The reader takes ownership of the stream, and the last argument has the stream deleted
        // if no reader can be made. The stream keeps its own copy of the data.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (data, true), true));

        if (reader == nullptr)
            return result;

        result.sampleRate = reader->sampleRate;
        result.numChannels = reader->numChannels;
        result.bitsPerSample = reader->bitsPerSample;
        result.numFrames = reader->lengthInSamples;

        juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
        // Reads from the start of the file into the start of the buffer. Just the left channel is
        // asked for, which is all a mono file has.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        result.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
        return result;
    }

    // Magnitude of the impulse's Fourier transform at one frequency, in dB.
    double responseDb (const std::vector<float>& impulse, double sampleRate, double frequency)
    {
        // Sums the transform directly at the one frequency asked for, so the frequency need not
        // fall on an FFT bin and impulses of different lengths can be compared. A lone first
        // sample of 1.0 would give 0 dB at every frequency.
        std::complex<double> sum;
        // Phase step per sample in radians. 1000 Hz at 48000 Hz gives -2 pi / 48, about -0.131, so
        // one turn takes 48 samples.
        const auto omega = -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate;
        for (size_t n = 0; n < impulse.size(); ++n)
            sum += (double) impulse[n] * std::polar (1.0, omega * (double) n);
        // The floor of -400 dB stands in for minus infinity when the sum is zero.
        return juce::Decibels::gainToDecibels (std::abs (sum), -400.0);
    }
}

//==============================================================================
TEST (AssetsImpulse, FilesHaveTheirFormatLengthAndByteSize)
{
    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        EXPECT_EQ ((int) namedResource (c.fileName).getSize(), c.fileBytes);

        const auto impulse = loadImpulse (c.fileName);
        EXPECT_EQ (impulse.sampleRate, c.sampleRate);
        EXPECT_EQ (impulse.numChannels, 1u);
        EXPECT_EQ (impulse.bitsPerSample, 24u);
        EXPECT_EQ (impulse.numFrames, c.numFrames);
    }
}

TEST (AssetsImpulse, PeakIsTheFirstSampleAndTheTailIsSilent)
{
    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        const auto impulse = loadImpulse (c.fileName);
        // Must come before samples[0] is read, since a failed load leaves the vector empty.
        ASSERT_EQ ((int) impulse.samples.size(), c.numFrames);

        const auto peak = std::abs (impulse.samples[0]);
        EXPECT_GT (peak, 0.1f);
        EXPECT_LT (peak, 1.0f);

        // The comparison is strict, so no later sample may even equal the first one. ASSERT stops
        // at the first offender instead of reporting thousands of samples.
        for (size_t n = 1; n < impulse.samples.size(); ++n)
            ASSERT_LT (std::abs (impulse.samples[n]), peak) << "sample " << n;

        // The last tenth of the file lies below -90 dB of the peak.
        const auto tailStart = impulse.samples.size() - impulse.samples.size() / 10;
        // 3.1623e-5 is 10^(-90 / 20), the gain for -90 dB. With 4915 frames the tail is 491
        // samples long and starts at sample 4424.
        for (size_t n = tailStart; n < impulse.samples.size(); ++n)
            ASSERT_LT (std::abs (impulse.samples[n]), peak * 3.1623e-5f) << "sample " << n;
    }
}

TEST (AssetsImpulse, WarmthCurveIsTheSameAtEveryRate)
{
    // The highest frequency stays below 22050 Hz, half the lowest sample rate, so each of the
    // files can represent the whole list.
    const double frequencies[] = { 30.0, 100.0, 220.0, 1000.0, 5000.0, 16000.0, 20000.0 };
    const auto reference = loadImpulse ("tone48.wav");

    for (auto& c : impulseCases)
    {
        SCOPED_TRACE (c.fileName);
        const auto impulse = loadImpulse (c.fileName);

        // The absolute limits from here to 5 Hz pin the shape of the curve: flat at the bottom and
        // near 1 kHz, raised by 1 to 1.5 dB at 220 Hz and lowered by 1 to 2 dB at 16 kHz. The
        // comparison with the reference alone would also pass if all files shared the same wrong
        // curve.
        EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, 1000.0), 0.0, 0.5);
        const auto lowMid = responseDb (impulse.samples, c.sampleRate, 220.0);
        EXPECT_GT (lowMid, 1.0);
        EXPECT_LT (lowMid, 1.5);
        const auto top = responseDb (impulse.samples, c.sampleRate, 16000.0);
        EXPECT_GT (top, -2.0);
        EXPECT_LT (top, -1.0);
        EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, 5.0), 0.0, 0.05);

        for (auto f : frequencies)
            EXPECT_NEAR (responseDb (impulse.samples, c.sampleRate, f),
                         responseDb (reference.samples, 48000.0, f), 0.05) << f << " Hz";
    }
}

//==============================================================================
namespace
{
    // Tells which files exist for an image: the plain one with its "@2x" partner, the "@2x" one
    // alone, or the plain one alone.
    enum class Sizes { normalAndDouble, doubleOnly, single };

    struct ImageCase
    {
        const char* name;   // without ".png"
        int width, height;  // of one frame, in the normal file (or the only file)
        int frames;
        Sizes sizes;
    };

    constexpr auto both = Sizes::normalAndDouble;

    const ImageCase imageCases[] = {
        // knobs, rings and LEDs
        { "knob_big_arrow_94px", 94, 94, 135, both },
        { "knob_small_white_48px", 48, 48, 135, both },
        { "knob_small_dark_36px", 36, 36, 135, both },
        { "knob_mod_hole", 36, 36, 1, both },
        { "knob_small_arrow_40px", 80, 80, 135, Sizes::doubleOnly },
        { "led_32px", 32, 32, 101, both },
        { "modring_big_90frames", 194, 194, 90, Sizes::single },
        { "modring_big_level_90frames", 194, 194, 90, Sizes::single },
        { "modring_big_empty", 194, 194, 1, Sizes::single },
        // toggles and image buttons
        { "link_button_on", 22, 22, 1, both }, { "link_button_off", 22, 22, 1, both },
        { "bypass_button_sm_on", 22, 22, 1, both }, { "bypass_button_sm_off", 22, 22, 1, both },
        { "abSwitch_a", 74, 28, 1, both }, { "abSwitch_b", 74, 28, 1, both },
        { "abCopyButton", 39, 28, 1, both }, { "abCopyButton_down", 39, 28, 1, both },
        { "button_solo_on", 36, 36, 1, both }, { "button_solo_off", 36, 36, 1, both },
        { "power_on", 36, 36, 1, both }, { "power_off", 36, 36, 1, both },
        { "support_on", 36, 36, 1, both }, { "support_off", 36, 36, 1, both },
        { "info", 36, 36, 1, both },
        { "styleEditorButton_on", 119, 20, 1, both }, { "styleEditorButton_off", 119, 20, 1, both },
        { "button_warm_on", 36, 36, 1, both }, { "button_warm_off", 36, 36, 1, both },
        { "button_led_orange", 27, 30, 1, both }, { "button_led_red", 27, 30, 1, both },
        { "button_led_off", 27, 30, 1, both },
        { "style_next", 29, 18, 1, both }, { "style_next_down", 29, 18, 1, both },
        { "style_prev", 29, 18, 1, both }, { "style_prev_down", 29, 18, 1, both },
        { "preset_next", 21, 18, 1, both }, { "preset_next_down", 21, 18, 1, both },
        { "preset_prev", 21, 18, 1, both }, { "preset_prev_down", 21, 18, 1, both },
        // displays
        { "meter2_overlay_20", 109, 261, 1, both }, { "meter2_overlay_5", 109, 261, 1, both },
        { "meter2_overlay_2-5", 109, 261, 1, both }, { "meterZoomHint", 109, 261, 1, both },
        { "sc_filterType_ch1_emphasis", 120, 94, 1, both }, { "sc_filterType_ch1_dip", 120, 94, 1, both },
        { "sc_filterType_ch1_lp", 120, 94, 1, both }, { "sc_filterType_ch2_emphasis", 120, 94, 1, both },
        { "sc_filterType_ch2_dip", 120, 94, 1, both }, { "sc_filterType_ch2_lp", 120, 94, 1, both },
        { "speedswitch_slow", 54, 19, 1, both }, { "speedswitch_fast", 54, 19, 1, both },
        { "speedswitch_medslow", 54, 19, 1, both }, { "speedswitch_medfast", 54, 19, 1, both },
        { "speedswitch_slowpeak", 54, 19, 1, both }, { "speedswitch_rms", 54, 19, 1, both },
        { "speedswitch_rmspeak", 54, 19, 1, both }, { "speedswitch_medium", 54, 19, 1, both },
        { "meterModeSwitch", 57, 14, 3, both },
        // backgrounds
        { "bg", 1085, 668, 1, both }, { "bg_about", 1085, 668, 1, both },
        { "bottom_row", 1085, 29, 1, both },
        { "arrow_down", 16, 12, 1, Sizes::doubleOnly },
    };

    struct ImageFile
    {
        juce::String fileName;
        // Size in pixels of the whole file, so height covers all the frames of a strip.
        int width, height, frames;
    };

    std::vector<ImageFile> expectedImageFiles()
    {
        std::vector<ImageFile> files;
        for (auto& c : imageCases)
        {
            const juce::String name (c.name);
            if (c.sizes == Sizes::normalAndDouble)
            {
                // Frames are stacked vertically, so only the height grows with their number.
                // knob_big_arrow_94px has 135 frames of 94 by 94, which gives 94 by 12690 here and
                // 188 by 25380 for the double size.
                files.push_back ({ name + ".png", c.width, c.height * c.frames, c.frames });
                files.push_back ({ name + "@2x.png", 2 * c.width, 2 * c.height * c.frames, c.frames });
            }
            else
            {
                files.push_back ({ name + (c.sizes == Sizes::doubleOnly ? "@2x.png" : ".png"), c.width, c.height * c.frames, c.frames });
            }
        }
        return files;
    }

    juce::Image loadImage (const juce::String& fileName)
    {
        auto data = namedResource (fileName);
        // A missing or undecodable resource gives an invalid image, which isValid() reveals.
        return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
    }

    juce::Image frameOf (const juce::Image& strip, int index)
    {
        // Takes the strip's width as the frame height too, so this works for square frames and not
        // for a strip such as meterModeSwitch, whose frames are 57 by 14. The index is not checked
        // against the number of frames.
        const auto w = strip.getWidth();
        return strip.getClippedImage ({ 0, index * w, w, w });
    }

    // Centre of the warm accent pixels of a frame, relative to the frame centre.
    juce::Point<float> accentCentroid (const juce::Image& frame)
    {
        double sx = 0, sy = 0, count = 0;
        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                // Picks mostly opaque pixels whose red is strong and well above their blue. White
                // fails because its red and blue are equal, while an orange of 255, 140, 0 passes.
                if (c.getAlpha() > 128 && c.getRed() > 170 && c.getRed() > c.getBlue() + 80)
                {
                    sx += x; sy += y; ++count;
                }
            }
        // Avoids dividing by zero. The origin returned here fails the strict left and right checks
        // of the pointer test, so a frame without accent pixels is not taken for a correct one.
        if (count == 0)
            return {};
        // Image y grows downwards, so a positive y means below the centre.
        return { (float) (sx / count - frame.getWidth() * 0.5), (float) (sy / count - frame.getHeight() * 0.5) };
    }

    float brightnessAtCentre (const juce::Image& frame)
    {
        return frame.getPixelAt (frame.getWidth() / 2, frame.getHeight() / 2).getPerceivedBrightness();
    }
}

TEST (AssetsImages, ResourceIdentifiersFollowTheNamingRule)
{
    EXPECT_EQ (resourceIdentifier ("meter2_overlay_2-5@2x.png"), "meter2_overlay_252x_png");
    EXPECT_EQ (resourceIdentifier ("knob_big_arrow_94px@2x.png"), "knob_big_arrow_94px2x_png");

    int size = 0;
    // The size written by these calls is not looked at; a null pointer alone tells that a name is
    // unknown.
    EXPECT_NE (BinaryData::getNamedResource ("meter2_overlay_252x_png", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("meterModeSwitch2x_png", size), nullptr);
    EXPECT_EQ (BinaryData::getNamedResource ("knob_small_arrow_40px_png", size), nullptr); // double size only
    EXPECT_EQ (BinaryData::getNamedResource ("modring_big_empty2x_png", size), nullptr);   // one size only
}

TEST (AssetsImages, EveryImageExistsDecodesAndHasItsExactSize)
{
    for (auto& file : expectedImageFiles())
    {
        SCOPED_TRACE (file.fileName.toStdString());
        const auto image = loadImage (file.fileName);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), file.width);
        EXPECT_EQ (image.getHeight(), file.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (AssetsImages, NothingElseIsEmbedded)
{
    // Comparing sets ignores order and catches both directions: a listed file that is not embedded
    // and an embedded file that is not listed.
    std::set<juce::String> expected;
    for (auto& file : expectedImageFiles())
        expected.insert (file.fileName);
    for (auto& c : impulseCases)
        expected.insert (c.fileName);

    std::set<juce::String> embedded;
    // originalFilenames keeps "@", "-" and "." as they are in the file names, so the names can be
    // compared without going through resourceIdentifier.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        embedded.insert (BinaryData::originalFilenames[i]);

    EXPECT_EQ (embedded, expected);
}

TEST (AssetsImages, FilmstripsHoldSquareFramesStackedTopToBottom)
{
    const juce::String strips[] = { "knob_big_arrow_94px.png", "knob_small_white_48px@2x.png", "knob_small_dark_36px.png",
                                    "knob_small_arrow_40px@2x.png", "led_32px@2x.png", "modring_big_90frames.png",
                                    "modring_big_level_90frames.png" };
    // Matched to strips by position, so both arrays must be edited together.
    const int frameCounts[] = { 135, 135, 135, 135, 101, 90, 90 };

    for (size_t i = 0; i < std::size (strips); ++i)
    {
        SCOPED_TRACE (strips[i].toStdString());
        const auto image = loadImage (strips[i]);
        EXPECT_EQ (image.getHeight(), frameCounts[i] * image.getWidth());
        // A corner that is not fully opaque shows that the background has kept its transparency.
        EXPECT_FALSE (frameOf (image, 0).convertedToFormat (juce::Image::ARGB).getPixelAt (0, 0).isOpaque());

        // Consecutive frames differ: the picture moves through the strip.
        const auto first = frameOf (image, 0), next = frameOf (image, frameCounts[i] / 2);
        // The frames compared are the first and the one at half the count, such as 0 and 67 of
        // 135. The search ends at the first pixel that differs.
        bool differs = false;
        for (int y = 0; y < first.getHeight() && ! differs; ++y)
            for (int x = 0; x < first.getWidth() && ! differs; ++x)
                differs = first.getPixelAt (x, y) != next.getPixelAt (x, y);
        EXPECT_TRUE (differs);
    }
}

TEST (AssetsImages, PointersTurnFromLowerLeftOverTheTopToLowerRight)
{
    const std::pair<const char*, int> strips[] = { { "knob_big_arrow_94px.png", 135 }, { "knob_big_arrow_94px@2x.png", 135 },
                                                   { "knob_small_arrow_40px@2x.png", 135 }, { "modring_big_90frames.png", 90 } };
    for (auto& [name, frames] : strips)
    {
        SCOPED_TRACE (name);
        const auto image = loadImage (name);
        const auto start = accentCentroid (frameOf (image, 0));
        // For 135 frames this is frame 67, the exact middle of 0 to 134. For 90 frames it is 44,
        // half a step before the middle, so the pointer need not stand quite upright; the
        // tolerance below is 5 % of the width, or 4.7 pixels at 94.
        const auto middle = accentCentroid (frameOf (image, (frames - 1) / 2));
        const auto end = accentCentroid (frameOf (image, frames - 1));

        EXPECT_LT (start.x, 0.0f);  EXPECT_GT (start.y, 0.0f);   // lower left
        EXPECT_NEAR (middle.x, 0.0f, image.getWidth() * 0.05f);
        EXPECT_LT (middle.y, 0.0f);                              // top
        EXPECT_GT (end.x, 0.0f);    EXPECT_GT (end.y, 0.0f);     // lower right
    }
}

TEST (AssetsImages, LedLightsUpAcrossItsFrames)
{
    for (auto name : { "led_32px.png", "led_32px@2x.png" })
    {
        SCOPED_TRACE (name);
        const auto image = loadImage (name);
        // Lies below any brightness, so frame 0 passes and each later sample must be strictly
        // brighter than the one ten frames before.
        auto previous = -1.0f;
        for (int frame = 0; frame <= 100; frame += 10)
        {
            const auto brightness = brightnessAtCentre (frameOf (image, frame));
            EXPECT_GT (brightness, previous) << "frame " << frame;
            previous = brightness;
        }
    }
}

//==============================================================================
namespace
{
    // Relative luminance and contrast ratio as the web's accessibility
    // guidelines define them.
    double relativeLuminance (juce::Colour c)
    {
        // Undoes the sRGB curve, because luminance has to be summed from linear light. A channel
        // of 0x77 is 0.467 as stored and about 0.184 after this step.
        const auto linear = [] (juce::uint8 channel)
        {
            const auto v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };

        // The weights add up to 1, so white gives 1 and black 0. Alpha is ignored, so the result
        // holds for opaque colours.
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }

    double contrastRatio (juce::Colour a, juce::Colour b)
    {
        const auto la = relativeLuminance (a), lb = relativeLuminance (b);
        // Putting the lighter colour on top makes the order of the arguments irrelevant and the
        // result at least 1. The 0.05 keeps the divisor above zero and caps the ratio at 1.05 /
        // 0.05 = 21.
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }
}

TEST (AssetColours, ContrastRatioFormula)
{
    EXPECT_NEAR (contrastRatio (juce::Colours::white, juce::Colours::black), 21.0, 1.0e-9);
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff777777), juce::Colours::white), 4.48, 0.01);
    // The pair that could not be read at 75 %.
    EXPECT_NEAR (contrastRatio (juce::Colour (0xff4f535a), juce::Colour (0xff212326)), 2.04, 0.01);
}

// Every caption the generator draws uses one of its text colours on one of its
// text surfaces; at 75 % UI size they stay readable only at 4.5:1 or more.
TEST (AssetColours, EveryTextColourReadsOnEverySurface)
{
    using namespace solvar::assets;

    // Tests the full product of both lists, so a colour added to either one must work with all
    // entries of the other.
    for (auto textColour : palette::textColours)
        for (auto surface : palette::textSurfaces)
            EXPECT_GE (contrastRatio (textColour, surface), 4.5)
                << textColour.toDisplayString (false) << " on " << surface.toDisplayString (false);

    // Raised surfaces are held to the limit for palette::text alone, not for the other text
    // colours.
    for (auto surface : palette::raisedSurfaces)
        EXPECT_GE (contrastRatio (palette::text, surface), 4.5) << surface.toDisplayString (false);
}
