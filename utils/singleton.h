#pragma once

#include <cstdio>
#include <typeinfo>

// Records the current instance of a long-lived manager; its owner makes and
// destroys it, the template only points at it.
template <typename T> class Singleton {
  public:
    Singleton() { singleton_ = this; }
    virtual ~Singleton() { singleton_ = nullptr; }

    Singleton(const Singleton &) = delete;
    Singleton &operator=(const Singleton &) = delete;

    static T *singleton() {
        if (singleton_ == nullptr) {
            std::fprintf(stderr, "CRITICAL: Singleton uninitialized: %s\n", typeid(T).name());
            std::fflush(stderr);
        }
        // Downcast only here, once T is fully built.
        return static_cast<T *>(singleton_);
    }

    // The instance, or null without a word where having none is normal.
    static T *singletonIfAny() { return static_cast<T *>(singleton_); }

  protected:
    static inline Singleton<T> *singleton_ = nullptr;
};
