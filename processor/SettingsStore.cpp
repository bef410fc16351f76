#include "SettingsStore.h"
#include "XmlGuard.h"

#if ! JUCE_WINDOWS
 #include <climits>
 #include <cstdlib>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
const juce::String fileTag ("PROPERTIES");
const juce::String valueTag ("VALUE");
const juce::String nameAttribute ("name");
const juce::String valueAttribute ("val");

// Long enough for any save to finish; an instance stuck holding the lock
// must not freeze the others' message threads.
constexpr int crossProcessLockTimeoutMs = 2000;

// Saves of this file within the process; the inter-process lock is a file
// lock, which POSIX grants every thread of a process at once.
juce::CriticalSection& saveLockInProcess()
{
    static juce::CriticalSection lock;
    return lock;
}

enum class DiskState
{
    empty,    // no file, or an empty one
    read,     // a settings document
    refused   // anything else: left as it is
};

struct DiskValues
{
    DiskState state = DiskState::empty;
    juce::StringPairArray values;
};

DiskValues readValues (const juce::File& file, bool ignoreCaseOfKeys)
{
    DiskValues result;
    result.values = juce::StringPairArray (ignoreCaseOfKeys);

    const auto text = xmlguard::readDocumentFile (file);

    if (text.status == xmlguard::FileReadStatus::missing)
        return result;

    if (text.status != xmlguard::FileReadStatus::read || xmlguard::isRefusedMarkup (text.text))
    {
        result.state = DiskState::refused;
        return result;
    }

    if (text.text.isEmpty())
        return result;

    const auto xml = juce::parseXML (text.text);

    if (xml == nullptr || xml->getTagName() != fileTag)
    {
        result.state = DiskState::refused;
        return result;
    }

    // As the framework reads its own files: a value that holds markup is
    // stored as a child element.
    for (auto* element : xml->getChildWithTagNameIterator (valueTag))
    {
        const auto name = element->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        const auto* child = element->getFirstChildElement();
        result.values.set (name, child != nullptr ? child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                  : element->getStringAttribute (valueAttribute));
    }

    result.state = DiskState::read;
    return result;
}

// The file to write: a link's target, so that a linked settings file stays linked.
juce::File resolvedTarget (const juce::File& file)
{
   #if ! JUCE_WINDOWS
    if (file.isSymbolicLink())
    {
        char buffer[PATH_MAX] = {};

        if (::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
            return juce::File (juce::String::fromUTF8 (buffer));
    }
   #endif

    return file;
}

// A file the user made read-only stays as it is, even for a user (root) whom
// the system would let write it.
bool mayReplace (const juce::File& file)
{
   #if ! JUCE_WINDOWS
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return errno == ENOENT;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 && ::access (file.getFullPathName().toRawUTF8(), W_OK) == 0;
   #else
    return ! file.exists() || file.hasWriteAccess();
   #endif
}

bool writeValues (const juce::File& file, const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, values.getAllKeys()[i]);
        element->setAttribute (valueAttribute, values.getAllValues()[i]);
    }

    const auto target = resolvedTarget (file);

    if (! target.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        document.writeTo (out, {});
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

   #if ! JUCE_WINDOWS
    // The replacement keeps the permissions the user gave the file.
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
        ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), info.st_mode & 07777);
   #endif

    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace

//==============================================================================
SettingsStore::~SettingsStore()
{
    closeFiles();
}

void SettingsStore::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    closeFiles();
    options = newOptions;
}

juce::PropertySet* SettingsStore::getUserSettings()
{
    if (values == nullptr)
        open();

    return values.get();
}

bool SettingsStore::canWriteFile()
{
    getUserSettings();
    return writable;
}

void SettingsStore::open()
{
    values = std::make_unique<Values> (options.ignoreCaseOfKeyNames);

    const auto disk = readValues (getFile(), options.ignoreCaseOfKeyNames);
    writable = disk.state != DiskState::refused && ! options.doNotSave && mayReplace (getFile());
    onDisk = disk.values;
    onDisk.setIgnoresCase (options.ignoreCaseOfKeyNames);
    values->getAllProperties() = disk.values;

    values->onChange = [this]
    {
        if (options.millisecondsBeforeSaving > 0)
            startTimer (options.millisecondsBeforeSaving);
        else if (options.millisecondsBeforeSaving == 0)
            saveIfNeeded();
    };
}

void SettingsStore::closeFiles()
{
    saveIfNeeded();
    stopTimer();
    values.reset();
    onDisk.clear();
    writable = false;
}

void SettingsStore::timerCallback()
{
    saveIfNeeded();
}

bool SettingsStore::saveIfNeeded()
{
    stopTimer();

    if (values == nullptr)
        return true;

    const juce::ScopedLock valuesLock (values->getLock());

    if (values->getAllProperties() == onDisk)
        return true;

    return writable && writeMerged();
}

bool SettingsStore::writeMerged()
{
    const juce::ScopedLock inProcess (saveLockInProcess());
    juce::InterProcessLock crossProcess ("Halvenor Solvar settings");
    const auto locked = crossProcess.enter (crossProcessLockTimeoutMs);

    // Without the lock the merge still keeps what others saved before.
    const auto file = getFile();
    auto disk = readValues (file, options.ignoreCaseOfKeyNames);
    auto written = false;

    // The file may have become one to leave alone since it was read.
    if (disk.state == DiskState::refused || ! mayReplace (file))
    {
        writable = false;
    }
    else
    {
        const auto& current = values->getAllProperties();
        auto merged = disk.values;

        for (int i = 0; i < current.size(); ++i)
        {
            const auto& key = current.getAllKeys()[i];
            const auto& value = current.getAllValues()[i];

            if (! onDisk.containsKey (key) || onDisk[key] != value)
                merged.set (key, value);
        }

        for (auto& key : onDisk.getAllKeys())
            if (! current.containsKey (key))
                merged.remove (juce::StringRef (key));

        written = (merged == disk.values && disk.state == DiskState::read) || writeValues (file, merged);

        if (written)
        {
            onDisk = merged;
            values->getAllProperties() = merged;
        }
    }

    if (locked)
        crossProcess.exit();

    return written;
}
