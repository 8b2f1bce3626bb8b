// Installs a process-wide hooks object for one scope and puts back the one it replaced when the
// scope ends (also when an exception or a failed test assertion ends the scope early): the program's
// composition root installs its services so, and no test leaks its hooks into the tests after it.
#pragma once

#include <type_traits>
#include <utility>

namespace platform {

template <class Hooks>
class ScopedHooks {
public:
    using Install = Hooks* (*)(Hooks*);
    ScopedHooks(Install install, std::type_identity_t<Hooks>* hooks) : m_install(install), m_previous(install(hooks)) {}
    ~ScopedHooks() { m_install(m_previous); }
    ScopedHooks(const ScopedHooks&) = delete;
    ScopedHooks& operator=(const ScopedHooks&) = delete;

private:
    Install m_install;
    Hooks* m_previous;
};

template <class Hooks>
ScopedHooks(Hooks* (*)(Hooks*), std::type_identity_t<Hooks>*) -> ScopedHooks<Hooks>;

// The same for a service installed by value, such as a factory function.
template <class Value>
class ScopedInstall {
public:
    using Install = Value (*)(Value);
    ScopedInstall(Install install, std::type_identity_t<Value> value)
        : m_install(install), m_previous(install(std::move(value))) {}
    ~ScopedInstall() { m_install(std::move(m_previous)); }
    ScopedInstall(const ScopedInstall&) = delete;
    ScopedInstall& operator=(const ScopedInstall&) = delete;

private:
    Install m_install;
    Value m_previous;
};

template <class Value>
ScopedInstall(Value (*)(Value), std::type_identity_t<Value>) -> ScopedInstall<Value>;

}  // namespace platform
