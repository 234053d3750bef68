#pragma once

#include <functional>

namespace jk::core {

// Runs `beside` on a second thread while `here` runs on this one, and returns when both are done.
// Work that touches disjoint data halves its wall time on a machine with a spare core; when the
// work is small (`worth_a_thread` false), the machine has one core or no thread can be started,
// both run here one after the other. An exception from either is passed on after both ended.
void RunSideBySide(const std::function<void()>& beside, const std::function<void()>& here,
                   bool worth_a_thread = true);

} // namespace jk::core
