// Program entry: finds a running instance and hands it the command line, or starts the program.

#include "JkApplication.h"
#include "PowerEventListener.h"
#include "TMainForm.h"
#include "TModalTextEdit.h"
#include "TSplashForm.h"

#include "core/CommandLine.h"
#include "core/EventLog.h"
#include "core/VersionInfo.h"
#include "platform/AppFolders.h"
#include "platform/InstanceChannel.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Exit codes of a start that could not become the running program.
constexpr int kExitHandOverFailed = 1;
constexpr int kExitNoUserFiles = 2;
constexpr int kExitNoDisplay = 3;
// Start-up ended early: the database was refused (by the user or, started hidden, by the default
// answer), so the program never ran.
constexpr int kExitStartUpRefused = 4;

// How long a second start waits for the running instance to take its command line.
constexpr int kHandOverTimeoutMs = 15000;

// Any one of these variables, if set and not empty, counts as a display. QT_QPA_PLATFORM counts
// too, so an explicitly chosen platform such as offscreen also passes.
bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return true;
        }
    }
    return false;
}

// Without a parameter, the running instance is only asked to activate. With one, the first
// parameter travels as CopyData text. Success means only that Send delivered the message within
// kHandOverTimeoutMs; the answer is not examined.
int HandOver(jk::platform::InstanceChannel& channel, const jk::core::CommandLine& command_line) {
    using jk::platform::InstanceMessage;
    InstanceMessage message;
    if (command_line.first_parameter.empty()) {
        message.kind = InstanceMessage::Kind::Activate;
    } else {
        message.kind = InstanceMessage::Kind::CopyData;
        message.param = 3232;
        message.text = command_line.first_parameter;
    }
    int32_t answer = 0;
    std::string error;
    if (!channel.Send(message, kHandOverTimeoutMs, answer, error)) {
        std::fprintf(stderr, "%s is already running but could not be reached: %s\n",
                     command_line.program_name.c_str(), error.c_str());
        return kExitHandOverFailed;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    using namespace jk;
    const core::CommandLine command_line =
        core::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

    platform::InstanceChannel channel;
    std::string channel_error;
    // Secondary hands over and exits. Primary and Failed both go on to start the program.
    const auto role = channel.Claim(command_line.program_name, channel_error);
    if (role == platform::InstanceChannel::Role::Secondary) {
        return HandOver(channel, command_line);
    }

    jukebox::StartupInfo info;
    info.command_line = command_line;
    info.version = core::ProgramVersion();
    std::string folder_error;
    const bool folders_ok = platform::SetUpAppFolders(info.folders, folder_error);
    if (!folders_ok) {
        std::fprintf(stderr, "%s cannot start: %s\n", command_line.program_name.c_str(),
                     folder_error.c_str());
        // The box is shown only when a window may appear, and a temporary QApplication is made for
        // it because the program's own application object does not exist yet.
        if (!command_line.start_hidden && HaveDisplay()) {
            QApplication app(argc, argv);
            QMessageBox::critical(nullptr, QString::fromStdString(command_line.program_name),
                                  QString::fromStdString(command_line.program_name +
                                                         " cannot start.\n\n" + folder_error));
        }
        return kExitNoUserFiles;
    }

    // Folders are checked first, so missing user files exit with kExitNoUserFiles even when there
    // is no display.
    if (!HaveDisplay()) {
        if (!command_line.start_hidden) {
            std::fprintf(stderr,
                         "%s cannot show its window: no display was found (DISPLAY and "
                         "WAYLAND_DISPLAY are not set). Start it with /h to run without a "
                         "window.\n",
                         command_line.program_name.c_str());
            return kExitNoDisplay;
        }
        // Started hidden on a machine without a display: no window is ever shown anyway.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Created after the offscreen setting, because Qt reads QT_QPA_PLATFORM when the application
    // object is constructed.
    app::JkApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Loading ...");

    auto& log = core::EventLog::Instance();
    // The file name is the user files folder joined directly with the program name, so it depends
    // on SetUpAppFolders having succeeded.
    log.SetFileName(info.folders.user_files_folder + command_line.program_name + ".log");
    log.SetVersion(info.version.version, info.version.build);
    core::WriteLog(std::string(150, '-'), false);
    core::WriteLog("Program Name = " + command_line.program_name);
    // A Failed claim still runs the program, but later starts cannot hand their command line over;
    // the log records why.
    if (role == platform::InstanceChannel::Role::Failed) {
        core::WriteLog("Other starts of the program cannot reach this one - " + channel_error, true,
                       true);
    }

    core::WriteLog("Creating SplashForm");
    auto splash = std::make_unique<app::TSplashForm>(
        QString::fromStdString(command_line.program_name),
        QString::fromStdString(info.version.version), QString::fromStdString(info.version.build));
    // processEvents lets the splash paint before the slow main form construction begins.
    if (!command_line.start_hidden) {
        splash->show();
        QApplication::processEvents();
    }

    core::WriteLog("Creating MainForm");
    // Only a Primary claim passes the channel, so after a Failed claim the form has none.
    app::TMainForm main_form(info,
                             role == platform::InstanceChannel::Role::Primary ? &channel : nullptr);
    app.SetErrorCounter(&main_form.Box().Errors());

    splash.reset();
    if (!command_line.start_hidden) {
        main_form.show();
        main_form.repaint();
    }

    core::WriteLog("Creating ModalTextEdit");
    app::TModalTextEdit modal_text_edit;
    modal_text_edit.setObjectName("ModalTextEdit");

    // Suspend and resume reach the box for as long as power lives, which is until main returns.
    app::PowerEventListener power([&main_form](bool going_to_sleep) {
        if (going_to_sleep) {
            main_form.Box().PowerSuspending();
        } else {
            main_form.Box().PowerResumed();
        }
    });

    // On a refused start-up the box terminates before the loop, yet exec still runs, and main then
    // returns kExitStartUpRefused instead of exec's result.
    const bool started = main_form.ProgramInit();
    if (!started) {
        main_form.Box().ProgramTerminate();
    }
    const int result = QApplication::exec();
    // main_form was declared after app, so it is destroyed first; clearing the counter here keeps
    // app from holding a pointer into it.
    app.SetErrorCounter(nullptr);
    main_form.Box().LogEnded();
    return started ? result : kExitStartUpRefused;
}
