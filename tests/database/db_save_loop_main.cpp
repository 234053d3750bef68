// Test tool: opens the database in the user-files folder given, then over and over changes the
// play count of its first record and saves it, so that a test can kill it in the middle of a save.
// Prints "opened" once the database is open. Usage: db_save_loop <folder> [saves, 0 = endless].

#include "core/Clock.h"
#include "core/DialogMemory.h"
#include "core/Dialogs.h"
#include "core/UserInterface.h"
#include "database/Database.h"
#include "database/DatabaseFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// The operating system's clock: what the program itself would be given.
const jk::core::SystemClock kSystemClock;

// No one to ask: every question is answered with its default button.
class SilentUserInterface : public jk::core::UserInterface {
public:
    int ShowMessageDlg(const std::string& message, jk::core::DlgAlign, jk::core::DlgKind, unsigned,
                       jk::core::DlgButton, bool, bool& remember) override {
        std::fprintf(stderr, "%s\n", message.c_str());
        remember = false;
        return jk::core::mrCancel;
    }
    void ShowTempMsgPanel(const std::string&, jk::core::TempMsgKind) override {}
    void HideTempMsgPanel() override {}
    void SetBusyCursor(bool) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: db_save_loop <folder> [saves]\n");
        return 1;
    }
    const long saves = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 0;
    SilentUserInterface ui;
    jk::core::DialogMemory memory;
    jk::core::Dialogs dialogs(ui, memory, [](const std::string&, bool, bool) {});
    jk::database::Database db(kSystemClock);
    jk::database::DatabaseFile file(db, kSystemClock, dialogs, argv[1], {},
                                    [](const std::string& m, bool, bool important) {
                                        if (important) {
                                            std::fprintf(stderr, "%s\n", m.c_str());
                                        }
                                    });
    if (!file.OpenDatabase() || db.Count() == 0) {
        return 2;
    }
    std::printf("opened\n");
    std::fflush(stdout);
    for (long n = 1; saves == 0 || n <= saves; ++n) {
        db.SetDbFieldInt(0, n, jk::database::PlayCount);
        if (!file.SaveDatabase(file.DatabasePath())) {
            return 3;
        }
    }
    return 0;
}
