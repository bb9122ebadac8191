#pragma once
// Two-step construction for windows whose build() may throw: the half-made
// window is deleted and the failure passed on.

#include <utility>

template <class T, class... Args>
T* new_built(Args&&... args)
{
    T* w = new T(std::forward<Args>(args)...);
    try {
        w->build();
    } catch (...) {
        delete w;
        throw;
    }
    return w;
}
