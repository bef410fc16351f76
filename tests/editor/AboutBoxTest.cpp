/*
 * Covers the interface size setting, the about box that changes it, and the check a manual must
 * pass before it is opened. A chosen percentage goes from the menu's item id through chooseUiScale
 * into the settings, their properties file, the button text and a callback. The same stored number
 * is later cleaned up by ui_scale and applied to the desktop as a factor. The box looks for its
 * manual when it is shown, and its layout is tested at one fixed size.
 */
#include <gtest/gtest.h>

#include "editor/AboutBox.h"
#include "support/SettingsTestHelpers.h"
#include "support/TestHelpers.h"

using testing_support::TempFolder;

namespace
{
// Settings that live in a temporary folder, never the user's own file.
struct TempSettings
{
    TempSettings() { testing_support::useSettingsIn (settings, temp.folder); }

    // Declared before the settings, so it is constructed first and destroyed last: the folder
    // object outlives the settings that use it.
    TempFolder temp { "solvar_about_test" };
    PluginSettings settings;
};
} // namespace

TEST (UiScale, StoredSizeFallsBackTo100OutsideTheMenuRange)
{
    struct Case { int stored, used; };
    // The range is 75 to 150 with both ends included. A value outside it becomes 100, not the
    // nearest end, so 151 gives 100 and not 150. A value inside it is kept even if the menu has no
    // such item, as with 90.
    const Case cases[] = {
        { 75, 75 }, { 90, 90 }, { 100, 100 }, { 150, 150 },
        { 74, 100 }, { 151, 100 }, { 0, 100 }, { -20, 100 }, { 100000, 100 },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (ui_scale::sanitisedPercent (c.stored), c.used) << c.stored;
        EXPECT_FLOAT_EQ (ui_scale::scaleFactorFor (c.stored), (float) (c.used * 0.01)) << c.stored;
    }
}

TEST (UiScale, AppliedToTheDesktop)
{
    PluginSettings settings;
    settings.uiScale = 125;
    ui_scale::applyUiScale (settings);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.25f);

    // The global scale factor belongs to the whole process, so this second step also leaves it at
    // 1 for the tests that follow.
    settings.uiScale = 0;
    ui_scale::applyUiScale (settings);
    EXPECT_FLOAT_EQ (juce::Desktop::getInstance().getGlobalScaleFactor(), 1.0f);
}

TEST (AboutBox, SizeMenuItems)
{
    const auto menu = AboutBox::createUiSizeMenu();
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        items.add (juce::String (item.itemID) + "=" + item.text);
    }

    // The item ids are the percentages themselves, so a menu result can go straight to
    // chooseUiScale. No item may use 0, which JUCE reports for a dismissed menu.
    EXPECT_EQ (items.joinIntoString (" "), "75=75% 85=85% 100=100% (Normal) 115=115% 125=125% 135=135% 150=150%");
}

TEST (AboutBox, ChoosingASizeStoresItAndCallsBack)
{
    TempSettings s;
    AboutBox box (s.settings, s.temp.folder.getChildFile ("no manual.pdf"));
    int calls = 0;
    box.onUiScaleChanged = [&] { ++calls; };

    box.updateUiSizeButtonText();
    EXPECT_EQ (box.uiSizeButton.getButtonText(), "UI 100%");

    box.chooseUiScale (125);
    EXPECT_EQ (s.settings.uiScale, 125);
    // Read back through the properties object, which shows that the choice reached the stored
    // settings and not just the member.
    EXPECT_EQ (s.settings.applicationProperties.getUserSettings()->getIntValue ("uiScale"), 125);
    EXPECT_EQ (box.uiSizeButton.getButtonText(), "UI 125%");
    EXPECT_EQ (calls, 1);

    // The size already in use still writes and calls back.
    box.chooseUiScale (125);
    EXPECT_EQ (calls, 2);

    // Dismissed, or not a size of the menu: nothing.
    box.chooseUiScale (0);
    box.chooseUiScale (1000);
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (s.settings.uiScale, 125);

    // A hand-edited size inside the range is shown as it is.
    s.settings.uiScale = 90;
    box.updateUiSizeButtonText();
    EXPECT_EQ (box.uiSizeButton.getButtonText(), "UI 90%");
}

TEST (AboutBox, ButtonsAndClosing)
{
    TempSettings s;
    const auto manualFile = s.temp.folder.getChildFile ("Manual.pdf");

    AboutBox withoutManual (s.settings, manualFile);
    // The bounds expected below hold for this size, so a change to either number means new
    // rectangles too.
    withoutManual.setSize (1085, 668);
    withoutManual.setVisible (true);
    EXPECT_TRUE (withoutManual.closeButton.isVisible());
    EXPECT_TRUE (withoutManual.uiSizeButton.isVisible());
    // The button is hidden because the file does not exist yet, but it is still laid out, as its
    // bounds below show. It can therefore appear later without a resize.
    EXPECT_FALSE (withoutManual.openManualButton.isVisible());
    EXPECT_EQ (withoutManual.closeButton.getBounds(), juce::Rectangle<int> (750, 577, 128, 36));
    EXPECT_EQ (withoutManual.uiSizeButton.getBounds(), juce::Rectangle<int> (750, 420, 128, 28));
    EXPECT_EQ (withoutManual.openManualButton.getBounds(), juce::Rectangle<int> (750, 458, 128, 28));
    EXPECT_EQ (withoutManual.closeButton.getButtonText(), "Close");
    EXPECT_EQ (withoutManual.closeButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff54587a));
    EXPECT_EQ (withoutManual.uiSizeButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x21ffffff));

    // Installed later: found when the box is shown again.
    manualFile.replaceWithText ("%PDF-1.4");
    // Hiding comes first because JUCE ignores setVisible (true) on a component that is already
    // visible, and the box would not look for the file again.
    withoutManual.setVisible (false);
    withoutManual.setVisible (true);
    EXPECT_TRUE (withoutManual.openManualButton.isVisible());

    int closes = 0;
    // The check inside the callback fixes the order: the box hides itself first and calls onClose
    // afterwards.
    withoutManual.onClose = [&] { EXPECT_FALSE (withoutManual.isVisible()); ++closes; };
    withoutManual.closeAboutBox();
    EXPECT_EQ (closes, 1);

    // Paints headlessly, with or without the built-in pictures.
    const auto snapshot = withoutManual.createComponentSnapshot (withoutManual.getLocalBounds());
    EXPECT_EQ (snapshot.getWidth(), 1085);
}

TEST (Manual, OnlyAPlainDocumentIsOpened)
{
    TempFolder temp { "solvar_about_test" };
    const auto pdf = temp.folder.getChildFile ("Manual.pdf");
    pdf.replaceWithText ("%PDF-1.4");
    const auto executable = temp.folder.getChildFile ("Run.pdf");
    executable.replaceWithText ("#!/bin/sh\n");
    executable.setExecutePermission (true);
    const auto text = temp.folder.getChildFile ("Manual.txt");
    text.replaceWithText ("text");
    const auto folder = temp.folder.getChildFile ("Folder.pdf");
    folder.createDirectory();
    const auto link = temp.folder.getChildFile ("Link.pdf");
    pdf.createSymbolicLink (link, true);

    struct Case { juce::File file; bool safe; };
    // The extension is needed but not enough: the text file fails with .txt, while the executable,
    // the folder and the missing file fail although their names end in .pdf. A link is accepted
    // here when it points to an accepted document.
    const Case cases[] = {
        { pdf, true },
        { link, true },
        { executable, false },
        { text, false },
        { folder, false },
        { temp.folder.getChildFile ("Missing.pdf"), false },
    };

    for (auto& c : cases)
        EXPECT_EQ (manual::isSafeToOpen (c.file), c.safe) << c.file.getFullPathName();

    EXPECT_FALSE (manual::open (executable));
    // Only the last three parts of the path are compared, which leaves the base folder open.
    EXPECT_EQ (manual::defaultManualFile().getFileName(), "Halvenor Solvar Manual.pdf");
    EXPECT_EQ (manual::defaultManualFile().getParentDirectory().getFileName(), "Solvar");
    EXPECT_EQ (manual::defaultManualFile().getParentDirectory().getParentDirectory().getFileName(), "Halvenor");
}
