#pragma once

#include <array>
#include <string>
#include <string_view>

namespace jk::core {

// The answers the user asked the message dialog to give by itself, one per dialog slot 1..22.
// A value is a modal result (DlgResult); 0 means nothing is remembered for that slot. Slot 1 is
// the slot of dialogs that must always be asked, so nothing is ever remembered for it.
class DialogMemory {
public:
    static constexpr int kSlotCount = 22;

    // True for the slots whose answers may be remembered (2..22).
    static bool IsRememberableSlot(int slot);

    // True for results that fit the one-digit settings text (1..9). "Yes to all" (10) does not
    // fit and is therefore never remembered.
    static bool IsStorableResult(int result);

    // The remembered answer for `slot`, or 0 when none is remembered or the slot is out of range.
    int Answer(int slot) const;

    // Remembers `result` for `slot`. Returns false and changes nothing when the slot cannot
    // remember answers or the result cannot be stored.
    bool Remember(int slot, int result);

    // Forgets every answer (done at the first run of a new version).
    void Reset();

    // Reads the [MainForm] "DialogUserMR" text: one decimal digit per slot, slot 1 first. Any
    // position that is missing or not a digit reads as 0, and so does slot 1; text beyond the
    // 22nd character is ignored. Never fails.
    [[nodiscard]] static DialogMemory Decode(std::string_view text);

    // The "DialogUserMR" text: always 22 digits.
    [[nodiscard]] std::string Encode() const;

private:
    std::array<int, kSlotCount> answers_{};
};

} // namespace jk::core
