/*
 * Owns one dlopen handle and the path it came from. Open checks the path with std::filesystem,
 * makes it absolute and loads it, and stores the handle and path only when the loader succeeds.
 * Symbol looks names up through that handle. Close, the destructor and move assignment release it.
 * Moves hand the handle and path over and leave the source empty, so its destructor closes
 * nothing.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace jk::platform {

namespace {

// The loader's own account of the last failure on this thread, or `fallback` when it has none.
std::string LoaderError(const std::string& fallback) {
    // dlerror also clears the pending message, so a second call finds none.
    const char* text = dlerror();
    return text != nullptr && *text != '\0' ? std::string(text) : fallback;
}

} // namespace

SharedLibrary::~SharedLibrary() {
    Close();
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {
    other.path_.clear();
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

bool SharedLibrary::Open(const std::string& path, std::string& error) {
    Close();
    if (path.empty()) {
        error = "no file name given";
        return false;
    }
    std::error_code code;
    // The error_code overload does not throw; when status fails, the type reads as not found, so
    // the next check reports it.
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    if (!std::filesystem::exists(status)) {
        error = "file not found: " + path;
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a file: " + path;
        return false;
    }
    // A name without a slash would be searched for in the system's library folders.
    std::filesystem::path absolute = std::filesystem::absolute(path, code);
    // If the absolute path cannot be formed, the path is loaded as given.
    const std::string load_path = code ? path : absolute.string();
    // Clears any stale message so that LoaderError reports this dlopen.
    dlerror();
    void* handle = dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = "not a loadable shared object: " + LoaderError(path);
        return false;
    }
    handle_ = handle;
    path_ = path;
    return true;
}

void SharedLibrary::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
    path_.clear();
}

void* SharedLibrary::Symbol(const std::string& name, std::string& error) const {
    if (handle_ == nullptr) {
        error = "no library is open";
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle_, name.c_str());
    if (address == nullptr) {
        error = "no exported symbol " + name + " in " + path_;
        // Clears the message dlsym left, so nothing stale stays pending for this thread.
        dlerror();
    }
    return address;
}

} // namespace jk::platform
