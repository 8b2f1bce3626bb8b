// MidiImage: the image operations of a concrete MIDI object class.
#pragma once

#include <new>
#include <typeinfo>

namespace midi {

// A concrete class derives from MidiImage<itself, its base> to be copied as an image: a clone,
// and assignment from another object of exactly the same class. A copy that cannot get the
// memory for its data (the bytes of a system-exclusive or meta event) makes no image.
template <class Derived, class Base>
class MidiImage : public Base {
public:
    using Base::Base;

protected:
    CMidiObject* CloneObject() const override {
        try {
            return new (std::nothrow) Derived(static_cast<const Derived&>(*this));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    bool AssignObject(const CMidiObject& from) override {
        if (typeid(from) != typeid(Derived) || typeid(*this) != typeid(Derived)) return false;
        try {
            static_cast<Derived&>(*this) = static_cast<const Derived&>(from);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

}  // namespace midi
