// The command line's options for the FITS header: --camera-data,
// --utc-offset and --card KEY=VALUE.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/header_cards.h"
#include "convert/problem.h"

namespace CLI {
class App;
}

/// What the header options of one command line ask for.
struct HeaderOptions {
  bool cameraData = false;         ///< --camera-data
  std::string utcOffset;           ///< --utc-offset, as typed (empty when not given)
  std::vector<std::string> cards;  ///< each --card, as typed, in order
};

/// Adds --camera-data, --utc-offset and --card to `app`, filling `options`.
void AddHeaderOptions(CLI::App& app, HeaderOptions& options);

/// Turns the header options into the run's settings by the rules of
/// ApplyHeaderRequest (convert/header_request.h). False, with `error` naming
/// the option and saying why, for a usage error.
bool ApplyHeaderOptions(const HeaderOptions& header, const std::string& program,
                        orvane::ConversionOptions& options, std::string& error);

/// For a dry run: prints, indented, the header cards that the photo `file`
/// would get from EXPOSURE on, reading its EXIF block when the camera's are
/// wanted; what cannot be read of its camera data goes to `tell`, as a run
/// reports it. True when the photo would get no DATE-OBS for want of a UTC
/// offset.
bool PrintPlannedCards(const orvane::PlannedFile& file, const orvane::ConversionOptions& options,
                       std::FILE* out, const std::function<void(const orvane::Problem&)>& tell);

/// The message at the end of a run in which `photos` photos had a date and
/// time but no UTC offset, naming --utc-offset.
std::string WithoutUtcOffsetMessage(int photos);
