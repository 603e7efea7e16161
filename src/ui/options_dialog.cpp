/*
 * Lets the user edit the options of a conversion, checks them and hands them to the converter. OK
 * leads to accept(), which reads the widgets through shown(), has OptionProblems() check the
 * result and closes the dialog only when nothing is refused; otherwise it lists the reasons and
 * selects the first refused entry. ApplyOptions() turns the same DialogOptions into the settings
 * of a run. A refused card is known by its index in DialogOptions::cards, and -1 stands for the
 * UTC offset.
 */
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

#include <algorithm>

#include "ui/boxes.h"
#include "ui/dialog_units.h"
#include "ui/resources.h"

// The literals join into one string at compile time. OptionProblems() passes it as the program,
// since its request is only a trial.
const char* const kDialogProgram = "orvane " ORVANE_VERSION;

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// `widget`, named for tests.
template <typename Widget>
Widget* Named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

// Why `card` is refused, in the dialog's words: the command line's reason,
// but for the keys the program writes itself, where the command line names
// itself or its option --camera-data.
QString CardReason(const QString& card, bool cameraData, const std::string& why) {
  // The key is what stands before the first equals sign, without blanks and in capitals: "object =
  // M31" gives "OBJECT".
  const QString key = card.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
  const std::string keyText = Utf8(key);
  // Without an equals sign there is no key to speak of, so such a card falls through to the reason
  // in `why`.
  if (card.contains(QLatin1Char('=')) && orvane::IsWrittenByConverter(keyText, false)) {
    return QCoreApplication::translate("OptionsDialog", text::kWrittenByProgram).arg(key);
  }
  // Reached only by keys that are free without camera data, so the answer can point to the check
  // box that causes the clash.
  if (card.contains(QLatin1Char('=')) && cameraData &&
      orvane::IsWrittenByConverter(keyText, true)) {
    // The check box as it reads, up to its colon.
    const QString box = QCoreApplication::translate("OptionsDialog", text::kCameraDataBox)
                            .section(QLatin1Char(':'), 0, 0)
                            .remove(QLatin1Char('&'));
    return QCoreApplication::translate("OptionsDialog", text::kWrittenFromCameraData).arg(key, box);
  }
  return QString::fromUtf8(why);
}

}  // namespace

std::optional<orvane::HeaderRequestProblem> ApplyOptions(const DialogOptions& options,
                                                         const std::string& program,
                                                         orvane::ConversionOptions& run) {
  orvane::HeaderRequest request;
  request.cameraData = options.cameraData;
  // Text left in the disabled offset field does not count: without camera data the request carries
  // no offset.
  if (options.cameraData) request.utcOffset = Utf8(options.utcOffset);
  for (const QString& card : options.cards) request.cards.push_back(Utf8(card));
  run.update = options.update;
  run.format = options.eightBit ? orvane::SampleFormat::kBytes : orvane::SampleFormat::kUnsigned16;
  return orvane::ApplyHeaderRequest(request, program, run);
}

std::vector<OptionProblem> OptionProblems(const DialogOptions& options) {
  std::vector<OptionProblem> problems;
  // An empty offset is no problem, and neither is a wrong one while camera data is off.
  const std::string offset = options.cameraData ? Utf8(options.utcOffset) : std::string();
  if (!offset.empty()) {
    if (std::string why = orvane::UtcOffsetProblem(offset); !why.empty()) {
      problems.push_back({-1, QString::fromUtf8(why)});
    }
  }
  // Each card on its own, then what only the cards together break (a key
  // given twice), until the cards left pass.
  std::vector<int> passed;
  for (int i = 0; i < options.cards.size(); ++i) {
    orvane::HeaderCard card;
    std::string why;
    if (orvane::ParseCardArgument(Utf8(options.cards[i]), options.cameraData, card, why)) {
      passed.push_back(i);
    } else {
      problems.push_back({i, CardReason(options.cards[i], options.cameraData, why)});
    }
  }
  // Each turn drops one card from `passed`, so the loop ends. The request numbers only the cards
  // left, and `passed` leads back to the full list: if card 1 of four failed above, `passed` is
  // {0, 2, 3}, and a problem with the request's card 2 belongs to card 3.
  while (!passed.empty()) {
    orvane::HeaderRequest request;
    request.cameraData = options.cameraData;
    for (int i : passed) request.cards.push_back(Utf8(options.cards[i]));
    orvane::ConversionOptions run;
    const auto problem = orvane::ApplyHeaderRequest(request, kDialogProgram, run);
    // Only a card can be taken out here; going on after another kind of problem would repeat the
    // same request for ever.
    if (!problem || problem->item != orvane::HeaderRequestProblem::Item::kCard) break;
    const int card = passed[problem->card];
    problems.push_back({card, CardReason(options.cards[card], options.cameraData, problem->why)});
    passed.erase(passed.begin() + std::ptrdiff_t(problem->card));
  }
  // Brings the refusals of both passes into the order of the cards, with the offset's -1 in front.
  // accept() relies on this when it selects the first one.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const OptionProblem& a, const OptionProblem& b) { return a.card < b.card; });
  return problems;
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
  // Set before `toggled` is connected, so this change does not reach the offset's label and field;
  // the loop below gives them their first state itself.
  cameraData_->setChecked(options.cameraData);
  update_->setChecked(options.update);
  eightBit_->setChecked(options.eightBit);
  utcOffset_->setPlaceholderText(tr(text::kUtcOffsetPlaceholder));
  // Two wide letters more than the placeholder leave room for the field's frame and margins.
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
  // Otherwise Tab would type a tab into the cards, and the keyboard could not leave the field that
  // way.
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
  // The width of the check box's indicator plus its gap to the text, both asked of the style, so
  // the indent fits whichever style is in use.
  offsetRow->addSpacing(style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, cameraData_) +
                        style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, cameraData_));
  offsetRow->addWidget(offsetLabel);
  offsetRow->addWidget(utcOffset_, 1);
  auto* layout = new QVBoxLayout(this);
  // The dialog keeps the size its layout asks for and cannot be resized by the user.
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

// The values are given by position, so they must follow the order of DialogOptions' members. The
// watch option has no widget here and keeps its default in the result.
DialogOptions OptionsDialog::shown(std::vector<int>* lines) const {
  DialogOptions options{cameraData_->isChecked(),
                        utcOffset_->text().trimmed(),
                        {},
                        update_->isChecked(),
                        eightBit_->isChecked()};
  const QStringList typed = cards_->toPlainText().split(QLatin1Char('\n'));
  // Blank lines give no card, so card indices and line numbers drift apart; `lines` records the
  // line of each card. "A=1", an empty line and "B=2" give two cards and the lines {0, 2}.
  for (int line = 0; line < typed.size(); ++line) {
    const QString card = typed[line].trimmed();
    if (card.isEmpty()) continue;
    options.cards << card;
    if (lines != nullptr) lines->push_back(line);
  }
  return options;
}

DialogOptions OptionsDialog::options() const { return shown(nullptr); }

void OptionsDialog::accept() {
  std::vector<int> lines;
  const DialogOptions options = shown(&lines);
  const std::vector<OptionProblem> problems = OptionProblems(options);
  if (problems.empty()) {
    QDialog::accept();
    return;
  }
  // Every refusal is named, one a line; the first is selected before the box
  // comes, so that it shows beside the box and the next keys replace it.
  QStringList text;
  for (const OptionProblem& problem : problems) {
    if (problem.card < 0) {
      text << tr(text::kUtcOffsetProblem).arg(options.utcOffset, problem.why);
    } else {
      // Lines are counted from 1 for the user, blank ones included. The number goes in first and
      // the two texts together afterwards, so a "%1" inside a card is not taken for a place to
      // fill.
      text << tr(text::kCardProblem)
                  .arg(lines[problem.card] + 1)
                  .arg(options.cards[problem.card], problem.why);
    }
  }
  if (problems.front().card < 0) {
    utcOffset_->setFocus();
    utcOffset_->selectAll();
  } else {
    // Each line of the field is one text block, so the block number is the line number. The
    // selection runs from the block's start to its end, without the line break.
    QTextCursor cursor(cards_->document()->findBlockByNumber(lines[problems.front().card]));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cards_->setTextCursor(cursor);
    cards_->setFocus();
  }
  boxes_.showMessage(
      this, {QCoreApplication::applicationName(), text.join(QLatin1Char('\n')), false, {}});
}
