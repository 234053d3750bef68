/*
 * Runs two pieces of work at once when a second core and a thread are available, and one after the
 * other otherwise, holding each one's exception until both have finished.
 */
#include "core/SideBySide.h"

#include <exception>
#include <system_error>
#include <thread>

namespace jk::core {

void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here,
                   bool worth_a_thread) {
    std::exception_ptr beside_error;
    auto run_beside = [&] {
        try {
            beside();
        } catch (...) {
            beside_error = std::current_exception();
        }
    };
    std::thread thread;
    if (worth_a_thread && std::thread::hardware_concurrency() >= 2) {
        try {
            thread = std::thread(run_beside);
        } catch (const std::system_error&) {
            // no thread to be had: the same work, only slower
        }
    }
    if (!thread.joinable()) {
        run_beside();
    }
    std::exception_ptr here_error;
    try {
        here();
    } catch (...) {
        here_error = std::current_exception();
    }
    // Joining before any rethrow keeps a joinable std::thread from being destroyed, which would
    // call std::terminate.
    if (thread.joinable()) {
        thread.join();
    }
    // When both threw, the exception from beside is thrown and the one from here is dropped.
    if (beside_error) {
        std::rethrow_exception(beside_error);
    }
    if (here_error) {
        std::rethrow_exception(here_error);
    }
}

} // namespace jk::core
