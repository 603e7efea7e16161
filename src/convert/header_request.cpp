#include "convert/header_request.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <regex>
#include <set>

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

// Keys that would make the file another kind of FITS file, or lie about its
// data, although the converter does not write them.
bool ChangesTheFile(const std::string& key) {
  for (const char* key_ : {"XTENSION", "PCOUNT", "GCOUNT", "GROUPS", "BLANK", "CONTINUE"}) {
    if (key == key_) return true;
  }
  return false;
}

// Reads VALUE as a FITS value: a number, a logical, or else a string.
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
    if (errno == 0) {
      card.kind = HeaderCard::Kind::kInteger;
      return true;
    }
  }
  if (!quoted && std::regex_match(value, real)) {
    card.real = std::strtod(value.c_str(), nullptr);
    if (!std::isfinite(card.real)) {
      why = "the number " + value + " is too large for a FITS value";
      return false;
    }
    card.kind = HeaderCard::Kind::kReal;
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

}  // namespace

bool ParseCardArgument(const std::string& argument, bool cameraData, HeaderCard& card,
                       std::string& why) {
  card = HeaderCard{};
  const std::size_t equals = argument.find('=');
  if (equals == std::string::npos) {
    why = "a card is written KEY=VALUE";
    return false;
  }
  std::string key = std::string(platform::Trimmed(std::string_view(argument).substr(0, equals)));
  const std::string value =
      std::string(platform::Trimmed(std::string_view(argument).substr(equals + 1)));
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
  if (IsWrittenByConverter(key, false)) {
    why = key + " is written by orvane-convert itself";
    return false;
  }
  if (IsWrittenByConverter(key, cameraData)) {
    why = key + " is written by --camera-data";
    return false;
  }
  if (ChangesTheFile(key)) {
    why = key + " would change what the FITS file is";
    return false;
  }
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
  for (std::size_t i = 0; i < request.cards.size(); ++i) {
    HeaderCard card;
    std::string why;
    if (ParseCardArgument(request.cards[i], request.cameraData, card, why) &&
        card.kind != HeaderCard::Kind::kComment && card.kind != HeaderCard::Kind::kHistory &&
        !keys.insert(card.key).second) {
      why = "the key " + card.key + " is given twice";
    }
    if (!why.empty()) return HeaderRequestProblem{Item::kCard, i, std::move(why)};
    options.cards.push_back(std::move(card));
  }
  return std::nullopt;
}

}  // namespace orvane
