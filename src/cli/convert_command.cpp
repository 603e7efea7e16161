#include "cli/convert_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/header_options.h"
#include "convert/convert.h"
#include "convert/fits_writer.h"
#include "convert/output_paths.h"
#include "convert/summary.h"
#include "convert/watch.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/interrupts.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"
#include "progress.h"
#include "scan/jpeg_listing.h"

using namespace orvane;
using platform::InterruptSignals;

namespace {

namespace fs = std::filesystem;

constexpr const char* kVersion = "orvane-convert 1.0.0.1";

// What the command line asks for, the same for every SOURCE.
struct Settings {
  std::vector<std::string> given;  // the SOURCE arguments
  OutputLayout output;             // the prefix, and -o PATH as given
  bool fitsPathGiven = false;
  bool quiet = false;
  bool dryRun = false;
  bool watch = false;  // keep watching the folders for new photos
  WatchSettings watchSettings;
  ConversionOptions options;
};

// One SOURCE argument: the folder it stands for and where its FITS tree goes.
struct Source {
  std::string given;     // as typed
  bool found = false;    // it exists and is taken (and, among several, its folder can be read)
  std::string notTaken;  // why a file that exists is not taken (its name is no *.jpg)
  std::string folder;    // the folder converted
  std::string fitsPath;  // root of its FITS tree
  std::string where;     // that root as an absolute path, for the summary line
};

// The counts of every SOURCE together, for the last line of a command with
// several.
struct Totals {
  int sources = 0;       // SOURCE arguments
  int skipped = 0;       // missing or unreadable
  int notStarted = 0;    // not begun because a signal or a full disk ended the run
  bool leftOut = false;  // a folder without *.jpg files held JPEG files of other names
  ConversionSummary photos;  // a dry run: `converted` counts those it would convert
};

std::string Plural(int count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// Finds the folder `given` stands for: itself, or the folder of a file;
// false when nothing of that name exists.
bool FindFolder(const std::string& given, std::string& folder) {
  if (!platform::PathExists(given)) return false;
  if (platform::IsFolder(given)) {
    folder = given;
  } else {
    folder = platform::Utf8PathOf(platform::PathOf(given).parent_path());
    if (folder.empty()) folder = ".";
  }
  return true;
}

// True when `given` is a file (no folder) whose name does not end in ".jpg"
// in any letter case: it is not taken, and stands for no folder.
bool IsOtherFile(const std::string& given) {
  return platform::PathExists(given) && !platform::IsFolder(given) &&
         !platform::EndsWithIgnoringCase(given, ".jpg");
}

// `given` without the JPEG files whose folder an earlier SOURCE stands for
// already (as the folder itself or by another of its files).
std::vector<std::string> OneSourcePerFolder(const std::vector<std::string>& given) {
  std::vector<std::string> kept;
  std::vector<std::string> folders;  // the folder of each kept SOURCE that exists
  for (const std::string& text : given) {
    std::string folder;
    if (!FindFolder(text, folder) || IsOtherFile(text)) {
      kept.push_back(text);
      continue;
    }
    const bool file = !platform::IsFolder(text);
    const bool seen = std::any_of(folders.begin(), folders.end(), [&](const std::string& other) {
      std::error_code ignored;
      return fs::equivalent(platform::PathOf(other), platform::PathOf(folder), ignored);
    });
    if (file && seen) continue;
    kept.push_back(text);
    folders.push_back(folder);
  }
  return kept;
}

// The folder's own name, the last component of its absolute path: "night1"
// for "night1/", "./night1" or "night1/."; empty for the root folder.
std::string FolderName(const std::string& folder) {
  fs::path path = platform::PathOf(platform::AbsolutePath(folder));
  if (!path.has_filename()) path = path.parent_path();
  return platform::Utf8PathOf(path.filename());
}

// `path`/`name`; `name` alone when `path` is empty (the current folder).
std::string JoinPath(const std::string& path, const std::string& name) {
  if (path.empty()) return name;
  return path.back() == '/' ? path + name : path + "/" + name;
}

// Why the folder cannot be listed, or empty when it can.
std::string FolderReadError(const std::string& folder) {
  std::vector<platform::FolderEntry> none;
  const int error =
      platform::ListFolder(folder, [](std::string_view) { return false; }, false, none);
  return error == 0 ? std::string() : platform::ErrorText(error);
}

// Says that `folder` holds no *.jpg files, and how many JPEG files of other
// names it left out. True when it left out any.
bool ReportNoJpgFiles(const std::string& folder, std::FILE* err) {
  const int others = CountOtherJpegFiles(folder);
  if (others == 0) {
    std::fprintf(err, "orvane-convert: %s: no *.jpg files found\n", folder.c_str());
    return false;
  }
  std::fprintf(err,
               "orvane-convert: %s: no *.jpg files found; %d %s named *.jpeg, *.jpe or *.jfif "
               "%s left out: only *.jpg files are converted (rename %s to .jpg to convert %s)\n",
               folder.c_str(), others, others == 1 ? "file" : "files", others == 1 ? "was" : "were",
               others == 1 ? "it" : "them", others == 1 ? "it" : "them");
  return true;
}

// The problem of a folder that cannot be listed, as a run reports it.
Problem UnreadableFolder(const std::string& folder, const std::string& why) {
  return Problem{folder,
                 ProblemKind::kProgram,
                 Severity::kError,
                 "The folder cannot be read (" + why + ").",
                 {}};
}

// How a dry run names the sample format of the files it would write: the
// default goes unsaid.
std::string FormatText(const Settings& settings) {
  return settings.options.format == SampleFormat::kBytes ? " of 8-bit samples (BITPIX 8)"
                                                         : std::string();
}

// The job of one SOURCE.
ConversionJob JobOf(const Source& source, const Settings& settings) {
  return ConversionJob{source.folder, OutputLayout{source.fitsPath, settings.output.prefix},
                       settings.options};
}

// The one notice of a run about the photos that got no DATE-OBS for want of
// the camera clock's offset; nothing when there are none.
void TellWithoutUtcOffset(int photos, ConsoleReporter& reporter) {
  if (photos == 0) return;
  reporter.Print(
      Problem{{}, ProblemKind::kProgram, Severity::kNotice, WithoutUtcOffsetMessage(photos), {}});
}

// Lists what a run over one SOURCE would do, writing nothing, and adds its
// counts to `totals`.
void PrintDryRun(const ConversionPlan& plan, const Settings& settings, const Source& source,
                 Totals& totals, ConsoleReporter& reporter, std::FILE* out) {
  int toConvert = 0;
  int upToDate = 0;
  const bool listCards = settings.options.camera || !settings.options.cards.empty();
  for (const PlannedFile& file : plan.files) {
    switch (file.action) {
      case PlannedFile::Action::kConvert:
        ++toConvert;
        std::fprintf(out, "convert %s\n", file.listed.c_str());
        for (ChannelIndex channel : kChannelsInOrder) {
          if (!settings.options.channels.Has(channel)) continue;
          const std::string path =
              ChannelFitsPath(source.fitsPath, settings.output.prefix + file.name, channel);
          std::fprintf(out, "    %s\n", path.c_str());
        }
        if (listCards &&
            PrintPlannedCards(file, settings.options, out,
                              [&](const Problem& problem) { reporter.Print(problem); })) {
          ++totals.photos.withoutUtcOffset;
        }
        break;
      case PlannedFile::Action::kUpToDate:
        ++upToDate;
        std::fprintf(out, "up to date %s\n", file.listed.c_str());
        break;
      case PlannedFile::Action::kEdited:
        ++upToDate;
        std::fprintf(out, "left alone %s: %s was edited since it was written (it holds %s)\n",
                     file.listed.c_str(), file.edited.c_str(), file.foreign.c_str());
        break;
      case PlannedFile::Action::kNoBaseName:
        std::fprintf(out, "not converted %s: nothing before \".jpg\"\n", file.listed.c_str());
        break;
      case PlannedFile::Action::kNotAFile:
        std::fprintf(out, "not converted %s: not a file but %s\n", file.listed.c_str(),
                     file.notAFile.c_str());
        break;
      case PlannedFile::Action::kSameOutput:
        std::fprintf(out, "not converted %s: the same output names as %s\n", file.listed.c_str(),
                     file.earlier.c_str());
        break;
    }
  }
  for (const std::string& listed : plan.passedOver) {
    std::fprintf(out, "passed over %s: beyond --max-files %d\n", listed.c_str(),
                 settings.options.maxFiles);
  }
  const std::string upToDateText =
      settings.options.update ? " (" + std::to_string(upToDate) + " up to date)" : std::string();
  std::fprintf(out,
               "Dry run: %d of %d JPEG files would be converted%s into %d FITS files%s below %s; "
               "nothing was written\n",
               toConvert, plan.listed, upToDateText.c_str(),
               toConvert * settings.options.channels.Count(), FormatText(settings).c_str(),
               source.where.c_str());
  std::fflush(out);
  totals.photos.listed += plan.listed;
  totals.photos.converted += toConvert;
  totals.photos.upToDate += upToDate;
}

// "Total over 3 folders (1 skipped)": the start of the last line of a
// command with several SOURCE arguments.
std::string TotalsLead(const char* what, const Totals& totals) {
  std::string lead = std::string(what) + " over " + Plural(totals.sources, "folder");
  if (totals.skipped > 0) lead += " (" + std::to_string(totals.skipped) + " skipped)";
  return lead;
}

// The last line of a command with several SOURCE arguments, after the run.
void PrintTotalsLine(const Totals& totals, bool update, const std::string& ending,
                     std::FILE* out) {
  const ConversionSummary& photos = totals.photos;
  std::fprintf(out, "%s: converted %d of %d JPEG files %s, %d FITS files written%s\n",
               TotalsLead("Total", totals).c_str(), photos.converted, photos.listed,
               SummaryCounts(photos.listed, photos.converted, photos.upToDate, update,
                             photos.incomplete)
                   .c_str(),
               photos.fitsWritten, ending.c_str());
  std::fflush(out);
}

// Says that photos are converted one at a time when more jobs were asked
// for and the FITS library cannot be used from several threads.
void WarnWhenOneAtATime(const Settings& settings, std::FILE* err) {
  if (settings.options.jobs > 1 && !FitsWriterIsThreadSafe()) {
    std::fputs(
        "orvane-convert: CFITSIO was built without thread support; converting one file at "
        "a time\n",
        err);
  }
}

// The ending of a summary line: why the run ended early, if it did.
std::string EndingOf(bool diskFull, bool unwritable, bool interrupted) {
  if (diskFull) return kEndingDiskFull;
  if (unwritable) return kEndingUnwritable;
  if (const int signal = InterruptSignals::Caught(); signal != 0) {
    return std::string("; the run was interrupted (") + InterruptSignals::NameOf(signal) + ")";
  }
  return interrupted ? kEndingEarly : std::string();
}

// Converts the folder of one SOURCE into its tree and prints its summary
// line; `leftOut` is set when the folder had no *.jpg files but JPEG files of
// other names.
ConversionSummary ConvertSource(const Source& source, const Settings& settings,
                                ConsoleReporter& reporter, std::FILE* out, std::FILE* err,
                                bool& leftOut) {
  const ConversionSummary summary = ConvertFolder(JobOf(source, settings), &reporter);
  reporter.ClearProgress();
  leftOut = summary.listed == 0 && !summary.unreadable && ReportNoJpgFiles(source.folder, err);
  const std::string ending =
      EndingOf(summary.diskFull, summary.outputUnwritable, summary.interrupted);
  std::fprintf(out, "%s\n",
               SummaryLine(summary, source.where, ending, settings.options.update).c_str());
  std::fflush(out);
  return summary;
}

// Reads the command line into `settings`. Returns the exit status when the
// command ends here (help, version, a usage error), else nothing.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, Settings& settings,
                                    std::FILE* out, std::FILE* err) {
  CLI::App app{
      "Converts every *.jpg file of each SOURCE folder into four 16-bit FITS files (L, R, G, B)\n"
      "below FITS_PATH/L, /R, /G and /B.",
      "orvane-convert"};
  // Options begin with '-' on every system: "/data/night1" is a SOURCE,
  // never an option in the style of Windows' own commands.
  app.allow_windows_style_options(false);
  ConversionOptions& options = settings.options;
  options.jobs = DefaultJobs();
  app.add_option("SOURCE", settings.given,
                 "JPEG files (each stands for its whole folder) or folders, converted in turn")
      ->required();
  app.add_option("-o,--fits-path", settings.output.fitsPath,
                 "Root of the output tree (default: FITS inside the source folder; with several "
                 "SOURCEs: PATH/NAME, NAME being the source folder's name)");
  app.add_option("-p,--prefix", settings.output.prefix,
                 "Text put in front of every output base name")
      ->capture_default_str();
  app.add_flag("-q,--quiet", settings.quiet, "No progress display");
  app.add_option("-j,--jobs", options.jobs,
                 "Files converted at once (default: the number of processors)")
      ->check(CLI::Range(1, 64))
      ->capture_default_str();
  app.add_option("--max-files", options.maxFiles,
                 "Most files taken from each SOURCE (default 128; 0: no limit)")
      ->check(CLI::NonNegativeNumber);
  std::string bitpix = "16";
  app.add_option("--bitpix", bitpix,
                 "Sample format of the FITS files: 16 (unsigned 16-bit, the default) or 8 (bytes, "
                 "half the size; the same values)");
  app.add_flag("--update", options.update,
               "Leave alone every photo whose four FITS files were made from it as it is now");
  app.add_flag("-n,--dry-run", settings.dryRun,
               "List the files that would be converted and their output paths; write nothing");
  std::string channels;
  app.add_option("--channels", channels,
                 "L,R,G,B: the channels written for each photo, one or more of the letters "
                 "(default: all four)");
  app.add_flag("--watch", settings.watch,
               "Convert what is there (as --update does), then keep watching each SOURCE "
               "folder and convert every photo that lands, until interrupted");
  double pollSeconds = 0;
  app.add_option("--poll", pollSeconds,
                 "SECONDS: with --watch, look at the folders at this interval instead of being "
                 "told of changes by the system");
  HeaderOptions header;
  AddHeaderOptions(app, header);
  app.set_version_flag("--version", kVersion);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return kExitAllConverted;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), out);
    return kExitAllConverted;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", kVersion);
    return kExitAllConverted;
  } catch (const CLI::ParseError& error) {
    std::fprintf(err, "orvane-convert: %s\nRun with --help for more information.\n", error.what());
    return kExitUsage;
  }
  settings.fitsPathGiven = app.count("--fits-path") != 0;
  // Paths as the program keeps them ('/' between folders, on every system).
  for (std::string& given : settings.given) given = platform::GenericPath(given);
  settings.output.fitsPath = platform::GenericPath(settings.output.fitsPath);
  if (bitpix != "8" && bitpix != "16") {
    std::fprintf(err,
                 "orvane-convert: --bitpix %s: the sample format is 8 (bytes) or 16 (unsigned "
                 "16-bit values)\nRun with --help for more information.\n",
                 bitpix.c_str());
    return kExitUsage;
  }
  options.format = bitpix == "8" ? SampleFormat::kBytes : SampleFormat::kUnsigned16;
  if (app.count("--channels") != 0) {
    if (std::string why; !ParseChannelList(channels, options.channels, why)) {
      std::fprintf(err,
                   "orvane-convert: --channels %s: %s\nRun with --help for more information.\n",
                   channels.c_str(), why.c_str());
      return kExitUsage;
    }
  }
  if (app.count("--poll") != 0) {
    if (!settings.watch) {
      std::fputs(
          "orvane-convert: --poll is for --watch: it sets how often the watched folders are "
          "looked at\nRun with --help for more information.\n",
          err);
      return kExitUsage;
    }
    // At least a tenth of a second, at most a day.
    if (!(pollSeconds >= 0.1 && pollSeconds <= 86400)) {
      std::fprintf(err,
                   "orvane-convert: --poll %g: give the seconds between two looks, from 0.1 to "
                   "86400\nRun with --help for more information.\n",
                   pollSeconds);
      return kExitUsage;
    }
    settings.watchSettings.poll =
        std::chrono::milliseconds(static_cast<long long>(pollSeconds * 1000 + 0.5));
  }
  if (settings.watch && settings.dryRun) {
    std::fputs(
        "orvane-convert: --watch and --dry-run cannot be given together: a dry run writes "
        "nothing, a watch converts\nRun with --help for more information.\n",
        err);
    return kExitUsage;
  }
  if (const std::string why = PrefixProblem(settings.output.prefix); !why.empty()) {
    std::fprintf(err,
                 "orvane-convert: --prefix \"%s\": %s\nRun with --help for more information.\n",
                 settings.output.prefix.c_str(), why.c_str());
    return kExitUsage;
  }
  if (std::string error; !ApplyHeaderOptions(header, kVersion, options, error)) {
    std::fprintf(err, "orvane-convert: %s\nRun with --help for more information.\n", error.c_str());
    return kExitUsage;
  }
  options.limitAdvice = "Use --max-files N to convert more (0: no limit).";
  options.stopRequested = [] { return InterruptSignals::Caught() != 0; };
  return std::nullopt;
}

// Finds the folder and FITS tree of each SOURCE into `sources`, naming and
// counting in `totals` those that are missing, not taken (a file whose name is
// no *.jpg) or cannot be read. Returns the exit status of a usage error (a
// single SOURCE missing, two trees that would be one), else nothing.
std::optional<int> ResolveSources(const Settings& settings, std::vector<Source>& sources,
                                  Totals& totals, std::FILE* err) {
  // Several JPEG files of one folder (a shell's night/*.jpg) stand for that
  // folder once.
  const std::vector<std::string> given = OneSourcePerFolder(settings.given);
  // One SOURCE that is missing is a usage error; among several, a missing
  // one is named and skipped.
  const bool several = given.size() > 1;
  for (const std::string& text : given) {
    Source source;
    source.given = text;
    source.found = FindFolder(text, source.folder);
    if (source.found && IsOtherFile(text)) {
      // Not a usage error: the file is there, but its photo is not converted.
      source.found = false;
      source.notTaken =
          "only *.jpg files are converted, and this name does not end in .jpg; "
          "rename it to .jpg, or give its folder (" +
          source.folder + ") to convert the *.jpg files in it";
    }
    if (!source.found && source.notTaken.empty() && !several) {
      std::fprintf(err, "orvane-convert: %s: no such file or folder\n", text.c_str());
      return kExitUsage;
    }
    sources.push_back(std::move(source));
  }
  const std::string& fitsPath = settings.output.fitsPath;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    Source& source = sources[i];
    if (!source.found) continue;
    if (!settings.fitsPathGiven) {
      source.fitsPath = JoinPath(source.folder, "FITS");
    } else if (!several) {
      source.fitsPath = fitsPath;
    } else {
      // PATH/NAME: two folders of one name would share a tree.
      const std::string name = FolderName(source.folder);
      if (name.empty()) {
        std::fprintf(err,
                     "orvane-convert: %s: the folder has no name under which its tree could go "
                     "below %s\n",
                     source.given.c_str(), fitsPath.c_str());
        return kExitUsage;
      }
      for (std::size_t j = 0; j < i; ++j) {
        if (sources[j].found && FolderName(sources[j].folder) == name) {
          std::fprintf(err,
                       "orvane-convert: %s and %s are both folders named \"%s\": with -o their "
                       "trees would both be %s\n",
                       sources[j].given.c_str(), source.given.c_str(), name.c_str(),
                       JoinPath(fitsPath, name).c_str());
          return kExitUsage;
        }
      }
      source.fitsPath = JoinPath(fitsPath, name);
    }
    source.where = platform::AbsolutePath(source.fitsPath);
  }
  totals.sources = static_cast<int>(sources.size());
  // A folder that cannot be listed is named and skipped, alone or among
  // several.
  for (Source& source : sources) {
    if (!source.notTaken.empty()) {
      std::fprintf(err, "orvane-convert: %s: %s\n", source.given.c_str(), source.notTaken.c_str());
    } else if (!source.found) {
      std::fprintf(err, "orvane-convert: %s: no such file or folder\n", source.given.c_str());
    } else if (const std::string why = FolderReadError(source.folder); !why.empty()) {
      std::fprintf(err, "orvane-convert: %s: the folder cannot be read (%s)\n",
                   source.folder.c_str(), why.c_str());
      source.found = false;
    }
    if (!source.found) ++totals.skipped;
  }
  std::fflush(err);
  return std::nullopt;
}

// Lists what each SOURCE's run would do, then the totals; writes nothing.
// Returns the exit status: 0 when there is something to convert and every
// SOURCE was found.
int DryRun(const Settings& settings, const std::vector<Source>& sources, Totals& totals,
           std::FILE* out, std::FILE* err) {
  ConsoleReporter reporter(err, false);  // problems of the photos' camera data
  for (const Source& source : sources) {
    if (!source.found) continue;
    const ConversionPlan plan = PlanConversion(JobOf(source, settings));
    if (!plan.listError.empty()) {
      reporter.Print(UnreadableFolder(source.folder, plan.listError));
      ++totals.skipped;
      continue;
    }
    if (plan.listed == 0 && ReportNoJpgFiles(source.folder, err)) totals.leftOut = true;
    PrintDryRun(plan, settings, source, totals, reporter, out);
  }
  const ConversionSummary& photos = totals.photos;
  TellWithoutUtcOffset(photos.withoutUtcOffset, reporter);
  if (sources.size() > 1) {
    const std::string upToDateText = settings.options.update
                                         ? " (" + std::to_string(photos.upToDate) + " up to date)"
                                         : std::string();
    std::fprintf(out,
                 "%s: %d of %d JPEG files would be converted%s into %d FITS files%s; nothing "
                 "was written\n",
                 TotalsLead("Dry run", totals).c_str(), photos.converted, photos.listed,
                 upToDateText.c_str(), photos.converted * settings.options.channels.Count(),
                 FormatText(settings).c_str());
    std::fflush(out);
  }
  return photos.converted > 0 && totals.skipped == 0 && !totals.leftOut ? kExitAllConverted
                                                                        : kExitSomeFailed;
}

// Converts each SOURCE in turn until a signal, a full disk or a tree that
// cannot be written ends the command, adding every run's counts to
// `totals`. Returns the exit status of the runs.
int ConvertSources(const Settings& settings, const std::vector<Source>& sources, Totals& totals,
                   std::FILE* out, std::FILE* err) {
  ConsoleReporter reporter(err, !settings.quiet && platform::IsTerminal(err));
  WarnWhenOneAtATime(settings, err);
  int status = totals.skipped > 0 ? kExitSomeFailed : kExitAllConverted;
  bool diskFull = false;
  bool unwritable = false;  // the one tree below -o cannot be written
  bool started = false;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Source& source = sources[i];
    if (!source.found) continue;
    // After a signal, a full disk or a tree that cannot be written no
    // further SOURCE starts.
    if (started && (diskFull || unwritable || reporter.StopRequested())) {
      totals.notStarted = static_cast<int>(
          std::count_if(sources.begin() + static_cast<std::ptrdiff_t>(i), sources.end(),
                        [](const Source& later) { return later.found; }));
      break;
    }
    started = true;
    bool leftOut = false;
    const ConversionSummary summary = ConvertSource(source, settings, reporter, out, err, leftOut);
    totals.photos.Add(summary);
    diskFull = diskFull || summary.diskFull;
    // Below -o, every SOURCE's tree is in the same place; without it, each
    // is in its own folder, which another may well allow.
    unwritable = unwritable || (summary.outputUnwritable && settings.fitsPathGiven);
    if (!summary.AllConverted() || leftOut) status = kExitSomeFailed;
  }
  TellWithoutUtcOffset(totals.photos.withoutUtcOffset, reporter);
  if (sources.size() > 1) {
    std::string ending = EndingOf(diskFull, unwritable, false);
    if (totals.notStarted > 0)
      ending += ", " + Plural(totals.notStarted, "folder") + " not started";
    PrintTotalsLine(totals, settings.options.update, ending, out);
  }
  return status;
}

// Converts what each SOURCE folder holds, then watches the folders and
// converts each photo that lands, one line each in `out`, until a signal (or
// a full disk, or output that cannot be written) ends the watch; then the
// summary line of each SOURCE, over all of the watch, and the totals.
// Returns the exit status of the runs.
int WatchSources(const Settings& settings, const std::vector<Source>& sources, Totals& totals,
                 std::FILE* out, std::FILE* err) {
  ConsoleReporter reporter(err, !settings.quiet && platform::IsTerminal(err));
  reporter.LogPhotos(out);
  WarnWhenOneAtATime(settings, err);
  std::vector<ConversionJob> jobs;
  std::vector<const Source*> watched;
  for (const Source& source : sources) {
    if (!source.found) continue;
    jobs.push_back(JobOf(source, settings));
    watched.push_back(&source);
  }
  const std::vector<ConversionSummary> summaries =
      WatchFolders(jobs, &reporter, settings.watchSettings);
  reporter.ClearProgress();
  int status = totals.skipped > 0 ? kExitSomeFailed : kExitAllConverted;
  bool diskFull = false;
  bool unwritable = false;
  for (std::size_t i = 0; i < summaries.size(); ++i) {
    const ConversionSummary& summary = summaries[i];
    totals.photos.Add(summary);
    diskFull = diskFull || summary.diskFull;
    unwritable = unwritable || summary.outputUnwritable;
    if (!summary.AllConverted()) status = kExitSomeFailed;
    const std::string ending =
        EndingOf(summary.diskFull, summary.outputUnwritable, summary.interrupted);
    std::fprintf(out, "%s\n", SummaryLine(summary, watched[i]->where, ending, true).c_str());
  }
  std::fflush(out);
  TellWithoutUtcOffset(totals.photos.withoutUtcOffset, reporter);
  if (sources.size() > 1) {
    PrintTotalsLine(totals, true, EndingOf(diskFull, unwritable, false), out);
  }
  return status;
}

}  // namespace

int RunConvertCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  Settings settings;
  if (const std::optional<int> ended = ParseCommandLine(argc, argv, settings, out, err)) {
    return *ended;
  }
  std::vector<Source> sources;
  Totals totals;
  if (const std::optional<int> usage = ResolveSources(settings, sources, totals, err)) {
    return *usage;
  }
  if (settings.dryRun) return DryRun(settings, sources, totals, out, err);
  const InterruptSignals signals;
  const int status = settings.watch ? WatchSources(settings, sources, totals, out, err)
                                    : ConvertSources(settings, sources, totals, out, err);
  if (const int signal = InterruptSignals::Caught(); signal != 0) return kExitSignalBase + signal;
  return status;
}
