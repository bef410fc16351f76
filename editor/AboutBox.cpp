/*
 * Shows the about page with its version text, a UI size menu and a button for the manual, and
 * holds the helpers for scale, manual and built-in images. A chosen size goes from the menu
 * through chooseUiScale into the settings and then to onUiScaleChanged, which runs last so that it
 * reads the new value. The manual button appears only once the file passes its checks, and the
 * file is checked again on each click.
 */
#include "AboutBox.h"
#include "PresetMenuLook.h"
#include "processor/PluginSettings.h"

#include <BinaryData.h>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace ui_scale
{
int sanitisedPercent (int storedPercent) noexcept
{
    // A value out of range becomes the default and is not clamped to the nearer limit.
    return storedPercent >= minimumPercent && storedPercent <= maximumPercent ? storedPercent : defaultPercent;
}

float scaleFactorFor (int storedPercent) noexcept
{
    // 125 gives 1.25, provided it lies within the limits.
    return (float) (sanitisedPercent (storedPercent) * 0.01);
}

void applyUiScale (const PluginSettings& settings)
{
    // The factor belongs to the Desktop object, so it affects every JUCE window that shares it,
    // not just one editor.
    juce::Desktop::getInstance().setGlobalScaleFactor (scaleFactorFor (settings.uiScale));
}
} // namespace ui_scale

namespace manual
{
juce::File defaultManualFile()
{
    // Beside the factory presets, in the system's data folder for the product.
    return PluginSettings::getManualFile();
}

bool isSafeToOpen (const juce::File& file)
{
    // The extension test ignores case, and a folder named like a PDF fails the first test.
    if (! file.existsAsFile() || ! file.hasFileExtension (".pdf"))
        return false;

   #if ! JUCE_WINDOWS
    struct stat info {};

    // stat follows symbolic links, so the mode tested below is that of the target. Any one execute
    // bit, whether for owner, group or others, is enough to refuse the file.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    // Not a device or pipe, and nothing a document opener would run.
    if (! S_ISREG (info.st_mode) || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return false;
   #endif

    return true;
}

bool open (const juce::File& file)
{
    // Repeated here because the file may have been replaced or removed since the button was shown.
    // False therefore means either a refused file or a failed launch.
    if (! isSafeToOpen (file))
        return false;

    // A percent-escaped file URL: the opener gets a document, never a command.
    return juce::URL (file).launchInDefaultBrowser();
}
} // namespace manual

juce::Image loadBuiltInImage (const juce::String& fileName)
{
    const auto resourceName = fileName.removeCharacters ("@-").replaceCharacter ('.', '_');
    int size = 0;

    // An unknown name gives null and ends in an invalid image, which callers must test. The image
    // cache spares paint from decoding the picture on each call.
    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}

//==============================================================================
namespace
{
void styleButton (juce::TextButton& button, juce::LookAndFeel& look, const juce::String& text, juce::Colour colour)
{
    // The button does not own the look, so whoever styles a button must also detach it, as the
    // destructor does.
    button.setLookAndFeel (&look);
    button.setWantsKeyboardFocus (false);
    button.setButtonText (text);
    button.setColour (juce::TextButton::buttonColourId, colour);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

// White at 13 % opacity: 255 * 0.13 rounds to 0x21.
const juce::Colour faintWhite (0x21ffffff);
} // namespace

AboutBox::AboutBox (PluginSettings& s, juce::File manualFileToUse)
    : settings (s), manualFile (std::move (manualFileToUse))
{
    // This label stays until updateUiSizeButtonText puts the current percentage in its place.
    styleButton (uiSizeButton, buttonLookAndFeel, "UI size", faintWhite);
    styleButton (openManualButton, buttonLookAndFeel, "Open Manual", faintWhite);
    styleButton (closeButton, buttonLookAndFeel, "Close", juce::Colour (0xff54587a));

    // The buttons are added hidden. Two are shown right below, while the manual button waits for
    // its file check.
    for (auto* button : { &uiSizeButton, &openManualButton, &closeButton })
    {
        button->addListener (this);
        addChildComponent (button);
    }

    closeButton.setVisible (true);
    uiSizeButton.setVisible (true);

    uiSizeArrow.setImage (loadBuiltInImage ("arrow_down@2x.png"));
    // The arrow lies on top of the size button, so clicks have to pass through it to open the
    // menu.
    uiSizeArrow.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (uiSizeArrow);

    showManualButtonIfInstalled();
}

AboutBox::~AboutBox()
{
    // Detaches the shared look while both it and the buttons still exist.
    for (auto* button : { &uiSizeButton, &openManualButton, &closeButton })
        button->setLookAndFeel (nullptr);
}

void AboutBox::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    // Any scale from 1.1 up takes the larger picture and shrinks it to fit: 1.25 uses the "@2x"
    // file, 1.0 the normal one.
    const auto doubleSize = g.getInternalContext().getPhysicalPixelScaleFactor() >= 1.1f;
    const auto background = loadBuiltInImage (doubleSize ? "bg_about@2x.png" : "bg_about.png");

    if (background.isValid())
        g.drawImageWithin (background, 0, 0, 1085, 668, juce::RectanglePlacement::onlyReduceInSize);

    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawFittedText ("Version: " + juce::String (SOLVAR_VERSION_STRING), 179, 175, 186, 16, juce::Justification::centred, 1);
}

void AboutBox::resized()
{
    closeButton.setBounds (750, 577, 128, 36);
    uiSizeButton.setBounds (750, 420, 128, 28);
    // Sits inside the right end of the size button, which spans x 750 to 878 and y 420 to 448;
    // move the two together.
    uiSizeArrow.setBounds (860, 431, 8, 6);
    openManualButton.setBounds (750, 458, 128, 28);
}

void AboutBox::visibilityChanged()
{
    // The manual may be installed while the plug-in runs: look each time the
    // box is shown. Once shown, the button stays.
    if (isVisible())
        showManualButtonIfInstalled();
}

void AboutBox::showManualButtonIfInstalled()
{
    // The visibility test comes first, so the disk is no longer touched once the button is
    // showing.
    if (! openManualButton.isVisible() && manual::isSafeToOpen (manualFile))
        openManualButton.setVisible (true);
}

void AboutBox::updateUiSizeButtonText()
{
    // Uses the same correction as scaleFactorFor, so the label agrees with the scale even when the
    // stored number is out of range.
    uiSizeButton.setButtonText ("UI " + juce::String (ui_scale::sanitisedPercent (settings.uiScale)) + "%");
}

void AboutBox::closeAboutBox()
{
    // Hidden before the callback runs, so onClose already finds the box invisible.
    setVisible (false);

    if (onClose != nullptr)
        onClose();
}

juce::PopupMenu AboutBox::createUiSizeMenu()
{
    juce::PopupMenu menu;

    // Each item's id is its percentage, so the menu result needs no translation. Ids must not be
    // 0, which PopupMenu reserves for "nothing chosen".
    for (auto [percent, text] : { std::pair<int, const char*> { 75, "75%" }, { 85, "85%" }, { 100, "100% (Normal)" },
                                  { 115, "115%" }, { 125, "125%" }, { 135, "135%" }, { 150, "150%" } })
        menu.addItem (percent, text, true, false);

    return menu;
}

void AboutBox::chooseUiScale (int percent)
{
    // A dismissed menu reports 0 and the callback passes it on unfiltered, so this test has to
    // keep it out. Values between the menu steps, such as 90, are accepted.
    if (percent < ui_scale::minimumPercent || percent > ui_scale::maximumPercent)
        return;

    settings.uiScale = percent;

    // Without a settings file the choice still holds in memory, but is not stored.
    if (auto* file = settings.applicationProperties.getUserSettings())
        file->setValue ("uiScale", percent);

    updateUiSizeButtonText();

    if (onUiScaleChanged != nullptr)
        onUiScaleChanged();
}

void AboutBox::showUiSizeMenu()
{
    // 100 is the id of the normal size, not a pixel count; 128 matches the button's width.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (&uiSizeButton)
                             .withItemThatMustBeVisible (100)
                             .withMinimumWidth (128);

    // The result arrives after this method has returned, and the box may have been deleted by
    // then, so the callback holds a weak pointer and not a bare this.
    menu_look::showWithOwnLook (createUiSizeMenu(), options,
                               [safe = juce::Component::SafePointer<AboutBox> (this)] (int result)
                               {
                                   if (safe != nullptr)
                                       safe->chooseUiScale (result);
                               });
}

void AboutBox::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        closeAboutBox();
    else if (button == &openManualButton)
        manual::open (manualFile);
    else if (button == &uiSizeButton)
        showUiSizeMenu();
}
