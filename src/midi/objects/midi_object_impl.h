// Template helpers of CMidiObject for the image operations of concrete classes.
#pragma once

#include <new>
#include <typeinfo>

namespace midi {

template <class T>
CMidiObject* CMidiObject::cloneAs(const T& self) {
    return new (std::nothrow) T(self);
}

template <class T>
bool CMidiObject::assignAs(T& self, const CMidiObject& from) {
    if (typeid(from) != typeid(T) || typeid(self) != typeid(T)) return false;
    self = static_cast<const T&>(from);
    return true;
}

}  // namespace midi
