#pragma once

#include <functional>
#include <string>

namespace jk::core {

// How a long step that knows nothing of windows tells the user what it is doing: `show` with a
// message when it starts (and again when the message changes), `hide` when it is over. Either
// may be empty, for a step nobody watches.
struct ProgressMessages {
    std::function<void(const std::string& message)> show;
    std::function<void()> hide;

    void Show(const std::string& message) const {
        if (show) {
            show(message);
        }
    }
    void Hide() const {
        if (hide) {
            hide();
        }
    }
};

} // namespace jk::core
