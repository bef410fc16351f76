/*
 * Draws the style menu's rows and runs the label that opens it. The label keeps three lists made
 * from the style table: plain names, and two parallel menu columns with group separators. A menu
 * choice or an arrow step sets selectedStyleIndex first and then the text with notification, so a
 * listener called from setText reads the new index. Style indices start at 0, while item ids and
 * positions in styleNames start at 1 for the first style.
 */
#include "StylePopupLabel.h"
#include "PresetMenuLook.h"
#include "StyleTable.h"

// Passing true lets a click on the row trigger the item and close the menu.
StyleItem::StyleItem (const juce::String& name, const juce::String& description)
    : juce::PopupMenu::CustomComponent (true), styleName (name), styleDescription (description)
{
}

const StyleItem::Layout& StyleItem::layout()
{
    // Measured once, on the first call, and shared by all rows.
    static const Layout rows = []
    {
        constexpr int left = 18, gap = 14, right = 12, height = 20;
        float nameWidth = 0.0f, descriptionWidth = 0.0f;

        for (auto& style : styles::styleInfos)
        {
            nameWidth = juce::jmax (nameWidth, nameFont().getStringWidthFloat (style.name));
            descriptionWidth = juce::jmax (descriptionWidth, descriptionFont().getStringWidthFloat (style.description));
        }

        Layout result;
        result.name = { left, 0, (int) std::ceil (nameWidth) + 2, height };
        // For example, a widest name of 100.3 gives a name column of 103 from 18 to 121, so
        // descriptions start at 135. If they need 382, the row would end at 529 and is widened to
        // 550.
        result.description = { result.name.getRight() + gap, 0, (int) std::ceil (descriptionWidth) + 2, height };
        result.rowWidth = juce::jmax (550, result.description.getRight() + right);
        return result;
    }();

    return rows;
}

void StyleItem::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = layout().rowWidth;
    idealHeight = layout().name.getHeight();
}

void StyleItem::paint (juce::Graphics& g)
{
    const auto highlighted = isItemHighlighted();

    if (highlighted)
        g.fillAll (getLookAndFeel().findColour (juce::PopupMenu::highlightedBackgroundColourId));

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (nameFont());
    g.drawFittedText (styleName, layout().name, juce::Justification::left, 1);

    // A highlighted row keeps white for the description too.
    if (! highlighted)
        g.setColour (juce::Colour (0xffadadad));

    g.setFont (descriptionFont());
    g.drawFittedText (styleDescription, layout().description, juce::Justification::left, 1);
}

//==============================================================================
namespace
{
juce::StringArray makeStyleNames()
{
    juce::StringArray names;
    names.add ("none");

    for (auto& style : styles::styleInfos)
        names.add (style.name);

    return names;
}

// Entries, or with descriptions=true their descriptions, grouped by "---".
juce::StringArray makeMenuColumn (bool descriptions)
{
    juce::StringArray entries;
    entries.add ("none");
    // Starts at the first style's group, so no separator precedes the first style.
    int group = styles::styleInfos[0].menuGroup;

    for (auto& style : styles::styleInfos)
    {
        if (style.menuGroup != group)
        {
            entries.add ("---");
            group = style.menuGroup;
        }

        entries.add (descriptions ? style.description : style.name);
    }

    return entries;
}
} // namespace

PopupLabel::PopupLabel()
    : juce::Label ({}, {}),
      styleNames (makeStyleNames()),
      menuEntries (makeMenuColumn (false)),
      styleDescriptions (makeMenuColumn (true))
{
}

PopupLabel::~PopupLabel()
{
    stopTimer();
}

juce::PopupMenu PopupLabel::createStyleMenu() const
{
    juce::PopupMenu menu;
    int itemId = 1;

    // Starts at 1 to skip "none". Separators use up an entry but no id, so i and itemId drift
    // apart: "Opto" is entry 8 but id 7, which is its position in styleNames.
    for (int i = 1; i < menuEntries.size(); ++i)
    {
        if (menuEntries[i] == "---")
        {
            menu.addSeparator();
            continue;
        }

        juce::PopupMenu::Item item;
        item.itemID = itemId++;
        item.isEnabled = true;
        // The item holds the row in a reference-counted pointer, which frees it with the menu.
        item.customComponent = new StyleItem (menuEntries[i], styleDescriptions[i]);
        menu.addItem (std::move (item));
    }

    return menu;
}

void PopupLabel::mouseDown (const juce::MouseEvent&)
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (20);

    menu_look::showWithOwnLook (createStyleMenu(), options,
                               [safe = juce::Component::SafePointer<PopupLabel> (this)] (int result)
                               {
                                   if (safe != nullptr)
                                       safe->chooseFromMenu (result);
                               });
}

void PopupLabel::chooseFromMenu (int itemId)
{
    if (itemId < 1 || itemId >= styleNames.size())
        return;

    styleJustChanged = true;
    startTimer (500);
    selectedStyleIndex = itemId - 1;
    setText (styleNames[itemId].toUpperCase(), juce::sendNotification);
}

// Works from the text rather than selectedStyleIndex, so a step starts from whatever name the
// label shows. "OPTO" is found at position 7 and gives 6.
int PopupLabel::getCurrentStyleIndex() const
{
    const auto position = styleNames.indexOf (getText(), true, 1);
    return position < 1 ? 0 : position - 1;
}

void PopupLabel::selectNextStyle()
{
    const auto i = getCurrentStyleIndex();
    // With 16 names the last style is 14, and a step from there wraps to 0; selectPreviousStyle
    // wraps from 0 to 14.
    selectedStyleIndex = i < styleNames.size() - 2 ? i + 1 : 0;
    showSelected();
}

void PopupLabel::selectPreviousStyle()
{
    const auto i = getCurrentStyleIndex();
    selectedStyleIndex = i >= 1 ? i - 1 : styleNames.size() - 2;
    showSelected();
}

void PopupLabel::showSelected()
{
    // The flag stays up for 500 ms after the latest change, because startTimer begins the count
    // again on each step.
    styleJustChanged = true;
    startTimer (500);
    setText (styleNames[selectedStyleIndex + 1].toUpperCase(), juce::sendNotification);
}

void PopupLabel::timerCallback()
{
    styleJustChanged = false;
    // Makes the repeating timer fire once per change.
    stopTimer();
}
