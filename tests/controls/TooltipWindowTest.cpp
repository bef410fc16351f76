/*
 * Checks which components the shared tooltip window returns a tip for, and which look it keeps. An
 * editor registers its own on/off choice with setTooltipsEnabled; getTipFor on a child follows the
 * editor that holds it, while tooltipsEnabled decides for a component with no registered editor.
 * The window lives as long as some shared pointer holds it, so tests that change its flag, owners
 * or foreground callback put them back before they end.
 */
#include <gtest/gtest.h>

#include "ControlTestHelpers.h"

namespace
{
struct TipComponent : juce::Component, juce::SettableTooltipClient {};
} // namespace

TEST (TooltipWindow, OneSharedInstance)
{
    juce::SharedResourcePointer<TooltipWindowWithBypass> first;
    juce::SharedResourcePointer<TooltipWindowWithBypass> second;
    EXPECT_EQ (&*first, &*second);
    EXPECT_FALSE (first->tooltipsEnabled);
}

TEST (TooltipWindow, EachOwnerDecidesForItsOwnComponents)
{
    juce::SharedResourcePointer<TooltipWindowWithBypass> window;
    // A fixed answer here keeps the tips independent of which program has the focus during the
    // run.
    window->isProcessInForeground = [] { return true; };

    juce::Component editorA, editorB;
    TipComponent tipA, tipB, loose;
    editorA.addAndMakeVisible (tipA);
    editorB.addAndMakeVisible (tipB);
    tipA.setTooltip ("A");
    tipB.setTooltip ("B");
    loose.setTooltip ("loose");

    window->setTooltipsEnabled (editorA, true);
    window->setTooltipsEnabled (editorB, false);
    EXPECT_EQ (window->getTipFor (tipA), "A");
    EXPECT_EQ (window->getTipFor (tipB), "");
    EXPECT_EQ (window->getTipFor (loose), "");

    window->setTooltipsEnabled (editorA, false);
    window->setTooltipsEnabled (editorB, true);
    EXPECT_EQ (window->getTipFor (tipA), "");
    EXPECT_EQ (window->getTipFor (tipB), "B");

    window->isProcessInForeground = [] { return false; };
    EXPECT_EQ (window->getTipFor (tipB), "");
    window->isProcessInForeground = [] { return true; };

    juce::Component notAClient;
    editorB.addAndMakeVisible (notAClient);
    EXPECT_EQ (window->getTipFor (notAClient), "");

    window->removeOwner (editorA);
    window->removeOwner (editorB);
    window->isProcessInForeground = nullptr;
}

TEST (TooltipWindow, ForgetsDeletedOwners)
{
    juce::SharedResourcePointer<TooltipWindowWithBypass> window;
    window->isProcessInForeground = [] { return true; };
    TipComponent tip;
    tip.setTooltip ("tip");

    {
        // The editor is destroyed while still registered, with no removeOwner call, and the tip
        // outlives it so that it can be asked again below.
        juce::Component editor;
        editor.addAndMakeVisible (tip);
        window->setTooltipsEnabled (editor, true);
        EXPECT_EQ (window->getTipFor (tip), "tip");
        editor.removeChildComponent (&tip);
    }

    EXPECT_EQ (window->getTipFor (tip), "");
    // The tip now has no owner, so the window-wide flag decides for it.
    window->tooltipsEnabled = true;
    EXPECT_EQ (window->getTipFor (tip), "tip");
    window->tooltipsEnabled = false;
    window->isProcessInForeground = nullptr;
}

TEST (TooltipWindow, KeepsItsOwnLook)
{
    juce::SharedResourcePointer<TooltipWindowWithBypass> window;
    auto* own = &window->getLookAndFeel();
    EXPECT_NE (dynamic_cast<LookAndFeelBigKnob*> (own), nullptr);

    {
        LookAndFeelBigKnob editorLook;
        // This look dies at the closing brace; a window that had adopted it would be left pointing
        // at a destroyed object.
        window->setLookAndFeel (&editorLook);
        EXPECT_EQ (&window->getLookAndFeel(), own);
    }

    EXPECT_EQ (&window->getLookAndFeel(), own);
}
