#include "ui/NamedMutex.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The semaphore's count as another process opening it by name sees it; -1 when there is none.
int ValueSeenByOthers(const std::string& name) {
    sem_t* seen = sem_open(NamedMutex::SystemName(name).c_str(), 0);
    if (seen == SEM_FAILED)
        return -1;
    int value = -1;
    sem_getvalue(seen, &value);
    sem_close(seen);
    return value;
}

class NamedMutexTest : public ::testing::Test {
protected:
    // A name of this process alone, so tests running side by side do not meet.
    const std::string name = "DanovikTest" + std::to_string(getpid());
};

TEST_F(NamedMutexTest, ExistsExactlyBetweenCreateAndRelease) {
    NamedMutex mutex;
    EXPECT_FALSE(NamedMutex::Exists(name));
    ASSERT_TRUE(mutex.Create(name));
    EXPECT_TRUE(mutex.Held());
    EXPECT_TRUE(NamedMutex::Exists(name));
    EXPECT_EQ(ValueSeenByOthers(name), 0) << "created already held";
    mutex.Release();
    EXPECT_FALSE(mutex.Held());
    EXPECT_FALSE(NamedMutex::Exists(name));
}

TEST_F(NamedMutexTest, CreatedTwiceInARowAndReleasedByTheDestructor) {
    {
        NamedMutex mutex;
        for (int showing = 0; showing < 2; ++showing) {
            ASSERT_TRUE(mutex.Create(name));
            EXPECT_TRUE(NamedMutex::Exists(name));
            mutex.Release();
            EXPECT_FALSE(NamedMutex::Exists(name));
        }
        ASSERT_TRUE(mutex.Create(name));
    }
    EXPECT_FALSE(NamedMutex::Exists(name));
}

TEST_F(NamedMutexTest, ANameLeftByADeadHolderIsTakenOverAndRemoved) {
    // What a process that died while holding the mutex leaves behind.
    sem_t* left = sem_open(NamedMutex::SystemName(name).c_str(), O_CREAT | O_EXCL, 0644, 0);
    ASSERT_NE(left, SEM_FAILED);
    sem_close(left);
    NamedMutex mutex;
    ASSERT_TRUE(mutex.Create(name));
    EXPECT_EQ(ValueSeenByOthers(name), 0);
    mutex.Release();
    EXPECT_FALSE(NamedMutex::Exists(name));
}

TEST(NamedMutexName, BecomesASemaphoreName) {
    EXPECT_EQ(NamedMutex::SystemName("DuzivaDez"), "/DuzivaDez");
    EXPECT_EQ(NamedMutex::SystemName("a/b"), "/a_b");
}

} // namespace
