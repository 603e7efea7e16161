// The command line's options for the FITS header: --camera-data,
// --utc-offset and --card KEY=VALUE.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/header_cards.h"
#include "platform/problem.h"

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

/// Reads one --card argument, "KEY=VALUE": the key 1 to 8 characters of
/// A-Z 0-9 - _ (lower case is raised), not one the converter writes itself
/// (those of the camera too with `cameraData`); the value an integer, a real
/// number, T or F, or else a string (quotes optional) of printable ASCII up
/// to 68 characters. COMMENT and HISTORY take any printable text up to 72
/// characters. Blanks around KEY and VALUE are dropped. False, with `why`,
/// for anything else.
bool ParseCardArgument(const std::string& argument, bool cameraData, orvane::HeaderCard& card,
                       std::string& why);

/// Turns the header options into the run's settings: the camera's, naming
/// `program` in the HISTORY card, and the cards in order (a key given twice
/// is refused, COMMENT and HISTORY aside). False, with `error` naming the
/// option and saying why, for a usage error.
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
