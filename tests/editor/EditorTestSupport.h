/*
 * Opens a processor's editor for the length of a scope and reads or sets the processor's
 * parameters by ID. A test acts through the editor and then compares the parameter values, which
 * both sides share through the processor.
 */
#pragma once

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <map>

namespace editor_testing
{
// An editor opened and closed the way a host does it: through
// createEditorIfNeeded, and editorBeingDeleted before the delete.
class OpenEditor
{
public:
    explicit OpenEditor (SolvarAudioProcessor& p) : processor (p)
    {
        editor = dynamic_cast<SolvarAudioProcessorEditor*> (processor.createEditorIfNeeded());
    }

    // close() clears the pointer, so a test may close the editor early and the destructor then has
    // nothing left to do.
    ~OpenEditor() { close(); }

    void close()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor);
            delete editor;
            editor = nullptr;
        }
    }

    // Null after close() and when the cast in the constructor fails; neither this nor the
    // dereference below checks for it.
    SolvarAudioProcessorEditor* operator->() const noexcept { return editor; }
    SolvarAudioProcessorEditor& operator*() const noexcept { return *editor; }
    SolvarAudioProcessorEditor* get() const noexcept { return editor; }

private:
    SolvarAudioProcessor& processor;
    SolvarAudioProcessorEditor* editor = nullptr;
};

// Every parameter's real value, by ID.
inline std::map<juce::String, float> parameterValues (SolvarAudioProcessor& processor)
{
    std::map<juce::String, float> values;

    for (auto& spec : parameterTable)
        values[spec.id] = (processor.*spec.rawValue)->load();

    return values;
}

inline void set (SolvarAudioProcessor& processor, const char* id, float value)
{
    testing_support::setParameterValue (processor.apvts, id, value);
}

inline float get (SolvarAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}
} // namespace editor_testing
