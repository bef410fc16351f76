#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TemporaryHome.h"

namespace
{
// Components and the message manager need JUCE's GUI initialisation; it works
// without a display.
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace

int main (int argc, char** argv)
{
    // Every processor reads and writes its per-user settings file.
    const auto home = testing_support::useTemporaryHome ("solvar-tests-");

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    const auto result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
