/*
 * Shows the converter's main dialog, lets the user pick a JPEG file, and on OK converts the folder
 * that file lies in. Handlers work on the m_str members: UpdateData(true) fills them from the
 * fields and UpdateData(false) writes them back, both through DoDataExchange(). While
 * m_bConverting is set, commands and system menu entries are ignored.
 */
#include "ui/converter_dlg.h"

#include <QPainter>

#include "convert/convert.h"
#include "platform/files.h"
#include "platform_qt/app.h"
#include "platform_qt/file_dialog.h"
#include "platform_qt/strings.h"
#include "platform_qt/termination.h"
#include "ui/conversion_progress.h"
#include "ui/info_boxes.h"
#include "ui/resources.h"

namespace {

void WaitCursor(int nCode) {
  if (platform::CWinApp* app = platform::AfxGetApp()) app->DoWaitCursor(nCode);
}

// Turns the working state on for as long as OK's work lasts.
class BusyScope {
 public:
  explicit BusyScope(bool& busy) : busy_(busy) { busy_ = true; }
  // Runs on each way out of OnOK(), early returns included, so the dialog takes commands again.
  ~BusyScope() { busy_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& busy_;
};

}  // namespace

// Cuts the name's length off the path, which keeps the final slash: "/photos/a.jpg" (13) less
// "a.jpg" (5) leaves "/photos/". The size check keeps the unsigned subtraction from wrapping
// round.
std::string JpegFolderOfPick(const std::string& pathName, const std::string& fileName) {
  if (fileName.size() > pathName.size()) return {};
  return pathName.substr(0, pathName.size() - fileName.size());
}

// Keeps the slash as well: "in/a.jpg" gives "in/", "/a.jpg" gives "/", and a bare "a.jpg" gives
// "./".
std::string FolderOfTypedFile(const std::string& jpegFile) {
  const std::size_t slash = jpegFile.rfind('/');
  if (slash == std::string::npos) return "./";
  return jpegFile.substr(0, slash + 1);
}

QPoint IconOrigin(QSize client, QSize icon) {
  // The + 1 rounds an odd margin up: a width of 101 with an icon of 32 gives 70 / 2 = 35, not 34.
  return QPoint((client.width() - icon.width() + 1) / 2, (client.height() - icon.height() + 1) / 2);
}

CConverterDlg::CConverterDlg(QWidget* pParent)
    : CDialog(LoadDialogTemplate(IDD_ORVANE_DIALOG), pParent),
      m_hIcon(LoadResourceIcon(IDR_MAINFRAME)) {
  OnButtonClicked(IDC_BROWSE, [this] { OnBrowse(); });
  OnButtonClicked(IDC_SHOW_ABOUT, [this] { OnShowAbout(); });
  OnButtonClicked(IDC_SHOW_COPYRIGHTS, [this] { OnShowCopyrights(); });
}

CConverterDlg::~CConverterDlg() = default;

// One list serves both directions, as pDX carries which way to copy. m_strJpegFolder has no field,
// so UpdateData() leaves it as it was.
void CConverterDlg::DoDataExchange(platform::CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  platform::DDX_Text(pDX, IDC_JPEG_FILE, m_strJpegFile);
  platform::DDX_Text(pDX, IDC_FITS_PATH, m_strFitsPath);
  platform::DDX_Text(pDX, IDC_PREFIX, m_strPrefix);
}

bool CConverterDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  if (platform::CMenu* systemMenu = GetSystemMenu(false)) {
    const std::string about = LoadResourceString(IDS_ABOUTBOX);
    if (!about.empty()) {
      systemMenu->AppendMenu(platform::MF_SEPARATOR);
      systemMenu->AppendMenu(platform::MF_STRING, IDM_ABOUTBOX, about);
    }
  }

  SetIcon(m_hIcon, true);
  SetIcon(m_hIcon, false);
  // As in MFC, true leaves the first focus to the dialog.
  return true;
}

bool CConverterDlg::OnCommand(int id) {
  // True reports the command as handled, so it goes no further.
  if (m_bConverting) return true;  // nothing starts while a conversion runs
  return CDialog::OnCommand(id);
}

void CConverterDlg::OnSysCommand(unsigned nID, std::intptr_t lParam) {
  if (m_bConverting) return;
  // Windows keeps the low four bits of a system command for itself, so they are masked off before
  // comparing: 0xF012 becomes 0xF010.
  if ((nID & 0xFFF0U & 0xFFFFU) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CConverterDlg::OnPaint() {
  if (IsIconic()) {
    QPainter painter(this);
    const QSize icon(platform::GetSystemMetrics(platform::SM_CXICON),
                     platform::GetSystemMetrics(platform::SM_CYICON));
    painter.drawPixmap(IconOrigin(size(), icon), m_hIcon.pixmap(icon));
  } else {
    CDialog::OnPaint();
  }
}

QIcon CConverterDlg::OnQueryDragIcon() { return m_hIcon; }

// A pick replaces the prefix and the FITS path with the defaults, whatever was typed. After a
// cancelled pick the typed values go back unchanged.
void CConverterDlg::OnBrowse() {
  UpdateData(true);
  platform::CFileDialog fileDialog(true, "jpg", "*.jpg",
                                   platform::OFN_HIDEREADONLY | platform::OFN_FILEMUSTEXIST,
                                   "JPEG Files (*.jpg)|*.jpg|", this);
  if (fileDialog.DoModal() == platform::IDOK) {
    const std::string pathName = fileDialog.GetPathName();
    const std::string fileName = fileDialog.GetFileName();
    m_strPrefix = "F_";
    m_strFitsPath = "./FITS";
    // The field will show the bare name only, so the folder is kept apart for OnOK().
    m_strJpegFolder = JpegFolderOfPick(pathName, fileName);
    m_strJpegFile = fileName;
  }
  UpdateData(false);
}

void CConverterDlg::OnOK() {
  // Set before anything else, because the message boxes and RunConversion() run event loops
  // through which further commands could arrive.
  BusyScope busy(m_bConverting);
  WaitCursor(1);
  UpdateData(true);

  if (!platform::FileCanBeOpened(m_strJpegFile)) {
    WaitCursor(-1);
    std::string message;
    platform::AfxFormatString2(message, platform::IDP_FILE_OR_FOLDER_UNUSABLE, m_strJpegFile,
                               m_strFitsPath);
    MessageBox(message);
    WaitCursor(-1);
    return;
  }

  if (!CreateChannelFolders(m_strFitsPath)) {
    std::string message;
    platform::AfxFormatString2(message, platform::IDP_FILE_OR_FOLDER_UNUSABLE, m_strJpegFile,
                               m_strFitsPath);
    MessageBox(message);
  }

  if (platform::EventLoopsEnded()) {
    // Asked to end while the message above was up: no conversion starts.
    WaitCursor(-1);
    return;
  }

  try {
    // Without a pick, the folder of the typed file is converted.
    const std::string folder =
        m_strJpegFolder.empty() ? FolderOfTypedFile(m_strJpegFile) : m_strJpegFolder;
    // Returns once the worker has ended, and rethrows what the worker threw. The dialog therefore
    // closes after a finished or cancelled run, but stays open after an exception.
    RunConversion(this, m_strPrefix, m_strFitsPath, folder, DefaultJobs());
    CDialog::OnOK();
  } catch (...) {
    WaitCursor(-1);
  }
  WaitCursor(-1);
}

void CConverterDlg::OnShowAbout() {
  // Read before the box and written back after it, so text typed so far is kept.
  UpdateData(true);
  CAboutDlg dlgAbout;
  dlgAbout.DoModal();
  UpdateData(false);
}

void CConverterDlg::OnShowCopyrights() {
  UpdateData(true);
  CCopyrightsDlg dlgCopyrights;
  dlgCopyrights.DoModal();
  UpdateData(false);
}
