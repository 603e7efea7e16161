// The dialog framework over Qt: dialog units, data exchange, the ways a
// dialog ends, command routing, the wait cursor, inserts of framework
// strings, the file-open box, the message boxes of the engine (the file they
// name, their width, their owner during work, standard error instead of a
// box) and the termination signals.
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <QLabel>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

#include "platform_qt/app.h"
#include "platform_qt/dialog.h"
#include "platform_qt/file_dialog.h"
#include "platform_qt/message_box.h"
#include "platform_qt/strings.h"
#include "platform_qt/termination.h"
#include "scripted_boxes.h"
#include "support/scratch_folder.h"

// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so column types it may
// not know by itself are declared here. The macro has to stand at global scope and before the
// first table that uses the type.
Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The ids of the fixture's own controls share one number space with IDOK and IDCANCEL in the
// template, and GetDlgItem finds a control by that number, so the values must stay distinct.
constexpr int kEditId = 10;
constexpr int kActId = 11;
// No control carries this id and FixtureDialog registers no handler for it, so a dialog that gets
// it has to pass it on; the routing test rests on that.
constexpr unsigned kAppCommand = 99;

// Builds the template in code and returns it by value, so each FixtureDialog starts from a fresh
// copy.
platform::DialogTemplate FixtureTemplate() {
  platform::DialogTemplate t;
  t.id = 1;
  t.caption = "Fixture";
  // The controls must fit in this size: the edit ends at 5 + 100 = 105 and Cancel at 75 + 30 =
  // 105, below 120, and the button row ends at 25 + 14 = 39, below 60.
  t.cx = 120;
  t.cy = 60;
  // OK is the default push button, which is what lets Enter in the edit end the dialog with IDOK
  // in dialogEndings.
  t.controls = {
      {platform::ControlKind::kEdit, kEditId, "", 5, 5, 100, 14,
       platform::kBorder | platform::kTabStop | platform::kAutoHScroll},
      {platform::ControlKind::kPushButton, kActId, "Act", 5, 25, 30, 14, platform::kTabStop},
      {platform::ControlKind::kDefPushButton, platform::IDOK, "OK", 40, 25, 30, 14,
       platform::kTabStop},
      {platform::ControlKind::kPushButton, platform::IDCANCEL, "Cancel", 75, 25, 30, 14,
       platform::kTabStop},
  };
  return t;
}

// A dialog with one edit bound to a string field and one button of its own.
class FixtureDialog : public platform::CDialog {
 public:
  // The handler holds a pointer to this dialog, so the count goes to the object it was registered
  // on and the handler may not outlive it.
  FixtureDialog() : CDialog(FixtureTemplate()) {
    OnButtonClicked(kActId, [this] { ++acts; });
  }
  // Starts empty and changes through the data exchange, so a test can tell from it whether the
  // edit was read back.
  std::string m_strText;
  int acts = 0;
  // The tests call this after Create(), when the controls exist. The cast gives null if the
  // control is not a QLineEdit.
  QLineEdit* edit() const { return qobject_cast<QLineEdit*>(GetDlgItem(kEditId)); }

 protected:
  // One function serves both directions: pDX carries the direction, so UpdateData(false) copies
  // the field to the edit and UpdateData(true) copies the edit to the field.
  void DoDataExchange(platform::CDataExchange* pDX) override {
    platform::DDX_Text(pDX, kEditId, m_strText);
  }
};

// An application with one command of its own and the help command.
class FixtureApp : public platform::CWinApp {
 public:
  // Registers the two commands that the dialog does not handle itself. The help text set here is
  // the exact text that f1ShowsTheApplicationsHelp expects in the box.
  FixtureApp() : CWinApp("fixture") {
    OnCommand(kAppCommand, [this] { ++appCommands; });
    OnCommand(platform::ID_HELP, [this] { OnHelp(); });
    SetHelpText("How to use the fixture.");
  }
  // Counts over the whole run, because the application object is shared by the tests and cleanup()
  // does not reset it. A second test that sends kAppCommand would upset the exact count in the
  // routing test.
  int appCommands = 0;
};

// One value for each user action that can end the fixture dialog; dialogEndings turns it into a
// click, a key press or a close.
enum class Ending { kOkButton, kEnterInEdit, kEscape, kCloseButton, kCancelButton };

// While it lives, what the process writes to standard error goes to a file.
class CapturedStandardError {
 public:
  // Flushes first, so that text still buffered goes to the old target, then keeps a duplicate of
  // descriptor 2 and points descriptor 2 at the file. Working on the descriptor also catches
  // output that does not pass through stderr's stream.
  explicit CapturedStandardError(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    // O_TRUNC makes the file hold this capture alone. The extra descriptor can be closed after
    // dup2, since descriptor 2 then keeps the file open.
    const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 2);
    ::close(file);
  }
  // Puts standard error back even when a failed check leaves the test early. After an explicit
  // Stop() the restoring part is skipped and the file is just read once more.
  ~CapturedStandardError() { Stop(); }
  // Restores standard error and returns what was written.
  std::string Stop() {
    // A value of 0 or more means the capture is still running, so a second call neither restores
    // nor closes twice.
    if (saved_ >= 0) {
      // Buffered text has to reach the file before descriptor 2 is switched back, or it would
      // appear on the real standard error.
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    // Read after the flush above, so the result is complete; the file must still exist at this
    // point, also when the destructor makes the call.
    const std::vector<unsigned char> bytes = ReadBytes(path_);
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  std::string path_;
  // Duplicate of the original descriptor 2, owned by this object until Stop() closes it; -1 means
  // there is nothing to restore.
  int saved_ = -1;
};

}  // namespace

// Placed after the unnamed namespace because the macro needs global scope, and before the class
// whose tables use Ending as a column.
Q_DECLARE_METATYPE(Ending)

class FrameworkTest : public QObject {
  Q_OBJECT

 private slots:
  // Created once before the first test and kept for the whole run, so the tests share one message
  // service.
  void initTestCase() { messages_ = std::make_unique<platform::QtMessageService>(); }
  void cleanupTestCase() { messages_.reset(); }
  // Qt Test calls this before each test function and again for each row of its table, so the saved
  // folder is the one that row started in.
  void init() { savedDir_ = QDir::currentPath(); }
  // Runs after each row, also after a failed check, and undoes the process-wide state a test may
  // leave: the working directory, the main window and the wait cursor.
  void cleanup() {
    QDir::setCurrent(savedDir_);
    // The tests point this at widgets on their own stack, which are gone by now, so the pointer
    // must be cleared before the next test can follow it.
    app_.m_pMainWnd = nullptr;
    while (app_.WaitCursorCount() > 0) app_.DoWaitCursor(-1);
  }

  void mulDivRoundsHalfAwayFromZero_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("numerator");
    QTest::addColumn<int>("denominator");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 161 << 16 << 8 << 322;
    // 278 * 7 = 1946, and 1946 / 4 = 486.5, which goes up to 487; plain integer division would
    // give 486.
    QTest::newRow("half rounds up") << 278 << 7 << 4 << 487;
    // 3 * 7 / 4 = 5.25, so the result stays at 5.
    QTest::newRow("below half rounds down") << 3 << 7 << 4 << 5;
    // -3 * 6 / 4 = -4.5, which must go to -5. Adding half the divisor without regard to the sign
    // would give -4.
    QTest::newRow("negative half rounds away") << -3 << 6 << 4 << -5;
    // A zero denominator is reported as -1 and must not reach a division.
    QTest::newRow("zero denominator") << 5 << 3 << 0 << -1;
  }
  // Called once per row of the _data function with the same name. QFETCH finds a column by the
  // variable's name and checks its type, so both have to match the addColumn calls; the other
  // table-driven tests work the same way.
  void mulDivRoundsHalfAwayFromZero() {
    QFETCH(int, number);
    QFETCH(int, numerator);
    QFETCH(int, denominator);
    QFETCH(int, expected);
    QCOMPARE(platform::MulDiv(number, numerator, denominator), expected);
  }

  void dialogEndings_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("result");
    // Whether the edit's text has to end up in m_strText: true for the two endings with IDOK,
    // false for the three with IDCANCEL.
    QTest::addColumn<bool>("saved");
    QTest::newRow("OK button") << Ending::kOkButton << platform::IDOK << true;
    QTest::newRow("Enter in the edit") << Ending::kEnterInEdit << platform::IDOK << true;
    QTest::newRow("Escape") << Ending::kEscape << platform::IDCANCEL << false;
    QTest::newRow("close button") << Ending::kCloseButton << platform::IDCANCEL << false;
    QTest::newRow("Cancel button") << Ending::kCancelButton << platform::IDCANCEL << false;
  }
  // Create() and show() are used in place of DoModal(), so no nested event loop blocks the test
  // and the events can be sent directly.
  void dialogEndings() {
    QFETCH(Ending, ending);
    QFETCH(int, result);
    QFETCH(bool, saved);
    FixtureDialog dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    // Changes the control alone. m_strText stays empty until a data exchange, so its value at the
    // end shows whether the ending ran one.
    dialog.edit()->setText("typed");
    switch (ending) {
      case Ending::kOkButton:
        QTest::mouseClick(dialog.GetDlgItem(platform::IDOK), Qt::LeftButton);
        break;
      // The key goes to the edit and not to the OK button, so this checks that Enter is handed on
      // to the default button.
      case Ending::kEnterInEdit:
        QTest::keyClick(dialog.edit(), Qt::Key_Return);
        break;
      case Ending::kEscape:
        QTest::keyClick(dialog.edit(), Qt::Key_Escape);
        break;
      case Ending::kCloseButton:
        dialog.close();
        break;
      case Ending::kCancelButton:
        QTest::mouseClick(dialog.GetDlgItem(platform::IDCANCEL), Qt::LeftButton);
        break;
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), result);
    // After the IDCANCEL endings the field must still be empty, although the edit held "typed".
    QCOMPARE(dialog.m_strText, saved ? std::string("typed") : std::string());
  }

  void dataExchangeBothWays_data() {
    QTest::addColumn<std::string>("text");
    QTest::newRow("empty") << std::string();
    QTest::newRow("plain") << std::string("IMG_0001.jpg");
    QTest::newRow("blanks kept") << std::string("  two  blanks  ");
    // The pair c3 a5 is one character in UTF-8, so the edit holds fewer characters than the string
    // has bytes, and the way back has to restore both bytes. The escapes are followed by s and n;
    // a letter from a to f would be read as part of the escape.
    QTest::newRow("non-ASCII bytes") << std::string("/home/\xc3\xa5sa/M\xc3\xa5ne.jpg");
    // In labels and button texts Qt takes an ampersand as a shortcut mark; in an edit's text it
    // has to survive both ways.
    QTest::newRow("ampersand") << std::string("R&D");
  }
  void dataExchangeBothWays() {
    QFETCH(std::string, text);
    FixtureDialog dialog;
    QVERIFY(dialog.Create());
    dialog.m_strText = text;
    QVERIFY(dialog.UpdateData(false));
    // Looks at the control itself. A check of the round trip alone would miss two conversions that
    // are wrong in opposite ways.
    QCOMPARE(dialog.edit()->text(), QString::fromUtf8(text.c_str()));
    // Overwrites the field, so that the next exchange must really write it; otherwise the old
    // value would pass the last check.
    dialog.m_strText = "something else";
    QVERIFY(dialog.UpdateData(true));
    QCOMPARE(dialog.m_strText, text);
  }

  // A click on Act is handled by the dialog. kAppCommand, for which the dialog has no handler, has
  // to reach the application and leave the dialog's own count at 1.
  void commandsGoToTheDialogThenTheApplication() {
    FixtureDialog dialog;
    QVERIFY(dialog.Create());
    QTest::mouseClick(dialog.GetDlgItem(kActId), Qt::LeftButton);
    QCOMPARE(dialog.acts, 1);
    dialog.SendCommand(static_cast<int>(kAppCommand));
    QCOMPARE(app_.appCommands, 1);
    QCOMPARE(dialog.acts, 1);
  }

  void f1ShowsTheApplicationsHelp() {
    ScriptedBoxes boxes;
    FixtureDialog dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    // Makes the dialog the main window, which is why the help box is expected to have it as owner.
    app_.m_pMainWnd = &dialog;
    QTest::keyClick(dialog.edit(), Qt::Key_F1);
    // A failed QCOMPARE returns from the test, so this also guards the index below. It wants the
    // same type on both sides, hence std::size_t{1}.
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    const platform::MessageBoxRequest& box = boxes.messages[0].request;
    QCOMPARE(box.text, std::string("How to use the fixture."));
    QCOMPARE(box.owner, static_cast<QWidget*>(&dialog));
    // F1 must not end the dialog.
    QVERIFY(dialog.isVisible());
  }

  void dialogWithoutParentIsOwnedByTheMainWindow() {
    ScriptedBoxes boxes;
    QWidget mainWindow;
    app_.m_pMainWnd = &mainWindow;
    platform::SetActiveWindow(platform::HandleOf(&mainWindow));
    // Declared after mainWindow and so destroyed before it. With the other order, a parent that
    // still held the dialog as its child would try to delete an object on the stack.
    FixtureDialog dialog;
    QWidget* ownerWhileRunning = nullptr;
    platform::WindowHandle activeWhileRunning = nullptr;
    // Runs in place of the modal loop, and what it returns becomes the result of DoModal(). Owner
    // and active window are stored here and checked later, since QCOMPARE contains a plain return
    // that does not fit a lambda returning an id.
    boxes.onModal = [&](platform::CDialog& running) {
      ownerWhileRunning = running.parentWidget();
      activeWhileRunning = platform::GetActiveWindow();
      return platform::IDCANCEL;
    };
    QCOMPARE(dialog.DoModal(), platform::IDCANCEL);
    QCOMPARE(ownerWhileRunning, &mainWindow);
    QCOMPARE(activeWhileRunning, platform::HandleOf(&dialog));
    // The window that was active before DoModal() must be active again afterwards.
    QCOMPARE(platform::GetActiveWindow(), platform::HandleOf(&mainWindow));
    // A parent alone would make a QWidget an embedded child; the dialog has to remain a window of
    // its own.
    QVERIFY(dialog.isWindow());
    // The active window is global state that cleanup() does not reset, and mainWindow is about to
    // be destroyed.
    platform::SetActiveWindow(nullptr);
  }

  void systemMenuOffersMoveAndClose() {
    FixtureDialog dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    platform::CMenu* menu = dialog.GetSystemMenu(false);
    QVERIFY(menu != nullptr);
    QStringList items;
    // The texts are compared with their ampersands, which mark the shortcut letters, and in menu
    // order.
    for (QAction* action : menu->menu()->actions()) items << action->text();
    QCOMPARE(items, QStringList({"&Move", "&Close"}));
    // Closing through the system menu has to end like the close button: hidden, with IDCANCEL as
    // the result.
    dialog.SendSysCommand(platform::SC_CLOSE);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), platform::IDCANCEL);
  }

  // In the lists 1 switches the wait cursor on, -1 switches it off and 0 restores it without
  // changing the count.
  void waitCursorNests_data() {
    QTest::addColumn<std::vector<int>>("calls");
    QTest::addColumn<int>("count");
    QTest::newRow("on, off") << std::vector<int>{1, -1} << 0;
    QTest::newRow("off first does nothing") << std::vector<int>{-1} << 0;
    QTest::newRow("off twice after on") << std::vector<int>{1, -1, -1} << 0;
    QTest::newRow("nested") << std::vector<int>{1, 1, -1} << 1;
    // The count goes 1, 0, 0, 0, 1. A plain sum would end at -1 and the last call would show no
    // cursor.
    QTest::newRow("too many offs, then on") << std::vector<int>{1, -1, -1, -1, 1} << 1;
    QTest::newRow("restore keeps it") << std::vector<int>{1, 0} << 1;
  }
  void waitCursorNests() {
    QFETCH(std::vector<int>, calls);
    QFETCH(int, count);
    // Qt's override cursors form a stack for the whole application, so the test can judge its own
    // effect only if that stack is empty at the start.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    for (int call : calls) {
      app_.DoWaitCursor(call);
      // Checked after each call, because a count that dipped below zero and came back would escape
      // the final comparison.
      QVERIFY(app_.WaitCursorCount() >= 0);
    }
    QCOMPARE(app_.WaitCursorCount(), count);
    // The cursor must be visible to Qt exactly when the count is above zero, whichever calls led
    // there.
    QCOMPARE(QGuiApplication::overrideCursor() != nullptr, count > 0);
    while (app_.WaitCursorCount() > 0) app_.DoWaitCursor(-1);
    // Exactly one cursor was pushed, so nothing of ours is left.
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  void insertsAreFilledInOnePass_data() {
    QTest::addColumn<std::string>("pattern");
    QTest::addColumn<std::string>("first");
    QTest::addColumn<std::string>("second");
    QTest::addColumn<std::string>("expected");
    QTest::newRow("both") << std::string("%1 to %2") << std::string("a.jpg")
                          << std::string("./FITS") << std::string("a.jpg to ./FITS");
    // Markers are chosen by number and not by position, and one insert may be used more than once.
    QTest::newRow("reversed and repeated") << std::string("%2 %1 %2") << std::string("x")
                                           << std::string("y") << std::string("y x y");
    // Replacing %1 first and then searching the result for %2 would give "b|b". In a single pass
    // the inserted "%2" is not looked at again.
    QTest::newRow("marker in an insert stays") << std::string("%1|%2") << std::string("%2")
                                               << std::string("b") << std::string("%2|b");
    QTest::newRow("empty inserts") << std::string("[%1][%2]") << std::string()
                                   << std::string() << std::string("[][]");
    // There are two inserts, so %3 has none, and the last % has no digit after it; both must stay
    // as they are.
    QTest::newRow("marker without insert") << std::string("%3 and 100%") << std::string("a")
                                           << std::string("b") << std::string("%3 and 100%");
  }
  void insertsAreFilledInOnePass() {
    QFETCH(std::string, pattern);
    QFETCH(std::string, first);
    QFETCH(std::string, second);
    QFETCH(std::string, expected);
    QCOMPARE(platform::FillInserts(pattern, {first, second}), expected);
  }

  void fileOrFolderMessageNamesBoth() {
    std::string text;
    platform::AfxFormatString2(text, platform::IDP_FILE_OR_FOLDER_UNUSABLE, "IMG_0001.jpg",
                               "/media/sky/FITS");
    QVERIFY(text.find("IMG_0001.jpg") != std::string::npos);
    QVERIFY(text.find("/media/sky/FITS") != std::string::npos);
    // Neither insert contains a percent sign, so one found here would be a marker that was left
    // unfilled.
    QVERIFY(text.find('%') == std::string::npos);
  }

  void fileFilterMatchesJpgInAnyCase_data() {
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower") << std::string("img_0001.jpg") << true;
    QTest::newRow("upper") << std::string("IMG_0001.JPG") << true;
    QTest::newRow("mixed") << std::string("Sky.JpG") << true;
    // The pattern wants ".jpg" at the very end of the name, so "sky.jpeg" and "sky.jpg.txt" fail,
    // and so does "jpg", which lacks the dot.
    QTest::newRow("jpeg") << std::string("sky.jpeg") << false;
    QTest::newRow("jpg inside") << std::string("sky.jpg.txt") << false;
    QTest::newRow("no dot") << std::string("jpg") << false;
  }
  void fileFilterMatchesJpgInAnyCase() {
    QFETCH(std::string, name);
    QFETCH(bool, matches);
    // The filter string holds pairs of description and pattern, separated by bars. The closing bar
    // ends the one pair here and must not produce a second, empty filter.
    const platform::CFileDialog box(true, "jpg", "*.jpg", platform::OFN_FILEMUSTEXIST,
                                    "JPEG Files (*.jpg)|*.jpg|");
    QCOMPARE(box.Filters().size(), std::size_t{1});
    QCOMPARE(box.Filters()[0].description, std::string("JPEG Files (*.jpg)"));
    QCOMPARE(box.MatchesFilter(name), matches);
  }

  void fileBoxPickSetsWorkingDirectory_data() {
    QTest::addColumn<QString>("pick");  // relative to the scratch folder; empty: cancel
    QTest::addColumn<unsigned>("flags");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("changesDirectory");
    // Flags common to the rows; the last row adds OFN_NOCHANGEDIR to them.
    const unsigned open = platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST;
    QTest::newRow("existing file") << "sky/M31/IMG_0001.JPG" << open << platform::IDOK << true;
    QTest::newRow("cancelled") << "" << open << platform::IDCANCEL << false;
    // With OFN_FILEMUSTEXIST a missing file is no valid pick: the result is IDCANCEL, without a
    // path and without a change of directory.
    QTest::newRow("file that is not there") << "sky/M31/none.jpg" << open << platform::IDCANCEL
                                            << false;
    // The pick itself still succeeds; the flag affects nothing but the working directory.
    QTest::newRow("keep the directory") << "sky/M31/IMG_0001.JPG"
                                        << (open | platform::OFN_NOCHANGEDIR) << platform::IDOK
                                        << false;
  }
  void fileBoxPickSetsWorkingDirectory() {
    QFETCH(QString, pick);
    QFETCH(unsigned, flags);
    QFETCH(int, result);
    QFETCH(bool, changesDirectory);
    ScratchFolder scratch;
    scratch.WriteText("sky/M31/IMG_0001.JPG", "not decoded here");
    const QString before = QDir::currentPath();
    ScriptedBoxes boxes;
    // The scripted box takes its answers from this list. An empty optional stands for cancel;
    // other picks are given as full paths inside the scratch folder.
    boxes.picks.push_back(pick.isEmpty() ? std::nullopt
                                         : std::optional<std::string>(scratch / pick.toStdString()));
    platform::CFileDialog box(true, "jpg", "*.jpg", flags, "JPEG Files (*.jpg)|*.jpg|");
    QCOMPARE(box.DoModal(), result);
    if (result == platform::IDOK) {
      QCOMPARE(box.GetPathName(), scratch / "sky/M31/IMG_0001.JPG");
      QCOMPARE(box.GetFileName(), std::string("IMG_0001.JPG"));
    } else {
      QCOMPARE(box.GetPathName(), std::string());
    }
    // After a successful pick the working directory is the folder of the picked file, here sky/M31
    // in the scratch folder, and otherwise the one from before.
    const QString expected =
        changesDirectory ? QString::fromStdString(scratch / "sky/M31") : before;
    QCOMPARE(QDir::currentPath(), expected);
  }

  // The real box, answered by hand: it is set up as asked and shows files
  // whatever the letter case of ".jpg".
  void realFileBoxIsSetUpAsAsked() {
    ScratchFolder scratch;
    scratch.WriteText("IMG_0002.JPG", "x");
    scratch.WriteText("img_0001.jpg", "x");
    // The box gets no start folder of its own, so it is expected to open in the working directory.
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    QWidget owner;
    QStringList nameFilters;
    QString suffix;
    // The values set here and below differ from those expected at the end, so the checks fail if
    // the callback did not get to read the box.
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    bool caseSensitive = true;
    QString directory;
    QWidget* parent = nullptr;
    // Must be set up before DoModal(), which blocks in its own event loop; the timer fires inside
    // that loop. The box's settings are copied out here and checked after it has closed.
    QTimer::singleShot(0, [&] {
      QFileDialog* box = nullptr;
      // DoModal() gives no access to the Qt dialog, so it is looked up among the visible top-level
      // windows.
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* candidate = qobject_cast<QFileDialog*>(window);
        if (candidate != nullptr && candidate->isVisible()) box = candidate;
      }
      if (box == nullptr) return;
      nameFilters = box->nameFilters();
      suffix = box->defaultSuffix();
      mode = box->fileMode();
      caseSensitive = (box->filter() & QDir::CaseSensitive) != 0;
      directory = box->directory().absolutePath();
      parent = box->parentWidget();
      box->selectFile(QString::fromStdString(scratch / "IMG_0002.JPG"));
      // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
      // virtual, so the file dialog's own version still runs and checks the selection.
      static_cast<QDialog*>(box)->accept();
    });
    platform::CFileDialog box(true, "jpg", "*.jpg",
                              platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST,
                              "JPEG Files (*.jpg)|*.jpg|", &owner);
    QCOMPARE(box.DoModal(), platform::IDOK);
    QCOMPARE(nameFilters, QStringList({"JPEG Files (*.jpg)"}));
    QCOMPARE(suffix, QString("jpg"));
    QCOMPARE(mode, QFileDialog::ExistingFile);
    QVERIFY(!caseSensitive);
    QCOMPARE(directory, QString::fromStdString(scratch.path()));
    QCOMPARE(parent, &owner);
    QCOMPARE(box.GetFileName(), std::string("IMG_0002.JPG"));
  }

  void messageBoxesAsAsked_data() {
    QTest::addColumn<bool>("owned");
    QTest::addColumn<unsigned>("type");
    // Icon and modality are passed as int, so their enums need no meta-type declaration.
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("modality");
    QTest::newRow("owned, plain") << true << platform::MB_OK << int(QMessageBox::NoIcon)
                                  << int(Qt::ApplicationModal);
    QTest::newRow("owned, error") << true << platform::MB_ICONERROR
                                  << int(QMessageBox::Critical) << int(Qt::ApplicationModal);
    QTest::newRow("no owner blocks nothing") << false << platform::MB_OK
                                             << int(QMessageBox::NoIcon) << int(Qt::NonModal);
  }
  void messageBoxesAsAsked() {
    QFETCH(bool, owned);
    QFETCH(unsigned, type);
    QFETCH(int, icon);
    QFETCH(int, modality);
    QWidget owner;
    platform::MessageBoxRequest request;
    request.kind = owned ? platform::MessageOwner::kWindow : platform::MessageOwner::kNone;
    request.owner = owned ? &owner : nullptr;
    // A line break, tags and an ampersand show whether the text is displayed literally. With Qt's
    // automatic format the tags could be taken for rich text.
    request.text = "Line one\n<b>not markup</b> & more";
    request.caption = "Fail";
    request.type = type;
    // Builds the box without running it, so its properties can be read without an event loop; the
    // pointer owns the box.
    std::unique_ptr<QMessageBox> box = platform::BuildMessageBox(request);
    QCOMPARE(box->windowTitle(), QString("Fail"));
    QCOMPARE(box->text(), QString("Line one\n<b>not markup</b> & more"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(int(box->icon()), icon);
    QCOMPARE(int(box->windowModality()), modality);
    QCOMPARE(box->parentWidget(), owned ? &owner : nullptr);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
  }

  // A worker's message waits until the box on the user-interface thread is
  // dismissed; the boxes come in the order shown.
  void workerMessagesWaitForTheirBox() {
    ScriptedBoxes boxes;
    QWidget mainWindow;
    app_.m_pMainWnd = &mainWindow;
    // Written by the worker and read by the callback on the user-interface thread, hence atomic.
    std::atomic<int> returned{0};
    std::vector<int> returnedWhenShown;
    // Called when a box would be shown. It notes how many of the worker's calls have returned by
    // then: 0 at the first box, 1 at the second.
    boxes.onMessage = [&](const platform::MessageBoxRequest&) {
      returnedWhenShown.push_back(returned.load());
    };
    QEventLoop loop;
    std::thread worker([&] {
      platform::MessageBoxA(nullptr, "fits_create_file", "Fail", platform::MB_OK);
      ++returned;
      platform::AfxMessageBox("JPEG :\nCan't open x.jpg\n", platform::MB_ICONERROR);
      ++returned;
      // Queued, so that quit() runs on the loop's own thread, and not before exec() has started,
      // where it would have no effect.
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    // This thread must run events while the worker waits for its boxes. Joining straight away
    // would leave both threads waiting for each other.
    loop.exec();
    worker.join();
    QCOMPARE(boxes.messages.size(), std::size_t{2});
    QCOMPARE(returnedWhenShown, std::vector<int>({0, 1}));
    QVERIFY(boxes.messages[0].onUserInterfaceThread);
    QVERIFY(boxes.messages[1].onUserInterfaceThread);
    // The two calls differ in owner and caption: MessageBoxA keeps the null owner and the caption
    // it was given, while AfxMessageBox takes the main window and the application's name.
    QCOMPARE(boxes.messages[0].request.owner, nullptr);
    QCOMPARE(boxes.messages[0].request.caption, std::string("Fail"));
    QCOMPARE(boxes.messages[1].request.owner, &mainWindow);
    QCOMPARE(boxes.messages[1].request.caption, platform::ApplicationName());
    QCOMPARE(boxes.messages[1].request.type, platform::MB_ICONERROR);
  }

  // A box about a file names it: its name, then its full path (made absolute
  // against the working directory), then the detail; all as plain text.
  void boxNamesItsFile_data() {
    QTest::addColumn<std::string>("subject");  // "@" stands for the scratch folder
    QTest::addColumn<std::string>("detail");
    QTest::addColumn<std::string>("informative");
    QTest::newRow("no file") << std::string() << std::string() << std::string();
    QTest::newRow("full path") << std::string("@/sky/IMG_0007.JPG") << std::string()
                               << std::string("File: IMG_0007.JPG\nFull path: @/sky/IMG_0007.JPG");
    // The test makes no "sky" folder, so "sky/.." has to be resolved on the path's text; looking
    // it up on disk would fail.
    QTest::newRow("listed relative to the working directory")
        << std::string("./sky/../c.jpg") << std::string()
        << std::string("File: c.jpg\nFull path: @/c.jpg");
    // The detail follows the path after one blank line.
    QTest::newRow("with the detail")
        << std::string("@/d.jpg") << std::string("FITS/R/R_F_d.fit: CFITSIO status 105")
        << std::string("File: d.jpg\nFull path: @/d.jpg\n\nFITS/R/R_F_d.fit: CFITSIO status 105");
    QTest::newRow("markup in the name") << std::string("@/<i>M31&amp;.jpg") << std::string()
                                        << std::string("File: <i>M31&amp;.jpg\nFull path: @/<i>M31&amp;.jpg");
  }
  void boxNamesItsFile() {
    QFETCH(std::string, subject);
    QFETCH(std::string, detail);
    QFETCH(std::string, informative);
    ScratchFolder scratch;
    QDir::setCurrent(QString::fromStdString(scratch.path()));
    // The table is built before the scratch folder exists, so "@" is filled in here, in the input
    // and the expected text alike. With a folder /tmp/s, "@/d.jpg" becomes "/tmp/s/d.jpg".
    for (std::string* text : {&subject, &informative}) {
      for (std::size_t at = text->find('@'); at != std::string::npos; at = text->find('@', at)) {
        text->replace(at, 1, scratch.path());
      }
    }
    QWidget owner;
    platform::MessageBoxRequest request;
    request.kind = platform::MessageOwner::kWindow;
    request.owner = &owner;
    request.text = "Premature end of JPEG file";
    request.caption = "JPEG Error";
    request.subject = subject;
    request.detail = detail;
    std::unique_ptr<QMessageBox> box = platform::BuildMessageBox(request);
    QCOMPARE(box->windowTitle(), QString("JPEG Error"));
    QCOMPARE(box->text(), QString("Premature end of JPEG file"));
    QCOMPARE(box->informativeText(), QString::fromStdString(informative));
    if (!informative.empty()) {
      // Qt gives the informative text a label of its own under this object name and creates it
      // when such text is set, hence the condition. Its format is checked separately from that of
      // the main text.
      auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
      QVERIFY(label != nullptr);
      QCOMPARE(label->textFormat(), Qt::PlainText);
    }
  }

  // A box is wide enough for its caption in a title bar beside the icon and
  // three buttons, and for a usual path on one line.
  void boxIsWideEnoughForCaptionAndPath_data() {
    QTest::addColumn<std::string>("caption");
    QTest::addColumn<std::string>("subject");
    QTest::newRow("short caption, short text") << std::string("Fail") << std::string();
    // The text alone would make this box too narrow for its title, so the width has to come from
    // the caption.
    QTest::newRow("caption longer than the text")
        << std::string("The caption of this box is longer than its text") << std::string();
    QTest::newRow("with a path") << std::string("Fail")
                                 << std::string("/media/astro/2026-03-14/M31/IMG_0007.JPG");
  }
  void boxIsWideEnoughForCaptionAndPath() {
    QFETCH(std::string, caption);
    QFETCH(std::string, subject);
    QWidget owner;
    platform::MessageBoxRequest request;
    request.kind = platform::MessageOwner::kWindow;
    request.owner = &owner;
    request.text = "fits_create_file";
    request.caption = caption;
    request.subject = subject;
    std::unique_ptr<QMessageBox> box = platform::BuildMessageBox(request);
    box->setWindowModality(Qt::NonModal);  // looked at, not run
    // The box must be shown before its width is read, because the layout settles the size then.
    box->show();
    QFont bold = box->font();
    bold.setBold(true);
    const QFontMetrics title(bold);
    // The bold font stands for the title bar's. Eight times its height is the room for icon and
    // buttons: at a height of 16 the box must be at least 128 pixels wider than the caption.
    QVERIFY(box->width() >=
            title.horizontalAdvance(QString::fromStdString(caption)) + 8 * title.height());
    if (!subject.empty()) {
      auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
      const QString pathLine = "Full path: " + QString::fromStdString(subject);
      // A label narrower than its path line would have to wrap it.
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(pathLine));
    }
    box->hide();
  }

  // While a ScopedMessageOwner lives, every engine box, whatever owner it
  // asked for, is owned by its window and carries its file and detail.
  void engineBoxesAreOwnedByTheScopesWindow() {
    ScriptedBoxes boxes;
    QWidget mainWindow;
    QWidget progress;
    QWidget inner;
    app_.m_pMainWnd = &mainWindow;
    // Shows a box from another thread while this one runs events. Subject and detail are set on
    // the worker, whereas the owner scope is set by the caller on the user-interface thread, so
    // the test covers both sides.
    auto showFromAWorker = [] {
      QEventLoop loop;
      std::thread worker([&loop] {
        platform::ScopedMessageSubject subject("/data/M31/IMG_0009.JPG");
        platform::ScopedMessageDetail detail("FITS/R/R_F_img_0009.fit: CFITSIO status 105");
        platform::MessageBoxA(nullptr, "fits_create_file", "Fail", platform::MB_OK);
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
      });
      loop.exec();
      worker.join();
    };
    {
      // The scope needs a name: an unnamed temporary would end at the semicolon, before any box is
      // shown.
      const platform::ScopedMessageOwner scope(&progress);
      showFromAWorker();
      {
        // The innermost scope decides the owner; when it ends, the progress window must be the
        // owner again.
        const platform::ScopedMessageOwner nested(&inner);
        platform::AfxMessageBox("to the inner window");
      }
      platform::AfxMessageBox("to the progress window again");
    }
    platform::MessageBoxA(nullptr, "no owner again", "Fail", platform::MB_OK);

    QCOMPARE(boxes.messages.size(), std::size_t{4});
    const platform::MessageBoxRequest& first = boxes.messages[0].request;
    // The worker passed a null owner, yet the scope turns the request into one with a window.
    QCOMPARE(first.kind, platform::MessageOwner::kWindow);
    QCOMPARE(first.owner, &progress);
    QCOMPARE(first.caption, std::string("Fail"));
    QCOMPARE(first.subject, std::string("/data/M31/IMG_0009.JPG"));
    QCOMPARE(first.detail, std::string("FITS/R/R_F_img_0009.fit: CFITSIO status 105"));
    QCOMPARE(boxes.messages[1].request.owner, &inner);
    QCOMPARE(boxes.messages[2].request.owner, &progress);
    // With no scope left, a null owner again means a box without owner.
    QCOMPARE(boxes.messages[3].request.kind, platform::MessageOwner::kNone);
    QCOMPARE(boxes.messages[3].request.owner, nullptr);
  }

  // While asked, the engine's messages go to standard error, one line each
  // as the command line writes them, and no box is shown.
  void messagesGoToStandardErrorWhileAsked() {
    ScratchFolder scratch;
    ScriptedBoxes boxes;
    // Declared after scratch and so destroyed first, which keeps the file's folder in place while
    // the destructor reads it.
    CapturedStandardError captured(scratch / "stderr.txt");
    {
      const platform::ScopedMessagesToStandardError unattended;
      const platform::ScopedMessageSubject subject("/data/M31/IMG_0008.JPG");
      platform::MessageBoxA(nullptr, "Premature end of JPEG file", "JPEG Error", platform::MB_OK);
      // Starts after the first message, so the second line alone carries a detail in parentheses.
      const platform::ScopedMessageDetail detail("FITS/L/L_F_img_0008.fit: disk full");
      platform::AfxMessageBox("fits_write_img\nfailed");
    }
    const std::string written = captured.Stop();
    QCOMPARE(boxes.messages.size(), std::size_t{0});
    const std::string app = platform::ApplicationName();
    // A line consists of application name, subject, caption and text. AfxMessageBox was given no
    // caption, so that part is absent from the second line, and the line break in its text has
    // become a blank to keep it on one line.
    QCOMPARE(written,
             app + ": /data/M31/IMG_0008.JPG: JPEG Error: Premature end of JPEG file\n" + app +
                 ": /data/M31/IMG_0008.JPG: fits_write_img failed "
                 "(FITS/L/L_F_img_0008.fit: disk full)\n");
    // Once the scope has ended, messages must become boxes again.
    platform::AfxMessageBox("a box again");
    QCOMPARE(boxes.messages.size(), std::size_t{1});
  }

  // A real box with an owner brings a minimised owner back, comes up active,
  // and CloseMessageBoxes dismisses it as OK would; one without owner too.
  void realBoxesComeUpAndCanBeClosed_data() {
    QTest::addColumn<bool>("owned");
    QTest::newRow("owned") << true;
    QTest::newRow("no owner") << false;
  }
  void realBoxesComeUpAndCanBeClosed() {
    QFETCH(bool, owned);
    QWidget owner;
    owner.show();
    owner.showMinimized();
    platform::MessageBoxRequest request;
    request.kind = owned ? platform::MessageOwner::kWindow : platform::MessageOwner::kNone;
    request.owner = owned ? &owner : nullptr;
    request.text = "Not a JPEG file: starts with 0x89 0x50";
    request.caption = "JPEG Fatal Error";
    bool ownerMinimised = true;
    bool boxVisible = false;
    bool closedByTheWatchdog = false;
    // Fires inside the event loop of ShowMessageBox(), which blocks the test. The state is noted
    // before CloseMessageBoxes() is called, because the box is gone afterwards.
    QTimer::singleShot(50, [&] {
      ownerMinimised = owner.isMinimized();
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox*>(window) != nullptr && window->isVisible()) boxVisible = true;
      }
      platform::CloseMessageBoxes();
    });
    // Keeps a failure from hanging the run: if the box is still open after 5 seconds it is
    // accepted here, and the flag makes the test fail.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
      closedByTheWatchdog = true;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(window)) box->accept();
      }
    });
    watchdog.start(5000);
    QCOMPARE(platform::ShowMessageBox(request), platform::IDOK);
    QVERIFY(!closedByTheWatchdog);
    QVERIFY(boxVisible);
    // An owned box must have restored its minimised owner; without an owner the window has to stay
    // minimised.
    QCOMPARE(ownerMinimised, !owned);
  }

  // SIGTERM, SIGHUP and SIGINT reach the handler in place on the
  // user-interface thread, each time, in order; the signals' earlier
  // handling comes back when the watcher goes.
  void terminationSignalsReachTheHandler_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }
  void terminationSignalsReachTheHandler() {
    QFETCH(int, signalNumber);
    // Reads the current handling without changing it, since the new action is null; it is compared
    // again once the watcher is gone.
    struct sigaction before = {};
    QCOMPARE(::sigaction(signalNumber, nullptr, &before), 0);
    QList<int> received;
    bool onUserInterfaceThread = true;
    {
      platform::TerminationSignals watcher;
      QVERIFY(watcher.Active());
      // The handler refers to locals of this test, so the earlier one is kept and put back before
      // they go out of scope.
      platform::TerminationHandler saved = platform::SetTerminationHandler([&](int number) {
        received << number;
        // Combined with the earlier value, so one call on a wrong thread keeps the flag false even
        // if a later call is right.
        onUserInterfaceThread = onUserInterfaceThread && QThread::currentThread() == qApp->thread();
      });
      // Raised while the watcher lives; the default action of these three signals would end the
      // process.
      std::raise(signalNumber);
      // A signal raised on another thread is handled there first, and still the handler must be
      // called on the user-interface thread.
      std::thread([signalNumber] { std::raise(signalNumber); }).join();
      // Runs the event loop while it waits, which delivery needs; a plain QCOMPARE would look too
      // early.
      QTRY_COMPARE(received, QList<int>({signalNumber, signalNumber}));
      platform::SetTerminationHandler(std::move(saved));
    }
    QVERIFY(onUserInterfaceThread);
    struct sigaction after = {};
    QCOMPARE(::sigaction(signalNumber, nullptr, &after), 0);
    QVERIFY(after.sa_handler == before.sa_handler);
  }

  void applicationNameFromExecutable_data() {
    QTest::addColumn<std::string>("path");
    QTest::addColumn<std::string>("name");
    QTest::newRow("installed") << std::string("/usr/bin/orvane") << std::string("orvane");
    QTest::newRow("bare") << std::string("orvane") << std::string("orvane");
    QTest::newRow("with extension") << std::string("./build/Orvane.exe") << std::string("Orvane");
    // The extension may be cut from the last path component alone. Cutting at the last dot of the
    // whole path would leave "/opt/v1".
    QTest::newRow("dot in folder") << std::string("/opt/v1.0/orvane") << std::string("orvane");
  }
  void applicationNameFromExecutable() {
    QFETCH(std::string, path);
    QFETCH(std::string, name);
    QCOMPARE(platform::ApplicationNameFromPath(path), name);
  }

 private:
  // One application object serves the whole run, so what a test changes in it lasts until
  // cleanup() undoes it.
  FixtureApp app_;
  std::unique_ptr<platform::QtMessageService> messages_;
  QString savedDir_;
};

// Creates the QApplication before the test object, so the application exists when app_ is
// constructed and outlives the widgets. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(FrameworkTest)
#include "framework_test.moc"
