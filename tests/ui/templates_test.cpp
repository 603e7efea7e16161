// The dialogs as made from templates 100, 102 and 129: controls, texts, ids,
// positions in dialog units, tab order, proportions with different fonts,
// texts that fit their controls; the window hints of the dialogs and of the
// progress window; icon 128 and string 101. Screenshots of the three dialogs
// go to the build folder.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "platform_qt/app.h"
#include "platform_qt/dialog.h"
#include "scripted_boxes.h"
#include "ui/conversion_progress.h"
#include "ui/converter_dlg.h"
#include "ui/info_boxes.h"
#include "ui/resources.h"

namespace {

// Dialog units of the font: a quarter of the average width of the 52 Latin
// letters across, an eighth of the font's height down.
struct Units {
  // Pixels that make four dialog units across: the rounded average letter width.
  int cx;
  // Pixels that make eight dialog units down: the font's whole line height.
  int cy;
};

// Measures the font itself, so the expected positions follow whatever font the dialog has and no
// pixel count is fixed in the tests.
Units UnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Dividing by 26 gives twice the average width of the 52 letters; adding 1 before halving rounds
  // to the nearest pixel. An advance of 364 gives 14, then 15 / 2 = 7; an advance of 390 gives 15,
  // then 16 / 2 = 8, for an average of 7.5.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

// With cx = 8, a width of 50 units becomes 50 * 8 / 4 = 100 pixels.
int Across(int dialogUnits, Units units) { return platform::MulDiv(dialogUnits, units.cx, 4); }
// With cy = 16, a height of 14 units becomes 14 * 16 / 8 = 28 pixels.
int Down(int dialogUnits, Units units) { return platform::MulDiv(dialogUnits, units.cy, 8); }

// Names a control by its Qt class, in the words the data rows use. A default push button and a
// label that holds a pixmap get names of their own; a null pointer or another class gives "other",
// so a comparison fails with a readable value.
QString KindOf(QWidget* widget) {
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    return button->isDefault() ? "default button" : "button";
  }
  if (qobject_cast<QLineEdit*>(widget) != nullptr) return "edit";
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->pixmap().isNull() ? "static" : "icon";
  }
  return "other";
}

// Makes and creates the dialog of one of the three template ids; the caller owns it. Another id
// gives null, and the callers here use the result without a test for null, so pass only these
// three.
std::unique_ptr<platform::CDialog> MakeDialog(int templateId) {
  std::unique_ptr<platform::CDialog> dialog;
  if (templateId == IDD_ORVANE_DIALOG) dialog = std::make_unique<CConverterDlg>();
  if (templateId == IDD_ABOUTBOX) dialog = std::make_unique<CAboutDlg>();
  if (templateId == IDD_COPYRIGHTS) dialog = std::make_unique<CCopyrightsDlg>();
  if (dialog) dialog->Create();
  return dialog;
}

}  // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table whose rows the
// slot of the same name is then run with, one call a row. Each test makes its own dialogs and
// drops them at its end, so no test needs another to run before it.
class TemplatesTest : public QObject {
  Q_OBJECT

 private slots:
  // One row for each control, in template order: index is the place in Controls(), and the
  // rectangle is x, y, width and height in dialog units. The labels share one id, so the index is
  // what tells them apart.
  void conversionDialogControls_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("dialogUnits");
    QTest::addColumn<bool>("tabStop");
    const int none = platform::IDC_STATIC;
    QTest::newRow("OK") << 0 << "default button" << 1 << "OK" << QRect(75, 133, 50, 14) << true;
    QTest::newRow("Cancel") << 1 << "button" << 2 << "Cancel" << QRect(149, 132, 50, 14) << true;
    // The label's text is compared whole, so its two spaces after "JPEG" count.
    QTest::newRow("JPEG label") << 2 << "static" << none << "First JPEG  Image To Process:"
                                << QRect(19, 16, 134, 8) << false;
    QTest::newRow("JPEG edit") << 3 << "edit" << 1000 << "" << QRect(19, 26, 179, 17) << true;
    QTest::newRow("FITS label") << 4 << "static" << none << "FITS LRGB Files Path:"
                                << QRect(21, 54, 134, 8) << false;
    QTest::newRow("FITS edit") << 5 << "edit" << 1001 << "" << QRect(20, 63, 180, 17) << true;
    QTest::newRow("Browse") << 6 << "button" << 1002 << "Browse..." << QRect(205, 25, 47, 14)
                            << true;
    QTest::newRow("prefix edit") << 7 << "edit" << 1003 << "" << QRect(19, 100, 180, 17) << true;
    QTest::newRow("prefix label") << 8 << "static" << none << "FITS Files Prefix:"
                                  << QRect(22, 91, 89, 8) << false;
    QTest::newRow("A") << 9 << "button" << 3 << "A" << QRect(243, 104, 19, 14) << true;
    QTest::newRow("C") << 10 << "button" << 4 << "C" << QRect(243, 123, 19, 14) << true;
  }
  void conversionDialogControls() {
    QFETCH(int, index);
    QFETCH(QString, kind);
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QRect, dialogUnits);
    QFETCH(bool, tabStop);
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    // A failed QCOMPARE leaves the test function, so the largest index, 10, is in range on the
    // next line.
    QCOMPARE(dialog.Controls().size(), std::size_t{11});
    QWidget* control = dialog.Controls()[static_cast<std::size_t>(index)];
    QCOMPARE(KindOf(control), kind);
    QCOMPARE(control->property("controlId").toInt(), id);
    // Lookup by id is checked only for controls with an id of their own; the labels all carry
    // IDC_STATIC, which can't pick out one of them.
    if (id != platform::IDC_STATIC) QCOMPARE(dialog.GetDlgItem(id), control);
    if (auto* button = qobject_cast<QPushButton*>(control)) QCOMPARE(button->text(), text);
    if (auto* label = qobject_cast<QLabel*>(control)) QCOMPARE(label->text(), text);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QCOMPARE(edit->text(), text);
      QVERIFY(edit->hasFrame());
    }
    const Units units = UnitsOf(dialog.font());
    // Position and size are converted one by one, not as edges. With units of 8 by 16, OK at (75,
    // 133), 50 by 14, is expected at (150, 266), 100 by 28.
    QCOMPARE(control->geometry(),
             QRect(Across(dialogUnits.x(), units), Down(dialogUnits.y(), units),
                   Across(dialogUnits.width(), units), Down(dialogUnits.height(), units)));
    // Tests the Tab bit alone, so a control that also takes the focus by a click still counts as a
    // tab stop.
    QCOMPARE((control->focusPolicy() & Qt::TabFocus) != 0, tabStop);
  }

  void conversionDialogWindow() {
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    QCOMPARE(dialog.windowTitle(), QString("Orvane V 1.0"));
    const Units units = UnitsOf(dialog.font());
    // QWidget::size() leaves out the window frame, so the 278 by 161 units are those of the area
    // inside it.
    QCOMPARE(dialog.size(), QSize(Across(278, units), Down(161, units)));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!dialog.windowIcon().isNull());
  }

  // The windows ask the window manager for what the templates give: a title
  // bar with the system menu and close, no minimise or maximise box, one
  // fixed size. The progress window of a run is made the same way.
  void windowHints_data() {
    QTest::addColumn<int>("templateId");  // 0: the progress window
    QTest::newRow("conversion dialog") << IDD_ORVANE_DIALOG;
    QTest::newRow("About box") << IDD_ABOUTBOX;
    QTest::newRow("Copyrights box") << IDD_COPYRIGHTS;
    QTest::newRow("progress window") << 0;
  }
  void windowHints() {
    QFETCH(int, templateId);
    // Held as a plain QWidget, since the progress window doesn't come from MakeDialog and only
    // window properties are read below.
    std::unique_ptr<QWidget> window;
    if (templateId == 0) {
      window = std::make_unique<CConversionProgress>(nullptr);
    } else {
      window = MakeDialog(templateId);
    }
    const Qt::WindowFlags flags = window->windowFlags();
    // The window type is a value of several bits, some shared with other types, so it is masked
    // out and compared whole; testing it with & alone would let other kinds of window through.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(flags & Qt::CustomizeWindowHint);  // only the hints named here
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what leave the window no other size to take.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QCOMPARE(window->size(), window->minimumSize());
  }

  // Tab goes through the controls in template order; the dialog opens with
  // the focus on OK.
  void conversionDialogTabOrder() {
    CConverterDlg dialog;
    QVERIFY(dialog.Create());
    dialog.show();
    // focusWidget() names the child that holds the focus within this dialog, so the check doesn't
    // need the dialog to be the active window.
    QCOMPARE(dialog.focusWidget(), dialog.GetDlgItem(platform::IDOK));
    QList<int> order;
    QWidget* widget = dialog.GetDlgItem(platform::IDOK);
    // The focus chain is a ring, so the walk begins at OK and stops on coming back to it; the test
    // stands at the end of the loop so that OK itself is recorded.
    do {
      // The chain also holds the labels, the dialog itself and any inner widgets of the controls;
      // only direct children that take Tab are kept.
      if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == &dialog) {
        order << widget->property("controlId").toInt();
      }
      widget = widget->nextInFocusChain();
    } while (widget != dialog.GetDlgItem(platform::IDOK));
    QCOMPARE(order, QList<int>({1, 2, 1000, 1001, 1002, 1003, 3, 4}));
  }

  // The template keeps its proportions with small and large fonts.
  void proportionsFollowTheFont_data() {
    QTest::addColumn<int>("pointSize");
    QTest::newRow("7 points") << 7;
    QTest::newRow("10 points") << 10;
    QTest::newRow("16 points") << 16;
  }
  void proportionsFollowTheFont() {
    QFETCH(int, pointSize);
    // The font is set before Create, and the expected units are measured from this same font, so
    // the test fails if the dialog is laid out by another one.
    QFont font = QApplication::font();
    font.setPointSize(pointSize);
    CConverterDlg dialog;
    dialog.setFont(font);
    QVERIFY(dialog.Create());
    const Units units = UnitsOf(font);
    QCOMPARE(dialog.size(), QSize(Across(278, units), Down(161, units)));
    // Right edge of C over the dialog's width: 262 of 278 units.
    const QRect c = dialog.GetDlgItem(IDC_SHOW_COPYRIGHTS)->geometry();
    // QRect::right() is x + width - 1, hence the + 1. C begins at 243 and is 19 wide, which gives
    // the 262; the tolerance of 0.02, about five and a half units here, leaves room for rounding
    // to whole pixels.
    QVERIFY(qAbs(double(c.right() + 1) / dialog.width() - 262.0 / 278.0) < 0.02);
    const QRect ok = dialog.GetDlgItem(platform::IDOK)->geometry();
    // The same for the height: OK begins at 133 and is 14 high, so its lower edge is at 147 of 161
    // units.
    QVERIFY(qAbs(double(ok.bottom() + 1) / dialog.height() - 147.0 / 161.0) < 0.02);
  }

  // The controls column is the full count, OK included; the last column is OK's rectangle in
  // dialog units.
  void informationBoxes_data() {
    QTest::addColumn<int>("templateId");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("dialogUnits");
    QTest::addColumn<int>("controls");
    QTest::addColumn<QRect>("okButton");
    QTest::newRow("About") << IDD_ABOUTBOX << "About Orvane" << QSize(235, 107) << 6
                           << QRect(178, 7, 50, 16);
    QTest::newRow("Copyrights") << IDD_COPYRIGHTS << "Copyrights" << QSize(377, 163) << 7
                                << QRect(320, 7, 50, 14);
  }
  void informationBoxes() {
    QFETCH(int, templateId);
    QFETCH(QString, caption);
    QFETCH(QSize, dialogUnits);
    QFETCH(int, controls);
    QFETCH(QRect, okButton);
    std::unique_ptr<platform::CDialog> dialog = MakeDialog(templateId);
    QCOMPARE(dialog->windowTitle(), caption);
    const Units units = UnitsOf(dialog->font());
    QCOMPARE(dialog->size(), QSize(Across(dialogUnits.width(), units),
                                   Down(dialogUnits.height(), units)));
    QCOMPARE(int(dialog->Controls().size()), controls);
    auto* ok = qobject_cast<QPushButton*>(dialog->GetDlgItem(platform::IDOK));
    // Checked before ok is used below: the cast gives null both for a missing control and for one
    // that isn't a push button.
    QVERIFY(ok != nullptr);
    QVERIFY(ok->isDefault());
    QCOMPARE(ok->text(), QString("OK"));
    QCOMPARE(ok->geometry(), QRect(Across(okButton.x(), units), Down(okButton.y(), units),
                                   Across(okButton.width(), units),
                                   Down(okButton.height(), units)));
    // OK is the only stop for Tab in these boxes; the texts and the icon must not take the focus.
    for (QWidget* control : dialog->Controls()) {
      if (control != ok) QCOMPARE(control->focusPolicy() & Qt::TabFocus, 0);
    }
  }

  void aboutBoxTexts() {
    CAboutDlg about;
    QVERIFY(about.Create());
    // The places used below are in template order and need the six controls that informationBoxes
    // counts for this box.
    const auto& controls = about.Controls();
    QCOMPARE(KindOf(controls[0]), QString("icon"));
    const Units units = UnitsOf(about.font());
    QCOMPARE(controls[0]->pos(), QPoint(Across(11, units), Down(17, units)));
    QCOMPARE(qobject_cast<QLabel*>(controls[1])->text(), QString("Orvane V 1.0"));
    QCOMPARE(qobject_cast<QLabel*>(controls[5])->text(),
             QString("See Copyrights for more details."));
    // Only the two names are looked for, so the wording around them may change.
    const QString credit = qobject_cast<QLabel*>(controls[4])->text();
    QVERIFY(credit.contains("Independent JPEG Group"));
    QVERIFY(credit.contains("CFITSIO"));
  }

  // On the screen the licence reads copyright, grant, conditions 1 and 2,
  // condition 3, then the warranty in two parts.
  void copyrightsReadTopToBottom() {
    CCopyrightsDlg box;
    QVERIFY(box.Create());
    QList<QWidget*> texts;
    for (QWidget* control : box.Controls()) {
      if (qobject_cast<QLabel*>(control) != nullptr) texts << control;
    }
    // A stable sort keeps labels of equal height in template order, so the result is the same on
    // every run.
    std::stable_sort(texts.begin(), texts.end(),
                     [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    QList<int> templateOrder;
    for (QWidget* text : texts) {
      // Turns each label back into its place in the template, counted from 1. The expected list
      // has no 1, because the first control is the OK button and not a label.
      templateOrder << int(std::find(box.Controls().begin(), box.Controls().end(), text) -
                           box.Controls().begin()) + 1;
    }
    QCOMPARE(templateOrder, QList<int>({5, 3, 4, 6, 7, 2}));
    QVERIFY(qobject_cast<QLabel*>(texts.front())->text().contains("copyright (C)"));
  }

  // No static text is cut off: wrapped at its width, it fits its height.
  void textsFitTheirControls_data() {
    // Creates each dialog just to count its controls, then adds one row for each. The row's name
    // carries the control number, which the test reads back, so the number must stay last and
    // follow a space.
    QTest::addColumn<int>("templateId");
    for (int id : {IDD_ORVANE_DIALOG, IDD_ABOUTBOX, IDD_COPYRIGHTS}) {
      std::unique_ptr<platform::CDialog> dialog = MakeDialog(id);
      for (std::size_t i = 0; i < dialog->Controls().size(); ++i) {
        QTest::addRow("template %d, control %d", id, int(i) + 1) << id;
      }
    }
  }
  void textsFitTheirControls() {
    QFETCH(int, templateId);
    std::unique_ptr<platform::CDialog> dialog = MakeDialog(templateId);
    const QString row = QTest::currentDataTag();
    // "template 102, control 3" has "3" as its last part, which gives index 2.
    const int index = row.section(' ', -1).toInt() - 1;
    QWidget* control = dialog->Controls()[static_cast<std::size_t>(index)];
    const QFontMetrics metrics(control->font());
    // An icon is a label too, but has no text to measure; it matches none of the branches and
    // passes.
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && label->pixmap().isNull()) {
      // The height of 10000 leaves the wrapped text room to take all the lines it needs. The width
      // is checked as well, because wrapping between words can't narrow a single word that is
      // wider than the label.
      const QRect needed = metrics.boundingRect(QRect(0, 0, label->width(), 10000),
                                                Qt::TextWordWrap, label->text());
      QVERIFY2(needed.height() <= label->height() && needed.width() <= label->width(),
               qPrintable(label->text()));
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      // Strictly less, so that at least a pixel is left over for the button's border.
      QVERIFY(metrics.horizontalAdvance(button->text()) < button->width());
      QVERIFY(metrics.height() < button->height());
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
      QVERIFY(metrics.height() < edit->height());
    }
  }

  void iconHasBothSizes() {
    const QIcon icon = LoadResourceIcon(IDR_MAINFRAME);
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    // Both sizes must be in the icon itself; the pixmaps asked for below could otherwise be scaled
    // from another size.
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    for (int size : {16, 32}) {
      const QImage image = icon.pixmap(size, size).toImage();
      QCOMPARE(image.size(), QSize(size, size));
      QVERIFY(qAlpha(image.pixel(size / 2, size / 2)) == 255);  // drawn, not empty
    }
  }

  void systemMenuString() {
    // The & belongs to the stored string: it marks the A as the menu item's access key, and
    // loading must keep it.
    QCOMPARE(LoadResourceString(IDS_ABOUTBOX), std::string("&About Orvane..."));
  }

  void screenshots() {
    // Saving a picture doesn't make folders, so the folder has to be there first; mkpath also
    // succeeds when it already exists.
    QDir().mkpath(ORVANE_SCREENSHOT_DIR);
    const std::pair<int, const char*> shots[] = {
        {IDD_ORVANE_DIALOG, "conversion_dialog.png"},
        {IDD_ABOUTBOX, "about_box.png"},
        {IDD_COPYRIGHTS, "copyrights_box.png"},
    };
    for (const auto& [id, file] : shots) {
      std::unique_ptr<platform::CDialog> dialog = MakeDialog(id);
      if (id == IDD_ORVANE_DIALOG) {
        // The cast holds because MakeDialog makes a CConverterDlg for this id.
        auto& converter = static_cast<CConverterDlg&>(*dialog);
        converter.m_strJpegFile = "IMG_0001.jpg";
        converter.m_strFitsPath = "./FITS";
        converter.m_strPrefix = "F_";
        // Carries the three members into the edit fields, so it comes after they are set and
        // before the picture is taken.
        converter.UpdateData(false);
      }
      dialog->show();
      const QString path = QString(ORVANE_SCREENSHOT_DIR) + "/" + file;
      // The .png ending selects the format; when saving fails, the message names the path.
      QVERIFY2(dialog->grab().save(path), qPrintable(path));
    }
  }

 private:
  // A member, so it lives as long as the test object. QTEST_MAIN makes the QApplication before
  // that object, so this one is built after it and destroyed before it.
  platform::CWinApp app_;
};

QTEST_MAIN(TemplatesTest)
#include "templates_test.moc"
