#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

#include "ui/boxes.h"
#include "ui/dialog_units.h"
#include "ui/resources.h"

const char* const kDialogProgram = "orvane " ORVANE_VERSION;

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// `widget`, named for tests.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

DialogOptions ReadOptions(QSettings& settings, QString* problem) {
  QString refused;
  auto refuse = [&](const QString& key, const QString& value, const char* why) {
    if (refused.isEmpty()) refused = QStringLiteral("%1=%2: %3").arg(key, value, QString(why));
  };
  settings.beginGroup(QStringLiteral("Options"));
  auto on = [&](const QString& key) {  // a missing switch is off
    const QString value = settings.value(key, false).toString();
    if (value != QLatin1String("true") && value != QLatin1String("false")) {
      refuse(key, value, "a switch is true or false");
    }
    return value == QLatin1String("true");
  };
  DialogOptions options;
  options.cameraData = on(QStringLiteral("cameraData"));
  options.utcOffset = settings.value(QStringLiteral("utcOffset")).toString();
  options.cards = settings.value(QStringLiteral("cards")).toStringList();
  options.cards.removeIf([](const QString& card) { return card.trimmed().isEmpty(); });
  options.update = on(QStringLiteral("update"));
  const QString bitpix = settings.value(QStringLiteral("bitpix"), 16).toString();
  options.eightBit = bitpix == QLatin1String("8");
  if (!options.eightBit && bitpix != QLatin1String("16")) {
    refuse(QStringLiteral("bitpix"), bitpix,
           "the sample format is 8 (bytes) or 16 (unsigned 16-bit values)");
  }
  settings.endGroup();
  if (problem != nullptr) *problem = refused;
  return options;
}

void WriteOptions(QSettings& settings, const DialogOptions& options) {
  settings.beginGroup(QStringLiteral("Options"));
  settings.setValue(QStringLiteral("cameraData"), options.cameraData);
  settings.setValue(QStringLiteral("utcOffset"), options.utcOffset);
  if (options.cards.isEmpty()) {
    settings.remove(QStringLiteral("cards"));  // rather than "cards=@Invalid()"
  } else {
    settings.setValue(QStringLiteral("cards"), options.cards);
  }
  settings.setValue(QStringLiteral("update"), options.update);
  settings.setValue(QStringLiteral("bitpix"), options.eightBit ? 8 : 16);
  settings.endGroup();
}

std::optional<orvane::HeaderRequestProblem> ApplyOptions(const DialogOptions& options,
                                                         const std::string& program,
                                                         orvane::ConversionOptions& run) {
  orvane::HeaderRequest request;
  request.cameraData = options.cameraData;
  if (options.cameraData) request.utcOffset = Utf8(options.utcOffset);
  for (const QString& card : options.cards) request.cards.push_back(Utf8(card));
  run.update = options.update;
  run.format = options.eightBit ? orvane::SampleFormat::kBytes : orvane::SampleFormat::kUnsigned16;
  return orvane::ApplyHeaderRequest(request, program, run);
}

OptionsDialog::OptionsDialog(Boxes& boxes, const DialogOptions& options, QWidget* owner)
    : QDialog(owner, DialogWindowFlags()),
      boxes_(boxes),
      cameraData_(Named(new QCheckBox(tr(text::kCameraDataBox), this), "cameraData")),
      utcOffset_(Named(new QLineEdit(options.utcOffset, this), "utcOffset")),
      cards_(Named(new QPlainTextEdit(options.cards.join(QLatin1Char('\n')), this), "cards")),
      update_(Named(new QCheckBox(tr(text::kUpdateBox), this), "update")),
      eightBit_(Named(new QCheckBox(tr(text::kEightBitBox), this), "eightBit")) {
  setWindowTitle(tr(text::kOptionsTitle));
  setWindowModality(Qt::WindowModal);
  cameraData_->setChecked(options.cameraData);
  update_->setChecked(options.update);
  eightBit_->setChecked(options.eightBit);
  utcOffset_->setPlaceholderText(tr(text::kUtcOffsetPlaceholder));
  utcOffset_->setMinimumWidth(
      fontMetrics().horizontalAdvance(utcOffset_->placeholderText() + QStringLiteral("MM")));
  auto* offsetLabel = new QLabel(tr(text::kUtcOffsetLabel), this);
  offsetLabel->setBuddy(utcOffset_);
  for (QWidget* widget : {static_cast<QWidget*>(offsetLabel), static_cast<QWidget*>(utcOffset_)}) {
    widget->setEnabled(options.cameraData);
    connect(cameraData_, &QCheckBox::toggled, widget, &QWidget::setEnabled);
  }
  // A card a line, in a fixed font so that keys and values line up.
  cards_->setPlaceholderText(tr(text::kCardsPlaceholder));
  cards_->setTabChangesFocus(true);
  cards_->setLineWrapMode(QPlainTextEdit::NoWrap);
  cards_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* cardsLabel = new QLabel(tr(text::kCardsLabel), this);
  cardsLabel->setBuddy(cards_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Named(buttons->button(QDialogButtonBox::Ok), "okButton")->setDefault(true);
  Named(buttons->button(QDialogButtonBox::Cancel), "cancelButton");
  connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);

  // The offset belongs to the camera data: its row begins under the check
  // box's text.
  auto* offsetRow = new QHBoxLayout;
  QStyle* style = cameraData_->style();
  offsetRow->addSpacing(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, cameraData_) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, cameraData_));
  offsetRow->addWidget(offsetLabel);
  offsetRow->addWidget(utcOffset_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(cameraData_);
  layout->addLayout(offsetRow);
  layout->addSpacing(layout->spacing());
  layout->addWidget(cardsLabel);
  layout->addWidget(cards_);
  layout->addSpacing(layout->spacing());
  layout->addWidget(update_);
  layout->addWidget(eightBit_);
  layout->addWidget(buttons);
}

DialogOptions OptionsDialog::shown(std::vector<int>* lines) const {
  DialogOptions options{cameraData_->isChecked(),
                        utcOffset_->text().trimmed(),
                        {},
                        update_->isChecked(),
                        eightBit_->isChecked()};
  const QStringList typed = cards_->toPlainText().split(QLatin1Char('\n'));
  for (int line = 0; line < typed.size(); ++line) {
    if (typed[line].trimmed().isEmpty()) continue;
    options.cards << typed[line];
    if (lines != nullptr) lines->push_back(line);
  }
  return options;
}

DialogOptions OptionsDialog::options() const { return shown(nullptr); }

void OptionsDialog::accept() {
  std::vector<int> lines;
  const DialogOptions options = shown(&lines);
  orvane::ConversionOptions run;
  const auto problem = ApplyOptions(options, kDialogProgram, run);
  if (!problem) {
    QDialog::accept();
    return;
  }
  // What is refused is selected before the box comes, so that it shows
  // beside the box and the next keys replace it.
  QString text;
  if (problem->item == orvane::HeaderRequestProblem::Item::kUtcOffset) {
    text = tr(text::kUtcOffsetProblem).arg(options.utcOffset, QString::fromUtf8(problem->why));
    utcOffset_->setFocus();
    utcOffset_->selectAll();
  } else {
    const int line = lines[problem->card];
    text = tr(text::kCardProblem)
               .arg(line + 1)
               .arg(options.cards[int(problem->card)], QString::fromUtf8(problem->why));
    QTextCursor cursor(cards_->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cards_->setTextCursor(cursor);
    cards_->setFocus();
  }
  boxes_.showMessage(this, {QCoreApplication::applicationName(), text, false, {}});
}
