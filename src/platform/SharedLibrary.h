#pragma once

#include <string>

namespace jk::platform {

// A shared object loaded into the process at run time (a plug-in). Every symbol is resolved when
// it opens, so a plug-in that needs something missing fails to open instead of failing later in
// the audio thread; its symbols stay its own and do not stand in for anybody else's.
//
// Closing unmaps the object: pointers into it (functions, structures it handed out) become
// invalid, and no code of it may be running on any thread at that moment. The plug-in hosts make
// sure of that; the class itself does nothing to prevent it.
//
// One thread at a time; the object owns the handle and closes it when it goes.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;

    // Loads `path` (a relative path is taken from the working folder, never looked up in the
    // system's library folders). A library already open is closed first. False, with `error`
    // saying why (no such file, not a file, not a shared object for this machine, a symbol it
    // needs is missing), when it cannot be loaded; nothing is then open.
    [[nodiscard]] bool Open(const std::string& path, std::string& error);
    // Unloads the library; nothing happens when none is open.
    void Close();

    bool IsOpen() const { return handle_ != nullptr; }
    // The path as given to Open; empty when nothing is open.
    const std::string& Path() const { return path_; }
    // The system's handle of the open library (null when none is): the instance handle that
    // plug-ins are given.
    void* Handle() const { return handle_; }

    // Address of the exported symbol `name`. Null, with `error` saying why, when no library is
    // open or the library does not export it.
    void* Symbol(const std::string& name, std::string& error) const;

private:
    void* handle_ = nullptr;
    std::string path_;
};

} // namespace jk::platform
