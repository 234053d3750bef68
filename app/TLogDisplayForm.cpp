/*
 * Shows the event log file in a stay-on-top window and keeps it current. Each non-spontaneous show
 * syncs the recording box with EventLog, loads the whole file and registers a line listener, whose
 * lines reach AppendLine on this window's thread. Closing or destroying the window removes the
 * listener. The box switches recording in EventLog and reports it through RecordingSwitched. The
 * copy button writes the displayed text to the desktop folder and announces the outcome. The
 * marker button logs a marker and reloads. Escape and F5 to F12 are caught by one handler, both on
 * the window and, through the event filter, on its children.
 */
#include "TLogDisplayForm.h"

#include "core/AtomicFile.h"
#include "core/EventLog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace jk::app {
namespace {

// The smallest size the user can drag the window down to; the constructor opens it larger, at 900
// by 450.
constexpr int kMinWidth = 700;
constexpr int kMinHeight = 200;

// Relies on Qt's function-key codes being consecutive, so the range covers F5, F6 and so on
// through F12 inclusive.
bool IsForwardedKey(int key) {
    return key >= Qt::Key_F5 && key <= Qt::Key_F12;
}

} // namespace

TLogDisplayForm::TLogDisplayForm(std::string desktop_folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      desktop_folder_(std::move(desktop_folder)) {
    setObjectName("LogDisplayForm");
    // Closing deletes the window, so the destructor runs too, and the main window's QPointer to it
    // becomes null; the next open builds a fresh form.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Jukora Event Log");
    setMinimumSize(kMinWidth, kMinHeight);
    resize(900, 450);

    EnableLoggingCb = new QCheckBox(
        "Enable Event Recording. Event recording may be disabled to reduce disk activity if it "
        "causes sound break up on slower systems.",
        this);
    EnableLoggingCb->setObjectName("EnableLoggingCb");

    EventLogDisplay = new QPlainTextEdit(this);
    EventLogDisplay->setObjectName("EventLogDisplay");
    EventLogDisplay->setReadOnly(true);
    // Without wrapping, each log entry stays on one line and its blank-aligned columns line up;
    // the horizontal bar is then needed for long entries.
    EventLogDisplay->setLineWrapMode(QPlainTextEdit::NoWrap);
    EventLogDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    EventLogDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The log lines up its columns with blanks.
    QFont fixed("monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    EventLogDisplay->setFont(fixed);

    LogSaveBtn = new QPushButton("Copy Log to Desktop", this);
    LogSaveBtn->setObjectName("LogSaveBtn");
    MarkerBtn = new QPushButton("Insert Marker", this);
    MarkerBtn->setObjectName("MarkerBtn");
    LogQuit = new QPushButton("Close", this);
    LogQuit->setObjectName("LogQuit");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LogSaveBtn);
    buttons->addWidget(MarkerBtn);
    buttons->addStretch(1);
    buttons->addWidget(LogQuit);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(EnableLoggingCb);
    layout->addWidget(EventLogDisplay, 1);
    layout->addLayout(buttons);

    connect(EnableLoggingCb, &QCheckBox::clicked, this, &TLogDisplayForm::EnableLoggingCbClick);
    connect(LogSaveBtn, &QPushButton::clicked, this, &TLogDisplayForm::LogSaveBtnClick);
    connect(MarkerBtn, &QPushButton::clicked, this, &TLogDisplayForm::MarkerBtnClick);
    connect(LogQuit, &QPushButton::clicked, this, &TLogDisplayForm::LogQuitClick);

    // Function keys and Escape work whichever control has the focus.
    for (QWidget* child : findChildren<QWidget*>()) {
        // The filter is installed on every child existing at this point, including the text view's
        // inner widgets; a widget created later would not pass its keys here.
        child->installEventFilter(this);
    }
}

TLogDisplayForm::~TLogDisplayForm() {
    // Removes the listener if it is still registered, so EventLog keeps no callback into a deleted
    // window.
    StopListening();
}

void TLogDisplayForm::StartListening() {
    // Lines may come from a worker thread; they are handed to this window's thread, and a queued
    // line for a window that has gone by then is dropped by Qt.
    jk::core::EventLog::Instance().SetLineListener([this](const std::string& line) {
        const QString text = QString::fromStdString(line);
        QMetaObject::invokeMethod(
            this, [this, text] { AppendLine(text); }, Qt::AutoConnection);
    });
    // Lets StopListening clear the listener once, whichever of closeEvent or the destructor comes
    // first.
    listening_ = true;
}

void TLogDisplayForm::StopListening() {
    if (listening_) {
        jk::core::EventLog::Instance().SetLineListener(nullptr);
        listening_ = false;
    }
}

void TLogDisplayForm::LoadLog() {
    std::string content;
    jk::core::ReadWholeFile(jk::core::EventLog::Instance().FileName(), content);
    // The file's last line end would otherwise show as an empty line at the bottom.
    if (!content.empty() && content.back() == '\n') {
        // Example: a file holding "a\nb\n" shows as the two lines a and b.
        content.pop_back();
    }
    EventLogDisplay->setPlainText(QString::fromUtf8(content.data(), qsizetype(content.size())));
    // The caret at the end keeps the newest entries in view.
    EventLogDisplay->moveCursor(QTextCursor::End);
    EventLogDisplay->ensureCursorVisible();
}

void TLogDisplayForm::AppendLine(const QString& line) {
    // A separate cursor leaves the user's caret and selection where they are.
    QTextCursor end(EventLogDisplay->document());
    end.movePosition(QTextCursor::End);
    // The first line in an empty document needs no block break; every later line starts a new
    // block after the last one, so "a" plus "b" gives two lines.
    if (!EventLogDisplay->document()->isEmpty()) {
        end.insertBlock();
    }
    end.insertText(line);
    // This scrolls to the display's own caret, not to the inserted line.
    EventLogDisplay->ensureCursorVisible();
}

void TLogDisplayForm::EnableLoggingCbClick(bool checked) {
    jk::core::EventLog::Instance().SetEnabled(checked);
    // Emitted only after EventLog has already been switched.
    emit RecordingSwitched(checked);
}

void TLogDisplayForm::LogSaveBtnClick() {
    std::string path = desktop_folder_;
    // Example: "Desktop" becomes "Desktop/JKLog.txt"; an empty folder gives "JKLog.txt" alone.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += kCopyFileName;
    std::string lines = EventLogDisplay->toPlainText().toStdString();
    if (!lines.empty()) {
        // Puts back the final line end that LoadLog removed, so the file ends with one.
        lines += '\n';
    }
    // The entries logged below would scroll the display to its end: the user's place stays (a
    // display following the end goes on following it).
    QScrollBar* bar = EventLogDisplay->verticalScrollBar();
    // -1 stands for "at the bottom". Example: value 40 with maximum 40 gives -1, which is restored
    // to the new, larger maximum.
    const int vertical = bar->value() == bar->maximum() ? -1 : bar->value();
    const int horizontal = EventLogDisplay->horizontalScrollBar()->value();
    std::string error;
    const bool copied = jk::core::WriteFileAtomically(path, lines, &error);
    if (copied) {
        jk::core::WriteLog("Event log copied to " + path);
    } else {
        jk::core::WriteLog("Unable to copy the event log to " + path + " (" + error + ")", true,
                           true);
    }
    // Restored only after both WriteLog calls, whose entries arrive through the listener.
    bar->setValue(vertical < 0 ? bar->maximum() : vertical);
    EventLogDisplay->horizontalScrollBar()->setValue(horizontal);
    if (copied) {
        QMessageBox::information(this, windowTitle(),
                                 QString::fromStdString("The event log was copied to\n" + path));
    } else {
        QMessageBox::warning(
            this, windowTitle(),
            QString::fromStdString("Unable to copy the event log to " + path + "\n\n" + error));
    }
}

void TLogDisplayForm::MarkerBtnClick() {
    jk::core::WriteLog("<<", false, false);
    // Reloads from the file, which also moves the caret to the end.
    LoadLog();
}

void TLogDisplayForm::LogQuitClick() {
    close();
}

bool TLogDisplayForm::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Another window (the settings) may have switched recording while this one was inactive.
        EnableLoggingCb->setChecked(jk::core::EventLog::Instance().Enabled());
    }
    return QWidget::event(event);
}

void TLogDisplayForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) {
        return; // Restored from minimised: the display is still following the log.
    }
    // The file is loaded before the listener is registered, so listened lines are appended after
    // the loaded content.
    EnableLoggingCb->setChecked(jk::core::EventLog::Instance().Enabled());
    LoadLog();
    StartListening();
}

void TLogDisplayForm::closeEvent(QCloseEvent* event) {
    // The listener is removed before the base close, which may delete the window.
    StopListening();
    QWidget::closeEvent(event);
}

bool TLogDisplayForm::HandleKey(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    if (IsForwardedKey(key->key())) {
        // Without a handler the key is still swallowed, because true is returned either way.
        if (main_key_handler_) {
            main_key_handler_(key->key(), key->modifiers());
        }
        return true;
    }
    return false;
}

void TLogDisplayForm::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) {
        QWidget::keyPressEvent(event);
    }
}

bool TLogDisplayForm::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the key from the child that had the focus.
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace jk::app
