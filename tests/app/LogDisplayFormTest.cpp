/*
 * Tests the event-log window and the application's handling of exceptions that escape event
 * handlers, against the EventLog singleton pointed at a temporary file for each test. SetUp makes
 * the application object through App, writes a two-line log into a fresh folder and points the log
 * at it; TearDown deletes any form still open and hands the log back its previous file name. Tests
 * open the form with OpenForm, drive it with QTest clicks and keys, then compare the on-screen
 * text with the file. CopyLog answers the modal message box with a zero-delay timer queued before
 * the click. The last tests send throwing events to see how JkApplication logs and counts them.
 */
#include "JkApplication.h"
#include "TLogDisplayForm.h"

#include "core/ErrorCounter.h"
#include "core/EventLog.h"
#include "platform/AppFolders.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace jk::app {
namespace {

namespace fs = std::filesystem;
using jk::core::EventLog;

// The application object for every window test in this program; created on first use.
QApplication* App() {
    // argc, argv and name are static because QApplication keeps a reference to argc and the argv
    // pointer for its whole life. Only the first call creates the object; later calls return
    // whatever instance exists.
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "jk_app_tests";
        static char* argv[] = {name, nullptr};
        // Never destroyed: Qt's own globals are gone by the time static destructors run.
        static JkApplication* const app = new JkApplication(argc, argv);
        (void)app;
    }
    // The instance may have been made elsewhere; qobject_cast gives null if it is only a
    // QCoreApplication.
    return qobject_cast<QApplication*>(QApplication::instance());
}

using test::ReadFile;

class LogDisplayFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // The process id and a per-process counter give every test a folder of its own, so
        // successive tests and parallel test processes do not share files.
        static std::atomic<int> counter{0};
        folder_ = fs::temp_directory_path() /
                  ("jk_logform_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
        fs::create_directories(folder_ / "Desktop");
        log_file_ = folder_ / "Jukora.log";
        // Binary mode keeps the "\n" line ends byte-exact, which the text comparisons rely on.
        std::ofstream(log_file_, std::ios::binary) << "first line\nsecond line\n";

        // The log is a process-wide singleton shared with other tests, so its file name is saved
        // here and given back in TearDown.
        saved_file_ = log_.FileName();
        log_.SetFileName(log_file_.string());
        log_.SetEnabled(true);
        // A fixed time locale and version make the stamps in the log file predictable enough to
        // match with a regular expression.
        log_.SetTimeLocale("C");
        log_.SetVersion("1.0", "001");
    }

    void TearDown() override {
        // form_ is a QPointer, so it is already null if the form deleted itself on closing; only a
        // live form is deleted here.
        if (form_) {
            delete form_.data();
        }
        log_.SetFileName(saved_file_);
        log_.SetTimeLocale("");
        log_.SetEnabled(true);
        // The error_code overload keeps cleanup from throwing if the folder cannot be removed.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    TLogDisplayForm* OpenForm() {
        // The form is given the Desktop subfolder made in SetUp as the place where Copy Log writes
        // JKLog.txt.
        form_ = new TLogDisplayForm((folder_ / "Desktop").string());
        form_->show();
        return form_;
    }

    // Looked up by object name on each call; null if the form has no child of that name.
    QPlainTextEdit* Display() const { return form_->findChild<QPlainTextEdit*>("EventLogDisplay"); }

    EventLog& log_ = EventLog::Instance();
    std::string saved_file_;
    fs::path folder_;
    fs::path log_file_;
    QPointer<TLogDisplayForm> form_;
};

TEST_F(LogDisplayFormTest, ShowsWholeLogWithCaretAtEnd) {
    OpenForm();
    EXPECT_EQ(form_->windowTitle(), "Jukora Event Log");
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form_->minimumSize(), QSize(700, 200));
    EXPECT_EQ(form_->findChild<QCheckBox*>("EnableLoggingCb")->text(),
              "Enable Event Recording. Event recording may be disabled to reduce disk activity if "
              "it causes sound break up on slower systems.");
    ASSERT_NE(Display(), nullptr);
    EXPECT_TRUE(Display()->isReadOnly());
    EXPECT_EQ(Display()->lineWrapMode(), QPlainTextEdit::NoWrap);
    // The file ends with "\n", yet the display shows no empty last line.
    EXPECT_EQ(Display()->toPlainText(), "first line\nsecond line");
    EXPECT_TRUE(Display()->textCursor().atEnd());
}

TEST_F(LogDisplayFormTest, NewEntryAppearsWithoutReloadingAndKeepsSelection) {
    OpenForm();
    QTextCursor selection = Display()->textCursor();
    // Anchor at 0 and position 5 select "first", which must survive the append.
    selection.setPosition(0);
    selection.setPosition(5, QTextCursor::KeepAnchor);
    Display()->setTextCursor(selection);

    // Emptying the file shows that the window appends the line instead of reading the file.
    std::ofstream(log_file_, std::ios::binary | std::ios::trunc).close();
    // With the third argument false the line is shown with five leading spaces; the worker test
    // below passes true and gets "*** " instead.
    jk::core::WriteLog("new entry", false, false);

    EXPECT_EQ(Display()->toPlainText(), "first line\nsecond line\n     new entry");
    EXPECT_EQ(Display()->textCursor().selectedText(), "first");
}

TEST_F(LogDisplayFormTest, EntryFromWorkerThreadIsHandedToTheWindow) {
    OpenForm();
    std::thread worker([] { jk::core::WriteLog("from worker", false, true); });
    // join guarantees the entry was written before processEvents delivers the hand-off queued for
    // the window's thread.
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(Display()->toPlainText(), "first line\nsecond line\n*** from worker");
}

TEST_F(LogDisplayFormTest, MarkerIsWrittenAndShown) {
    OpenForm();
    QTest::mouseClick(form_->findChild<QPushButton*>("MarkerBtn"), Qt::LeftButton);
    // The marker line "     <<" goes both to the file and to the display.
    EXPECT_EQ(ReadFile(log_file_), "first line\nsecond line\n     <<\n");
    EXPECT_EQ(Display()->toPlainText(), "first line\nsecond line\n     <<");
}

// Presses "Copy Log to Desktop" and answers the message that follows; returns its text.
QString CopyLog(TLogDisplayForm& form) {
    QString said;
    // Queued before the click, the timer fires once the modal box is up; `said` is captured by
    // reference and stays valid because CopyLog waits for the click to return. The ASSERT there
    // only leaves the lambda.
    QTimer::singleShot(0, [&said] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        said = box->text();
        box->accept();
    });
    QTest::mouseClick(form.findChild<QPushButton*>("LogSaveBtn"), Qt::LeftButton);
    return said;
}

TEST_F(LogDisplayFormTest, CopiesDisplayedLinesToDesktopSaysWhereAndKeepsThePlace) {
    std::ofstream out(log_file_, std::ios::binary);
    std::string expected;
    // 300 lines make the display tall enough that the scroll bar's maximum exceeds 100.
    for (int i = 0; i < 300; ++i) {
        expected += "line " + std::to_string(i) + "\n";
    }
    out << expected;
    out.close();
    OpenForm();
    // Lets the display lay out the text so the scroll bar has its final range before it is read.
    QApplication::processEvents();
    QScrollBar* bar = Display()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum() / 2);
    const int place = bar->value();

    const fs::path copy = folder_ / "Desktop" / "JKLog.txt";
    const QString said = CopyLog(*form_);
    // The copy holds the file's lines exactly, and the message names the copy's full path.
    EXPECT_EQ(ReadFile(copy), expected);
    EXPECT_TRUE(said.contains(QString::fromStdString(copy.string()))) << said.toStdString();
    EXPECT_EQ(bar->value(), place);
    // The copy itself is recorded in the log.
    EXPECT_NE(ReadFile(log_file_).find("Event log copied to " + copy.string()), std::string::npos);

    // A copy that fails says so and why, and the place stays too.
    fs::remove_all(folder_ / "Desktop");
    EXPECT_TRUE(CopyLog(*form_).startsWith("Unable to copy the event log to"));
    EXPECT_EQ(bar->value(), place);

    // A display that follows the end of the log goes on following it.
    bar->setValue(bar->maximum());
    CopyLog(*form_);
    EXPECT_EQ(bar->value(), bar->maximum());
    const QString shown = Display()->toPlainText();
    EXPECT_TRUE(shown.mid(shown.lastIndexOf('\n')).contains("Unable to copy the event log to"));
}

TEST_F(LogDisplayFormTest, DesktopIsTheFolderXdgNamesElseTheHomeFolder) {
    const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // The raw pointer is kept as well as the text so the end can tell an unset XDG_CONFIG_HOME
    // from a set one and restore it the same way.
    const char* saved_config = std::getenv("XDG_CONFIG_HOME");
    const std::string saved_config_text = saved_config ? saved_config : "";
    const fs::path home = folder_ / "home";
    fs::create_directories(home / "config");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    struct Case {
        const char* user_dirs; // contents of user-dirs.dirs; null: no such file
        const char* make;      // folder made under home; null: none
        fs::path expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, home},                                          // no ~/Desktop
        {nullptr, "Desktop", home / "Desktop"},                            // the default
        {"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", "Bureau", home / "Bureau"}, // configured
        {"XDG_DESKTOP_DIR=\"$HOME/Gone\"\n", nullptr, home},               // configured, missing
    };
    // Each case starts with no Desktop folder and no user-dirs.dirs, so none leaks into the next.
    // The result carries a trailing "/"; e.g. the configured case expects home + "/Bureau/".
    for (const Case& c : cases) {
        fs::remove_all(home / "Desktop");
        fs::remove(home / "config" / "user-dirs.dirs");
        if (c.user_dirs != nullptr) {
            std::ofstream(home / "config" / "user-dirs.dirs") << c.user_dirs;
        }
        if (c.make != nullptr) {
            fs::create_directories(home / c.make);
        }
        EXPECT_EQ(platform::DesktopFolder(), c.expected.string() + "/")
            << (c.user_dirs ? c.user_dirs : "no user-dirs.dirs");
    }

    // Without a desktop folder the copy lands in the home folder.
    fs::remove(home / "config" / "user-dirs.dirs");
    fs::remove_all(home / "Desktop");
    // The form is built from DesktopFolder's answer, here the home folder with a trailing "/".
    form_ = new TLogDisplayForm(platform::DesktopFolder());
    form_->show();
    EXPECT_TRUE(CopyLog(*form_).contains(QString::fromStdString((home / "JKLog.txt").string())));
    EXPECT_EQ(ReadFile(home / "JKLog.txt"), "first line\nsecond line\n");

    // HOME and XDG_CONFIG_HOME are restored only here, after all expectations.
    setenv("HOME", saved_home.c_str(), 1);
    if (saved_config != nullptr) {
        setenv("XDG_CONFIG_HOME", saved_config_text.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(LogDisplayFormTest, CheckBoxSwitchesEventRecording) {
    OpenForm();
    auto* box = form_->findChild<QCheckBox*>("EnableLoggingCb");
    // Checked at first because SetUp enabled the log.
    EXPECT_TRUE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(log_.Enabled());
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(log_.Enabled());
}

TEST_F(LogDisplayFormTest, FunctionKeysGoToMainWindowAndEscapeCloses) {
    OpenForm();
    std::vector<int> keys;
    form_->SetMainKeyHandler([&](int key, Qt::KeyboardModifiers) { keys.push_back(key); });
    QTest::keyClick(Display(), Qt::Key_F5);
    // F12 is forwarded even when the key lands on a button; F4 is not forwarded.
    QTest::keyClick(form_->findChild<QPushButton*>("LogQuit"), Qt::Key_F12);
    QTest::keyClick(Display(), Qt::Key_F4);
    EXPECT_EQ(keys, (std::vector<int>{Qt::Key_F5, Qt::Key_F12}));

    QTest::keyClick(Display(), Qt::Key_Escape);
    // The form removes itself with a deferred delete; posting those events runs it so the QPointer
    // turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form_.isNull());
}

TEST_F(LogDisplayFormTest, ClosingFreesWindowAndStopsFollowingTheLog) {
    OpenForm();
    QTest::mouseClick(form_->findChild<QPushButton*>("LogQuit"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form_.isNull());
    // Must not reach the freed window (the sanitizers would report it).
    jk::core::WriteLog("after close", false, false);
    // After the close the entry reaches only the file, with its five-space prefix.
    EXPECT_EQ(ReadFile(log_file_), "first line\nsecond line\n     after close\n");
}

// --- Exceptions escaping event handlers ----------------------------------------------------

class ThrowingObject : public QObject {
public:
    enum class Kind { Std, Other };
    explicit ThrowingObject(Kind kind) : kind_(kind) {}

    // Only QEvent::User throws: a std::runtime_error for Kind::Std, the int 42 for Kind::Other;
    // every other event goes to QObject.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            if (kind_ == Kind::Std) {
                throw std::runtime_error("boom");
            }
            throw 42;
        }
        return QObject::event(e);
    }

private:
    Kind kind_;
};

struct CustomError {};

TEST_F(LogDisplayFormTest, GuardedDeliveryReportsEachKindOfException) {
    jk::core::ErrorCounter counter;
    // A do-nothing terminate hook keeps the counter from ending the test run.
    counter.SetTerminate([] {});
    QObject named;
    named.setObjectName("LibTree");
    ThrowingObject unnamed(ThrowingObject::Kind::Std);

    // Guarded passes the callable's result through when it does not throw, and returns false when
    // it does.
    EXPECT_TRUE(JkApplication::Guarded(&named, &counter, [] { return true; }));
    EXPECT_FALSE(JkApplication::Guarded(&named, &counter,
                                        []() -> bool { throw std::out_of_range("index 7"); }));
    EXPECT_FALSE(JkApplication::Guarded(&unnamed, &counter, []() -> bool { throw CustomError(); }));
    EXPECT_FALSE(JkApplication::Guarded(nullptr, &counter, []() -> bool { throw 3.5; }));
    // Without a counter the exception is still logged.
    EXPECT_FALSE(JkApplication::Guarded(nullptr, nullptr,
                                        []() -> bool { throw std::runtime_error("no counter"); }));
    // Four calls threw with a counter and one without, so the count is 3.
    EXPECT_EQ(counter.Count(), 3);

    const std::string text = ReadFile(log_file_);
    // The sender is the object's name, else its class name ("QObject" for ThrowingObject), else
    // "Sender unknown" for null; non-std exceptions appear as "Unknown" with their type name.
    for (const char* expected : {"    LibTree : std::out_of_range : index 7    -  (",
                                 "    QObject : Unknown : jk::app::(anonymous namespace)::"
                                 "CustomError    -  (",
                                 "    Sender unknown : Unknown : double    -  (",
                                 "    Sender unknown : std::runtime_error : no counter    -  ("}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
}

TEST_F(LogDisplayFormTest, EscapedExceptionsAreLoggedAndCounted) {
    auto* app = qobject_cast<JkApplication*>(App());
    // Another test may have made a plain QApplication first; the counter hook needs a
    // JkApplication.
    if (app == nullptr) {
        GTEST_SKIP() << "another test created the application object";
    }
    jk::core::ErrorCounter counter;
    std::vector<std::string> red;
    counter.SetRedMessage([&](const std::string& text, int) { red.push_back(text); });
    // The hook fails the test if two counted errors are enough to call it.
    counter.SetTerminate([] { FAIL() << "two errors must not end the program"; });
    app->SetErrorCounter(&counter);

    ThrowingObject named(ThrowingObject::Kind::Std);
    named.setObjectName("PlayBtn");
    ThrowingObject unnamed(ThrowingObject::Kind::Other);
    QEvent first(QEvent::User);
    QEvent second(QEvent::User);
    // sendEvent must return normally: the application catches the exception, logs it and counts
    // it.
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&named, &first));
    EXPECT_NO_THROW(QCoreApplication::sendEvent(&unnamed, &second));
    // The application keeps the counter's pointer, so it is detached before the local counter goes
    // out of scope.
    app->SetErrorCounter(nullptr);

    EXPECT_EQ(counter.Count(), 2);
    EXPECT_EQ(red, (std::vector<std::string>{"Error recorded - check Event Log",
                                             "Error recorded - check Event Log"}));
    const std::string text = ReadFile(log_file_);
    // The program's log stamps with the system's clock: any date and time in the C locale's form.
    EXPECT_TRUE(std::regex_search(
        text, std::regex(R"(\*\*\* \d\d/\d\d/\d\d  \d\d:\d\d:\d\d  T1\.0\.001    )"
                         R"(PlayBtn : std::runtime_error : boom)")))
        << text;
    // The int thrown by the unnamed object is reported as type "int" under the class name.
    EXPECT_NE(text.find("    QObject : Unknown : int    -  ("), std::string::npos) << text;
}

TEST_F(LogDisplayFormTest, ContextNamesActiveWindowAndControl) {
    OpenForm();
    QApplication::setActiveWindow(form_);
    Display()->setFocus();
    // Some platform plug-ins never activate windows, so the test skips rather than fails.
    if (QApplication::activeWindow() != form_) {
        GTEST_SKIP() << "the platform plug-in does not activate windows";
    }
    // The context is the active window's name and the focused control's object name joined by " .
    // ".
    EXPECT_EQ(JkApplication::ActiveContext(), "LogDisplayForm . EventLogDisplay");
}

} // namespace
} // namespace jk::app
