#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// The preset or style name of an A/B slot. Hosts save (and some restore) on
// threads of their own while the editor renames on the message thread, and a
// juce::String read during an assignment can be freed under its reader. So
// every read and every write takes the one lock that all of a processor's
// slot names share, and reads return a copy. Never used on the audio thread.
class SlotName
{
public:
    SlotName (juce::CriticalSection& sharedLock, juce::String initial = {})
        : lock (sharedLock), value (std::move (initial))
    {
    }

    // A copy is a snapshot of the value under the same lock.
    SlotName (const SlotName& other) : lock (other.lock), value (other.get()) {}

    SlotName& operator= (const SlotName& other) { return *this = other.get(); }

    SlotName& operator= (const juce::String& newValue)
    {
        const juce::ScopedLock sl (lock);
        value = newValue;
        return *this;
    }

    juce::String get() const
    {
        const juce::ScopedLock sl (lock);
        return value;
    }

    operator juce::String() const { return get(); }

    bool isEmpty() const { return get().isEmpty(); }
    int length() const { return get().length(); }
    bool startsWith (juce::StringRef text) const { return get().startsWith (text); }

    friend bool operator== (const SlotName& name, const juce::String& text) { return name.get() == text; }
    friend bool operator== (const SlotName& name, const char* text) { return name.get() == text; }
    friend bool operator!= (const SlotName& name, const juce::String& text) { return name.get() != text; }
    friend bool operator!= (const SlotName& name, const char* text) { return name.get() != text; }
    friend std::ostream& operator<< (std::ostream& stream, const SlotName& name) { return stream << name.get(); }

private:
    juce::CriticalSection& lock;
    juce::String value;
};
