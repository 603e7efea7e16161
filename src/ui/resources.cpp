/*
 * Defines the user-interface texts as plain C strings and builds the program icon from two XPM
 * images. The strings are UTF-8, and the windows turn them into QString before use, filling %1, %2
 * and so on with QString::arg. The texts wrapped in QT_TRANSLATE_NOOP are only marked for
 * translation: the constants still hold the English source text, which has to be looked up when it
 * is shown. A const at namespace scope is local to its file by default, so a new text also needs
 * an extern declaration in the header.
 */
#include "ui/resources.h"

#include <QPixmap>
#include <QtGlobal>

#include "icons/orvane_16.xpm"
#include "icons/orvane_32.xpm"

namespace text {

// The version stands in two separate literals, here and in kVersionLine, so a new version number
// has to be written in both.
const char* const kDialogTitle = "Orvane V 1.0";
const char* const kOk = "OK";
const char* const kCancel = "Cancel";
const char* const kJpegFileLabel = "First JPEG  Image To Process:";
const char* const kFitsPathLabel = "FITS LRGB Files Path:";
const char* const kBrowse = "Browse...";
const char* const kPrefixLabel = "FITS Files Prefix:";
const char* const kAboutButton = "A";
const char* const kCopyrightsButton = "C";
const char* const kOptionsButton = "&Options...";
const char* const kDefaultFitsPath = "./FITS";
const char* const kDefaultPrefix = "F_";
const char* const kMoveItem = "&Move";
const char* const kCloseItem = "&Close";
const char* const kAboutItem = "&About Orvane...";
// The filter, the suffix and the pattern spell the same extension in three forms; a change to one
// has to be made in the others, and in kHelp, which names .jpg too.
const char* const kJpegFilter = "JPEG Files (*.jpg)";
const char* const kJpegSuffix = "jpg";
const char* const kJpegPattern = "*.jpg";

// One message serves both a file that is not there and folders that could
// not be made, so it names both and says what each must allow.
const char* const kUnusableFileOrFolder =
    "Please check the image file and the output folder.\n"
    "\n"
    "Image file: %1\n"
    "Output folder: %2\n"
    "\n"
    "The image file must exist and be readable, and the output folder must be "
    "a place where new folders can be made.";
// The prefix goes into %1 and the reason into %2. With chained arg calls, a prefix that itself
// contains "%2" would have that part replaced by the second call; a single arg(prefix, reason)
// call fills both places in one pass.
const char* const kUnusablePrefix = "FITS files prefix \"%1\": %2";
const char* const kUnusableStoredOptions =
    "The options kept in %1 cannot be used:\n"
    "\n"
    "%2\n"
    "\n"
    "Nothing was converted. Options... shows them: correct them there and press OK.";
const char* const kOptionsNotKept =
    "The options could not be saved in %1:\n"
    "\n"
    "%2\n"
    "\n"
    "They hold until the program ends.";

// The leading space parts the suffix from the caption it is appended to.
const char* const kHelpCaptionSuffix = " Help";
// The compiler joins adjacent literals with nothing between them, so a piece that breaks off
// inside a sentence must end in a space, or two words run together. A lone "\n" piece makes the
// blank line between paragraphs.
const char* const kHelp =
    "To convert a series of photographs:\n"
    "\n"
    "1. Click Browse... and pick the first JPEG image of the series. Every .jpg file "
    "in its folder will be converted.\n"
    "2. Check the FITS path (by default the folder FITS beside the images) and the "
    "prefix put in front of every file name.\n"
    "3. Click OK. Each image becomes four FITS files, one in each of the folders L, "
    "R, G and B below the FITS path. When the conversion is over, a box says how many "
    "files were converted and where they went; Open Folder shows them.\n"
    "\n"
    "Options... adds each photo's camera data and cards of your own to the FITS headers, "
    "converts only the photos whose FITS files are not up to date, or writes 8-bit samples. "
    "The options are kept for the next start.\n"
    "\n"
    "A shows the About box, C the copyright notice.";

const char* const kAboutTitle = "About Orvane";
const char* const kVersionLine = "Orvane V 1.0";
const char* const kCopyrightLine =
    "(C) 2026 Orvane Project. By the Orvane team: orvane@example.org";
const char* const kCreditLine =
    "JPEG library 6a+ by the Independent JPEG Group; CFITSIO 2.4+ by NASA HEASARC.";
const char* const kSeeCopyrights = "See Copyrights for more details.";

// A heading shares its text with the text after it.
const char* const kCopyrightsTitle = "Copyrights";
const char* const kLicenceCopyright =
    "COPYRIGHT\n"
    "Orvane is copyright (C) 2026 Orvane Project, written by the Orvane team.";
const char* const kLicenceGrant =
    "All rights reserved, except as follows. Anyone may use and distribute this software "
    "without fee, for amateur image processing, under these three conditions:";
const char* const kLicenceConditions12 =
    "1. This notice goes with the software, unaltered.\n"
    "2. Changes to any of its files are marked in the documentation that goes with it.";
const char* const kLicenceCondition3 =
    "3. The software is used only by a user who takes full responsibility for the "
    "consequences of its use; its authors are liable for none of them.";
const char* const kLicenceWarrantyStart =
    "NO WARRANTY\n"
    "The authors make no warranty or representation, express or implied, with respect to";
const char* const kLicenceWarrantyEnd =
    "this software or its fitness for a purpose. The software is provided without warranty "
    "of any kind, and its user bears the whole risk as to its quality and accuracy.";

const char* const kProgressTitle = "Converting";
const char* const kListingFiles = "Listing the JPEG files...";
const char* const kFilesToConvert = "%1 JPEG files to convert";
const char* const kNoFilesToConvert = "No JPEG files to convert";
// Each arg call fills the lowest-numbered place left, so the index has to come before the total:
// arg(3).arg(12) gives "Converting file 3 of 12".
const char* const kConvertingFile = "Converting file %1 of %2";
const char* const kStopping = "Stopping after the files under way...";

const char* const kOpenFolder = "Open Folder";
// Starts with a semicolon because it continues a sentence and cannot stand alone.
const char* const kRunStopped = "; the run was stopped";
// The command line's closing note, naming the Options box instead of --utc-offset.
const char* const kOnePhotoWithoutUtcOffset =
    "1 photo has no DATE-OBS: the camera data gives the local time of the camera clock but not "
    "its offset from UTC. Set the camera clock's offset in Options... (+00:00 for a camera set "
    "to UTC).";
// The singular has a text of its own without %1; this one takes the count. DATE-OBS is meant in
// UTC, hence the need for the offset: a camera clock at 22:15 with the offset +02:00 means 20:15
// UTC.
const char* const kPhotosWithoutUtcOffset =
    "%1 photos have no DATE-OBS: the camera data gives the local time of the camera clock but "
    "not its offset from UTC. Set the camera clock's offset in Options... (+00:00 for a camera "
    "set to UTC).";

// The first macro argument is the translation context. A lookup finds a translation only with the
// same context and exactly the same source text, so rewording a string here also detaches its
// existing translations.
const char* const kOptionsTitle = QT_TRANSLATE_NOOP("OptionsDialog", "Options");
const char* const kCameraDataBox = QT_TRANSLATE_NOOP(
    "OptionsDialog",
    "&Camera data from each photo: time (UTC), exposure, ISO, camera, focal length");
const char* const kUtcOffsetLabel =
    QT_TRANSLATE_NOOP("OptionsDialog", "Camera clock's offset from &UTC:");
// The plus-minus sign takes two bytes in UTF-8, so this text must be decoded as UTF-8; read as
// Latin-1 it would show a stray character in front of the sign.
const char* const kUtcOffsetPlaceholder = QT_TRANSLATE_NOOP(
    "OptionsDialog", "±HH:MM; empty: only photos that state their zone get DATE-OBS");
const char* const kCardsLabel =
    QT_TRANSLATE_NOOP("OptionsDialog", "Own &header cards, one KEY=VALUE a line:");
// The line break makes this two sample cards, matching the label's rule of one KEY=VALUE a line.
// The samples also show that a value may contain spaces and a slash without quotes.
const char* const kCardsPlaceholder =
    QT_TRANSLATE_NOOP("OptionsDialog", "TELESCOP=150/750 Newtonian\nOBJECT=M 31");
const char* const kUpdateBox =
    QT_TRANSLATE_NOOP("OptionsDialog", "&Skip photos whose FITS files are up to date");
const char* const kEightBitBox =
    QT_TRANSLATE_NOOP("OptionsDialog", "&8-bit samples (half the size; values unchanged)");
const char* const kCardProblem = QT_TRANSLATE_NOOP("OptionsDialog", "Line %1: \"%2\": %3");
const char* const kUtcOffsetProblem =
    QT_TRANSLATE_NOOP("OptionsDialog", "Camera clock's offset \"%1\": %2");
const char* const kWrittenByProgram =
    QT_TRANSLATE_NOOP("OptionsDialog", "%1 is written into every FITS file by Orvane itself");
const char* const kWrittenFromCameraData = QT_TRANSLATE_NOOP(
    "OptionsDialog", "%1 is written from each photo's camera data while \"%2\" is checked");

const char* const kSettingsLine = QT_TRANSLATE_NOOP("OptionsFile", "Line %1: %2");
const char* const kSettingsUnreadable =
    QT_TRANSLATE_NOOP("OptionsFile", "The file cannot be read: %1.");
const char* const kSettingsNotText =
    QT_TRANSLATE_NOOP("OptionsFile", "The file holds no settings: %1.");
// A clause with no capital and no full stop, so that it can fill the %1 of a sentence such as
// kSettingsNotText: "The file holds no settings: it is larger than 1 MB." The limit is written out
// in words, so it has to follow any change of the real one.
const char* const kSettingsTooLarge = QT_TRANSLATE_NOOP("OptionsFile", "it is larger than 1 MB");
const char* const kSettingsNotUtf8 = QT_TRANSLATE_NOOP("OptionsFile", "it is not UTF-8 text");
const char* const kSettingsControlCharacter =
    QT_TRANSLATE_NOOP("OptionsFile", "it is not text (line %1 holds a control character)");
const char* const kSettingsNotALine =
    QT_TRANSLATE_NOOP("OptionsFile", "\"%1\" is neither KEY=VALUE, a [section] nor a comment");
const char* const kSettingsUnknownSection = QT_TRANSLATE_NOOP(
    "OptionsFile", "[%1] is no section of the options; they are [Options] and [Cards]");
const char* const kSettingsOutsideSection =
    QT_TRANSLATE_NOOP("OptionsFile", "%1 stands outside the sections [Options] and [Cards]");
// The option names are spelled out in the text, so adding or renaming an option means changing
// this message and its translations as well.
const char* const kSettingsUnknownKey = QT_TRANSLATE_NOOP(
    "OptionsFile",
    "%1 is no option; the options are bitpix, cameraData, update and utcOffset, and the "
    "cards one a line below [Cards]");
const char* const kSettingsKeyAgain =
    QT_TRANSLATE_NOOP("OptionsFile", "%1 is given again; line %2 gives it first, and counts");
const char* const kSettingsNotASwitch =
    QT_TRANSLATE_NOOP("OptionsFile", "%1=%2: a switch is true or false");
const char* const kSettingsNotABitpix = QT_TRANSLATE_NOOP(
    "OptionsFile", "%1=%2: the sample format is 8 (bytes) or 16 (unsigned 16-bit values)");
const char* const kSettingsOldCards = QT_TRANSLATE_NOOP(
    "OptionsFile",
    "cards=%1: not a list of cards in double quotes; write each card on a line of its own "
    "below [Cards]");
const char* const kSettingsCardsTwice = QT_TRANSLATE_NOOP(
    "OptionsFile", "cards= is given beside the section [Cards]; keep the cards below [Cards]");
// This text and the next are equal and share a context, so they also share one translation; giving
// them different wording in another language would need a disambiguation.
const char* const kSettingsRefused = QT_TRANSLATE_NOOP("OptionsFile", "%1: %2");
const char* const kSettingsPathReason = QT_TRANSLATE_NOOP("OptionsFile", "%1: %2");
const char* const kSettingsLocked = QT_TRANSLATE_NOOP(
    "OptionsFile", "another program holds the lock file %1 and did not let go of it in 10 s");
const char* const kSettingsLockNotMade =
    QT_TRANSLATE_NOOP("OptionsFile", "the lock file %1 cannot be made");

}  // namespace text

// QPixmap needs a running QGuiApplication, so this cannot be called from a static initialiser. The
// icon is built anew on each call and returned by value. With two sizes in it, QIcon can pick the
// better match for a request, and it does not scale a pixmap up beyond the size it has.
QIcon ProgramIcon() {
  QIcon icon;
  icon.addPixmap(QPixmap(orvane_16_xpm));
  icon.addPixmap(QPixmap(orvane_32_xpm));
  return icon;
}
