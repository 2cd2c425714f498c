// Root of every reflected class and of JsonElement.
#pragma once

#include <atomic>
#include <string>

class Object {
public:
    virtual ~Object() = default;
    // Text form of the object; the root prints its own address.
    virtual std::string toString() const;
    // Plain name of the run-time class (jModule for a jModule).
    virtual std::string className() const;
};

// Busy-waiting lock usable with std::lock_guard; not recursive.
class SpinMutex : public Object {
public:
    void lock() {
        while (flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void unlock() { flag.clear(std::memory_order_release); }

private:
    std::atomic_flag flag = ATOMIC_FLAG_INIT;
};
