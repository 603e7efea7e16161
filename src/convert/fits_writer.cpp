// Writes one channel plane as a FITS file through CFITSIO.
#include <fitsio.h>

#include <string>

#include "convert/convert.h"
#include "fits_file_driver.h"
#include "jpeg/jpeg_file.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

// CFITSIO's status and, when a system call failed, what the system said.
std::string StatusText(int status, const fits_output::DriverFile& output) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  std::string why = "CFITSIO status " + std::to_string(status) + ": " + text;
  const std::string system = output.SystemError();
  if (!system.empty()) why += " (" + system + ")";
  return why;
}

// Shows the failure box: no owner, caption "Fail", the failing call's name.
// The log detail names the output file and why it failed.
void ShowFailure(const char* operation, const std::string& channelPath, const std::string& why) {
  platform::ScopedMessageDetail detail(channelPath + ": " + why);
  platform::MessageBoxA(nullptr, operation, "Fail", platform::MB_OK);
}

void ShowFailure(const char* operation, const std::string& channelPath, int status,
                 const fits_output::DriverFile& output) {
  ShowFailure(operation, channelPath, StatusText(status, output));
}

// Releases the handle of an unfinished file and deletes the file.
void Abandon(fitsfile* file, const std::string& channelPath) {
  int status = 0;
  if (fits_delete_file(file, &status) != 0) {
    platform::RemoveFile(channelPath);
  }
}

}  // namespace

bool WriteChannelFits(std::string fitsPath, std::string outName, const ChannelPlane& plane,
                      std::uint16_t channel) {
  const std::int32_t width = CurrentImage.width;
  const std::int32_t height = CurrentImage.height;
  std::string channelPath;
  BuildChannelFitsPath(std::move(fitsPath), std::move(outName),
                       static_cast<ChannelIndex>(channel), channelPath);

  platform::RemoveFile(channelPath);

  fitsfile* file = nullptr;
  int status = 0;
  // CFITSIO creates the file through the converter's own driver, under a
  // name of digits that stands for channelPath: the path is used exactly as
  // spelt (no extended file-name syntax) and written in large pieces.
  fits_output::DriverFile output(channelPath);
  if (output.CfitsioName().empty()) {
    ShowFailure("fits_create_file", channelPath, output.SystemError());
    return false;
  }
  if (fits_create_file(&file, output.CfitsioName().c_str(), &status) != 0) {
    ShowFailure("fits_create_file", channelPath, status, output);
    return false;
  }
  long axes[2] = {width, height};
  if (fits_create_img(file, USHORT_IMG, 2, axes, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_create_img", channelPath, status, output);
    return false;
  }
  FillChannelPlane(plane, CurrentImage, channel);
  const LONGLONG count = static_cast<LONGLONG>(width) * height;
  if (fits_write_img(file, TUSHORT, 1, count, plane.values, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_write_img", channelPath, status, output);
    return false;
  }
  long exposure = 1500;
  char keyword[] = "EXPOSURE";
  char comment[] = "Total Exposure Time";
  if (fits_update_key(file, TLONG, keyword, &exposure, comment, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_update_key", channelPath, status, output);
    return false;
  }
  // Where the file must end: the end of the padded data unit.
  LONGLONG headerStart = 0;
  LONGLONG dataStart = 0;
  LONGLONG dataEnd = 0;
  if (fits_get_hduaddrll(file, &headerStart, &dataStart, &dataEnd, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_close_file", channelPath, status, output);
    return false;
  }
  if (fits_close_file(file, &status) != 0) {
    // The library has released the handle; the file on disk may be incomplete.
    platform::RemoveFile(channelPath);
    ShowFailure("fits_close_file", channelPath, status, output);
    return false;
  }
  // A last check that the whole file reached the disk: a file shorter than
  // its data unit is a failed write that went unreported.
  const long long size = platform::FileSize(channelPath);
  if (size != dataEnd) {
    platform::RemoveFile(channelPath);
    ShowFailure("fits_close_file", channelPath,
                std::to_string(size < 0 ? 0 : size) + " of " +
                    std::to_string(static_cast<long long>(dataEnd)) + " bytes on disk (disk full?)");
    return false;
  }
  return true;
}
