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
/// camera too with `cameraData`); the value an integer of 64 bits, a real
/// number that the card holds exactly (at most 15 significant digits, within
/// the range of a double), T or F, or else a string (quotes optional) of
/// printable ASCII up to 68 characters, a quote counting twice. COMMENT and
/// HISTORY take any printable text up to 72 characters, none too. The
/// keywords that FITS reserves are refused where fitsverify would fail or
/// warn on the file: those never written into an image (checksums, tables'
/// keywords, deprecated ones, those that change what the file is) and those
/// whose value is of the wrong kind or form ("EQUINOX must be a number",
/// DATE-OBS a date). Blanks around KEY and VALUE are dropped. False, with
/// `why`, for anything else.
bool ParseCardArgument(const std::string& argument, bool cameraData, HeaderCard& card,
                       std::string& why);

/// Reads one card as ParseCardArgument does, but by the form of its key and
/// value alone: a keyword that is not to be written, or a value its keyword
/// does not take, is read as the card that would be written.
bool ReadCardArgument(const std::string& argument, HeaderCard& card, std::string& why);

/// Why `text` is no offset from UTC ("+HH:MM" or "-HH:MM", hours 00 to 23);
/// empty when it is one.
std::string UtcOffsetProblem(const std::string& text);

/// Turns `request` into `options`' camera settings (naming `program` in the
/// HISTORY card) and cards, in order; a key given twice is refused, COMMENT
/// and HISTORY aside, and so is an offset without camera data and a set of
/// world coordinate cards that do not go together (a system begun needs
/// CTYPEn, CRPIXn and CRVALn for every axis; WCSAXES comes before the other
/// coordinate cards; axes are numbered 1 to 2, or to WCSAXES; PCi_j or CDi_j,
/// not both).
/// Nothing, or the first problem found; `options` is then not to be used.
std::optional<HeaderRequestProblem> ApplyHeaderRequest(const HeaderRequest& request,
                                                       const std::string& program,
                                                       ConversionOptions& options);

}  // namespace orvane
