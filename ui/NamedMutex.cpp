/*
 * Wraps a POSIX named semaphore. The name exists while the mutex is held, and Release or
 * destruction removes it.
 */
#include "ui/NamedMutex.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>

NamedMutex::~NamedMutex() {
    Release();
}

std::string NamedMutex::SystemName(const std::string& name) {
    std::string systemName = "/" + name;
    // Only slashes after the leading one are replaced; for example, "a/b" becomes "/a_b".
    std::replace(systemName.begin() + 1, systemName.end(), '/', '_');
    return systemName;
}

bool NamedMutex::Create(const std::string& name) {
    Release();
    systemName_ = SystemName(name);
    semaphore_ = sem_open(systemName_.c_str(), O_CREAT | O_EXCL, 0644, 0);
    if (semaphore_ == SEM_FAILED && errno == EEXIST) {
        // A leftover name is unlinked and created again with O_EXCL. If another process recreates
        // it in between, the second open fails and Create returns false.
        sem_unlink(systemName_.c_str());
        semaphore_ = sem_open(systemName_.c_str(), O_CREAT | O_EXCL, 0644, 0);
    }
    return Held();
}

void NamedMutex::Release() {
    if (!Held())
        return;
    sem_post(semaphore_);
    sem_close(semaphore_);
    sem_unlink(systemName_.c_str());
    semaphore_ = SEM_FAILED;
}

bool NamedMutex::Exists(const std::string& name) {
    // With no flags the open only finds an existing name. The handle is closed at once, leaving
    // the semaphore itself untouched.
    sem_t* semaphore = sem_open(SystemName(name).c_str(), 0);
    if (semaphore == SEM_FAILED)
        return false;
    sem_close(semaphore);
    return true;
}
