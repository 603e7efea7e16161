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
/// file, "%2" what is wrong, one a line.
extern const char* const kUnusableStoredOptions;
/// The settings file could not be written: "%1" is the file, "%2" why.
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
/// Why a card is refused whose key the program writes: "%1" is the key; in
/// the second, "%2" is the camera data's check box as it reads up to its colon.
extern const char* const kWrittenByProgram;
extern const char* const kWrittenFromCameraData;

// What is wrong in the settings file, each line of it named (translated in
// the context "OptionsFile").
/// "%1" is the line's number, "%2" what is wrong with it.
extern const char* const kSettingsLine;
/// The file as a whole: "%1" is the system's reason.
extern const char* const kSettingsUnreadable;
/// The file as a whole is no settings file: "%1" says why.
extern const char* const kSettingsNotText;
extern const char* const kSettingsTooLarge;
extern const char* const kSettingsNotUtf8;
/// "%1" is the number of the line that holds a control character.
extern const char* const kSettingsControlCharacter;
/// "%1" is the line.
extern const char* const kSettingsNotALine;
/// "%1" is the section's name.
extern const char* const kSettingsUnknownSection;
/// "%1" is the key.
extern const char* const kSettingsOutsideSection;
extern const char* const kSettingsUnknownKey;
/// "%1" is the key, "%2" the line that gave it first.
extern const char* const kSettingsKeyAgain;
/// "%1" is the key, "%2" the value.
extern const char* const kSettingsNotASwitch;
extern const char* const kSettingsNotABitpix;
/// "%1" is the value of the cards of an earlier version that is not a list of quoted cards.
extern const char* const kSettingsOldCards;
extern const char* const kSettingsCardsTwice;
/// A value the header rules refuse: "%1" is the key and value or the card,
/// "%2" why.
extern const char* const kSettingsRefused;
/// Why the file was not saved: "%1" is the file or folder, "%2" the system's reason.
extern const char* const kSettingsPathReason;
/// "%1" is the lock file.
extern const char* const kSettingsLocked;
extern const char* const kSettingsLockNotMade;

}  // namespace text

/// The program's icon, in 16 x 16 and 32 x 32 pixels.
QIcon ProgramIcon();

/// One of the texts (UTF-8) as a QString.
inline QString Text(const char* text) { return QString::fromUtf8(text); }
