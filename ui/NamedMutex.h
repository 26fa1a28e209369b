#pragma once

#include <semaphore.h>

#include <string>

// A system-wide named mutex that other processes can see by its name while this program holds it.
//
// It is a POSIX named semaphore: the name "DuzivaDez" becomes "/DuzivaDez" (a '/' inside a name becomes
// '_'). Created with the value 0 it is held from the start; Release posts it, closes it and removes the
// name. Unlike a mutex of the desktop's kernel, a semaphore outlives a process that dies holding it, so a
// name found already there is taken over: removed and created anew, held by this process.
class NamedMutex {
public:
    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates the mutex held; releases the one held before. False when the system refuses.
    bool Create(const std::string& name);
    // Gives the mutex back; nothing when none is held.
    void Release();
    bool Held() const { return semaphore_ != SEM_FAILED; }

    static bool Exists(const std::string& name);
    static std::string SystemName(const std::string& name);

private:
    sem_t* semaphore_ = SEM_FAILED;
    std::string systemName_;
};
