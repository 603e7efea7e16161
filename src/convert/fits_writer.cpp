// Writes one channel plane as a FITS file through CFITSIO.
#include <fitsio.h>

#include <string>

#include "convert/convert.h"
#include "jpeg/jpeg_file.h"
#include "platform/files.h"
#include "platform/messages.h"

namespace {

std::string StatusText(int status) {
  char text[FLEN_STATUS] = {};
  fits_get_errstatus(status, text);
  return "CFITSIO status " + std::to_string(status) + ": " + text;
}

// Shows the failure box: no owner, caption "Fail", the failing call's name.
// The log detail names the output file and the library's own words.
void ShowFailure(const char* operation, const std::string& channelPath, int status) {
  platform::ScopedMessageDetail detail(channelPath + ": " + StatusText(status));
  platform::MessageBoxA(nullptr, operation, "Fail", platform::MB_OK);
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
  // The disk-file variant takes the name literally: no extended file-name
  // syntax, so brackets, a leading '!' or a ".gz" end mean nothing special.
  if (fits_create_diskfile(&file, channelPath.c_str(), &status) != 0) {
    ShowFailure("fits_create_file", channelPath, status);
    return false;
  }
  long axes[2] = {width, height};
  if (fits_create_img(file, USHORT_IMG, 2, axes, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_create_img", channelPath, status);
    return false;
  }
  FillChannelPlane(plane, CurrentImage, channel);
  const LONGLONG count = static_cast<LONGLONG>(width) * height;
  if (fits_write_img(file, TUSHORT, 1, count, plane.values, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_write_img", channelPath, status);
    return false;
  }
  long exposure = 1500;
  char keyword[] = "EXPOSURE";
  char comment[] = "Total Exposure Time";
  if (fits_update_key(file, TLONG, keyword, &exposure, comment, &status) != 0) {
    Abandon(file, channelPath);
    ShowFailure("fits_update_key", channelPath, status);
    return false;
  }
  if (fits_close_file(file, &status) != 0) {
    // The library has released the handle; the file on disk may be incomplete.
    platform::RemoveFile(channelPath);
    ShowFailure("fits_close_file", channelPath, status);
    return false;
  }
  return true;
}
