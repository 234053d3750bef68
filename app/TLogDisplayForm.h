#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace jk::app {

// The event log window. It shows the whole log file when it opens and then follows new entries
// as they are written, for as long as it is open. It stays on top and frees itself when closed.
class TLogDisplayForm : public QWidget {
    Q_OBJECT

public:
    // Receives the function keys F5 to F12 pressed in this window (the main window's handler).
    using KeyHandler = std::function<void(int key, Qt::KeyboardModifiers modifiers)>;

    static constexpr const char* kCopyFileName = "JKLog.txt";

    // `desktop_folder` is where "Copy Log to Desktop" puts "JKLog.txt" (platform::DesktopFolder).
    // A copy ends with a message naming the file, or saying why it failed.
    explicit TLogDisplayForm(std::string desktop_folder, QWidget* parent = nullptr);
    ~TLogDisplayForm() override;

    void SetMainKeyHandler(KeyHandler handler) { main_key_handler_ = std::move(handler); }

    // Replaces the display with the whole log file and puts the caret at the end.
    void LoadLog();
    // Appends one line at the end without moving the user's caret or selection, then scrolls to
    // the caret.
    void AppendLine(const QString& line);

    // Handlers of the controls.
    void EnableLoggingCbClick(bool checked);
    void LogSaveBtnClick();
    void MarkerBtnClick();
    void LogQuitClick();

signals:
    // The user switched event recording with the box.
    void RecordingSwitched(bool enabled);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was Escape or F5..F12 and has been dealt with.
    bool HandleKey(const QKeyEvent* key);
    void StartListening();
    void StopListening();

    std::string desktop_folder_;
    KeyHandler main_key_handler_;
    bool listening_ = false;

    // Named after their roles; the object names are the same.
    QCheckBox* EnableLoggingCb = nullptr;
    QPlainTextEdit* EventLogDisplay = nullptr;
    QPushButton* LogSaveBtn = nullptr;
    QPushButton* MarkerBtn = nullptr;
    QPushButton* LogQuit = nullptr;
};

} // namespace jk::app
