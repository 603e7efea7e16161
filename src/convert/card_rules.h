// What the cards a person adds may hold in these files: the keywords that
// FITS reserves, with the kind and form of value each must have, and the
// rules that tie the world coordinate cards together. A card that breaks them
// would make fitsverify fail or warn on every file written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/header_cards.h"

namespace orvane {

/// Why a card of `key` may not be written into an image file, whatever its
/// value: a checksum, a table's or random groups' keyword, a deprecated one,
/// one that would change what the file is. Empty when it may be.
std::string ReservedKeyProblem(const std::string& key);

/// Why `card` may not be written into an image file on its own account: its
/// keyword (as ReservedKeyProblem), or a value of the wrong kind or form for
/// its keyword ("EQUINOX must be a number"). Empty when it may be written.
std::string ReservedValueProblem(const HeaderCard& card);

/// A card of a list that breaks a rule between cards, and why.
struct CardListProblem {
  std::size_t card = 0;  ///< its index in the list
  std::string why;
};

/// The first break of the rules between the world coordinate cards of
/// `cards` (each of them already accepted by ReservedValueProblem): WCSAXES
/// before the other coordinate cards, axis numbers from 1 to WCSAXES (2, the
/// files' axes, without it), PCi_j and CDi_j not both, and CTYPEn, CRPIXn and
/// CRVALn for every axis once any of CRPIXn, CRVALn, CDELTn, CROTAn, CRDERn,
/// CSYERn or WCSAXES is given.
std::optional<CardListProblem> WorldCoordinateProblem(const std::vector<HeaderCard>& cards);

}  // namespace orvane
