#include "convert/header_request.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string_view>

#include "card_rules.h"
#include "platform/text.h"

namespace orvane {
namespace {

// The longest FITS string value, and the longest COMMENT or HISTORY text.
constexpr std::size_t kMaxString = 68;
constexpr std::size_t kMaxCommentary = 72;

bool PrintableAscii(const std::string& text) {
  for (char c : text) {
    if (c < ' ' || c > '~') return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number by its value, whatever its form ("1.50", "+15e-1" and
// "1.5" are one): its sign, its digits without leading and trailing zeros,
// and the power of ten of the last digit. Zero has no digits and no sign.
struct Decimal {
  bool negative = false;
  std::string digits;
  long long exponent = 0;
  bool operator==(const Decimal&) const = default;
};

// Reads a number written as C or FITS writes one: a sign, digits with or
// without a point, an exponent after E, e, D or d.
Decimal DecimalOf(std::string_view text) {
  Decimal decimal;
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    decimal.negative = text[at++] == '-';
  }
  long long fraction = 0;  // digits after the point
  bool point = false;
  for (; at < text.size() && (IsDigit(text[at]) || text[at] == '.'); ++at) {
    if (text[at] == '.') {
      point = true;
      continue;
    }
    if (!decimal.digits.empty() || text[at] != '0') decimal.digits += text[at];
    if (point) ++fraction;
  }
  long long exponent = 0;
  if (at < text.size() && std::string_view("EeDd").find(text[at]) != std::string_view::npos) {
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Far beyond any double's exponent, it no longer matters how far.
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      exponent = std::min(exponent * 10 + (text[at] - '0'), 1'000'000'000LL);
    }
    if (negative) exponent = -exponent;
  }
  decimal.exponent = exponent - fraction;
  while (!decimal.digits.empty() && decimal.digits.back() == '0') {
    decimal.digits.pop_back();
    ++decimal.exponent;
  }
  if (decimal.digits.empty()) return Decimal{};
  return decimal;
}

// The value of a real-number card as CFITSIO writes it.
std::string WrittenValue(const HeaderCard& card) {
  HeaderAdditions additions;
  additions.cards.push_back(card);
  const std::vector<std::string> images = HeaderCardImages(additions);
  std::string_view field = std::string_view(images.back()).substr(10);
  field = field.substr(0, field.find('/'));
  return std::string(platform::Trimmed(field));
}

// Reads VALUE as a FITS value: a number, a logical, or else a string. A
// number is taken only when the card holds it exactly.
bool ReadValue(const std::string& value, HeaderCard& card, std::string& why) {
  static const std::regex integer("[+-]?[0-9]+");
  static const std::regex real("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  const bool quoted = value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
                      value.back() == value.front();
  if (!quoted && (value == "T" || value == "F")) {
    card.kind = HeaderCard::Kind::kLogical;
    card.logical = value == "T";
    return true;
  }
  if (!quoted && std::regex_match(value, integer)) {
    errno = 0;
    card.integer = std::strtoll(value.c_str(), nullptr, 10);
    if (errno != 0) {
      why = "the integer " + value +
            " does not fit in 64 bits (-9223372036854775808 to 9223372036854775807); quotes make "
            "it text";
      return false;
    }
    card.kind = HeaderCard::Kind::kInteger;
    return true;
  }
  if (!quoted && std::regex_match(value, real)) {
    errno = 0;
    card.real = std::strtod(value.c_str(), nullptr);
    if (!std::isfinite(card.real)) {
      why = "the number " + value + " is too large for a FITS value";
      return false;
    }
    // Nearer to zero than the smallest normal double: 0, or a value with
    // fewer digits than typed.
    if (errno == ERANGE || (card.real != 0.0 && std::fabs(card.real) < DBL_MIN)) {
      why = "the number " + value +
            " is too close to zero for a FITS value: other than 0, none nearer to it than about "
            "2.3E-308 can be written";
      return false;
    }
    card.kind = HeaderCard::Kind::kReal;
    std::string written;
    try {
      written = WrittenValue(card);
    } catch (const std::runtime_error& error) {
      why = "the number " + value + " cannot be written: " + error.what();
      return false;
    }
    if (DecimalOf(written) != DecimalOf(value)) {
      why = "the number " + value + " would be written " + written +
            ": a card keeps 15 significant digits; give at most 15, or quotes to make it text";
      return false;
    }
    return true;
  }
  card.kind = HeaderCard::Kind::kString;
  card.text = quoted ? value.substr(1, value.size() - 2) : value;
  // In the card, a quote is written twice.
  std::size_t length = card.text.size();
  for (char c : card.text) length += c == '\'' ? 1 : 0;
  if (length > kMaxString) {
    why = "the value has " + std::to_string(length) +
          " characters; a FITS string holds at most 68 (a ' counts twice)";
    return false;
  }
  return true;
}

// Splits "KEY=VALUE", blanks around each dropped, the key raised to upper
// case; false, with `why`, when there is no '=' or the key is malformed.
bool SplitCard(const std::string& argument, std::string& key, std::string& value,
               std::string& why) {
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) {
    why = "a card is written KEY=VALUE";
    return false;
  }
  key = std::string(platform::Trimmed(std::string_view(argument).substr(0, equals)));
  value = std::string(platform::Trimmed(std::string_view(argument).substr(equals + 1)));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (key.empty()) {
    why = "the key is empty";
    return false;
  }
  if (key.size() > 8) {
    why = "the key " + key + " has more than 8 characters";
    return false;
  }
  if (key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") != std::string::npos) {
    why = "the key " + key + " may hold only the letters A to Z, the digits, '-' and '_'";
    return false;
  }
  return true;
}

// Reads the value of a card of `key`: COMMENT and HISTORY text, or a value.
bool ReadCard(const std::string& key, const std::string& value, HeaderCard& card,
              std::string& why) {
  if (!PrintableAscii(value)) {
    why = "the value may hold only printable ASCII characters";
    return false;
  }
  card.key = key;
  if (key == "COMMENT" || key == "HISTORY") {
    if (value.size() > kMaxCommentary) {
      why = "the text has " + std::to_string(value.size()) + " characters; a " + key +
            " card holds at most 72";
      return false;
    }
    card.kind = key == "COMMENT" ? HeaderCard::Kind::kComment : HeaderCard::Kind::kHistory;
    card.text = value;
    return true;
  }
  return ReadValue(value, card, why);
}

}  // namespace

bool ReadCardArgument(const std::string& argument, HeaderCard& card, std::string& why) {
  card = HeaderCard{};
  std::string key;
  std::string value;
  return SplitCard(argument, key, value, why) && ReadCard(key, value, card, why);
}

bool ParseCardArgument(const std::string& argument, bool cameraData, HeaderCard& card,
                       std::string& why) {
  card = HeaderCard{};
  std::string key;
  std::string value;
  if (!SplitCard(argument, key, value, why)) return false;
  if (IsWrittenByConverter(key, false)) {
    why = key + " is written by orvane-convert itself";
    return false;
  }
  if (IsWrittenByConverter(key, cameraData)) {
    why = key + " is written by --camera-data";
    return false;
  }
  if (std::string problem = ReservedKeyProblem(key); !problem.empty()) {
    why = std::move(problem);
    return false;
  }
  if (!ReadCard(key, value, card, why)) return false;
  if (std::string problem = ReservedValueProblem(card); !problem.empty()) {
    why = std::move(problem);
    return false;
  }
  return true;
}

std::string UtcOffsetProblem(const std::string& text) {
  if (ParseUtcOffset(text)) return {};
  return "not an offset from UTC; write it +HH:MM or -HH:MM (hours 00 to 23, minutes 00 to 59), "
         "+00:00 for a camera set to UTC";
}

std::optional<HeaderRequestProblem> ApplyHeaderRequest(const HeaderRequest& request,
                                                       const std::string& program,
                                                       ConversionOptions& options) {
  using Item = HeaderRequestProblem::Item;
  if (!request.utcOffset.empty() || request.cameraData) {
    if (!request.cameraData) {
      return HeaderRequestProblem{Item::kUtcOffset, 0,
                                  "the offset is for the photos' camera data; add --camera-data"};
    }
    CameraCardSettings camera;
    camera.program = program;
    if (!request.utcOffset.empty()) {
      if (std::string why = UtcOffsetProblem(request.utcOffset); !why.empty()) {
        return HeaderRequestProblem{Item::kUtcOffset, 0, std::move(why)};
      }
      camera.utcOffsetMinutes = ParseUtcOffset(request.utcOffset);
    }
    options.camera = camera;
  }
  std::set<std::string> keys;
  std::vector<HeaderCard> cards;
  for (std::size_t i = 0; i < request.cards.size(); ++i) {
    HeaderCard card;
    std::string why;
    if (ParseCardArgument(request.cards[i], request.cameraData, card, why) &&
        card.kind != HeaderCard::Kind::kComment && card.kind != HeaderCard::Kind::kHistory &&
        !keys.insert(card.key).second) {
      why = "the key " + card.key + " is given twice";
    }
    if (!why.empty()) return HeaderRequestProblem{Item::kCard, i, std::move(why)};
    cards.push_back(std::move(card));
  }
  if (std::optional<CardListProblem> problem = WorldCoordinateProblem(cards)) {
    return HeaderRequestProblem{Item::kCard, problem->card, std::move(problem->why)};
  }
  options.cards.insert(options.cards.end(), std::make_move_iterator(cards.begin()),
                       std::make_move_iterator(cards.end()));
  return std::nullopt;
}

}  // namespace orvane
