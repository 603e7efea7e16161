/*
 * Carries the FITS header options from the command line into the run's settings and, for a dry
 * run, prints the cards they lead to. Parsing fills a HeaderOptions, which must then be applied to
 * the ConversionOptions, because the card printing looks only at the latter. Usage errors come
 * back as text for the caller to show.
 */
#include "cli/header_options.h"

#include <CLI/CLI.hpp>

#include "convert/header_request.h"
#include "jpeg/camera_data.h"
#include "jpeg/decoder.h"
#include "platform/text.h"

using namespace orvane;

void AddHeaderOptions(CLI::App& app, HeaderOptions& options) {
  // CLI11 keeps references to these fields and writes them while parsing, so `options` must
  // outlive the parse.
  app.add_flag("--camera-data", options.cameraData,
               "Write each photo's time, exposure, ISO, camera, focal length, pixel size, site "
               "and temperature (EXIF) into its FITS headers");
  app.add_option("--utc-offset", options.utcOffset,
                 "The camera clock's offset from UTC, +HH:MM or -HH:MM, for photos that state "
                 "none");
  // Each --card takes exactly one value; otherwise the vector option would also swallow a SOURCE
  // after it, as in `--card A=1 photos`.
  app.add_option("--card", options.cards, "KEY=VALUE: a card for every FITS header (repeatable)")
      ->allow_extra_args(false);
}

bool ApplyHeaderOptions(const HeaderOptions& header, const std::string& program,
                        ConversionOptions& options, std::string& error) {
  HeaderRequest request;
  request.cameraData = header.cameraData;
  request.utcOffset = header.utcOffset;
  request.cards = header.cards;
  const std::optional<HeaderRequestProblem> problem = ApplyHeaderRequest(request, program, options);
  if (!problem) return true;
  if (problem->item == HeaderRequestProblem::Item::kUtcOffset) {
    error = "--utc-offset " + header.utcOffset + ": " + problem->why;
  } else {
    // `card` can index header.cards because the request holds the same list in the same order.
    error = "--card \"" + header.cards[problem->card] + "\": " + problem->why;
  }
  return false;
}

bool PrintPlannedCards(const PlannedFile& file, const ConversionOptions& options, std::FILE* out,
                       const std::function<void(const Problem&)>& tell) {
  CameraData camera;
  // Without options.camera the file is never opened and `camera` keeps its defaults. An unreadable
  // file returns false, so it does not count as lacking an offset.
  if (options.camera && !ReadCameraData(file.listed, camera)) {
    std::fprintf(out, "    (no header: the file cannot be read: %s)\n", camera.problem.c_str());
    return false;
  }
  const CameraCards made =
      PhotoHeader(camera, std::string(platform::FileNameOf(file.listed)), options);
  // A problem here is only a notice: the cards that could be made are still printed.
  if (!made.problem.empty()) {
    tell(Problem{file.listed, ProblemKind::kExif, Severity::kNotice, made.problem, {}});
  }
  for (const std::string& image : HeaderCardImages(made.header)) {
    std::fprintf(out, "    %s\n", image.c_str());
  }
  return made.noUtcOffset;
}

std::string WithoutUtcOffsetMessage(int photos) {
  return std::to_string(photos) + (photos == 1 ? " photo has" : " photos have") +
         " no DATE-OBS: the camera data gives the local time of the camera clock but not its "
         "offset from UTC. Give it with --utc-offset +HH:MM or -HH:MM (+00:00 for a camera set "
         "to UTC).";
}
