#include "ondemand/library.h"

#include <dlfcn.h>

namespace ondemand {

void* Library::function(const char* name)
{
    std::call_once(m_loading, [this] {
        // RTLD_LOCAL: its names stay out of the global scope, where the forwarders already hold them.
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            const char* why = dlerror();
            m_error = why ? why : m_soname;
        }
    });
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

const std::string& Library::error()
{
    function("");
    return m_error;
}

std::string Library::lacking(std::initializer_list<const char*> names)
{
    if (!error().empty())
        return m_error;
    for (const char* name : names) {
        if (!function(name))
            return std::string(m_soname) + " 中没有函数 " + name;
    }
    return {};
}

} // namespace ondemand
