#pragma once

#include <string>

namespace jk::core {

// Kinds of the program's message dialog; the value is also the index of its caption and icon.
enum class DlgKind { Warning = 0, Error = 1, Information = 2, Confirm = 3, Important = 4 };

enum class DlgAlign { Left, Right, Centre };

// Standard dialog results (the modal result of the pressed button); 0 means no answer.
enum DlgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11, // the Help button: closes the dialog; never remembered
};

// Set of standard dialog buttons, combined with "|".
enum DlgButton : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
};

// Kinds of the temporary message: 0 large aqua, 1 small aqua, 2 lime, 3 red (always logged).
enum class TempMsgKind { Large = 0, Small = 1, Lime = 2, Red = 3 };

// Everything the toolkit-free code asks of the screen. The app implements it with real windows;
// tests implement it with scripted answers. All calls come from the user-interface thread.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Shows the program's modal message dialog and returns the modal result of the pressed
    // button. `slot` is 1..22; answers remembered for a slot other than 1 are returned without
    // showing anything (the caller handles that through DialogMemory before calling here).
    // `remember` receives true when the user ticked the box beside the pressed button.
    virtual int ShowMessageDlg(const std::string& message, DlgAlign align, DlgKind kind,
                               unsigned buttons, DlgButton default_button, bool offer_remember,
                               bool& remember) = 0;

    // Shows (or, for an empty text, hides) the temporary message panel. `seconds` is -1 for no
    // limit; the caller keeps the countdown.
    virtual void ShowTempMsgPanel(const std::string& message, TempMsgKind kind) = 0;
    virtual void HideTempMsgPanel() = 0;

    // Switches the busy cursor on or off (the nesting count is kept by the caller).
    virtual void SetBusyCursor(bool busy) = 0;
};

} // namespace jk::core
