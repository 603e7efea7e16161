// What a person asks of the FITS header, as typed (on the command line or in
// the dialog's Options box), read into a run's options by one set of rules.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/header_cards.h"

namespace orvane {

/// The header options as typed.
struct HeaderRequest {
  bool cameraData = false;         ///< write each photo's camera data
  std::string utcOffset;           ///< the camera clock's offset from UTC; empty when not given
  std::vector<std::string> cards;  ///< each KEY=VALUE, in order
};

/// What is wrong with a HeaderRequest: the offset, or which card, and why.
struct HeaderRequestProblem {
  enum class Item { kUtcOffset, kCard } item = Item::kCard;
  std::size_t card = 0;  ///< kCard: the card's index in HeaderRequest::cards
  std::string why;       ///< in the words orvane-convert prints
};

/// Reads one card, "KEY=VALUE": the key 1 to 8 characters of A-Z 0-9 - _
/// (lower case is raised), not one the converter writes itself (those of the
/// camera too with `cameraData`) nor one that would make the file another
/// kind of FITS file; the value an integer, a real number, T or F, or else a
/// string (quotes optional) of printable ASCII up to 68 characters, a quote
/// counting twice. COMMENT and HISTORY take any printable text up to 72
/// characters. Blanks around KEY and VALUE are dropped. False, with `why`,
/// for anything else.
bool ParseCardArgument(const std::string& argument, bool cameraData, HeaderCard& card,
                       std::string& why);

/// Why `text` is no offset from UTC ("+HH:MM" or "-HH:MM", hours 00 to 23);
/// empty when it is one.
std::string UtcOffsetProblem(const std::string& text);

/// Turns `request` into `options`' camera settings (naming `program` in the
/// HISTORY card) and cards, in order; a key given twice is refused, COMMENT
/// and HISTORY aside, and so is an offset without camera data. Nothing, or
/// the first problem found; `options` is then not to be used.
std::optional<HeaderRequestProblem> ApplyHeaderRequest(const HeaderRequest& request,
                                                       const std::string& program,
                                                       ConversionOptions& options);

}  // namespace orvane
