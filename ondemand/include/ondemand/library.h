// A shared library that the program loads the first time it calls into it, not at its start.
//
// The journal's SQLite and the login's libsodium are needed only once a sheet is shown or 登陆 is
// clicked. Linked as usual, both would be mapped and relocated by the dynamic loader before main, and
// the first window would wait for them. Instead, the functions the program calls are defined by small
// forwarders (one file per library, beside the code that uses it) that load the library through this
// class and call the library's own function of the same name.
//
// A library is loaded once per process, by whichever thread asks first. One that cannot be loaded
// (not installed) stays unavailable: its forwarders answer as the library does for a failure, and
// error() says why for a message.
#pragma once

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>

namespace ondemand {

class Library {
public:
    // soname: the file the dynamic loader looks for, such as "libsqlite3.so.0".
    explicit Library(const char* soname) : m_soname(soname) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The address of the library's function of that name, loading the library on the first call; null
    // when the library or the function is not there.
    void* function(const char* name);

    // Why the library could not be loaded (the dynamic loader's words); empty while it could.
    const std::string& error();

    // Why the library cannot serve a program that calls the functions named: the loader's words when
    // it could not be loaded, else the first of them it lacks ("<soname> 中没有函数 <name>"), as
    // an older or a broken build of it would. Empty when it has them all.
    std::string lacking(std::initializer_list<const char*> names);

private:
    const char* m_soname;
    std::once_flag m_loading;
    void* m_handle = nullptr;
    std::string m_error;
};

// The library's own function for the forwarder Self (which has its name and type), looked up on the
// first call and kept; null when the library cannot give it.
template <auto Self>
decltype(Self) resolve(Library& library, const char* name)
{
    static std::atomic<void*> kept{nullptr}; // whichever thread looks first; the others find it
    void* found = kept.load(std::memory_order_acquire);
    if (!found) {
        found = library.function(name);
        kept.store(found, std::memory_order_release);
    }
    return reinterpret_cast<decltype(Self)>(found);
}

// What a forwarder does: calls the library's function for Self with args, or answers unavailable when
// the library cannot give it.
template <auto Self, typename... Args>
auto call(Library& library, const char* name, decltype(Self(std::declval<Args>()...)) unavailable, Args... args)
    -> decltype(Self(std::declval<Args>()...))
{
    const auto function = resolve<Self>(library, name);
    return function ? function(args...) : unavailable;
}

} // namespace ondemand
