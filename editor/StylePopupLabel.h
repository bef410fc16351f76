#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One row of the style menu: the style's name and a one-line description.
class StyleItem : public juce::PopupMenu::CustomComponent
{
public:
    StyleItem (const juce::String& name, const juce::String& description);

    void getIdealSize (int& idealWidth, int& idealHeight) override;
    void paint (juce::Graphics&) override;

    // Where every row draws its two texts: a name column as wide as the
    // widest style name, then the description column as wide as the widest
    // description, so no text runs into another; the row spans both.
    struct Layout
    {
        juce::Rectangle<int> name, description;
        int rowWidth = 0;
    };
    static const Layout& layout();

    static juce::Font nameFont() { return juce::Font (14.0f); }
    static juce::Font descriptionFont() { return juce::Font (13.0f); }

    const juce::String styleName, styleDescription;
};

// The style label: shows the current style in upper case, opens the style
// menu on a click and steps through the styles for the arrow buttons. Its text
// is set with notification only by a choice or a step, so only those reach
// onTextChange (the editor's storeStyleNameAndApply).
class PopupLabel : public juce::Label,
                   private juce::Timer
{
public:
    PopupLabel();
    ~PopupLabel() override;

    int selectedStyleIndex = 0;
    bool styleJustChanged = false;

    const juce::StringArray styleNames;        // "none", then the fifteen names
    const juce::StringArray menuEntries;       // "none", names with "---" between groups
    const juce::StringArray styleDescriptions; // parallel to menuEntries

    void mouseDown (const juce::MouseEvent&) override;

    // Ids 1 to 15 are the styles 0 to 14; separators between the groups.
    juce::PopupMenu createStyleMenu() const;

    // The menu's result: 0 (dismissed) changes nothing.
    void chooseFromMenu (int itemId);

    // Position of the current text among the styles; 0 when it is none.
    int getCurrentStyleIndex() const;

    void selectNextStyle();
    void selectPreviousStyle();

private:
    void timerCallback() override;
    void showSelected();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupLabel)
};
