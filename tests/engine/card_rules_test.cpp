// The observer's own cards are written as typed or refused before anything
// is written: each refused card's would-be file is written here and shown to
// fitsverify, which must flag it; each accepted example must pass
// fitsverify. Blank COMMENT and HISTORY cards are written, not dropped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/fits_writer.h"
#include "convert/header_request.h"
#include "support/fits_reader.h"
#include "support/scratch_folder.h"

using namespace orvane;

namespace {

// Writes a small FITS file at `path` with `cards` after EXPOSURE.
void WriteWithCards(const std::string& path, const std::vector<HeaderCard>& cards) {
  // Three samples a pixel: 4 x 3 pixels take 12 * 3 = 36 values, all 100. The picture itself is of
  // no interest; it gives fitsverify a valid two-axis image to hold the cards against.
  RgbImage image = RgbImage::Allocate(4, 3);
  // An ASSERT in a helper ends the helper only. The calling test is marked as failed but runs on
  // to its own checks of the file.
  ASSERT_FALSE(image.empty());
  std::fill(image.pixels(), image.pixels() + image.pixelCount() * 3, 100);
  // Only the cards are set. Everything else keeps its default, EXPOSURE included, so what
  // fitsverify says differs from row to row through the cards alone.
  HeaderAdditions header;
  header.cards = cards;
  FitsWriter writer;
  // The writer has to take cards that ApplyHeaderRequest refuses: if it applied the same rules,
  // the files of the refused rows could not be made. One channel is enough, as the cards are what
  // is tested.
  const std::optional<WriteFailure> failure = writer.Write(image, kRed, path, header);
  ASSERT_FALSE(failure) << failure->operation << ": " << failure->why;
}

// The text for SCOPED_TRACE, so that a failure inside a loop over a table names the row it came
// from.
std::string Joined(const std::vector<std::string>& cards) {
  return ::testing::PrintToString(cards);
}

// One request that must be refused, and the one problem that must be reported for it, even where
// several cards are at fault together.
struct Refusal {
  std::vector<std::string> cards;
  // An index into `cards`, counted from 0. Where cards are missing it still points at one that was
  // given: for CTYPE1, CRVAL1, CRPIX1 and CDELT2 it is 1, the CRVAL1 card, although the reason
  // lists CTYPE2, CRPIX2 and CRVAL2.
  std::size_t card;  // the card named
  // Compared whole, so a change to the wording of a rule has to be made in this table too.
  std::string why;
};

// Cards whose file fitsverify fails or warns on: each is refused, naming the
// card and why.
const Refusal kFlagged[] = {
    {{"EQUINOX='J2000'"}, 0, "EQUINOX must be a number"},
    {{"EQUINOX=T"}, 0, "EQUINOX must be a number"},
    {{"DATAMAX=max"}, 0, "DATAMAX must be a number"},
    {{"MJD-OBS=x"}, 0, "MJD-OBS must be a number"},
    {{"LONPOLEA=x"}, 0, "LONPOLEA must be a number"},
    {{"DATE=yesterday"},
     0,
     "DATE must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the second "
     "may follow)"},
    {{"DATE-OBS=5"},
     0,
     "DATE-OBS must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the "
     "second may follow)"},
    {{"DATE-OBS=2024-02-30"},
     0,
     "DATE-OBS must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the "
     "second may follow)"},
    {{"DATE-END=2024-03-09 21:14:05"},
     0,
     "DATE-END must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the "
     "second may follow)"},
    {{"DATEREF=2024-03-09T24:00:00"},
     0,
     "DATEREF must be a date, written 2024-03-09 or 2024-03-09T21:14:05 (a fraction of the "
     "second may follow)"},
    {{"TELESCOP=42"}, 0, "TELESCOP must be text; quotes make a number, T or F text"},
    {{"ORIGIN=T"}, 0, "ORIGIN must be text; quotes make a number, T or F text"},
    {{"BUNIT=3"}, 0, "BUNIT must be text; quotes make a number, T or F text"},
    {{"OBJECT=1.5"}, 0, "OBJECT must be text; quotes make a number, T or F text"},
    {{"EXTNAME=1"}, 0, "EXTNAME must be text; quotes make a number, T or F text"},
    {{"EXTVER=1.5"}, 0, "EXTVER must be an integer"},
    {{"RADESYS=J2000"}, 0, "RADESYS must be one of ICRS, FK5, FK4, FK4-NO-E or GAPPT"},
    {{"RADESYS=icrs"}, 0, "RADESYS must be one of ICRS, FK5, FK4, FK4-NO-E or GAPPT"},
    {{"SPECSYS=topocent"},
     0,
     "SPECSYS must be one of TOPOCENT, GEOCENTR, BARYCENT, HELIOCEN, LSRK, LSRD, GALACTOC, "
     "LOCALGRP, CMBDIPOL or SOURCE"},
    {{"EPOCH=2000"}, 0, "EPOCH is deprecated in FITS; give EQUINOX"},
    {{"BLOCKED=T"}, 0, "BLOCKED is deprecated in FITS"},
    {{"CHECKSUM=hcHjjc9ghcEghc9g"},
     0,
     "CHECKSUM would not match the file: it is a checksum of the file's header and data"},
    {{"DATASUM=0"}, 0, "DATASUM would not match the file: it is a checksum of the file's data"},
    {{"XTENSION=IMAGE"}, 0, "XTENSION would change what the FITS file is"},
    {{"PCOUNT=0"}, 0, "PCOUNT would change what the FITS file is"},
    {{"CONTINUE=x"}, 0, "CONTINUE would change what the FITS file is"},
    {{"TFIELDS=1"}, 0, "TFIELDS belongs to a FITS table, and these files hold an image"},
    {{"TFORM1=1J"}, 0, "TFORM1 belongs to a FITS table, and these files hold an image"},
    {{"TCTYP1=RA---TAN"}, 0, "TCTYP1 belongs to a FITS table, and these files hold an image"},
    {{"PTYPE1=UU"}, 0, "PTYPE1 belongs to random groups, and these files hold an image"},
    // The world coordinate cards, one by one and together.
    {{"CRPIX1='a'"}, 0, "CRPIX1 must be a number"},
    {{"CTYPE1=5"}, 0, "CTYPE1 must be text; quotes make a number, T or F text"},
    {{"CTYPE1A=5"}, 0, "CTYPE1A must be text; quotes make a number, T or F text"},
    {{"PC1_2=x"}, 0, "PC1_2 must be a number"},
    {{"PS1_0=1"}, 0, "PS1_0 must be text; quotes make a number, T or F text"},
    {{"WCSAXES=2.0"}, 0, "WCSAXES must be an integer"},
    {{"CDELT1=0"}, 0, "CDELT1 must be a number other than 0"},
    {{"CRDER1=-1"}, 0, "CRDER1 must be a number, 0 or more"},
    {{"CTYPE3=FREQ"}, 0, "CTYPE3 names axis 3, and these files have 2 axes"},
    {{"CTYPE0=FREQ"}, 0, "CTYPE0 names axis 0; axes are numbered from 1"},
    {{"PC1_3=0"}, 0, "PC1_3 names axis 3, and these files have 2 axes"},
    {{"CUNIT3A=deg"}, 0, "CUNIT3A names axis 3, and these files have 2 axes"},
    {{"OBJECT=M 31", "WCSAXES=1", "CTYPE1=RA---TAN", "CRPIX1=1", "CRVAL1=0", "CTYPE2=DEC--TAN"},
     5,
     "CTYPE2 names axis 2, and WCSAXES gives 1"},
    {{"CTYPE1=RA---TAN", "CTYPE2=DEC--TAN", "WCSAXES=2", "CRPIX1=1", "CRPIX2=1", "CRVAL1=0",
      "CRVAL2=0"},
     2,
     "WCSAXES must come before the other world coordinate cards, and CTYPE1 is given before it"},
    {{"PC1_1=1", "CD1_1=1"},
     1,
     "CD1_1 and PC1_1 exclude each other: a coordinate system takes the PCi_j or the CDi_j "
     "cards, not both"},
    {{"CRPIX1=3000.5"},
     0,
     "a world coordinate system needs CTYPEn, CRPIXn and CRVALn for axis 1, and CTYPE1 and "
     "CRVAL1 are missing"},
    {{"CTYPE1=RA---TAN", "CRVAL1=10.68", "CRPIX1=3000.5", "CDELT2=0.0003"},
     1,
     "a world coordinate system needs CTYPEn, CRPIXn and CRVALn for every axis n from 1 to 2, "
     "and CTYPE2, CRPIX2 and CRVAL2 are missing"},
    {{"WCSAXES=2"},
     0,
     "a world coordinate system needs CTYPEn, CRPIXn and CRVALn for every axis n from 1 to 2, "
     "and CTYPE1, CRPIX1, CRVAL1, CTYPE2, CRPIX2 and CRVAL2 are missing"},
};

// Cards a file may hold: accepted, and fitsverify passes the file.
const std::vector<std::string> kAccepted[] = {
    {"EQUINOX=2000", "DATAMAX=65535", "DATAMIN=0.5", "MJD-OBS=60378.88478", "EXTVER=2"},
    {"DATE=2024-03-09", "DATE-OBS=2024-03-09T21:14:05.120", "DATE-END='2024-03-09T21:14:35  '",
     "DATE-AVG=09/03/24", "DATE-BEG=2016-12-31T23:59:60"},
    {"TELESCOP='42'", "OBJECT='T'", "ORIGIN=", "OBSERVER='M. Messier'", "BUNIT=adu",
     "EXTNAME=LIGHT"},
    {"RADESYS=ICRS", "RADECSYS=FK5", "SPECSYS=TOPOCENT", "SSYSOBS='BARYCENT '"},
    // A whole world coordinate system, as a plate solver writes one, and a
    // second one.
    {"WCSAXES=2",       "CTYPE1=RA---TAN",   "CTYPE2=DEC--TAN", "CRPIX1=3000.5",
     "CRPIX2=2000.5",   "CRVAL1=10.6847083", "CRVAL2=41.26875", "CDELT1=-0.000305",
     "CDELT2=0.000305", "CUNIT1=deg",        "CUNIT2=deg",      "PC1_1=1",
     "PC1_2=0",         "PC2_1=0",           "PC2_2=1",         "LONPOLE=180",
     "CRDER1=0",        "CSYER1=0.0001",     "CTYPE1A=X",       "CRPIX1A=1",
     "CRVAL1A=0",       "CDELT1A=2.5",       "PV1_1=0",         "CNAME1='Right ascension'"},
    {"CD1_1=-0.000305", "CD1_2=0", "CD2_1=0", "CD2_2=0.000305"},
    {"WCSAXES=3", "CTYPE1=RA---TAN", "CTYPE2=DEC--TAN", "CTYPE3=FREQ", "CRPIX1=1", "CRPIX2=1",
     "CRPIX3=1", "CRVAL1=0", "CRVAL2=0", "CRVAL3=1.4E9"},
    // Keywords of no reserved meaning, however they begin.
    {"XDATE=yesterday", "TUNITS=adu", "CTYPE=x", "PC11=x", "TDIM=x", "EQUINOXA=J2000",
     "OBSGEO-B=47.25", "INHERIT=T", "TIMESYS=UTC"},
    {"SERIAL=9223372036854775807", "LOWEST=-9223372036854775808", "BIG=1.5E+308", "TINY=2.3E-308",
     "GAIN=1.23456789012345", "NEGZERO=-0.0", "LONG=1.000000000000000000000"},
    {"COMMENT=", "HISTORY=", "COMMENT=after the blank one", "NOTE=", "HISTORY=   "},
};

// Holds the rules to fitsverify from one side: a row fails if its cards are taken, and also if
// they are refused although fitsverify has nothing against the file. A rule stricter than
// fitsverify therefore has no place in kFlagged.
TEST(CardRules, RefusedCardsAreThoseFitsverifyFlags) {
  // Half of each row rests on the verdict of fitsverify, so without it the test is reported as
  // skipped, not as passed.
  if (!FitsVerifyRuns()) GTEST_SKIP() << "fitsverify does not run here";
  ScratchFolder scratch;
  // Counts on over all rows, giving each its own file: refused1.fit, refused2.fit and so on.
  int n = 0;
  for (const Refusal& c : kFlagged) {
    SCOPED_TRACE(Joined(c.cards));
    HeaderRequest request;
    request.cards = c.cards;
    // Made anew for each row, so that nothing set by one request can reach the next.
    ConversionOptions options;
    const std::optional<HeaderRequestProblem> problem =
        ApplyHeaderRequest(request, "orvane-convert", options);
    // The lines below read through `problem`, so a row that is not refused ends the test here. The
    // EXPECTs after it let the remaining rows run.
    ASSERT_TRUE(problem);
    // `card` is an index into the request's cards, so the problem must first be one about a card.
    EXPECT_EQ(problem->item, HeaderRequestProblem::Item::kCard);
    EXPECT_EQ(problem->card, c.card);
    EXPECT_EQ(problem->why, c.why);

    // The file the cards would make, had they been taken.
    std::vector<HeaderCard> cards;
    // A refused request leaves no cards to write, so each argument is read again on its own.
    // ReadCardArgument must take every argument in the table: it reads a card's form, while the
    // rules on keywords, values and combinations come later. An argument that cannot even be read
    // does not belong in kFlagged.
    for (const std::string& argument : c.cards) {
      HeaderCard card;
      std::string why;
      ASSERT_TRUE(ReadCardArgument(argument, card, why)) << argument << ": " << why;
      cards.push_back(card);
    }
    const std::string path = scratch / ("refused" + std::to_string(++n) + ".fit");
    WriteWithCards(path, cards);
    std::string report;
    // The failure here is a file that passes, so the message says just that and leaves the report
    // out.
    EXPECT_FALSE(FitsVerifyClean(path, &report)) << "fitsverify passes it";
  }
}

// The other side of the rules: what the request accepts must satisfy fitsverify and must also
// arrive in the file unchanged in number and order.
TEST(CardRules, AcceptedCardsPassFitsverify) {
  ScratchFolder scratch;
  int n = 0;
  for (const std::vector<std::string>& accepted : kAccepted) {
    SCOPED_TRACE(Joined(accepted));
    HeaderRequest request;
    request.cards = accepted;
    ConversionOptions options;
    const std::optional<HeaderRequestProblem> problem =
        ApplyHeaderRequest(request, "orvane-convert", options);
    // The message is put together only when the assertion fails, that is when `problem` holds a
    // value, so reading through it here is sound.
    ASSERT_FALSE(problem) << accepted[problem->card] << ": " << problem->why;
    // One card for each argument, those with nothing after the "=" included: the last row must
    // give five cards, not just the one with text.
    ASSERT_EQ(options.cards.size(), accepted.size());
    const std::string path = scratch / ("accepted" + std::to_string(++n) + ".fit");
    // Writes the cards that the request itself produced, so the path from argument to file is the
    // one a conversion takes.
    WriteWithCards(path, options.cards);
    std::string report;
    EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
    // Every card is in the file, in the order given, after EXPOSURE.
    const FitsContents contents = ReadFits(path);
    ASSERT_TRUE(contents.ok) << contents.error;
    std::vector<std::string> keys = CardKeywords(contents);
    // Drops the keywords up to and including EXPOSURE, leaving those of the request. The + 1 steps
    // over EXPOSURE itself and relies on the writer having put it in the file.
    keys.erase(keys.begin(), std::find(keys.begin(), keys.end(), "EXPOSURE") + 1);
    // Compared as ordered lists because keywords may repeat: the last row must read back as
    // COMMENT, HISTORY, COMMENT, NOTE, HISTORY. The keys come from the cards, as the arguments
    // still carry their "=" and value.
    std::vector<std::string> expected;
    for (const HeaderCard& card : options.cards) expected.push_back(card.key);
    EXPECT_EQ(keys, expected);
  }
}

// COMMENT= and HISTORY= are cards of their keyword and blanks, where they
// were given, in the files and in the cards a dry run lists.
TEST(CardRules, BlankCommentAndHistoryAreWritten) {
  HeaderRequest request;
  // A card with a value stands between the blank ones to show that they keep their places, and the
  // last argument shows that blanks alone count the same as nothing.
  request.cards = {"COMMENT=", "OBJECT=M 31", "HISTORY=", "COMMENT=  "};
  ConversionOptions options;
  // An empty result means that the request was accepted.
  ASSERT_FALSE(ApplyHeaderRequest(request, "orvane-convert", options));
  HeaderAdditions header;
  header.cards = options.cards;
  // The list is made without a file. A blank COMMENT or HISTORY is the bare keyword, with no "="
  // and no quotes, while the text M 31 is padded from 4 to 8 characters inside its quotes.
  EXPECT_EQ(HeaderCardImages(header),
            (std::vector<std::string>{"EXPOSURE=                 1500 / Total Exposure Time",
                                      "COMMENT", "OBJECT  = 'M 31    '", "HISTORY", "COMMENT"}));

  ScratchFolder scratch;
  const std::string path = scratch / "blank.fit";
  WriteWithCards(path, options.cards);
  const FitsContents contents = ReadFits(path);
  ASSERT_TRUE(contents.ok) << contents.error;
  // Looked up by name, so the test does not depend on how many cards the writer puts before
  // EXPOSURE.
  const auto exposure =
      std::find_if(contents.cards.begin(), contents.cards.end(),
                   [](const std::string& card) { return card.starts_with("EXPOSURE"); });
  // Needed before the next line, which steps one past the card found.
  ASSERT_NE(exposure, contents.cards.end());
  const std::vector<std::string> after(exposure + 1, contents.cards.end());
  // As CFITSIO reads them back: without their trailing blanks.
  ASSERT_GE(after.size(), 4U);
  EXPECT_EQ(after[0], "COMMENT");
  // The first 20 characters are 8 of keyword, 2 for "= " and 10 of quoted text. Whatever follows
  // the value on the card is left out of the comparison.
  EXPECT_EQ(after[1].substr(0, 20), "OBJECT  = 'M 31    '");
  EXPECT_EQ(after[2], "HISTORY");
  EXPECT_EQ(after[3], "COMMENT");
  std::string report;
  EXPECT_TRUE(FitsVerifyClean(path, &report)) << report;
}

}  // namespace
