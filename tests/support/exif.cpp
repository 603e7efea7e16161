/*
 * Gives tests two independent routes to Exif data: running the exiftool command through a shell,
 * and building an Exif block byte by byte. On the first route, tags and paths are quoted into one
 * command line, and its exit status decides success. On the second, ExifField factories encode
 * values big-endian, and MakeExifBlock lays them out and records where each structure landed.
 * Those recorded offsets count from the TIFF header, the same origin PutLong uses to overwrite a
 * value afterwards.
 */
#include "support/exif.h"

#include <array>
#include <cstdio>

#include "support/process.h"

namespace {

// Runs a shell command; its standard output, and whether it exited with 0.
bool Run(const std::string& command, std::string& output) {
  output.clear();
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  // Reads to the end before pclose, so the command can finish writing and its exit status reflects
  // its own work. Output read before a failure stays in `output`.
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    output.append(buffer.data(), got);
  return ::pclose(pipe) == 0;
}

// Most significant byte first; bits above the low 16 are dropped, so 1600 becomes 06 40.
void Append16(std::vector<unsigned char>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<unsigned char>(value >> 8));
  bytes.push_back(static_cast<unsigned char>(value));
}

void Append32(std::vector<unsigned char>& bytes, std::uint32_t value) {
  Append16(bytes, value >> 16);
  Append16(bytes, value & 0xFFFFU);
}

}  // namespace

// Decided by the platform at compile time; no process is started to find out.
bool ExifToolRuns() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

bool WriteExifTags(const std::string& path, const std::vector<std::string>& args) {
  return WriteExifTags({{path, args}});
}

// Handles all files in one exiftool process: -execute separates the per-file argument groups, and
// the options after -common_args apply to each group. An empty list succeeds without starting
// anything.
bool WriteExifTags(const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
  if (files.empty()) return true;
  std::string command = "exiftool";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) command += " -execute";
    for (const std::string& arg : files[i].second) command += " " + ShellQuoted(arg);
    command += " " + ShellQuoted(files[i].first);
  }
  command += " -common_args -q -q -overwrite_original -m 2>&1";
  std::string output;
  return Run(command, output);
}

// Tags are given without the leading dash. A failed command yields an empty map, even if some
// values were printed.
std::map<std::string, std::string> ReadExifTags(const std::string& path,
                                                const std::vector<std::string>& tags) {
  // -args prints "-TAG=VALUE" per line.
  std::string command = "exiftool -n -args";
  for (const std::string& tag : tags) command += " " + ShellQuoted("-" + tag);
  command += " " + ShellQuoted(path) + " 2>/dev/null";
  std::string output;
  std::map<std::string, std::string> values;
  if (!Run(command, output)) return values;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    const std::size_t equals = line.find('=');
    // Splits at the first '=', so a value may itself contain one: "-ISO=1600" gives key "ISO" and
    // value "1600".
    if (line.size() > 1 && line[0] == '-' && equals != std::string::npos) {
      values[line.substr(1, equals - 1)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return values;
}

ExifField ExifField::Ascii(std::uint16_t tag, const std::string& text) {
  // The count includes the terminating NUL: "Canon" has count 6.
  ExifField field{tag, 2, static_cast<std::uint32_t>(text.size() + 1), {}};
  field.value.assign(text.begin(), text.end());
  field.value.push_back(0);
  return field;
}

ExifField ExifField::Short(std::uint16_t tag, std::uint16_t value) {
  ExifField field{tag, 3, 1, {}};
  Append16(field.value, value);
  return field;
}

ExifField ExifField::Rational(std::uint16_t tag, std::uint32_t numerator,
                              std::uint32_t denominator) {
  ExifField field{tag, 5, 1, {}};
  Append32(field.value, numerator);
  Append32(field.value, denominator);
  return field;
}

ExifField ExifField::SignedRational(std::uint16_t tag, std::int32_t numerator,
                                    std::int32_t denominator) {
  ExifField field =
      Rational(tag, static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator));
  // Both rational types take eight bytes; the unsigned casts keep the two's complement bits, so -1
  // is stored as FF FF FF FF.
  field.type = 10;
  return field;
}

ExifField ExifField::Byte(std::uint16_t tag, std::uint8_t value) {
  return ExifField{tag, 1, 1, {value}};
}

// `parts` alternates numerator and denominator, so it must hold whole pairs: six numbers make
// count 3.
ExifField ExifField::Rationals(std::uint16_t tag, const std::vector<std::uint32_t>& parts) {
  ExifField field{tag, 5, static_cast<std::uint32_t>(parts.size() / 2), {}};
  for (std::uint32_t part : parts) Append32(field.value, part);
  return field;
}

void ExifBlock::PutLong(std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    // The 6 skips the "Exif" prefix and its two zeros. The four bytes must already exist, as
    // nothing is appended.
    bytes[6 + offset + static_cast<std::size_t>(i)] =
        static_cast<unsigned char>(value >> (24 - 8 * i));
  }
}

ExifBlock MakeExifBlock(const std::vector<ExifField>& main, const std::vector<ExifField>& exif,
                        const std::vector<ExifField>& gps) {
  ExifBlock block;
  // And the Exif IFD pointer, and the GPS IFD pointer.
  const std::size_t mainEntries = main.size() + 1 + (gps.empty() ? 0 : 1);
  block.ifd0 = 8;
  block.exifIfd = block.ifd0 + 2 + 12 * mainEntries + 4;
  // Each IFD takes 2 bytes of count, 12 per entry and 4 of link. With 3 main and 4 exif fields and
  // no GPS, exifIfd is 8 + 2 + 48 + 4 = 62 and data starts at 116. These sums must match what is
  // appended below, or every stored offset is wrong.
  std::size_t data = block.exifIfd + 2 + 12 * exif.size() + 4;
  if (!gps.empty()) {
    block.gpsIfd = data;
    data += 2 + 12 * gps.size() + 4;
  }

  std::vector<unsigned char> tiff = {'M', 'M', 0, 42};
  Append32(tiff, static_cast<std::uint32_t>(block.ifd0));
  std::vector<unsigned char> values;
  auto entry = [&](const ExifField& field) {
    // Keyed by tag alone, so a tag repeated in another list replaces the earlier position. The
    // value or its offset sits 8 bytes further on.
    block.entries[field.tag] = tiff.size();
    Append16(tiff, field.tag);
    Append16(tiff, field.type);
    Append32(tiff, field.count);
    // Values of up to four bytes sit in the entry itself, left-aligned: Short 1600 becomes 06 40
    // 00 00. Longer ones go to the shared area after the last IFD.
    if (field.value.size() <= 4) {
      std::vector<unsigned char> inPlace = field.value;
      inPlace.resize(4, 0);
      tiff.insert(tiff.end(), inPlace.begin(), inPlace.end());
    } else {
      Append32(tiff, static_cast<std::uint32_t>(data + values.size()));
      values.insert(values.end(), field.value.begin(), field.value.end());
      if (values.size() % 2 != 0) values.push_back(0);  // offsets stay even
    }
  };
  Append16(tiff, static_cast<std::uint32_t>(mainEntries));
  for (const ExifField& field : main) entry(field);
  // TIFF wants tags in ascending order and nothing here sorts them, so callers pass sorted lists,
  // with main tags below 0x8769.
  block.exifPointer = tiff.size();
  Append16(tiff, 0x8769);
  Append16(tiff, 4);
  Append32(tiff, 1);
  Append32(tiff, static_cast<std::uint32_t>(block.exifIfd));
  if (!gps.empty()) {
    Append16(tiff, 0x8825);
    Append16(tiff, 4);
    Append32(tiff, 1);
    Append32(tiff, static_cast<std::uint32_t>(block.gpsIfd));
  }
  // Zero ends the IFD chain; the position is kept so that PutLong can set another link.
  block.nextIfdLink = tiff.size();
  Append32(tiff, 0);
  Append16(tiff, static_cast<std::uint32_t>(exif.size()));
  for (const ExifField& field : exif) entry(field);
  Append32(tiff, 0);
  if (!gps.empty()) {
    Append16(tiff, static_cast<std::uint32_t>(gps.size()));
    for (const ExifField& field : gps) entry(field);
    Append32(tiff, 0);
  }
  tiff.insert(tiff.end(), values.begin(), values.end());

  // Prepended last, so the offsets above stay relative to the TIFF header.
  block.bytes = {'E', 'x', 'i', 'f', 0, 0};
  block.bytes.insert(block.bytes.end(), tiff.begin(), tiff.end());
  return block;
}

ExifBlock MakeCameraExifBlock() {
  return MakeExifBlock(
      {ExifField::Ascii(0x010F, "Canon"), ExifField::Ascii(0x0110, "Canon EOS 600D"),
       ExifField::Ascii(0x0132, "2024:03:10 08:00:00")},
      {ExifField::Rational(0x829A, 1, 4000), ExifField::Short(0x8827, 1600),
       ExifField::Ascii(0x9003, "2024:03:09 22:14:05"), ExifField::Rational(0x920A, 50, 1)});
}
