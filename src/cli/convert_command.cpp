#include "cli/convert_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/header_options.h"
#include "convert/convert.h"
#include "interrupts.h"
#include "platform/messages.h"
#include "progress.h"

namespace {

constexpr const char* kVersion = "orvane-convert 1.0.0.1";

// Restores the message sink and application name of the caller on exit.
class SinkScope {
 public:
  explicit SinkScope(platform::MessageSink* sink)
      : previous_(platform::SetMessageSink(sink)), name_(platform::ApplicationName()) {
    platform::SetApplicationName("orvane-convert");
  }
  ~SinkScope() {
    platform::SetMessageSink(previous_);
    platform::SetApplicationName(name_);
  }

 private:
  platform::MessageSink* previous_;
  std::string name_;
};

// Lists what a run would do, writing nothing; 0 when there is something to
// convert, 1 otherwise.
int PrintDryRun(const ConversionPlan& plan, const std::string& prefix, const std::string& fitsPath,
                const ConversionOptions& options, const std::string& where, std::FILE* out) {
  const int maxFiles = options.maxFiles;
  const bool listCards = options.camera || !options.cards.empty();
  int withoutUtcOffset = 0;
  int toConvert = 0;
  for (const PlannedFile& file : plan.files) {
    switch (file.action) {
      case PlannedFile::Action::kConvert:
        ++toConvert;
        std::fprintf(out, "convert %s\n", file.listed.c_str());
        for (ChannelIndex channel : {kRed, kGreen, kBlue, kLuminance}) {
          std::string path;
          BuildChannelFitsPath(fitsPath, prefix + file.name, channel, path);
          std::fprintf(out, "    %s\n", path.c_str());
        }
        if (listCards && PrintPlannedCards(file, options, out)) ++withoutUtcOffset;
        break;
      case PlannedFile::Action::kNoBaseName:
        std::fprintf(out, "not converted %s: nothing before \".jpg\"\n", file.listed.c_str());
        break;
      case PlannedFile::Action::kSameOutput:
        std::fprintf(out, "not converted %s: the same output names as %s\n", file.listed.c_str(),
                     file.earlier.c_str());
        break;
    }
  }
  for (const std::string& listed : plan.passedOver) {
    std::fprintf(out, "passed over %s: beyond --max-files %d\n", listed.c_str(), maxFiles);
  }
  if (withoutUtcOffset > 0) {
    std::fflush(out);
    platform::AfxMessageBox(WithoutUtcOffsetMessage(withoutUtcOffset), platform::MB_OK);
  }
  std::fprintf(out,
               "Dry run: %d of %d JPEG files would be converted into %d FITS files below %s; "
               "nothing was written\n",
               toConvert, plan.listed, toConvert * 4, where.c_str());
  std::fflush(out);
  return toConvert > 0 ? kExitAllConverted : kExitSomeFailed;
}

}  // namespace

int RunConvertCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CLI::App app{
      "Converts every *.jpg file of a folder into four 16-bit FITS files (L, R, G, B)\n"
      "below FITS_PATH/L, /R, /G and /B.",
      "orvane-convert"};
  std::string source;
  std::string fitsPath;
  std::string prefix = "F_";
  bool quiet = false;
  bool dryRun = false;
  int maxFiles = kMaxNamesPerRun;
  int jobs = DefaultJobs();
  app.add_option("SOURCE", source, "A JPEG file (its whole folder is converted) or a folder")
      ->required();
  app.add_option("-o,--fits-path", fitsPath,
                 "Root of the output tree (default: FITS inside the source folder)");
  app.add_option("-p,--prefix", prefix, "Text put in front of every output base name")
      ->capture_default_str();
  app.add_flag("-q,--quiet", quiet, "No progress display");
  app.add_option("-j,--jobs", jobs, "Files converted at once (default: the number of processors)")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  app.add_option("--max-files", maxFiles, "Most files one run takes (default 128; 0: no limit)")
      ->check(CLI::NonNegativeNumber);
  app.add_flag("-n,--dry-run", dryRun,
               "List the files that would be converted and their output paths; write nothing");
  HeaderOptions header;
  AddHeaderOptions(app, header);
  app.set_version_flag("--version", kVersion);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", kVersion);
    return 0;
  } catch (const CLI::ParseError& error) {
    std::fprintf(err, "orvane-convert: %s\nRun with --help for more information.\n", error.what());
    return kExitUsage;
  }

  ConversionOptions options;
  if (std::string error; !ApplyHeaderOptions(header, kVersion, options, error)) {
    std::fprintf(err, "orvane-convert: %s\nRun with --help for more information.\n",
                 error.c_str());
    return kExitUsage;
  }

  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(source, ec);
  if (ec || !fs::exists(status)) {
    std::fprintf(err, "orvane-convert: %s: no such file or folder\n", source.c_str());
    return kExitUsage;
  }
  std::string folder;
  if (fs::is_directory(status)) {
    folder = source;
  } else {
    folder = fs::path(source).parent_path().string();
    if (folder.empty()) folder = ".";
  }
  if (app.count("--fits-path") == 0) {
    fitsPath = folder;
    if (fitsPath.back() != '/') fitsPath += '/';
    fitsPath += "FITS";
  }

  std::string where = fs::absolute(fitsPath, ec).lexically_normal().string();
  if (ec) where = fitsPath;

  options.jobs = jobs;
  options.maxFiles = maxFiles;
  if (dryRun) {
    const ConversionPlan plan = PlanConversion(prefix, fitsPath, folder, maxFiles);
    if (plan.listed == 0) {
      std::fprintf(err, "orvane-convert: %s: no *.jpg files found\n", folder.c_str());
    }
    ConsoleReporter reporter(err, false);  // messages about the photos' camera data
    SinkScope scope(&reporter);
    return PrintDryRun(plan, prefix, fitsPath, options, where, out);
  }

  InterruptSignals signals;
  ConsoleReporter reporter(err, !quiet && ::isatty(::fileno(err)) != 0);
  SinkScope scope(&reporter);

  options.limitAdvice = "Use --max-files N to convert more (0: no limit).";
  options.stopRequested = [] { return InterruptSignals::Caught() != 0; };
  if (jobs > 1 && !FitsWriterIsThreadSafe()) {
    std::fputs("orvane-convert: CFITSIO was built without thread support; converting one file at "
               "a time\n",
               err);
  }

  if (!CreateChannelFolders(fitsPath)) {
    platform::AfxMessageBox("Could not create the channel folders L, R, G and B below " + fitsPath +
                                "; converting all the same.",
                            platform::MB_OK);
  }
  const ConversionSummary summary = ConvertFolder(prefix, fitsPath, folder, &reporter, options);
  reporter.ClearProgress();
  if (summary.withoutUtcOffset > 0) {
    platform::AfxMessageBox(WithoutUtcOffsetMessage(summary.withoutUtcOffset), platform::MB_OK);
  }

  if (summary.listed == 0) {
    std::fprintf(err, "orvane-convert: %s: no *.jpg files found\n", folder.c_str());
  }
  const int signal = InterruptSignals::Caught();
  std::string ending;
  if (summary.diskFull) {
    ending = "; the run ended early: the disk is full";
  } else if (signal != 0) {
    ending = std::string("; the run was interrupted (") + InterruptSignals::NameOf(signal) + ")";
  } else if (summary.interrupted) {
    ending = "; the run ended early";
  }
  const int notConverted = summary.listed - summary.converted;
  std::fprintf(out,
               "Converted %d of %d JPEG files (%d not converted), %d FITS files written to %s%s\n",
               summary.converted, summary.listed, notConverted, summary.fitsWritten, where.c_str(),
               ending.c_str());
  std::fflush(out);
  if (signal != 0) return kExitSignalBase + signal;
  return summary.AllConverted() ? kExitAllConverted : kExitSomeFailed;
}
