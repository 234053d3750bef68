/*
 * Keeps one remembered modal result per dialog slot in a fixed array indexed by slot minus one,
 * and converts it to and from a one-digit-per-slot text; Remember and Decode both skip slot 1, so
 * its entry stays 0 and encodes as "0".
 */
#include "core/DialogMemory.h"

#include <cstddef>

namespace jk::core {

bool DialogMemory::IsRememberableSlot(int slot) {
    return slot >= 2 && slot <= kSlotCount;
}

bool DialogMemory::IsStorableResult(int result) {
    return result >= 1 && result <= 9;
}

int DialogMemory::Answer(int slot) const {
    if (!IsRememberableSlot(slot)) {
        return 0;
    }
    // Slot n is stored at index n-1, so slot 22 uses the last of the 22 entries.
    return answers_[static_cast<std::size_t>(slot - 1)];
}

bool DialogMemory::Remember(int slot, int result) {
    if (!IsRememberableSlot(slot) || !IsStorableResult(result)) {
        return false;
    }
    answers_[static_cast<std::size_t>(slot - 1)] = result;
    return true;
}

void DialogMemory::Reset() {
    answers_.fill(0);
}

DialogMemory DialogMemory::Decode(std::string_view text) {
    DialogMemory memory;
    // Each position stands alone, so one damaged character loses only its own slot.
    for (int slot = 2; slot <= kSlotCount; ++slot) {
        const auto pos = static_cast<std::size_t>(slot - 1);
        if (pos >= text.size()) {
            break;
        }
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            // For example, text "0507" gives slot 2 the value 5, slot 3 the value 0 and slot 4 the
            // value 7.
            memory.answers_[pos] = c - '0';
        }
    }
    return memory;
}

std::string DialogMemory::Encode() const {
    std::string text;
    text.reserve(kSlotCount);
    for (int value : answers_) {
        // Each value is 0..9 because Remember and Decode admit nothing else, so each one becomes a
        // single digit character.
        text.push_back(static_cast<char>('0' + value));
    }
    return text;
}

} // namespace jk::core
