#include "malformed_jpeg.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "support/exif.h"
#include "support/jpeg_encoder.h"
#include "support/synthetic.h"

using namespace orvane;

namespace {

constexpr const char* kFatal = "JPEG Fatal Error|";
constexpr const char* kWarning = "JPEG Error|";
constexpr const char* kPrematureEnd = "JPEG Error|Premature end of JPEG file";
constexpr const char* kNoImage = "JPEG Fatal Error|JPEG datastream contains no image";

bool IsStandalone(unsigned char marker) {
  return marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

std::vector<unsigned char> Cut(const std::vector<unsigned char>& bytes, std::size_t length) {
  return std::vector<unsigned char>(bytes.begin(),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

std::vector<unsigned char> Encode(const SyntheticImage& image, const JpegEncodeOptions& options) {
  std::vector<unsigned char> bytes =
      EncodeJpeg(image.samples.data(), image.width, image.height, image.components, options);
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

}  // namespace

std::vector<JpegSegment> ParseJpeg(const std::vector<unsigned char>& bytes) {
  std::vector<JpegSegment> segments;
  std::size_t pos = 0;
  while (pos + 1 < bytes.size()) {
    if (bytes[pos] != 0xFF) {
      ADD_FAILURE() << "no marker at offset " << pos;
      break;
    }
    JpegSegment segment;
    segment.marker = bytes[pos + 1];
    segment.start = pos;
    if (segment.marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    if (IsStandalone(segment.marker)) {
      segment.end = pos + 2;
    } else {
      if (pos + 3 >= bytes.size()) break;
      segment.end = pos + 2 + (static_cast<std::size_t>(bytes[pos + 2]) << 8 | bytes[pos + 3]);
    }
    if (segment.marker == 0xDA) {
      // Entropy-coded data runs to the next marker other than a stuffed zero
      // or a restart marker.
      segment.dataStart = segment.end;
      std::size_t data = segment.end;
      while (data + 1 < bytes.size() && !(bytes[data] == 0xFF && bytes[data + 1] != 0x00 &&
                                          !(bytes[data + 1] >= 0xD0 && bytes[data + 1] <= 0xD7))) {
        ++data;
      }
      segment.end = data;
    }
    segments.push_back(segment);
    if (segment.marker == 0xD9) break;
    pos = segment.end;
  }
  return segments;
}

const JpegSegment& FindSegment(const std::vector<JpegSegment>& segments, unsigned char marker) {
  for (const JpegSegment& segment : segments) {
    if (segment.marker == marker) return segment;
  }
  ADD_FAILURE() << "no marker 0x" << std::hex << int{marker};
  static const JpegSegment none;
  return none;
}

std::vector<unsigned char> BaselineJpeg(int width, int height) {
  return Encode(MakeStarField(width, height, 6, 42), {});
}

std::vector<unsigned char> WithDeclaredSize(std::vector<unsigned char> bytes, unsigned width,
                                            unsigned height) {
  const std::vector<JpegSegment> segments = ParseJpeg(bytes);
  const JpegSegment frame = FindSegment(segments, 0xC0);
  // Length (2), precision (1), then height and width, big-endian.
  bytes[frame.start + 5] = static_cast<unsigned char>(height >> 8);
  bytes[frame.start + 6] = static_cast<unsigned char>(height & 0xFF);
  bytes[frame.start + 7] = static_cast<unsigned char>(width >> 8);
  bytes[frame.start + 8] = static_cast<unsigned char>(width & 0xFF);
  return bytes;
}

std::vector<unsigned char> ProgressiveWithScans(int scans) {
  JpegEncodeOptions options;
  options.progressive = true;
  const std::vector<unsigned char> bytes = Encode(MakeGreyMoon(16, 16, 5), options);
  const std::vector<JpegSegment> segments = ParseJpeg(bytes);
  // The last scan together with the Huffman table written just before it.
  std::size_t last = segments.size();
  int count = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].marker == 0xDA) {
      last = i;
      ++count;
    }
  }
  EXPECT_GE(scans, count);
  if (last == segments.size() || last == 0) return {};
  const std::size_t from =
      segments[last - 1].marker == 0xC4 ? segments[last - 1].start : segments[last].start;
  const std::vector<unsigned char> unit(
      bytes.begin() + static_cast<std::ptrdiff_t>(from),
      bytes.begin() + static_cast<std::ptrdiff_t>(segments[last].end));
  std::vector<unsigned char> out(bytes.begin(),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(segments[last].end));
  for (int i = count; i < scans; ++i) out.insert(out.end(), unit.begin(), unit.end());
  out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(segments[last].end),
             bytes.end());
  return out;
}

std::vector<MalformedCase> MalformedCases() {
  std::vector<MalformedCase> cases;
  const std::vector<unsigned char> good = BaselineJpeg(48, 32);
  const std::vector<JpegSegment> parts = ParseJpeg(good);
  const JpegSegment& app0 = FindSegment(parts, 0xE0);
  const JpegSegment& dqt = FindSegment(parts, 0xDB);
  const JpegSegment& sof = FindSegment(parts, 0xC0);
  const JpegSegment& dht = FindSegment(parts, 0xC4);
  const JpegSegment& sos = FindSegment(parts, 0xDA);
  const std::size_t dataLength = sos.end - sos.dataStart;

  // Files that are no JPEG file at all.
  cases.push_back({"empty.jpg", {}, {std::string(kFatal) + "Empty input file"}});
  cases.push_back({"start_marker_only.jpg", {0xFF, 0xD8}, {kPrematureEnd, kNoImage}});
  {
    std::mt19937 random(7);
    std::vector<unsigned char> noise(600);
    for (unsigned char& byte : noise) byte = static_cast<unsigned char>(random());
    noise[0] = 0x3C;  // whatever the generator gives, the file starts with 0x3c 0x..
    cases.push_back({"random_bytes.jpg",
                     noise,
                     {std::string(kFatal) + "Not a JPEG file: starts with 0x3c 0xc4"}});
  }
  cases.push_back({"png_renamed.jpg",
                   {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                    'R',  0,   0,   0,   16,   0,    0,    0,    16, 8, 2, 0,  0,   0},
                   {std::string(kFatal) + "Not a JPEG file: starts with 0x89 0x50"}});

  // Cut in the header, at each kind of segment.
  // The library reads its own end marker (0xFF 0xD9) in place of the missing
  // bytes, and that is what the segment cut short then holds.
  cases.push_back({"truncated_in_app0.jpg", Cut(good, app0.start + 7), {kPrematureEnd, kNoImage}});
  cases.push_back({"truncated_in_quantisation_table.jpg",
                   Cut(good, dqt.start + 30),
                   {kPrematureEnd, kNoImage}});
  cases.push_back({"truncated_in_frame_header.jpg",
                   Cut(good, sof.start + 7),
                   {kPrematureEnd, std::string(kFatal) + "Bogus marker length"}});
  cases.push_back({"truncated_in_huffman_table.jpg",
                   Cut(good, dht.start + 12),
                   {kPrematureEnd, std::string(kFatal) + "Bogus Huffman table definition"}});
  cases.push_back({"truncated_in_scan_header.jpg",
                   Cut(good, sos.start + 6),
                   {kPrematureEnd, std::string(kFatal) + "Invalid component ID 217 in SOS"}});
  // A complete header and no data at all still gives an image of full size.
  cases.push_back(
      {"truncated_before_scan_data.jpg", Cut(good, sos.dataStart), {kPrematureEnd}, 48, 32});

  // Cut in the entropy-coded data: the library fills in what is missing.
  cases.push_back({"truncated_early_in_data.jpg",
                   Cut(good, sos.dataStart + dataLength / 10),
                   {kPrematureEnd},
                   48,
                   32});
  cases.push_back({"truncated_midway_in_data.jpg",
                   Cut(good, sos.dataStart + dataLength / 2),
                   {kPrematureEnd},
                   48,
                   32});
  cases.push_back({"truncated_late_in_data.jpg",
                   Cut(good, sos.dataStart + dataLength * 9 / 10),
                   {kPrematureEnd},
                   48,
                   32});
  cases.push_back({"missing_end_marker.jpg", Cut(good, good.size() - 2), {kPrematureEnd}, 48, 32});
  {
    // Cut in its data, and yet ending as a whole file does (a copy that
    // lost a block, a repair tool that closed the file).
    std::vector<unsigned char> closed = Cut(good, sos.dataStart + dataLength / 2);
    closed.insert(closed.end(), {0xFF, 0xD9});
    cases.push_back({"cut_in_data_with_end_marker.jpg",
                     closed,
                     {std::string(kWarning) + "Corrupt JPEG data: premature end of data segment"},
                     48,
                     32});
  }
  {
    JpegEncodeOptions progressive;
    progressive.progressive = true;
    const std::vector<unsigned char> bytes = Encode(MakeStarField(40, 24, 6, 3), progressive);
    cases.push_back({"progressive_truncated_midway.jpg",
                     Cut(bytes, bytes.size() / 2),
                     {kPrematureEnd},
                     40,
                     24});
  }

  // Damaged data and tables.
  {
    std::vector<unsigned char> bytes = good;
    // Bit errors that the Huffman decoder gets through without noticing.
    for (std::size_t i = 0; i < 16; ++i) bytes[sos.dataStart + dataLength / 3 + i] ^= 0x55;
    cases.push_back({"bytes_flipped_unnoticed.jpg", bytes, {}, 48, 32});
  }
  {
    // Bit errors that leave data over at the end of the scan.
    std::vector<unsigned char> bytes = good;
    for (std::size_t i = 0; i < 16; ++i) bytes[sos.dataStart + dataLength * 7 / 10 + i] ^= 0x55;
    cases.push_back(
        {"bytes_flipped_near_the_end.jpg",
         bytes,
         {std::string(kWarning) + "Corrupt JPEG data: 43 extraneous bytes before marker 0xd9"},
         48,
         32});
  }
  {
    // A bit error that makes a marker in the middle of the data: a fatal
    // error while the scanlines are read, after the image was allocated.
    std::vector<unsigned char> bytes = good;
    bytes[sos.dataStart + dataLength / 2] = 0xFF;
    bytes[sos.dataStart + dataLength / 2 + 1] = 0x93;
    cases.push_back({"byte_flipped_into_a_marker.jpg",
                     bytes,
                     {std::string(kWarning) + "Corrupt JPEG data: premature end of data segment",
                      std::string(kFatal) + "Unsupported marker type 0x93"}});
  }
  {
    // The code lengths of the first Huffman table all say 1 bit: more codes
    // than one bit can tell apart.
    std::vector<unsigned char> bytes = good;
    const std::size_t counts = dht.start + 5;  // marker 2, length 2, class and id 1
    int total = 0;
    for (int i = 0; i < 16; ++i) total += bytes[counts + i];
    for (int i = 0; i < 16; ++i) bytes[counts + i] = 0;
    bytes[counts] = static_cast<unsigned char>(total);
    cases.push_back(
        {"bad_huffman_table.jpg", bytes, {std::string(kFatal) + "Bogus Huffman table definition"}});
  }
  {
    JpegEncodeOptions restarts;
    restarts.restartRows = 1;
    std::vector<unsigned char> bytes = Encode(MakeStarField(32, 64, 6, 4), restarts);
    // The second restart marker carries the wrong number.
    int seen = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7 && ++seen == 2) {
        bytes[i + 1] = 0xD5;
        break;
      }
    }
    cases.push_back(
        {"restart_marker_out_of_order.jpg",
         bytes,
         {std::string(kWarning) + "Corrupt JPEG data: found marker 0xd5 instead of RST1"},
         32,
         64});
  }

  // Kinds of file this 8-bit library build does not decode.
  {
    std::vector<unsigned char> bytes = good;
    bytes[sof.start + 1] = 0xC1;  // extended sequential
    bytes[sof.start + 4] = 12;    // precision
    cases.push_back({"twelve_bit_extended_frame.jpg",
                     bytes,
                     {std::string(kFatal) + "Unsupported JPEG data precision 12"}});
  }
  {
    std::vector<unsigned char> bytes = good;
    bytes[sof.start + 1] = 0xC3;  // lossless
    cases.push_back({"lossless_frame.jpg",
                     bytes,
                     {std::string(kFatal) + "Unsupported JPEG process: SOF type 0xc3"}});
  }
  cases.push_back({"zero_width.jpg",
                   WithDeclaredSize(good, 0, 32),
                   {std::string(kFatal) + "Empty JPEG image (DNL not supported)"}});

  // Colour layouts without an RGB picture: refused, never written as black.
  for (const auto& [name, components] :
       {std::pair{"two_components.jpg", 2}, std::pair{"five_components.jpg", 5}}) {
    SyntheticImage image{16, 8, components, {}};
    image.samples.assign(static_cast<std::size_t>(16 * 8 * components), 90);
    JpegEncodeOptions layout;
    layout.subsample420 = false;
    layout.progressive = components > 4;  // one scan holds at most four components
    cases.push_back({name,
                     Encode(image, layout),
                     {std::string(kFatal) + "JPEG file has " + std::to_string(components) +
                      " colour components; only files with 1, 3 or 4 can be converted"}});
  }

  // Kinds of file that must decode without a word.
  {
    JpegEncodeOptions arithmetic;
    arithmetic.arithmetic = true;
    cases.push_back(
        {"arithmetic_coding.jpg", Encode(MakeStarField(40, 24, 6, 5), arithmetic), {}, 40, 24});
    arithmetic.progressive = true;
    cases.push_back({"arithmetic_progressive.jpg",
                     Encode(MakeStarField(24, 40, 6, 6), arithmetic),
                     {},
                     24,
                     40});
  }
  {
    JpegEncodeOptions restarts;
    restarts.restartRows = 1;
    cases.push_back(
        {"restart_markers.jpg", Encode(MakeStarField(40, 48, 6, 7), restarts), {}, 40, 48});
  }

  // Decompression bombs.
  cases.push_back(
      {"size_bomb_65500x65500.jpg",
       WithDeclaredSize(BaselineJpeg(16, 16), 65500, 65500),
       {std::string(kFatal) +
        "Image of 65500 x 65500 pixels is too large to convert (at most 268402689 pixels)"}});
  cases.push_back(
      {"size_just_over_the_limit.jpg",
       WithDeclaredSize(BaselineJpeg(16, 16), 16384, 16383),
       {std::string(kFatal) +
        "Image of 16384 x 16383 pixels is too large to convert (at most 268402689 pixels)"}});
  // Within the limit in pixels, but declaring far more than its data could
  // hold: refused before any row is made up.
  cases.push_back({"declared_far_larger_than_its_data.jpg",
                   WithDeclaredSize(BaselineJpeg(16, 16), 65500, 1),
                   {std::string(kFatal) +
                    "JPEG file of 752 bytes is too short for an image of 65500 x 1 pixels (it "
                    "needs at least 2047); it is cut short"}});
  // A repeated scan breaks the progression, which the library warns about
  // once; the scan count is what stops the file.
  const std::string inconsistent =
      std::string(kWarning) + "Inconsistent progression sequence for component 0 coefficient 1";
  cases.push_back(
      {"scan_bomb_501_scans.jpg",
       ProgressiveWithScans(501),
       {inconsistent, std::string(kFatal) + "Progressive JPEG file has more than 500 scans"}});
  cases.push_back({"progressive_500_scans.jpg", ProgressiveWithScans(500), {inconsistent}, 16, 16});

  // Broken and hostile EXIF blocks: the photo is converted all the same,
  // without the camera data that cannot be read, and with at most one
  // message (only when the camera data is asked for).
  auto withExif = [](const std::vector<unsigned char>& block) {
    JpegEncodeOptions options;
    options.app1 = block;
    return Encode(MakeStarField(40, 24, 6, 8), options);
  };
  const std::string kDamaged = "EXIF|The EXIF block is damaged (";
  const std::string kReadable = "); the FITS files get only the camera data that could be read.";
  const std::string kUnreadable = "EXIF|The EXIF block cannot be read (";
  const std::string kNothing = "); the FITS files get no camera data from it.";
  const std::vector<std::string> all = {"DATE-OBS", "EXPTIME",  "ISOSPEED",
                                        "INSTRUME", "FOCALLEN", "HISTORY"};
  {
    const ExifBlock block = MakeCameraExifBlock();
    cases.push_back({"exif_intact.jpg", withExif(block.bytes), {}, 40, 24, {}, all});
    // Cut in the third entry of the Exif IFD: the entries after it, and the
    // values kept in the data area at the end (Make's first), are gone.
    std::vector<unsigned char> cut(
        block.bytes.begin(),
        block.bytes.begin() + static_cast<long>(6 + block.exifIfd + 2 + 12 * 2 + 5));
    cases.push_back({"exif_cut_in_its_ifd.jpg",
                     withExif(cut),
                     {},
                     40,
                     24,
                     {kDamaged + "Tag starts past end of buffer (116 > 93)" + kReadable},
                     {"ISOSPEED", "HISTORY"}});
  }
  {
    // The Exif IFD pointer points back at IFD0.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.exifPointer + 8, static_cast<std::uint32_t>(block.ifd0));
    cases.push_back({"exif_ifd_loops_to_itself.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kDamaged + "Recursive entry in IFD 'EXIF' detected" + kReadable},
                     {"DATE-OBS", "INSTRUME", "HISTORY"}});
  }
  {
    // IFD0's next IFD is IFD0 again.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.nextIfdLink, static_cast<std::uint32_t>(block.ifd0));
    cases.push_back({"exif_next_ifd_loops.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kDamaged + "Attempt to load IFD 'EXIF' multiple times detected" + kReadable},
                     all});
  }
  {
    // DateTimeOriginal claims two gigabytes: DateTime stands in for it.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.entries.at(0x9003) + 4, 0x7FFFFFF0U);
    cases.push_back({"exif_huge_count.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kDamaged + "Tag data goes past end of buffer (2147483798 > 194)" + kReadable},
                     all});
  }
  {
    // A count whose size overflows: libexif drops the entry without a word.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.entries.at(0x829A) + 4, 0xFFFFFFFFU);
    cases.push_back({"exif_count_overflows.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {},
                     {"DATE-OBS", "ISOSPEED", "INSTRUME", "FOCALLEN", "HISTORY"}});
  }
  {
    // Model's text lies far outside the block.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.entries.at(0x0110) + 8, 0xFFFFFF00U);
    cases.push_back({"exif_value_outside.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kDamaged + "Tag starts past end of buffer (4294967040 > 194)" + kReadable},
                     all});
  }
  {
    // The Exif IFD lies outside the block.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(block.exifPointer + 8, 0x00FFFFFFU);
    cases.push_back({"exif_ifd_outside.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kDamaged + "Tag data past end of buffer (12 > 194)" + kReadable},
                     {"DATE-OBS", "INSTRUME", "HISTORY"}});
  }
  {
    // IFD0 lies outside the block: nothing at all can be read.
    ExifBlock block = MakeCameraExifBlock();
    block.PutLong(4, 0xFFFFU);
    cases.push_back({"exif_first_ifd_outside.jpg",
                     withExif(block.bytes),
                     {},
                     40,
                     24,
                     {kUnreadable + "no entries" + kNothing}});
  }
  {
    // The largest block a marker holds: the EXIF header and junk.
    std::mt19937 random(11);
    std::vector<unsigned char> junk(65533);
    for (unsigned char& byte : junk) byte = static_cast<unsigned char>(random());
    const unsigned char header[8] = {'E', 'x', 'i', 'f', 0, 0, 'X', 'X'};
    std::copy(std::begin(header), std::end(header), junk.begin());
    cases.push_back({"exif_64k_of_junk.jpg",
                     withExif(junk),
                     {},
                     40,
                     24,
                     {kUnreadable + "Unknown encoding" + kNothing}});
    cases.push_back({"exif_header_only.jpg",
                     withExif({'E', 'x', 'i', 'f', 0, 0}),
                     {},
                     40,
                     24,
                     {kUnreadable + "no entries" + kNothing}});
  }
  return cases;
}

bool IsIncomplete(const MalformedCase& c) {
  static const char* const kLossy[] = {
      "JPEG Error|Premature end of JPEG file",
      "JPEG Error|Corrupt JPEG data: premature end of data segment",
      "JPEG Error|Corrupt JPEG data: bad Huffman code",
      "JPEG Error|Corrupt JPEG data: found marker",
      "JPEG Error|Inconsistent progression sequence",
  };
  return c.width != 0 && std::any_of(c.messages.begin(), c.messages.end(), [](const std::string& m) {
           return std::any_of(std::begin(kLossy), std::end(kLossy),
                              [&](const char* lossy) { return m.starts_with(lossy); });
         });
}
