// The conversion dialog, the program's main window: pick the first JPEG
// image of a series, edit the FITS path and the prefix, convert with OK.
#pragma once

#include <QIcon>
#include <QPoint>
#include <QSize>

#include <string>

#include "platform_qt/dialog.h"

class CConverterDlg : public platform::CDialog {
 public:
  explicit CConverterDlg(QWidget* pParent = nullptr);
  ~CConverterDlg() override;

  /// The first JPEG image: after Browse the picked file's bare name.
  std::string m_strJpegFile;
  /// Root of the FITS output tree, absolute or relative to the working directory.
  std::string m_strFitsPath;
  /// Put in front of the base name of every output file.
  std::string m_strPrefix;
  /// Folder of the file picked last, ending in the separator; not shown.
  std::string m_strJpegFolder;

  /// True from the start of OK's work to its end; the dialog then takes no
  /// commands.
  bool IsConverting() const { return m_bConverting; }

 protected:
  void DoDataExchange(platform::CDataExchange* pDX) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnSysCommand(unsigned nID, std::intptr_t lParam) override;
  void OnPaint() override;
  QIcon OnQueryDragIcon() override;
  bool OnCommand(int id) override;

  void OnBrowse();
  void OnShowAbout();
  void OnShowCopyrights();

  QIcon m_hIcon;

 private:
  bool m_bConverting = false;
};

/// The folder of a picked file: the first len(pathName) - len(fileName)
/// bytes of its full path, so the separator before the name stays.
std::string JpegFolderOfPick(const std::string& pathName, const std::string& fileName);

/// The folder to convert when nothing was picked: the folder part of the
/// typed JPEG field with its separator, or "./" for a bare name.
std::string FolderOfTypedFile(const std::string& jpegFile);

/// Where a minimised window draws its icon: centred in the client area,
/// (client - icon + 1) / 2 on each axis, the division rounding toward zero.
QPoint IconOrigin(QSize client, QSize icon);
