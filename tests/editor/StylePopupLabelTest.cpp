/*
 * Checks the label that shows the style name, steps through the styles and offers them in a menu.
 * Three numberings meet here: the style index from 0, the menu item ID, which is one higher, and
 * the position in menuEntries, which also counts "none" and the separators. Stepping starts from
 * the text shown at that moment. Each choice then updates the text, selectedStyleIndex and
 * styleJustChanged together, and the flag clears later on the message thread.
 */
#include <gtest/gtest.h>

#include "editor/StylePopupLabel.h"
#include "editor/StyleTable.h"
#include "support/TestHelpers.h"

TEST (StylePopupLabel, Lists)
{
    PopupLabel label;
    // "none" comes before the 15 styles, so style n sits at n + 1 and the last one, 14, at 15.
    EXPECT_EQ (label.styleNames.size(), 16);
    EXPECT_EQ (label.styleNames[0], "none");
    EXPECT_EQ (label.styleNames[15], "Basic Peak");
    // The 16 names and three separators make 19 entries. The descriptions run parallel to them,
    // separators included: entry 12 is style 9, after taking off "none" and the two separators
    // before it.
    EXPECT_EQ (label.menuEntries.size(), 19);
    EXPECT_EQ (label.styleDescriptions.size(), 19);
    EXPECT_EQ (label.menuEntries[7], "---");   // after "Aggressive"
    EXPECT_EQ (label.menuEntries[11], "---");  // after "Fast FET"
    EXPECT_EQ (label.menuEntries[15], "---");  // after "Dynamic"
    EXPECT_EQ (label.styleDescriptions[11], "---");
    EXPECT_EQ (label.styleDescriptions[12], "Increased ratio on mids/highs and negative memory effect on attack");

    const auto menu = label.createStyleMenu();
    juce::StringArray shape;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        shape.add (it.getItem().isSeparator ? juce::String ("-") : juce::String (it.getItem().itemID));

    // "none" is not offered in the menu. The IDs run on across the separators, so an ID is the
    // style index plus 1.
    EXPECT_EQ (shape.joinIntoString (" "), "1 2 3 4 5 6 - 7 8 9 - 10 11 12 - 13 14 15");
}

TEST (StylePopupLabel, SteppingTable)
{
    struct Case { const char* text; bool next; int index; const char* shown; };
    // Text that names no style, such as "CUSTOM" or an empty one, counts as style 0: next gives 1
    // and previous wraps to 14. Matching ignores case, so "firm" is style 2 and its next is 3.
    const Case cases[] = {
        { "CUSTOM", true, 1, "SMOOTH" },
        { "CUSTOM", false, 14, "BASIC PEAK" },
        { "BASIC PEAK", true, 0, "SOLVAR DEFAULT" },
        { "SOLVAR DEFAULT", false, 14, "BASIC PEAK" },
        { "firm", true, 3, "OPEN" },
        { "FAST FET", false, 7, "GROOVY-MU" },
        { "", true, 1, "SMOOTH" },
    };

    for (auto& c : cases)
    {
        PopupLabel label;
        label.setText (c.text, juce::dontSendNotification);
        int changes = 0;
        // Attached after the starting text is set, so only the step itself is counted. One step
        // must notify exactly once.
        label.onTextChange = [&] { ++changes; };

        if (c.next)
            label.selectNextStyle();
        else
            label.selectPreviousStyle();

        EXPECT_EQ (label.selectedStyleIndex, c.index) << c.text;
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << c.text;
        EXPECT_EQ (changes, 1) << c.text;
        EXPECT_TRUE (label.styleJustChanged);
    }
}

TEST (StylePopupLabel, MenuChoice)
{
    PopupLabel label;
    label.setText ("OPTO", juce::dontSendNotification);
    int changes = 0;
    label.onTextChange = [&] { ++changes; };

    // A JUCE popup menu reports 0 when it closes without a choice, which is why item IDs can't
    // start at 0.
    label.chooseFromMenu (0); // dismissed
    EXPECT_EQ (changes, 0);
    EXPECT_FALSE (label.styleJustChanged);

    // The style already shown: no text change, the rest still updates.
    label.chooseFromMenu (7);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (label.selectedStyleIndex, 6);
    EXPECT_TRUE (label.styleJustChanged);

    // ID 12 is style 11, and this time the text differs from "OPTO", so the change is notified.
    label.chooseFromMenu (12);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (label.getText(), "DYNAMIC");
    EXPECT_EQ (label.getCurrentStyleIndex(), 11);

    // The flag clears by itself after a delay, but only if messages are dispatched, which nothing
    // else does in this test.
    testing_support::pumpMessages (650);
    EXPECT_FALSE (label.styleJustChanged);
}

// Every style's name and description fit their own columns whole, the
// columns do not overlap, and the row holds both.
TEST (StylePopupLabel, MenuTextsFitWithoutOverlapping)
{
    const auto& layout = StyleItem::layout();
    EXPECT_FALSE (layout.name.intersects (layout.description));
    EXPECT_GE (layout.description.getX(), layout.name.getRight());
    EXPECT_LE (layout.description.getRight(), layout.rowWidth);
    EXPECT_GE (layout.rowWidth, 550);

    for (auto& style : styles::styleInfos)
    {
        // The widths are measured with the fonts that StyleItem itself supplies, so a longer text
        // or a larger font fails here before it is cut off in the menu.
        EXPECT_LE (StyleItem::nameFont().getStringWidthFloat (style.name), (float) layout.name.getWidth()) << style.name;
        EXPECT_LE (StyleItem::descriptionFont().getStringWidthFloat (style.description), (float) layout.description.getWidth())
            << style.description;
    }
}

TEST (StylePopupLabel, ItemSizeAndPaint)
{
    StyleItem item ("Smooth", "Slow RMS with less sensitivity to lows and highs");
    int w = 0, h = 0;
    item.getIdealSize (w, h);
    EXPECT_EQ (w, StyleItem::layout().rowWidth);
    EXPECT_EQ (h, 20);

    // A component without a size has nothing to paint, so the ideal size is set first. The
    // painting only has to run through; no pixels are compared.
    item.setSize (w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    item.paintEntireComponent (g, false);
}
