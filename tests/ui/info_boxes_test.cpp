// The About and Copyrights boxes and the ways to open them: buttons A and C
// with the data exchange around the box, the About item of the system menu
// without it, system commands 0x0010 to 0x001F against others, and the three
// ways of closing a real box.
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/converter_app.h"
#include "platform_qt/dialog.h"
#include "platform_qt/message_box.h"
#include "scripted_boxes.h"
#include "ui/converter_dlg.h"
#include "ui/info_boxes.h"
#include "ui/resources.h"

namespace {

// Null when the control is not a line edit. The callers use the result unchecked, so pass only ids
// of edit fields.
QLineEdit* Edit(CConverterDlg& dialog, int id) {
  return qobject_cast<QLineEdit*>(dialog.GetDlgItem(id));
}

// Same order as the ids in TypeAll, so the list typed there can be compared directly with the list
// returned here.
QStringList EditTexts(CConverterDlg& dialog) {
  return {Edit(dialog, IDC_JPEG_FILE)->text(), Edit(dialog, IDC_FITS_PATH)->text(),
          Edit(dialog, IDC_PREFIX)->text()};
}

// Needs at least three texts. Each field is cleared first, because the key clicks add to whatever
// it already holds.
void TypeAll(CConverterDlg& dialog, const QStringList& texts) {
  const int ids[] = {IDC_JPEG_FILE, IDC_FITS_PATH, IDC_PREFIX};
  for (int i = 0; i < 3; ++i) {
    Edit(dialog, ids[i])->clear();
    QTest::keyClicks(Edit(dialog, ids[i]), texts[i]);
  }
}

enum class Opener { kButtonA, kButtonC, kSystemMenuItem, kAboutCommand };

enum class Closer { kOkButton, kEscape, kCloseButton };

}  // namespace

// Lets QFETCH carry the enum inside a QVariant. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Opener)
Q_DECLARE_METATYPE(Closer)

class InfoBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { messages_ = std::make_unique<platform::QtMessageService>(); }
  void cleanupTestCase() { messages_.reset(); }

  // Text typed and not yet used survives the box. A and C exchange the data
  // before and after the box, so an edit changed behind the box is set back
  // to what was typed; the system menu's item exchanges nothing.
  void boxesKeepTypedText_data() {
    QTest::addColumn<Opener>("opener");
    QTest::addColumn<int>("templateId");
    QTest::addColumn<bool>("exchanges");
    QTest::newRow("button A") << Opener::kButtonA << IDD_ABOUTBOX << true;
    QTest::newRow("button C") << Opener::kButtonC << IDD_COPYRIGHTS << true;
    QTest::newRow("system menu item") << Opener::kSystemMenuItem << IDD_ABOUTBOX << false;
    QTest::newRow("About command") << Opener::kAboutCommand << IDD_ABOUTBOX << false;
  }
  void boxesKeepTypedText() {
    QFETCH(Opener, opener);
    QFETCH(int, templateId);
    QFETCH(bool, exchanges);
    ScriptedBoxes boxes;
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    app_.m_pMainWnd = &dialog;
    const QStringList typed = {"IMG_0007.jpg", "/data/FITS", "M42_"};
    TypeAll(dialog, typed);

    // A QPointer turns null when its box is destroyed, so the loop can check that the box is gone
    // without touching freed memory.
    std::vector<QPointer<platform::CDialog>> shown;
    std::vector<QWidget*> owners;
    boxes.onModal = [&](platform::CDialog& box) {
      shown.emplace_back(&box);
      // Read while the box exists; afterwards the pointer is only compared.
      owners.push_back(box.parentWidget());
      // This mark tells the two behaviours apart. With the exchange, "M42_" goes into m_strPrefix
      // before the box and back into the field after it, which overwrites the mark. Without it,
      // the mark stays and m_strPrefix is still empty.
      Edit(dialog, IDC_PREFIX)->setText("changed behind the box");
      return platform::IDOK;
    };
    // The second round shows that the opener works again after a box has closed, and with a new
    // box.
    for (int time = 0; time < 2; ++time) {
      switch (opener) {
        case Opener::kButtonA:
          QTest::mouseClick(dialog.GetDlgItem(IDC_SHOW_ABOUT), Qt::LeftButton);
          break;
        case Opener::kButtonC:
          QTest::mouseClick(dialog.GetDlgItem(IDC_SHOW_COPYRIGHTS), Qt::LeftButton);
          break;
        case Opener::kSystemMenuItem:
          // Takes the last action of the menu, so an item appended after About would be triggered
          // here instead.
          dialog.GetSystemMenu(false)->menu()->actions().back()->trigger();
          break;
        case Opener::kAboutCommand:
          dialog.SendSysCommand(IDM_ABOUTBOX);
          break;
      }
      // Each box was made for this opening and is gone again.
      QCOMPARE(shown.size(), std::size_t(time + 1));
      QVERIFY(shown.back().isNull());
    }
    QCOMPARE(boxes.modalTemplates, std::vector<int>({templateId, templateId}));
    QCOMPARE(owners, std::vector<QWidget*>({&dialog, &dialog}));
    if (exchanges) {
      QCOMPARE(EditTexts(dialog), typed);
      QCOMPARE(QString::fromStdString(dialog.m_strPrefix), typed[2]);
    } else {
      QCOMPARE(EditTexts(dialog), QStringList({typed[0], typed[1], "changed behind the box"}));
      QCOMPARE(dialog.m_strPrefix, std::string());
    }
    QCOMPARE(dialog.m_strJpegFolder, std::string());
    QVERIFY(dialog.isVisible());
  }

  // The rows fit the rule (command & 0xFFF0) == 0x0010. For example, 0x001F and 0x00120010 both
  // give 0x0010 and open the box, while 0x0110 stays 0x0110 and does not.
  void systemCommands_data() {
    QTest::addColumn<unsigned>("command");
    QTest::addColumn<bool>("about");
    QTest::addColumn<bool>("closes");
    QTest::newRow("0x0010") << 0x0010U << true << false;
    QTest::newRow("0x0011") << 0x0011U << true << false;
    QTest::newRow("0x0018") << 0x0018U << true << false;
    QTest::newRow("0x001F") << 0x001FU << true << false;
    QTest::newRow("high bits ignored") << 0x00120010U << true << false;
    QTest::newRow("0x0000") << 0x0000U << false << false;
    QTest::newRow("0x000F") << 0x000FU << false << false;
    QTest::newRow("0x0020") << 0x0020U << false << false;
    QTest::newRow("0x0110") << 0x0110U << false << false;
    QTest::newRow("move") << platform::SC_MOVE << false << false;
    QTest::newRow("close") << platform::SC_CLOSE << false << true;
  }
  void systemCommands() {
    QFETCH(unsigned, command);
    QFETCH(bool, about);
    QFETCH(bool, closes);
    ScriptedBoxes boxes;
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    dialog.SendSysCommand(command);
    // An empty list means that no box was opened. Both branches spell out the vector type because
    // QCOMPARE needs the same type on both sides.
    QCOMPARE(boxes.modalTemplates, about ? std::vector<int>({IDD_ABOUTBOX}) : std::vector<int>());
    QCOMPARE(dialog.isVisible(), !closes);
    if (closes) QCOMPARE(dialog.result(), platform::IDCANCEL);
  }

  // A real box, closed by a person in one of three ways, has no effect but
  // closing; the typed text is kept.
  void realBoxCloses_data() {
    QTest::addColumn<Closer>("closer");
    QTest::addColumn<int>("button");
    // Qt Test checks a cell's type against its column, and the cast makes it exactly int.
    QTest::newRow("About, OK") << Closer::kOkButton << int(IDC_SHOW_ABOUT);
    QTest::newRow("About, Escape") << Closer::kEscape << int(IDC_SHOW_ABOUT);
    QTest::newRow("About, close button") << Closer::kCloseButton << int(IDC_SHOW_ABOUT);
    QTest::newRow("Copyrights, OK") << Closer::kOkButton << int(IDC_SHOW_COPYRIGHTS);
    QTest::newRow("Copyrights, Escape") << Closer::kEscape << int(IDC_SHOW_COPYRIGHTS);
    QTest::newRow("Copyrights, close button") << Closer::kCloseButton << int(IDC_SHOW_COPYRIGHTS);
  }
  // No ScriptedBoxes is made here, so the click runs a real modal box.
  void realBoxCloses() {
    QFETCH(Closer, closer);
    QFETCH(int, button);
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    app_.m_pMainWnd = &dialog;
    const QStringList typed = {"a.jpg", "./FITS", "F_"};
    TypeAll(dialog, typed);
    QString caption;
    bool ownerBlocked = false;
    // Has to be queued before the click below, which returns only when the box has closed. The
    // timer then fires inside the box's own event loop.
    QTimer::singleShot(0, [&] {
      platform::CDialog* box = nullptr;
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* candidate = dynamic_cast<platform::CDialog*>(window);
        // The dialog under test is a CDialog and a top-level window too, so it has to be excluded.
        if (candidate != nullptr && candidate != &dialog && candidate->isVisible()) box = candidate;
      }
      // With no box found, caption stays empty and ownerBlocked false, so the checks after the
      // click fail.
      if (box == nullptr) return;
      caption = box->windowTitle();
      ownerBlocked = box->parentWidget() == &dialog && box->isModal();
      switch (closer) {
        case Closer::kOkButton:
          QTest::mouseClick(box->GetDlgItem(platform::IDOK), Qt::LeftButton);
          break;
        case Closer::kEscape:
          QTest::keyClick(box, Qt::Key_Escape);
          break;
        case Closer::kCloseButton:
          box->close();
          break;
      }
    });
    QTest::mouseClick(dialog.GetDlgItem(button), Qt::LeftButton);
    QCOMPARE(caption, QString(button == IDC_SHOW_ABOUT ? "About Orvane" : "Copyrights"));
    QVERIFY(ownerBlocked);
    QCOMPARE(EditTexts(dialog), typed);
    QVERIFY(dialog.isVisible());
    // Still 0, so the answer that ended the box did not end the dialog as well.
    QCOMPARE(dialog.result(), 0);
  }

 private:
  // One application object serves all rows; the tests that click the buttons first point
  // m_pMainWnd at their own dialog.
  CConverterApp app_;
  std::unique_ptr<platform::QtMessageService> messages_;
};

// Creates the QApplication before the test object, as widgets need one.
QTEST_MAIN(InfoBoxesTest)
#include "info_boxes_test.moc"
