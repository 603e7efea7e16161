// Dialogs built from templates held as data.
//
// A template gives the caption, the size and every control (kind, id, text,
// position and size) in dialog units. Dialog units follow the dialog font:
// one horizontal unit is a quarter of the font's average character width,
// one vertical unit an eighth of its height, so a template keeps its
// proportions with any font. Controls are made in template order, which is
// also the tab order.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/messages.h"

class QMenu;

namespace platform {

/// Result of a dialog ended by Cancel, Escape or the close button.
inline constexpr int IDCANCEL = 2;
/// Id of a control that nothing refers to.
inline constexpr int IDC_STATIC = -1;
/// The help command (F1).
inline constexpr unsigned ID_HELP = 57670;

/// System commands that the window handles itself.
inline constexpr unsigned SC_MOVE = 0xF010;
inline constexpr unsigned SC_CLOSE = 0xF060;

/// Kinds of control a template can hold.
enum class ControlKind {
  kPushButton,     ///< a push button
  kDefPushButton,  ///< a push button drawn as default; the first one is the dialog's default
  kStatic,         ///< a static text, wrapped at word boundaries
  kEdit,           ///< a one-line edit
  kIcon,           ///< an icon of the program's resources
};

/// Style notes of a control (bits).
enum ControlStyle : unsigned {
  kStyleNone = 0,
  kGroup = 1U << 0,        ///< starts a group
  kTabStop = 1U << 1,      ///< reached with the Tab key
  kBorder = 1U << 2,       ///< drawn with a frame
  kAutoHScroll = 1U << 3,  ///< an edit that scrolls sideways as text is typed
  kNoPrefix = 1U << 4,     ///< ampersands are shown as they are
};

/// Style notes of a dialog window (bits).
enum DialogStyle : unsigned {
  kCaption = 1U << 0,      ///< has a title bar
  kSysMenu = 1U << 1,      ///< has a system menu and a close button
  kModalFrame = 1U << 2,   ///< fixed-size dialog frame
  kVisible = 1U << 3,      ///< shown when created
  kAppWindow = 1U << 4,    ///< has its own task bar entry
  kMinimizeBox = 1U << 5,
  kMaximizeBox = 1U << 6,
};

/// One control of a template; position and size in dialog units.
struct ControlTemplate {
  ControlKind kind = ControlKind::kStatic;
  int id = IDC_STATIC;
  std::string text;  ///< shown text; unused for icons
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  unsigned style = kStyleNone;
  int iconId = 0;  ///< the icon shown by a kIcon control
};

/// A dialog as data.
struct DialogTemplate {
  int id = 0;
  std::string caption;
  int cx = 0;  ///< client width in dialog units
  int cy = 0;  ///< client height in dialog units
  std::string fontName;  ///< the font the template was designed with
  int fontPoints = 0;
  unsigned style = kCaption | kSysMenu | kModalFrame;
  std::vector<ControlTemplate> controls;  ///< in creation and tab order
};

/// Average character width and height of a dialog font, in pixels.
struct DialogBaseUnits {
  int cx = 0;
  int cy = 0;
};

/// (number x numerator) / denominator, rounded half away from zero.
int MulDiv(int number, int numerator, int denominator);
/// The base units of `font`: the average width of the 52 Latin letters,
/// rounded, and the font's height.
DialogBaseUnits BaseUnitsOf(const QFont& font);
/// Converts a rectangle in dialog units to pixels.
QRect MapDialogRect(const QRect& dialogUnits, DialogBaseUnits units);

/// Provides the pictures of icon resources by number (set by the program).
using IconLoader = std::function<QIcon(int iconId)>;
void SetIconLoader(IconLoader loader);
QIcon LoadIconResource(int iconId);

/// Which system metric GetSystemMetrics reports.
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
/// The standard size of a large icon, in pixels.
int GetSystemMetrics(int index);

class CDialog;

/// Direction and target of one data exchange.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  bool m_bSaveAndValidate;  ///< true: controls to fields; false: fields to controls
  CDialog* m_pDlgWnd;
};

/// Binds the edit `nIDC` to a string field: the edit's text goes into
/// `value` when saving, `value` into the edit otherwise. Text crosses as
/// 8-bit text of the system's locale.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);

/// Menu flags of CMenu::AppendMenu.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

/// The system menu of a dialog. X11 window managers own the title bar's
/// menu, so the dialog offers this one as its context menu and on Alt+Space.
class CMenu {
 public:
  explicit CMenu(QMenu* menu) : menu_(menu) {}
  /// Appends a separator (MF_SEPARATOR) or an item sending system command `id`.
  bool AppendMenu(unsigned flags, unsigned id = 0, const std::string& text = {});
  QMenu* menu() const { return menu_; }

 private:
  QMenu* menu_;
};

/// A modal dialog made from a template.
class CDialog : public QDialog {
 public:
  explicit CDialog(const DialogTemplate& dialogTemplate, QWidget* pParent = nullptr);
  ~CDialog() override;

  /// Makes the window and its controls once and runs OnInitDialog. True when
  /// the dialog exists (also when it existed before).
  bool Create();
  /// Runs the dialog modally; returns how it ended (IDOK, IDCANCEL, ...), or
  /// -1 when it could not be made. A dialog without parent is owned by the
  /// application's main window, which it disables while it runs.
  virtual int DoModal();
  /// Ends a dialog: DoModal returns `result`.
  void EndDialog(int result);

  /// Exchanges data between the controls and the fields (see DDX_Text).
  bool UpdateData(bool bSaveAndValidate = true);

  /// The control of that id, or null.
  QWidget* GetDlgItem(int id) const;
  /// The controls in template order.
  const std::vector<QWidget*>& Controls() const { return controls_; }
  const DialogTemplate& Template() const { return template_; }
  DialogBaseUnits BaseUnits() const { return baseUnits_; }

  /// The system menu, or null when the template has none. `bRevert` throws
  /// away items added before.
  CMenu* GetSystemMenu(bool bRevert);
  /// Sets the window's large or small icon.
  void SetIcon(const QIcon& icon, bool bBigIcon);
  bool IsIconic() const { return isMinimized(); }

  /// A modal box owned by this dialog with one OK button; with no caption it
  /// shows the application's name.
  int MessageBox(const std::string& text, const std::string& caption = {}, unsigned type = MB_OK);

  /// Acts as if control `id` had been clicked: the dialog's own handler,
  /// OK or Cancel, or else the application's command handlers.
  void SendCommand(int id);
  /// Sends a system command as the system menu does.
  void SendSysCommand(unsigned nID, std::intptr_t lParam = 0);

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  /// Called once the controls exist; true puts the focus on the first
  /// control in tab order.
  virtual bool OnInitDialog();
  /// Button 1: exchanges data once more and ends with IDOK.
  virtual void OnOK();
  /// Button 2, Escape and the close button: ends with IDCANCEL.
  virtual void OnCancel();
  /// A command from the system menu; the default handling moves or closes.
  virtual void OnSysCommand(unsigned nID, std::intptr_t lParam);
  /// Paints the client area; the default paints nothing of its own.
  virtual void OnPaint();
  /// The picture shown while a minimised window is dragged.
  virtual QIcon OnQueryDragIcon();
  /// Routes one command; true when it was handled.
  virtual bool OnCommand(int id);
  /// The default handling of the system command being handled now.
  void Default();

  /// Declares the handler of a click on button `id`.
  void OnButtonClicked(int id, std::function<void()> handler);

  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void MakeControls();
  void ShowSystemMenu(const QPoint& globalPosition);
  void DefaultSysCommand(unsigned nID);

  DialogTemplate template_;
  DialogBaseUnits baseUnits_;
  bool created_ = false;
  std::vector<QWidget*> controls_;
  std::map<int, QWidget*> byId_;
  std::map<int, std::function<void()>> buttonHandlers_;
  std::unique_ptr<QMenu> systemMenu_;
  std::unique_ptr<CMenu> systemMenuWrapper_;
  unsigned currentSysCommand_ = 0;
};

/// Replaces the modal loop of every CDialog::DoModal: the hook gets the made
/// and initialised dialog and returns its result. For tests; an empty hook
/// restores the real loop. Returns the hook installed before.
using ModalHook = std::function<int(CDialog&)>;
ModalHook SetModalHook(ModalHook hook);

/// Window handles of the message service are widgets.
WindowHandle HandleOf(QWidget* widget);
/// The widget of a handle, or null when no such widget exists any more.
QWidget* WidgetOf(WindowHandle handle);

}  // namespace platform
