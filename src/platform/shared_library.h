// A system library opened at run time by its fixed name (from the build's configuration, never
// from outside input), for libraries the program uses only when a feature is first asked for.
#pragma once

#include <string>

namespace platform {

class SharedLibrary {
public:
    // Opens `soname`; `what` names the library in messages ("the scanner library"). A library that
    // cannot be opened gives "<what> cannot be loaded: <the loader's reason>".
    SharedLibrary(const char* soname, std::string what);
    // The library stays open: threads and objects it made may outlive any owner of this object.
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Looks `name` up into `function`; false, with "<what> has no <name>" as the failure, when the
    // library was not opened or lacks it. Meant to be chained: a && b && c stops at the first miss.
    template <class Function>
    bool resolve(Function& function, const char* name) {
        function = reinterpret_cast<Function>(symbol(name));
        return function != nullptr;
    }

    bool opened() const { return m_handle != nullptr; }
    // Empty while everything asked for was found.
    const std::string& failure() const { return m_failure; }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    std::string m_what;
    std::string m_failure;
};

}  // namespace platform
