// The dialog program's texts and icon: every caption, label and message a
// person reads in its windows, in one place.
#pragma once

#include <QIcon>
#include <QString>

namespace text {

// The conversion dialog.
extern const char* const kDialogTitle;
extern const char* const kOk;
extern const char* const kCancel;
extern const char* const kJpegFileLabel;
extern const char* const kFitsPathLabel;
extern const char* const kBrowse;
extern const char* const kPrefixLabel;
extern const char* const kAboutButton;
extern const char* const kCopyrightsButton;
extern const char* const kOptionsButton;
/// What Browse puts in the FITS path and the prefix.
extern const char* const kDefaultFitsPath;
extern const char* const kDefaultPrefix;
/// The items of the window menu (right click, Alt+Space).
extern const char* const kMoveItem;
extern const char* const kCloseItem;
extern const char* const kAboutItem;
/// The file-open box's filter and what it starts with.
extern const char* const kJpegFilter;
extern const char* const kJpegSuffix;
extern const char* const kJpegPattern;
/// The image field names no file, or the channel folders cannot be made:
/// "%1" is the image field, "%2" the FITS path.
extern const char* const kUnusableFileOrFolder;
/// A prefix that cannot be used: "%1" is the prefix, "%2" why.
extern const char* const kUnusablePrefix;
/// The options kept in the settings file do not pass the rules: "%1" is the
/// file, "%2" the setting and why.
extern const char* const kUnusableStoredOptions;
/// The settings file could not be written: "%1" is the file.
extern const char* const kOptionsNotKept;
/// F1: the caption after the program's name, and the text.
extern const char* const kHelpCaptionSuffix;
extern const char* const kHelp;

// The About box.
extern const char* const kAboutTitle;
extern const char* const kVersionLine;
extern const char* const kCopyrightLine;
extern const char* const kCreditLine;
extern const char* const kSeeCopyrights;

// The Copyrights box, from top to bottom on the screen.
extern const char* const kCopyrightsTitle;
extern const char* const kLicenceCopyright;
extern const char* const kLicenceGrant;
extern const char* const kLicenceConditions12;
extern const char* const kLicenceCondition3;
extern const char* const kLicenceWarrantyStart;
extern const char* const kLicenceWarrantyEnd;

// The progress window of a run.
extern const char* const kProgressTitle;
extern const char* const kListingFiles;
/// "%1": the number of files.
extern const char* const kFilesToConvert;
extern const char* const kNoFilesToConvert;
/// "%1" of "%2".
extern const char* const kConvertingFile;
extern const char* const kStopping;

// The summary box at the end of a run.
extern const char* const kOpenFolder;
/// The summary line's ending for a run that Cancel stopped (the others are
/// the command line's).
extern const char* const kRunStopped;
/// After the summary line of a run with camera data: photos without DATE-OBS
/// for want of an offset from UTC; "%1" is their number (more than one).
extern const char* const kOnePhotoWithoutUtcOffset;
extern const char* const kPhotosWithoutUtcOffset;

// The Options box (translated in the context "OptionsDialog").
extern const char* const kOptionsTitle;
extern const char* const kCameraDataBox;
extern const char* const kUtcOffsetLabel;
extern const char* const kUtcOffsetPlaceholder;
extern const char* const kCardsLabel;
extern const char* const kCardsPlaceholder;
extern const char* const kUpdateBox;
extern const char* const kEightBitBox;
/// A card refused: "%1" is its line in the field (from 1), "%2" the line, "%3" why.
extern const char* const kCardProblem;
/// The offset refused: "%1" is the offset as typed, "%2" why.
extern const char* const kUtcOffsetProblem;

}  // namespace text

/// The program's icon, in 16 x 16 and 32 x 32 pixels.
QIcon ProgramIcon();

/// One of the texts (UTF-8) as a QString.
inline QString Text(const char* text) { return QString::fromUtf8(text); }
