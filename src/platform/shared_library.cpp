/*
 * Loads a library with dlopen and looks up its symbols, keeping the first failure as a message for
 * the caller.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

SharedLibrary::SharedLibrary(const char* soname, std::string what) : m_what(std::move(what)) {
    m_handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* why = ::dlerror();
        m_failure = m_what + " cannot be loaded: " + (why ? why : soname);
    }
}

void* SharedLibrary::symbol(const char* name) {
    if (!m_handle) return nullptr;  // the opening's failure stands
    void* found = ::dlsym(m_handle, name);
    if (!found && m_failure.empty()) m_failure = m_what + " has no " + name;
    return found;
}

}  // namespace platform
