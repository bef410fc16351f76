#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support
{
// Paths that name something other than a regular file, as a user's folder can
// hold them: a FIFO (opening it for reading waits for a writer), a socket
// (cannot be opened at all) and a link to a character device that never ends.
enum class SpecialFile
{
    fifo,
    socket,
    folder,
    endlessDevice
};

inline const char* describe (SpecialFile kind)
{
    switch (kind)
    {
        case SpecialFile::fifo: return "FIFO";
        case SpecialFile::socket: return "socket";
        case SpecialFile::folder: return "folder";
        case SpecialFile::endlessDevice: return "link to the zero device";
    }

    return "";
}

inline bool makeSpecialFile (SpecialFile kind, const juce::File& file)
{
    const auto path = file.getFullPathName();

    switch (kind)
    {
        case SpecialFile::fifo:
            return ::mkfifo (path.toRawUTF8(), 0644) == 0;

        case SpecialFile::socket:
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;

            if ((size_t) path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
                return false;

            std::strcpy (address.sun_path, path.toRawUTF8());
            const auto descriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
            const auto bound = descriptor >= 0 && ::bind (descriptor, (const sockaddr*) &address, sizeof (address)) == 0;

            if (descriptor >= 0)
                ::close (descriptor); // the socket file stays

            return bound;
        }

        case SpecialFile::folder:
            return file.createDirectory();

        case SpecialFile::endlessDevice:
            return ::symlink ("/dev/zero", path.toRawUTF8()) == 0;
    }

    return false;
}

constexpr SpecialFile allSpecialFiles[] = { SpecialFile::fifo, SpecialFile::socket, SpecialFile::folder,
                                            SpecialFile::endlessDevice };

// Runs the action and reports whether it finished within the given time on
// its own. An action still running then is stuck on a FIFO: a watchdog gives
// every FIFO below the folder a writer that closes at once, which lets the
// reader finish, and the call reports false.
template <typename Action>
bool finishesWithin (int milliseconds, const juce::File& folderWithFifos, Action&& action)
{
    std::atomic<bool> finished { false }, released { false };

    std::thread watchdog ([&]
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

        while (! finished.load())
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

            if (std::chrono::steady_clock::now() < deadline)
                continue;

            released = true;

            for (const auto& entry : juce::RangedDirectoryIterator (folderWithFifos, true, "*", juce::File::findFiles))
            {
                struct stat info {};
                const auto path = entry.getFile().getFullPathName();

                if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
                    if (const auto writer = ::open (path.toRawUTF8(), O_WRONLY | O_NONBLOCK); writer >= 0)
                        ::close (writer);
            }
        }
    });

    action();
    finished = true;
    watchdog.join();
    return ! released.load();
}
} // namespace testing_support
