/*
 * Builds two boxes of fixed size, one with the program's icon and version and one with its licence
 * text, by placing each label and button at a set position instead of through a layout. Positions
 * are in dialog units taken from the box's own font, so a box and its contents grow together with
 * that font. The constructors do all the work, and OK closes a box through QDialog::accept().
 */
#include "ui/info_boxes.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "ui/dialog_units.h"
#include "ui/resources.h"

namespace {

// A static text: plain, wrapped at word boundaries, from the top left.
QLabel* AddText(QDialog* box, const char* text, const QRect& geometry) {
  auto* label = new QLabel(box);
  label->setTextFormat(Qt::PlainText);
  label->setText(QString::fromUtf8(text));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

// The box's one button, the default, which closes it.
void AddOkButton(QDialog* box, const QRect& geometry) {
  auto* ok = new QPushButton(QString::fromUtf8(text::kOk), box);
  ok->setObjectName(QStringLiteral("okButton"));
  ok->setDefault(true);
  ok->setGeometry(geometry);
  QObject::connect(ok, &QPushButton::clicked, box, &QDialog::accept);
  ok->setFocus();
}

}  // namespace

// CustomizeWindowHint turns off the default window buttons, so just the title, the system menu and
// the close button named here are asked for; minimise and maximise are left out.
Qt::WindowFlags DialogWindowFlags() {
  return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
         Qt::WindowCloseButtonHint;
}

AboutBox::AboutBox(QWidget* owner) : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(QString::fromUtf8(text::kAboutTitle));
  const DialogUnits units(font());
  setFixedSize(units.size(235, 107));
  // The icon takes the size in which large icons are drawn.
  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
  icon->setPixmap(ProgramIcon().pixmap(size, size));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Only the corner comes from dialog units. The pixmap's size is in pixels and comes from the
  // style, so a label sized from the 20 by 20 units could cut it off.
  icon->setGeometry(QRect(units.rect(11, 17, 20, 20).topLeft(), QSize(size, size)));
  AddText(this, text::kVersionLine, units.rect(40, 10, 119, 8));
  AddText(this, text::kCopyrightLine, units.rect(40, 25, 126, 19));
  AddOkButton(this, units.rect(178, 7, 50, 16));
  AddText(this, text::kCreditLine, units.rect(38, 53, 165, 17));
  AddText(this, text::kSeeCopyrights, units.rect(39, 73, 165, 17));
}

CopyrightsBox::CopyrightsBox(QWidget* owner) : QDialog(owner, DialogWindowFlags()) {
  setWindowTitle(QString::fromUtf8(text::kCopyrightsTitle));
  const DialogUnits units(font());
  setFixedSize(units.size(377, 163));
  AddOkButton(this, units.rect(320, 7, 50, 14));
  AddText(this, text::kLicenceCopyright, units.rect(32, 25, 331, 16));
  AddText(this, text::kLicenceGrant, units.rect(31, 47, 331, 19));
  AddText(this, text::kLicenceConditions12, units.rect(31, 67, 331, 25));
  AddText(this, text::kLicenceCondition3, units.rect(31, 90, 331, 19));
  AddText(this, text::kLicenceWarrantyStart, units.rect(31, 111, 331, 17));
  AddText(this, text::kLicenceWarrantyEnd, units.rect(31, 127, 331, 21));
}
