/*
 * Reads and saves the program's options in a sectioned text file that people may also edit by
 * hand. Split() cuts the text into sections of classified lines; ReadOptionsFile() turns them into
 * options and a list of problems, while SaveOptionsFile() splits the current file afresh, lets
 * Merge() put the chosen options into it and writes what Join() makes of it. Options are chosen by
 * bits, so a save can be limited to what ChangedOptions() reports. A save holds a lock from its
 * read to its commit, so that two saves cannot undo each other.
 */
#include "ui/options_file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "ui/resources.h"

namespace {

// A larger file is no settings file, and is not read whole.
constexpr qint64 kLargestFile = 1024 * 1024;
// How long a save waits for another program's save.
constexpr int kLockWaitMilliseconds = 10000;

QString Tr(const char* text) { return QCoreApplication::translate("OptionsFile", text); }

const QString kOptionsSection = QStringLiteral("Options");
const QString kCardsSection = QStringLiteral("Cards");
// The cards as an earlier version kept them: one value in [Options], each
// card in double quotes, separated by commas.
const QString kOldCardsKey = QStringLiteral("cards");

// The keys of [Options], in the order a new file lists them.
struct Key {
  const char* name;
  unsigned bit;
};
// The old `cards` key is missing here on purpose of the format: Merge() writes only keys of this
// table, and cards go below [Cards]. BitOf() still knows it, for reading.
constexpr Key kKeys[] = {{"bitpix", kBitpixKey},
                         {"cameraData", kCameraDataKey},
                         {"update", kUpdateKey},
                         {"utcOffset", kUtcOffsetKey},
                         {"watch", kWatchKey}};

// Keys match with regard to letter case; 0 means that the key is unknown.
unsigned BitOf(const QString& key) {
  for (const Key& each : kKeys) {
    if (key == QLatin1String(each.name)) return each.bit;
  }
  return key == kOldCardsKey ? kCardsKey : 0;
}

// The value an option has in the file.
QString ValueOf(unsigned bit, const DialogOptions& options) {
  auto onOff = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
  switch (bit) {
    case kCameraDataKey:
      return onOff(options.cameraData);
    case kUtcOffsetKey:
      return options.utcOffset;
    case kUpdateKey:
      return onOff(options.update);
    case kBitpixKey:
      return options.eightBit ? QStringLiteral("8") : QStringLiteral("16");
    case kWatchKey:
      return onOff(options.watch);
    default:
      return {};
  }
}

// One line of a settings file.
struct Line {
  // kCard occurs only below [Cards], and kStray is a line that fits none of the other kinds.
  enum class Kind { kBlank, kComment, kSection, kValue, kCard, kStray };
  Kind kind = Kind::kBlank;
  int number = 0;  // from 1; 0 for a line a save adds
  QString text;    // as it stands, without its end
  QString name;    // kSection: the section; kValue: the key
  QString value;   // kValue: the value; kCard: the card

  // The number stays 0 and name and value stay empty, which is enough for a save: Join() writes
  // nothing but `text`.
  static Line Made(Kind kind, QString text) {
    Line line;
    line.kind = kind;
    line.text = std::move(text);
    return line;
  }
  // Blank lines and comments stay as they are, so a second call adds no second "# ".
  void commentOut() {
    if (kind != Kind::kBlank && kind != Kind::kComment) {
      kind = Kind::kComment;
      text.prepend(QStringLiteral("# "));
    }
  }
};

// A section: its header and the lines up to the next one. The first section
// of a file holds the lines before any header, and has none.
struct Section {
  QString name;
  Line header;
  std::vector<Line> lines;
  bool top = false;
  bool added = false;  // made by a save
};

// A settings file's text, by section.
struct SettingsText {
  // Split() always puts the headerless top section first, even for empty text. Merge() relies on
  // it when it inserts right behind the first section.
  std::vector<Section> sections;
  QString notSettings;  // why the file holds no settings; empty when it does
};

SettingsText Split(QByteArray bytes) {
  SettingsText text;
  text.sections.push_back({});
  text.sections.front().top = true;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder decode(QStringConverter::Utf8);
  // The decoder converts only when its result becomes a QString, so the type is spelled out here;
  // hasError() below would otherwise be asked before anything was decoded.
  const QString all = decode(bytes);
  if (decode.hasError()) {
    text.notSettings = Tr(text::kSettingsNotUtf8);
    return text;
  }
  // A final line break leaves an empty last piece, which is no line: "a\nb\n" counts as two lines,
  // and an empty file as none.
  QStringList lines = all.split(QLatin1Char('\n'));
  if (lines.last().isEmpty()) lines.removeLast();
  for (int i = 0; i < lines.size(); ++i) {
    Line line;
    line.number = i + 1;
    line.text = lines[i];
    // Files with CR LF line ends are read too; a save writes them back with LF alone.
    if (line.text.endsWith(QLatin1Char('\r'))) line.text.chop(1);
    for (QChar c : line.text) {
      // One control character other than a tab rules out the whole file. SaveOptionsFile() uses
      // this rule to have an oversized file treated as no settings.
      if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() == 0x7f) {
        text.notSettings = Tr(text::kSettingsControlCharacter).arg(line.number);
        return text;
      }
    }
    const QString trimmed = line.text.trimmed();
    const int equals = trimmed.indexOf(QLatin1Char('='));
    // The order of these tests matters. Comments and headers are recognised before cards, so they
    // also work below [Cards], and cards come before values, because a card usually holds an
    // equals sign as well.
    if (trimmed.isEmpty()) {
      line.kind = Line::Kind::kBlank;
    } else if (trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'))) {
      line.kind = Line::Kind::kComment;
    } else if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
      line.kind = Line::Kind::kSection;
      line.name = trimmed.mid(1, trimmed.size() - 2).trimmed();
      Section section;
      section.name = line.name;
      section.header = line;
      text.sections.push_back(std::move(section));
      // The header lives in its Section and not among the lines, so Join() writes it just once.
      continue;
    } else if (!text.sections.back().top && text.sections.back().name == kCardsSection) {
      line.kind = Line::Kind::kCard;
      line.value = trimmed;
    } else if (equals > 0 && !trimmed.left(equals).trimmed().isEmpty()) {
      // The first equals sign divides the line, so a value may contain more of them: "a = b=c"
      // gives the key "a" and the value "b=c". A line that begins with the sign has no key and is
      // stray.
      line.kind = Line::Kind::kValue;
      line.name = trimmed.left(equals).trimmed();
      line.value = trimmed.mid(equals + 1).trimmed();
    } else {
      line.kind = Line::Kind::kStray;
    }
    text.sections.back().lines.push_back(std::move(line));
  }
  return text;
}

QString Join(const SettingsText& text) {
  QStringList lines;
  bool afterAdded = false;
  for (const Section& section : text.sections) {
    // The top section has no header to write. For the others, an empty line goes in only next to
    // an added section and only where none stands yet, so repeated saves do not pile up empty
    // lines.
    if (!section.top) {
      // A section a save adds stands apart from its neighbours.
      if ((section.added || afterAdded) && !lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
        lines << QString();
      }
      lines << section.header.text;
    }
    for (const Line& line : section.lines) lines << line.text;
    afterAdded = section.added;
  }
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Reads the value of the cards as an earlier version wrote them:
// "KEY=VALUE", "KEY=VALUE", with \" and \\ inside the quotes.
bool ReadQuotedCards(const QString& value, QStringList& cards) {
  // The value `"OBJECT=M31", "NOTE=a \"b\""` gives the cards OBJECT=M31 and NOTE=a "b", and an
  // empty value gives none. Cards found before a fault stay in `cards` although the result is
  // false, so the caller must replace them.
  int i = 0;
  const int size = int(value.size());
  auto skipBlanks = [&] {
    while (i < size && value[i].isSpace()) ++i;
  };
  skipBlanks();
  if (i == size) return true;
  for (;;) {
    if (value[i] != QLatin1Char('"')) return false;
    QString card;
    bool closed = false;
    // The loop's own step still runs after the closing quote, which leaves `i` on the character
    // behind it.
    for (++i; i < size && !closed; ++i) {
      // A backslash takes the next character as it is, whichever it is, so an escaped quote does
      // not end the card.
      if (value[i] == QLatin1Char('\\') && i + 1 < size) {
        card += value[++i];
      } else if (value[i] == QLatin1Char('"')) {
        closed = true;
      } else {
        card += value[i];
      }
    }
    if (!closed) return false;
    if (!card.trimmed().isEmpty()) cards << card.trimmed();
    skipBlanks();
    if (i == size) return true;
    if (value[i] != QLatin1Char(',')) return false;
    ++i;
    skipBlanks();
  }
}

// `lines` with `added` after the last line that is not blank.
void InsertAfterLastLine(std::vector<Line>& lines, const std::vector<Line>& added) {
  // Blank lines at the end of a section usually set it apart from the next one, so new lines go
  // before them.
  auto at = lines.end();
  while (at != lines.begin() && (at - 1)->kind == Line::Kind::kBlank) --at;
  lines.insert(at, added.begin(), added.end());
}

// Puts the options `which` of `options` into `text`, each in the place of
// its first line (its later lines dropped) or else at the end of [Options];
// the cards replace the card lines of [Cards].
void Merge(SettingsText& text, const DialogOptions& options, unsigned which,
           bool commentOutStrays) {
  // Holds the keys already rewritten, across all [Options] sections of the file. Whatever is asked
  // for and not in here at the end has no line yet and is added.
  std::set<QString> written;
  for (Section& section : text.sections) {
    const bool known =
        !section.top && (section.name == kOptionsSection || section.name == kCardsSection);
    if (!section.top && !known) {
      // Unknown sections stay untouched unless strays are to be commented out. Then the header
      // goes too, and the lines, now comments, count to the section before.
      if (commentOutStrays) {
        section.header.commentOut();
        for (Line& line : section.lines) line.commentOut();
      }
      continue;
    }
    std::vector<Line> lines;
    for (Line& line : section.lines) {
      if (line.kind == Line::Kind::kStray || (section.top && line.kind == Line::Kind::kValue)) {
        if (commentOutStrays) line.commentOut();
      } else if (line.kind == Line::Kind::kValue) {
        const unsigned bit = BitOf(line.name);
        if (bit == kCardsKey && (which & kCardsKey)) continue;  // now below [Cards]
        if (bit != 0 && bit != kCardsKey && (which & bit)) {
          // Only keys being saved lose their repeats. With bitpix=16 and later bitpix=8 in the
          // file, saving 8 bits turns the first line into bitpix=8 and drops the second; a key not
          // in `which` keeps all its lines.
          if (!written.insert(line.name).second) continue;  // a later line of the key
          line.text = line.name + QLatin1Char('=') + ValueOf(bit, options);
        } else if (bit == 0 && commentOutStrays) {
          line.commentOut();
        }
      } else if (line.kind == Line::Kind::kCard && (which & kCardsKey)) {
        // The old cards go from each [Cards] section, while comments between them stay. The new
        // ones are added at the end.
        continue;
      }
      lines.push_back(std::move(line));
    }
    section.lines = std::move(lines);
  }

  auto find = [&text](const QString& name) {
    return std::find_if(text.sections.begin(), text.sections.end(),
                        [&name](const Section& s) { return !s.top && s.name == name; });
  };
  std::vector<Line> missing;
  for (const Key& key : kKeys) {
    const QString name = QLatin1String(key.name);
    if ((which & key.bit) && written.count(name) == 0) {
      missing.push_back(
          Line::Made(Line::Kind::kValue, name + QLatin1Char('=') + ValueOf(key.bit, options)));
    }
  }
  if (!missing.empty()) {
    auto section = find(kOptionsSection);
    if (section == text.sections.end()) {
      Section added;
      added.name = kOptionsSection;
      added.header = Line::Made(Line::Kind::kSection, QLatin1Char('[') + kOptionsSection + ']');
      added.added = true;
      // Inserting may move the vector's storage, so the iterator is taken anew from insert(); the
      // one from find() is no longer valid. The section lands before all others but the top one.
      section = text.sections.insert(text.sections.begin() + 1, std::move(added));
    }
    InsertAfterLastLine(section->lines, missing);
  }
  if ((which & kCardsKey) == 0) return;
  // With no cards to write, a [Cards] that still holds a comment is kept for the comment's sake.
  if (options.cards.isEmpty()) {
    // A [Cards] left with blank lines only goes.
    std::erase_if(text.sections, [](const Section& s) {
      return !s.top && s.name == kCardsSection &&
             std::all_of(s.lines.begin(), s.lines.end(),
                         [](const Line& line) { return line.kind == Line::Kind::kBlank; });
    });
    return;
  }
  std::vector<Line> cards;
  for (const QString& card : options.cards) cards.push_back(Line::Made(Line::Kind::kCard, card));
  auto section = find(kCardsSection);
  if (section == text.sections.end()) {
    Section added;
    added.name = kCardsSection;
    added.header = Line::Made(Line::Kind::kSection, QLatin1Char('[') + kCardsSection + ']');
    added.added = true;
    text.sections.push_back(std::move(added));
    // Taken anew, because push_back() invalidates the end iterator that find() gave.
    section = text.sections.end() - 1;
  }
  InsertAfterLastLine(section->lines, cards);
}

QString PathReason(const QString& path, const QString& reason) {
  // Both texts go in with one call, so a percent sign and digit in the path are not filled with
  // the reason.
  return Tr(text::kSettingsPathReason).arg(path, reason);
}

}  // namespace

// The result can serve as `which` of SaveOptionsFile(). Cards are compared as a list, so a new
// order alone counts as a change.
unsigned ChangedOptions(const DialogOptions& before, const DialogOptions& after) {
  return (before.cameraData != after.cameraData ? kCameraDataKey : 0) |
         (before.utcOffset != after.utcOffset ? kUtcOffsetKey : 0) |
         (before.cards != after.cards ? kCardsKey : 0) |
         (before.update != after.update ? kUpdateKey : 0) |
         (before.eightBit != after.eightBit ? kBitpixKey : 0) |
         (before.watch != after.watch ? kWatchKey : 0);
}

QString OptionsFilePath() {
  // QSettings only supplies the place, on Unix usually ~/.config/orvane/orvane.ini; the contents
  // are read and written by the functions below.
  return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orvane"),
                   QStringLiteral("orvane"))
      .fileName();
}

KeptOptions ReadOptionsFile(const QString& path) {
  KeptOptions kept;
  auto problem = [&kept](int line, const QString& text) { kept.problems.push_back({line, text}); };
  QFile file(path);
  // A missing file is the normal first start: default options, no problem and no bad option.
  if (!file.exists()) return kept;
  kept.badOptions = kAllOptionKeys;  // until the file is read
  if (!file.open(QIODevice::ReadOnly)) {
    problem(0, Tr(text::kSettingsUnreadable).arg(file.errorString()));
    return kept;
  }
  if (file.size() > kLargestFile) {
    problem(0, Tr(text::kSettingsNotText).arg(Tr(text::kSettingsTooLarge)));
    return kept;
  }
  const QByteArray bytes = file.readAll();
  // readAll() cannot report a failure through its result, so a partly read file is noticed only
  // here.
  if (file.error() != QFileDevice::NoError) {
    problem(0, Tr(text::kSettingsUnreadable).arg(file.errorString()));
    return kept;
  }
  const SettingsText text = Split(bytes);
  if (!text.notSettings.isEmpty()) {
    problem(0, Tr(text::kSettingsNotText).arg(text.notSettings));
    return kept;
  }
  kept.badOptions = 0;

  DialogOptions& options = kept.options;
  // Remembers where each key was first given, over all [Options] sections, so that a repeat can
  // name that line.
  std::map<QString, int> firstLine;
  int oldCardsLine = 0;
  bool cardsSection = false;
  for (const Section& section : text.sections) {
    if (!section.top && section.name != kOptionsSection && section.name != kCardsSection) {
      // One problem for the whole section, not one for each of its lines. strayLines is set in
      // just the cases in which Merge() can comment lines out.
      problem(section.header.number, Tr(text::kSettingsUnknownSection).arg(section.name));
      kept.strayLines = true;
      continue;
    }
    for (const Line& line : section.lines) {
      const int number = line.number;
      if (line.kind == Line::Kind::kStray) {
        problem(number, Tr(text::kSettingsNotALine).arg(line.text.trimmed()));
        kept.strayLines = true;
      } else if (line.kind == Line::Kind::kCard) {
        options.cards << line.value;
        // cardLines runs parallel to options.cards, entry for entry; KeptOptionsProblems() finds a
        // card's line by the card's index.
        kept.cardLines.push_back(number);
        cardsSection = true;
      } else if (line.kind == Line::Kind::kValue && section.top) {
        problem(number, Tr(text::kSettingsOutsideSection).arg(line.name));
        kept.strayLines = true;
      } else if (line.kind == Line::Kind::kValue) {
        const QString& key = line.name;
        const QString& value = line.value;
        const unsigned bit = BitOf(key);
        if (bit == 0) {
          problem(number, Tr(text::kSettingsUnknownKey).arg(key));
          kept.strayLines = true;
          continue;
        }
        if (const auto first = firstLine.find(key); first != firstLine.end()) {
          // The first value stays in force, but the option is marked bad, since it is unclear
          // which line was meant.
          problem(number, Tr(text::kSettingsKeyAgain).arg(key).arg(first->second));
          kept.badOptions |= bit;
          continue;
        }
        firstLine[key] = number;
        auto onOff = [&](bool& option) {
          if (value == QLatin1String("true") || value == QLatin1String("false")) {
            option = value == QLatin1String("true");
          } else {
            // Anything but exactly "true" or "false" leaves the option at its default and marks it
            // bad.
            problem(number, Tr(text::kSettingsNotASwitch).arg(key, value));
            kept.badOptions |= bit;
          }
        };
        switch (bit) {
          case kCameraDataKey:
            onOff(options.cameraData);
            break;
          case kUpdateKey:
            onOff(options.update);
            break;
          case kWatchKey:
            onOff(options.watch);
            break;
          case kUtcOffsetKey:
            // Taken over unchecked; KeptOptionsProblems() has OptionProblems() judge the offset
            // and the cards.
            options.utcOffset = value;
            kept.utcOffsetLine = number;
            break;
          case kBitpixKey:
            if (value == QLatin1String("8") || value == QLatin1String("16")) {
              options.eightBit = value == QLatin1String("8");
            } else {
              problem(number, Tr(text::kSettingsNotABitpix).arg(key, value));
              kept.badOptions |= bit;
            }
            break;
          case kCardsKey: {
            oldCardsLine = number;
            QStringList cards;
            if (!ReadQuotedCards(value, cards)) {
              // Shown as it stands, to be corrected in the Options box.
              problem(number, Tr(text::kSettingsOldCards).arg(value));
              kept.badOptions |= kCardsKey;
              // Replaces whatever was read before the fault, so the whole value appears as one
              // card and nothing of it is lost.
              cards = QStringList{value};
            }
            for (const QString& card : cards) {
              options.cards << card;
              // All cards of the old key stand on one line and so share its number.
              kept.cardLines.push_back(number);
            }
            break;
          }
        }
      }
    }
  }
  // Cards in both forms are all kept, in the file's order, but marked bad. A [Cards] without a
  // card does not count as a second form.
  if (oldCardsLine != 0 && cardsSection) {
    problem(oldCardsLine, Tr(text::kSettingsCardsTwice));
    kept.badOptions |= kCardsKey;
  }
  std::stable_sort(
      kept.problems.begin(), kept.problems.end(),
      [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
  return kept;
}

QStringList KeptOptionsProblems(const KeptOptions& kept) {
  std::vector<SettingsProblem> problems = kept.problems;
  const bool wholeFile = !problems.empty() && problems.front().line == 0;
  if (!wholeFile) {
    // A line already named is not named again for the header rules.
    std::set<int> named;
    for (const SettingsProblem& problem : problems) named.insert(problem.line);
    for (const OptionProblem& refused : OptionProblems(kept.options)) {
      const int line = refused.card < 0 ? kept.utcOffsetLine : kept.cardLines[refused.card];
      // Only lines named by the reading are skipped. Two refused cards from one old `cards` line
      // are therefore both listed, but a value whose quotes could not be read is not reported
      // twice.
      if (named.count(line) != 0 && line != 0) continue;
      const QString what = refused.card < 0 ? QStringLiteral("utcOffset=") + kept.options.utcOffset
                                            : kept.options.cards[refused.card];
      problems.push_back({line, Tr(text::kSettingsRefused).arg(what, refused.why)});
    }
    std::stable_sort(
        problems.begin(), problems.end(),
        [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
  }
  QStringList lines;
  for (const SettingsProblem& problem : problems) {
    lines << (problem.line > 0 ? Tr(text::kSettingsLine).arg(problem.line).arg(problem.text)
                               : problem.text);
  }
  return lines;
}

QString SaveOptionsFile(const QString& path, const DialogOptions& options, unsigned which,
                        bool commentOutStrays) {
  // Returns an empty text on success, or else the reason for the user. On a first save the folder
  // may be missing; an existing one is no error.
  const QString folder = QFileInfo(path).absolutePath();
  std::error_code error;
  std::filesystem::create_directories(
      std::filesystem::path(folder.toStdU16String()), error);
  if (error) return PathReason(folder, QString::fromLocal8Bit(error.message()));

  // QLockFile says only that it failed; a new file in the folder tells why.
  const QString lockName = path + QStringLiteral(".lock");
  // Held until the function returns, so reading, merging and committing happen as one step for
  // other saves that take the same lock.
  QLockFile lock(lockName);
  if (!lock.tryLock(kLockWaitMilliseconds)) {
    if (lock.error() == QLockFile::LockFailedError) return Tr(text::kSettingsLocked).arg(lockName);
    // The probe writes to a temporary file beside the settings and is never committed, so the
    // settings stay as they are. The 512 bytes and the flush bring out a full disk, which opening
    // alone might not show.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) return PathReason(path, probe.errorString());
    probe.write(QByteArray(512, '\n'));
    if (!probe.flush()) return PathReason(path, probe.errorString());
    probe.cancelWriting();
    return Tr(text::kSettingsLockNotMade).arg(lockName);
  }

  // The file as it is now: another dialog may have saved since this one read it.
  QByteArray bytes;
  QFile current(path);
  if (current.exists()) {
    // A file that exists but cannot be read ends the save, as writing anyway would discard lines
    // nobody has seen.
    if (!current.open(QIODevice::ReadOnly)) return PathReason(path, current.errorString());
    if (current.size() <= kLargestFile) bytes = current.readAll();
    if (current.error() != QFileDevice::NoError) return PathReason(path, current.errorString());
    // A control character makes Split() refuse the text, so an oversized file takes the same path
    // as one that is no text.
    if (current.size() > kLargestFile) bytes = QByteArrayLiteral("\x01");  // no settings
  }
  SettingsText text = Split(bytes);
  if (!text.notSettings.isEmpty()) {
    // Nothing of such a file is kept. Since the new one starts empty, all options are written and
    // not just the changed ones.
    text = Split({});
    which = kAllOptionKeys;
  }
  Merge(text, options, which, commentOutStrays);
  const QByteArray out = Join(text).toUtf8();

  // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure on the way
  // leaves the old settings whole.
  QSaveFile save(path);
  if (!save.open(QIODevice::WriteOnly)) return PathReason(path, save.errorString());
  if (save.write(out) != out.size() || !save.commit()) return PathReason(path, save.errorString());
  return {};
}
