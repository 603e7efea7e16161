/*
 * Turns a dialog template into live Qt widgets and routes what the user does with them. Create
 * builds the window, its system menu and its controls once and then calls OnInitDialog; DoModal
 * calls Create first and then runs either the installed hook or Qt's own loop. Button clicks, F1
 * and Escape pass through SendCommand, which tries the dialog's handlers, then OK and Cancel, then
 * the application. Field values travel through UpdateData and DoDataExchange. The modal hook and
 * the icon loader are globals, not tied to one dialog.
 */
#include "platform_qt/dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include <cstdlib>
#include <limits>

#include "platform_qt/app.h"
#include "platform_qt/message_box.h"

namespace platform {
namespace {

ModalHook g_modalHook;
IconLoader g_iconLoader;

constexpr const char* kControlIdProperty = "controlId";

QRect ControlRect(const ControlTemplate& control, DialogBaseUnits units) {
  // Position and size are converted one by one, each rounded on its own.
  return QRect(MulDiv(control.x, units.cx, 4), MulDiv(control.y, units.cy, 8),
               MulDiv(control.cx, units.cx, 4), MulDiv(control.cy, units.cy, 8));
}

}  // namespace

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product is formed in 64 bits, so two large ints do not overflow before the division.
  const long long product = static_cast<long long>(number) * numerator;
  long long quotient = product / denominator;
  const long long remainder = product % denominator;
  // Integer division cuts toward zero, so the remainder decides the rounding: 42 / 4 gives 10 with
  // remainder 2, and as 2 * 2 >= 4 the result is 11; -42 / 4 becomes -11 in the same way.
  if (2 * std::llabs(remainder) >= std::llabs(static_cast<long long>(denominator))) {
    quotient += ((product < 0) != (denominator < 0)) ? -1 : 1;
  }
  return static_cast<int>(quotient);
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The 52 letters are divided by 26 first and then halved with rounding: a width of 390 gives 15,
  // then 16 / 2 = 8, where the exact average is 7.5.
  return {(width / 26 + 1) / 2, metrics.height()};
}

// With base units of 8 by 16, a size of 50 by 14 dialog units becomes 100 by 28 pixels.
QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits units) {
  return QRect(MulDiv(dialogUnits.x(), units.cx, 4), MulDiv(dialogUnits.y(), units.cy, 8),
               MulDiv(dialogUnits.width(), units.cx, 4), MulDiv(dialogUnits.height(), units.cy, 8));
}

void SetIconLoader(IconLoader loader) { g_iconLoader = std::move(loader); }

// Without a loader the icon is empty and its pixmap null, so an icon control then shows no
// picture.
QIcon LoadIconResource(int iconId) { return g_iconLoader ? g_iconLoader(iconId) : QIcon(); }

int GetSystemMetrics(int index) {
  if (index != SM_CXICON && index != SM_CYICON) return 0;
  // Without an application object there is no style to ask, so a fixed size is returned.
  if (qApp == nullptr) return 32;
  return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
}

WindowHandle HandleOf(QWidget* widget) { return static_cast<void*>(widget); }

QWidget* WidgetOf(WindowHandle handle) {
  if (handle == nullptr || qApp == nullptr) return nullptr;
  // The handle is only compared with the widgets that exist now and never dereferenced, so it may
  // be one whose widget is already gone.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (static_cast<void*>(widget) == handle) return widget;
  }
  return nullptr;
}

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value) {
  // The cast gives null both for a missing control and for one that is not a line edit; the field
  // then keeps its value.
  auto* edit = qobject_cast<QLineEdit*>(pDX->m_pDlgWnd->GetDlgItem(nIDC));
  if (edit == nullptr) return;
  if (pDX->m_bSaveAndValidate) {
    value = edit->text().toLocal8Bit().toStdString();
  } else {
    edit->setText(QString::fromLocal8Bit(value.data(), static_cast<qsizetype>(value.size())));
  }
}

bool CMenu::AppendMenu(unsigned flags, unsigned id, const std::string& text) {
  if (menu_ == nullptr) return false;
  if ((flags & MF_SEPARATOR) != 0) {
    menu_->addSeparator();
  } else {
    QAction* action = menu_->addAction(QString::fromLocal8Bit(text));
    // The id travels in the action's data, where the slot connected in Create reads it back to
    // send the system command.
    action->setData(id);
  }
  return true;
}

CDialog::CDialog(const DialogTemplate& dialogTemplate, QWidget* pParent)
    : QDialog(pParent), template_(dialogTemplate) {}

CDialog::~CDialog() {
  // Cleared only if this dialog is still the active window, so that another window's entry is left
  // alone.
  if (GetActiveWindow() == HandleOf(this)) SetActiveWindow(nullptr);
}

bool CDialog::Create() {
  if (created_) return true;
  // Set before the work starts, so a call to Create from within OnInitDialog returns at once
  // instead of building the controls a second time.
  created_ = true;

  // The customize hint switches off the default title bar parts, so each one appears only if the
  // template's style asks for it below.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
  if ((template_.style & kCaption) != 0) flags |= Qt::WindowTitleHint;
  if ((template_.style & kSysMenu) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((template_.style & kMinimizeBox) != 0) flags |= Qt::WindowMinimizeButtonHint;
  if ((template_.style & kMaximizeBox) != 0) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(QString::fromLocal8Bit(template_.caption));

  // The desktop's user-interface font takes the place of the designed one.
  baseUnits_ = BaseUnitsOf(font());
  setFixedSize(MapDialogRect(QRect(0, 0, template_.cx, template_.cy), baseUnits_).size());
  MakeControls();

  if ((template_.style & kSysMenu) != 0) {
    systemMenu_ = std::make_unique<QMenu>();
    systemMenuWrapper_ = std::make_unique<CMenu>(systemMenu_.get());
    GetSystemMenu(true);
    // Connected to the menu and not to single items, so entries that OnInitDialog or later code
    // appends are handled as well.
    connect(systemMenu_.get(), &QMenu::triggered, this,
            [this](QAction* action) { SendSysCommand(action->data().toUInt()); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(mapToGlobal(QPoint(0, 0))); });
  }

  // An OnInitDialog that sets the focus itself has to return false, or this loop moves it to the
  // first enabled control that Tab reaches.
  if (OnInitDialog()) {
    for (QWidget* control : controls_) {
      if ((control->focusPolicy() & Qt::TabFocus) != 0 && control->isEnabled()) {
        control->setFocus(Qt::OtherFocusReason);
        break;
      }
    }
  }
  return true;
}

// Builds the widgets in template order and fills controls_ and byId_. The dialog is the Qt parent
// of each widget and deletes it, so both containers hold plain pointers that own nothing.
// baseUnits_ must be set before the call, because the rectangles are computed from it.
void CDialog::MakeControls() {
  bool defaultTaken = false;
  int index = 0;
  for (const ControlTemplate& control : template_.controls) {
    QWidget* widget = nullptr;
    const QString text = QString::fromLocal8Bit(control.text);
    const Qt::FocusPolicy focus = (control.style & kTabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus;
    QRect rect = ControlRect(control, baseUnits_);
    switch (control.kind) {
      case ControlKind::kPushButton:
      case ControlKind::kDefPushButton: {
        auto* button = new QPushButton(text, this);
        // With auto default, Enter presses the push button that has the focus; otherwise it
        // presses the one made default below.
        button->setAutoDefault(true);
        if (control.kind == ControlKind::kDefPushButton && !defaultTaken) {
          button->setDefault(true);
          defaultTaken = true;
        }
        button->setFocusPolicy(focus);
        const int id = control.id;
        connect(button, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
        widget = button;
        break;
      }
      case ControlKind::kStatic: {
        auto* label = new QLabel(this);
        // Keeps Qt from taking a text that looks like markup for rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(text);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::kEdit: {
        // A line edit always scrolls sideways and has no length limit.
        auto* edit = new QLineEdit(this);
        edit->setFrame((control.style & kBorder) != 0);
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setFocusPolicy(focus);
        widget = edit;
        break;
      }
      case ControlKind::kIcon: {
        // An icon control takes the size of the icon, as big icons are drawn.
        auto* label = new QLabel(this);
        const int size = GetSystemMetrics(SM_CXICON);
        label->setPixmap(LoadIconResource(control.iconId).pixmap(size, size));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        rect.setSize(QSize(size, size));
        widget = label;
        break;
      }
    }
    widget->setGeometry(rect);
    widget->setProperty(kControlIdProperty, control.id);
    // Controls with IDC_STATIC share one id, so they are named by their place in the template: the
    // one at index 3 is "static3", while a button with id 1 is "control1".
    widget->setObjectName(control.id == IDC_STATIC ? QStringLiteral("static%1").arg(index)
                                                   : QStringLiteral("control%1").arg(control.id));
    controls_.push_back(widget);
    // emplace keeps the first entry, so if two controls share an id, GetDlgItem finds the earlier
    // one. Controls with IDC_STATIC cannot be found by id at all.
    if (control.id != IDC_STATIC) byId_.emplace(control.id, widget);
    ++index;
  }
  // Template order is tab order.
  QWidget* previous = nullptr;
  for (QWidget* control : controls_) {
    // Controls that Tab does not reach are left out, so each link joins one reachable control to
    // the next.
    if ((control->focusPolicy() & Qt::TabFocus) == 0) continue;
    if (previous != nullptr) setTabOrder(previous, control);
    previous = control;
  }
}

int CDialog::DoModal() {
  if (!Create()) return -1;
  if (parentWidget() == nullptr) {
    QWidget* owner = WidgetOf(HandleOf(AfxGetMainWnd()));
    // The flags are passed on because setParent without them would turn the dialog into a plain
    // child drawn inside the owner.
    if (owner != nullptr && owner != this) setParent(owner, windowFlags());
  }
  // Kept so that a dialog opened from another one hands the active place back when it ends.
  const WindowHandle previousActive = GetActiveWindow();
  SetActiveWindow(HandleOf(this));
  int result = 0;
  if (g_modalHook) {
    result = g_modalHook(*this);
  } else {
    result = exec();
  }
  SetActiveWindow(previousActive);
  return result;
}

// done() hides the dialog and makes a running exec() return this result.
void CDialog::EndDialog(int result) { done(result); }

// The exchange object lives only for this call, so a DoDataExchange override must not keep the
// pointer to it.
bool CDialog::UpdateData(bool bSaveAndValidate) {
  CDataExchange exchange(this, bSaveAndValidate);
  DoDataExchange(&exchange);
  return true;
}

QWidget* CDialog::GetDlgItem(int id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

CMenu* CDialog::GetSystemMenu(bool bRevert) {
  // The menu exists only after Create and only for a template with kSysMenu. The dialog owns the
  // returned wrapper, so callers must not delete it.
  if (!systemMenu_) return nullptr;
  if (bRevert) {
    // What a dialog's frame offers: moving and closing.
    systemMenu_->clear();
    systemMenuWrapper_->AppendMenu(MF_STRING, SC_MOVE, "&Move");
    systemMenuWrapper_->AppendMenu(MF_STRING, SC_CLOSE, "&Close");
  }
  return systemMenuWrapper_.get();
}

void CDialog::SetIcon(const QIcon& icon, bool bBigIcon) {
  (void)bBigIcon;  // one icon holds both sizes; the window system picks
  setWindowIcon(icon);
}

int CDialog::MessageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxRequest request;
  request.kind = MessageOwner::kWindow;
  request.owner = this;
  request.text = text;
  request.caption = caption.empty() ? ApplicationName() : caption;
  request.type = type;
  return ShowMessageBox(request);
}

void CDialog::SendCommand(int id) {
  if (OnCommand(id)) return;
  if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(static_cast<unsigned>(id));
}

void CDialog::SendSysCommand(unsigned nID, std::intptr_t lParam) {
  // The outer command is put back afterwards, so a command sent from within OnSysCommand does not
  // change which one Default() carries out for the first.
  const unsigned outer = currentSysCommand_;
  currentSysCommand_ = nID;
  OnSysCommand(nID, lParam);
  currentSysCommand_ = outer;
}

void CDialog::DoDataExchange(CDataExchange* pDX) { (void)pDX; }

// Copies the fields into the controls. An override that does not call this version has to fill the
// controls itself.
bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::OnSysCommand(unsigned nID, std::intptr_t lParam) {
  (void)lParam;
  DefaultSysCommand(nID);
}

void CDialog::OnPaint() {}

QIcon CDialog::OnQueryDragIcon() { return windowIcon(); }

bool CDialog::OnCommand(int id) {
  const auto found = buttonHandlers_.find(id);
  // Looked up before the standard buttons, so a handler declared for IDOK or IDCANCEL replaces
  // OnOK or OnCancel and must end the dialog itself.
  if (found != buttonHandlers_.end()) {
    found->second();
    return true;
  }
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void CDialog::Default() { DefaultSysCommand(currentSysCommand_); }

void CDialog::DefaultSysCommand(unsigned nID) {
  // The low four bits are ignored: 0xF063 & 0xFFF0 is 0xF060, which is SC_CLOSE.
  switch (nID & 0xFFF0U) {
    case SC_CLOSE:
      // For a visible dialog close() leads QDialog to call reject(), so this too arrives as
      // IDCANCEL, and a handler that leaves the dialog open stops the closing.
      close();
      break;
    case SC_MOVE:
      // There is no window handle until the native window has been created; a move before that
      // does nothing.
      if (QWindow* window = windowHandle()) window->startSystemMove();
      break;
    default:
      break;
  }
}

void CDialog::OnButtonClicked(int id, std::function<void()> handler) {
  buttonHandlers_[id] = std::move(handler);
}

// QDialog calls this for Escape and the close button. Sending the command lets a handler or
// OnCancel decide whether the dialog ends. OnCancel must go on ending it through done(), since
// calling reject() there would come back here without end.
void CDialog::reject() { SendCommand(IDCANCEL); }

void CDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
    // Help is an ordinary command: the dialog's own handlers get it first, then the application's.
    SendCommand(static_cast<int>(ID_HELP));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (!systemMenu_) {
    QDialog::contextMenuEvent(event);
    return;
  }
  ShowSystemMenu(event->globalPos());
  event->accept();
}

void CDialog::ShowSystemMenu(const QPoint& globalPosition) {
  // popup() returns at once; the chosen item arrives later through the menu's triggered signal.
  if (systemMenu_) systemMenu_->popup(globalPosition);
}

void CDialog::paintEvent(QPaintEvent* event) {
  (void)event;
  OnPaint();
}

ModalHook SetModalHook(ModalHook hook) {
  ModalHook previous = std::move(g_modalHook);
  g_modalHook = std::move(hook);
  return previous;
}

}  // namespace platform
