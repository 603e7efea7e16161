// The reserved keywords of FITS that fitsverify checks in a primary image,
// found by writing each with values of every kind and form and running
// fitsverify 4.20 on the file, and the rules it applies between the world
// coordinate cards.
#include "card_rules.h"

#include "convert/fits_writer.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

namespace orvane {
namespace {

// The axes of every file written: NAXIS.
constexpr long kFileAxes = 2;

// Which keywords an entry of the table stands for.
enum class Form {
  kExact,    // the keyword itself
  kPrefix,   // every keyword that starts with it (DATE-OBS, RADESYSA)
  kIndexed,  // it, a digit, then anything (CTYPE1, CTYPE2A)
  kMatrix,   // it, a digit, more digits, '_', then anything (PC1_2, CD2_1A)
};

// What the keyword's value must be.
enum class Rule {
  kRefused,         // nothing: the keyword is never written (see `why`)
  kText,            // a string
  kDate,            // a string CFITSIO reads as a date (and fitsverify so checks it)
  kNumber,          // an integer or a real number
  kNonZero,         // a number other than 0
  kNotNegative,     // a number, 0 or more
  kInteger,         // an integer
  kCelestialFrame,  // one of kCelestialFrames
  kSpectralFrame,   // one of kSpectralFrames
};

struct Reserved {
  std::string_view root;
  Form form = Form::kExact;
  Rule rule = Rule::kText;
  std::string_view why = {};  // kRefused: what the card would do, after its keyword
  int axes = 0;  // a world coordinate card: how many of its numbers name an axis (1 or 2)
};

constexpr std::string_view kOtherFile = "would change what the FITS file is";
constexpr std::string_view kTable = "belongs to a FITS table, and these files hold an image";
constexpr std::string_view kGroups = "belongs to random groups, and these files hold an image";

constexpr std::string_view kCelestialFrames[] = {"ICRS", "FK5", "FK4", "FK4-NO-E", "GAPPT"};
constexpr std::string_view kSpectralFrames[] = {"TOPOCENT", "GEOCENTR", "BARYCENT", "HELIOCEN",
                                                "LSRK",     "LSRD",     "GALACTOC", "LOCALGRP",
                                                "CMBDIPOL", "SOURCE"};

using enum Form;
using enum Rule;

// The first entry that matches a keyword applies to it.
constexpr Reserved kReserved[] = {
    // Keywords that would make the file another kind of FITS file, or lie
    // about its data.
    {"XTENSION", kExact, kRefused, kOtherFile},
    {"PCOUNT", kExact, kRefused, kOtherFile},
    {"GCOUNT", kExact, kRefused, kOtherFile},
    {"GROUPS", kExact, kRefused, kOtherFile},
    {"BLANK", kExact, kRefused, kOtherFile},
    {"CONTINUE", kExact, kRefused, kOtherFile},
    // Checksums of the file's own bytes, which no card given beforehand holds.
    {"CHECKSUM", kExact, kRefused,
     "would not match the file: it is a checksum of the file's header and data"},
    {"DATASUM", kExact, kRefused, "would not match the file: it is a checksum of the file's data"},
    {"HIERARCH", kExact, kRefused,
     "starts the long keywords of the ESO convention, which are not written here"},
    {"BLOCKED", kExact, kRefused, "is deprecated in FITS"},
    {"EPOCH", kExact, kRefused, "is deprecated in FITS; give EQUINOX"},
    // The keywords of tables and of random groups.
    {"TFIELDS", kExact, kRefused, kTable},
    {"THEAP", kExact, kRefused, kTable},
    {"TTYPE", kIndexed, kRefused, kTable},
    {"TFORM", kIndexed, kRefused, kTable},
    {"TUNIT", kIndexed, kRefused, kTable},
    {"TSCAL", kIndexed, kRefused, kTable},
    {"TZERO", kIndexed, kRefused, kTable},
    {"TNULL", kIndexed, kRefused, kTable},
    {"TDISP", kIndexed, kRefused, kTable},
    {"TBCOL", kIndexed, kRefused, kTable},
    {"TDIM", kIndexed, kRefused, kTable},
    {"TCTYP", kIndexed, kRefused, kTable},
    {"TCRPX", kIndexed, kRefused, kTable},
    {"TCRVL", kIndexed, kRefused, kTable},
    {"TCDLT", kIndexed, kRefused, kTable},
    {"TCROT", kIndexed, kRefused, kTable},
    {"TCUNI", kIndexed, kRefused, kTable},
    {"PTYPE", kIndexed, kRefused, kGroups},
    {"PSCAL", kIndexed, kRefused, kGroups},
    {"PZERO", kIndexed, kRefused, kGroups},
    // Dates: DATE, DATE-OBS, DATE-END, and every other keyword starting DATE.
    {"DATE", kPrefix, kDate},
    // Text.
    {"ORIGIN", kExact, kText},
    {"TELESCOP", kExact, kText},
    {"INSTRUME", kExact, kText},
    {"OBSERVER", kExact, kText},
    {"OBJECT", kExact, kText},
    {"AUTHOR", kExact, kText},
    {"REFERENC", kExact, kText},
    {"BUNIT", kExact, kText},
    {"EXTNAME", kExact, kText},
    {"RADESYS", kPrefix, kCelestialFrame},
    {"RADECSYS", kExact, kCelestialFrame},
    {"SPECSYS", kPrefix, kSpectralFrame},
    {"SSYSOBS", kPrefix, kSpectralFrame},
    {"SSYSSRC", kPrefix, kSpectralFrame},
    // Numbers.
    {"EQUINOX", kExact, kNumber},
    {"DATAMAX", kExact, kNumber},
    {"DATAMIN", kExact, kNumber},
    {"MJD-OBS", kExact, kNumber},
    {"MJD-AVG", kExact, kNumber},
    {"OBSGEO-X", kExact, kNumber},
    {"OBSGEO-Y", kExact, kNumber},
    {"OBSGEO-Z", kExact, kNumber},
    {"RESTFREQ", kExact, kNumber},
    {"LONPOLE", kPrefix, kNumber},
    {"LATPOLE", kPrefix, kNumber},
    {"VELOSYS", kPrefix, kNumber},
    {"ZSOURCE", kPrefix, kNumber},
    {"VELANGL", kPrefix, kNumber},
    {"RESTFRQ", kPrefix, kNumber},
    {"RESTWAV", kPrefix, kNumber},
    // Integers.
    {"EXTVER", kExact, kInteger},
    {"EXTLEVEL", kExact, kInteger},
    {"WCSAXES", kPrefix, kInteger},
    // The world coordinate cards of each axis (a letter after the numbers
    // names another system of the same axes).
    {"CTYPE", kIndexed, kText, {}, 1},
    {"CUNIT", kIndexed, kText, {}, 1},
    {"CNAME", kIndexed, kText, {}, 1},
    {"PS", kIndexed, kText, {}, 1},
    {"CRPIX", kIndexed, kNumber, {}, 1},
    {"CRVAL", kIndexed, kNumber, {}, 1},
    {"CROTA", kIndexed, kNumber, {}, 1},
    {"PV", kIndexed, kNumber, {}, 1},
    {"CDELT", kIndexed, kNonZero, {}, 1},
    {"CRDER", kIndexed, kNotNegative, {}, 1},
    {"CSYER", kIndexed, kNotNegative, {}, 1},
    {"PC", kMatrix, kNumber, {}, 2},
    {"CD", kMatrix, kNumber, {}, 2},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of `key` from `at` on as a number (0 when there are none), `at`
// moved past them.
long ReadNumber(std::string_view key, std::size_t& at) {
  long number = 0;
  for (; at < key.size() && IsDigit(key[at]); ++at) number = number * 10 + (key[at] - '0');
  return number;
}

bool Matches(const Reserved& entry, std::string_view key) {
  if (!key.starts_with(entry.root)) return false;
  std::size_t at = entry.root.size();
  switch (entry.form) {
    case kExact:
      return key.size() == at;
    case kPrefix:
      return true;
    case kIndexed:
      return at < key.size() && IsDigit(key[at]);
    case kMatrix:
      if (at >= key.size() || !IsDigit(key[at])) return false;
      ReadNumber(key, at);
      return at < key.size() && key[at] == '_';
  }
  return false;
}

const Reserved* ReservedEntry(std::string_view key) {
  for (const Reserved& entry : kReserved) {
    if (Matches(entry, key)) return &entry;
  }
  return nullptr;
}

bool IsNumber(const HeaderCard& card) {
  return card.kind == HeaderCard::Kind::kInteger || card.kind == HeaderCard::Kind::kReal;
}

double NumberOf(const HeaderCard& card) {
  return card.kind == HeaderCard::Kind::kInteger ? static_cast<double>(card.integer) : card.real;
}

// A string's value as FITS reads it: trailing blanks do not count.
std::string_view StringValue(const HeaderCard& card) {
  std::string_view text = card.text;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string OneOf(std::span<const std::string_view> values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += i + 1 == values.size() ? " or " : ", ";
    text += values[i];
  }
  return text;
}

// Why `card`'s value does not suit the rule; empty when it does.
std::string RuleProblem(const HeaderCard& card, Rule rule) {
  const bool text = card.kind == HeaderCard::Kind::kString;
  auto among = [&](std::span<const std::string_view> values) {
    return text && std::find(values.begin(), values.end(), StringValue(card)) != values.end();
  };
  switch (rule) {
    case kRefused:
      break;
    case kText:
      if (!text) return " must be text; quotes make a number, T or F text";
      break;
    case kDate:
      if (!text || !FitsReadsAsDate(StringValue(card))) {
        return " must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the "
               "second may follow)";
      }
      break;
    case kNumber:
      if (!IsNumber(card)) return " must be a number";
      break;
    case kNonZero:
      if (!IsNumber(card) || NumberOf(card) == 0.0) return " must be a number other than 0";
      break;
    case kNotNegative:
      if (!IsNumber(card) || NumberOf(card) < 0.0) return " must be a number, 0 or more";
      break;
    case kInteger:
      if (card.kind != HeaderCard::Kind::kInteger) return " must be an integer";
      break;
    case kCelestialFrame:
      if (!among(kCelestialFrames)) return " must be one of " + OneOf(kCelestialFrames);
      break;
    case kSpectralFrame:
      if (!among(kSpectralFrames)) return " must be one of " + OneOf(kSpectralFrames);
      break;
  }
  return {};
}

// A world coordinate card: its family, the axis numbers in its keyword, and
// the system it belongs to.
struct Coordinate {
  std::size_t card = 0;
  std::string_view root;
  int axes = 0;
  long first = 0;
  long second = 0;      // PCi_j and CDi_j: j
  std::string version;  // what follows the numbers: empty for the primary system
};

std::optional<Coordinate> CoordinateOf(const HeaderCard& card, std::size_t index) {
  const Reserved* entry = ReservedEntry(card.key);
  if (entry == nullptr || entry->axes == 0) return std::nullopt;
  Coordinate coordinate;
  coordinate.card = index;
  coordinate.root = entry->root;
  coordinate.axes = entry->axes;
  std::string_view key = card.key;
  std::size_t at = entry->root.size();
  coordinate.first = ReadNumber(key, at);
  // PCi_j and CDi_j; PVi_m and PSi_m, whose m names no axis.
  if (entry->form == kMatrix || entry->root == "PV" || entry->root == "PS") {
    if (at < key.size() && key[at] == '_') {
      ++at;
      const long second = ReadNumber(key, at);
      if (entry->form == kMatrix) coordinate.second = second;
    }
  }
  coordinate.version = std::string(key.substr(at));
  return coordinate;
}

std::string ListOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::string ReservedKeyProblem(const std::string& key) {
  const Reserved* entry = ReservedEntry(key);
  if (entry == nullptr || entry->rule != kRefused) return {};
  return key + " " + std::string(entry->why);
}

std::string ReservedValueProblem(const HeaderCard& card) {
  const Reserved* entry = ReservedEntry(card.key);
  if (entry == nullptr) return {};
  if (entry->rule == kRefused) return card.key + " " + std::string(entry->why);
  const std::string why = RuleProblem(card, entry->rule);
  return why.empty() ? why : card.key + why;
}

std::optional<CardListProblem> WorldCoordinateProblem(const std::vector<HeaderCard>& cards) {
  std::vector<Coordinate> coordinates;
  std::map<std::string, std::pair<std::size_t, long>> wcsAxes;  // by system: card, value
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const HeaderCard& card = cards[i];
    if (card.key.starts_with("WCSAXES") && card.kind == HeaderCard::Kind::kInteger) {
      wcsAxes[card.key.substr(7)] = {
          i, static_cast<long>(std::clamp<long long>(card.integer, -1, kFileAxes * 1000))};
    }
    if (std::optional<Coordinate> coordinate = CoordinateOf(card, i)) {
      coordinates.push_back(std::move(*coordinate));
    }
  }
  const auto primaryAxes = wcsAxes.find("");

  // Axis numbers from 1 to the system's WCSAXES (the primary system's, when
  // it has none of its own), or to the file's 2 axes without one.
  for (const Coordinate& coordinate : coordinates) {
    auto given = wcsAxes.find(coordinate.version);
    if (given == wcsAxes.end()) given = primaryAxes;
    const long limit = given == wcsAxes.end() ? kFileAxes : given->second.second;
    const std::string& key = cards[coordinate.card].key;
    for (int n = 0; n < coordinate.axes; ++n) {
      const long axis = n == 0 ? coordinate.first : coordinate.second;
      if (axis < 1) {
        return CardListProblem{coordinate.card, key + " names axis " + std::to_string(axis) +
                                                    "; axes are numbered from 1"};
      }
      if (axis > limit) {
        const std::string beyond =
            given == wcsAxes.end()
                ? "these files have " + std::to_string(kFileAxes) + " axes"
                : cards[given->second.first].key + " gives " + std::to_string(limit);
        return CardListProblem{coordinate.card,
                               key + " names axis " + std::to_string(axis) + ", and " + beyond};
      }
    }
  }

  // WCSAXES before every other world coordinate card.
  if (primaryAxes != wcsAxes.end()) {
    const std::size_t at = primaryAxes->second.first;
    for (const Coordinate& coordinate : coordinates) {
      if (coordinate.card < at) {
        return CardListProblem{at,
                               "WCSAXES must come before the other world coordinate cards, "
                               "and " +
                                   cards[coordinate.card].key + " is given before it"};
      }
    }
  }

  // PCi_j or CDi_j, not both, in each system.
  std::map<std::string, std::size_t> firstPc;
  std::map<std::string, std::size_t> firstCd;
  for (const Coordinate& coordinate : coordinates) {
    if (coordinate.root != "PC" && coordinate.root != "CD") continue;
    auto& mine = coordinate.root == "PC" ? firstPc : firstCd;
    const auto& other = coordinate.root == "PC" ? firstCd : firstPc;
    mine.emplace(coordinate.version, coordinate.card);
    if (const auto found = other.find(coordinate.version); found != other.end()) {
      return CardListProblem{coordinate.card, cards[coordinate.card].key + " and " +
                                                  cards[found->second].key +
                                                  " exclude each other: a coordinate system "
                                                  "takes the PCi_j or the CDi_j cards, not both"};
    }
  }

  // The primary system: once it is begun, CTYPEn, CRPIXn and CRVALn for
  // every axis n of it.
  long axes = 0;
  std::optional<std::size_t> begun;
  if (primaryAxes != wcsAxes.end() && primaryAxes->second.second > 0) {
    axes = primaryAxes->second.second;
    begun = primaryAxes->second.first;
  }
  for (const Coordinate& coordinate : coordinates) {
    static constexpr std::string_view kBegin[] = {"CRPIX", "CRVAL", "CDELT",
                                                  "CROTA", "CRDER", "CSYER"};
    if (!coordinate.version.empty() ||
        std::find(std::begin(kBegin), std::end(kBegin), coordinate.root) == std::end(kBegin)) {
      continue;
    }
    if (!begun || coordinate.card < *begun) begun = coordinate.card;
    if (primaryAxes == wcsAxes.end()) axes = std::max(axes, coordinate.first);
  }
  if (!begun) return std::nullopt;
  std::vector<std::string> missing;
  for (long axis = 1; axis <= axes; ++axis) {
    for (const std::string_view root : {"CTYPE", "CRPIX", "CRVAL"}) {
      const bool given =
          std::any_of(coordinates.begin(), coordinates.end(), [&](const Coordinate& c) {
            return c.version.empty() && c.root == root && c.first == axis;
          });
      if (!given) missing.push_back(std::string(root) + std::to_string(axis));
    }
  }
  if (missing.empty()) return std::nullopt;
  const std::string which = axes == 1 ? "axis 1" : "every axis n from 1 to " + std::to_string(axes);
  return CardListProblem{*begun, "a world coordinate system needs CTYPEn, CRPIXn and CRVALn for " +
                                     which + ", and " + ListOf(missing) +
                                     (missing.size() == 1 ? " is" : " are") + " missing"};
}

}  // namespace orvane
