// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The rights block (creator, credit, licensor, terms, Data Mining) and the GPS strip: what the
// save path leaves in JPEG, TIFF and PNG files, as exiv2 and exiftool read it, and what
// ReadMetadata makes of files other tools wrote.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "imagelib/IOParams.h"
#include "imagelib/Image.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Metadata.h"
#include "tests/support/TestUtil.h"

namespace {

using TRights = TIOParams::TRights;

// Raw XMP is searched for this declaration to prove that the prefix plus is bound to the PLUS
// namespace itself, which exiv2's and exiftool's parsed listings do not show.
const char* const kPlusNamespaceDecl = "xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\"";

// The values fill the members in TRights' order (creator, credit, web statement, licensor,
// licensor URL, usage terms, data mining token), the order in which the field checks below pair
// them. The last is a token, written as its vocabulary URI.
TRights FullRights() {
  return {"Jörg Grüner",
          "Bildagentur Nordlicht",
          "https://nordlicht.example/rights",
          "Nordlicht Lizenz GmbH",
          "https://nordlicht.example/licence",
          "Nur mit schriftlicher Genehmigung",
          "prohibited-ai-training"};
}

// Rights with only the given members set.
TRights Rights(std::initializer_list<std::pair<std::string TRights::*, std::string>> members) {
  // Each listed member gets its value and every other member stays empty. A member listed twice
  // ends with the later value.
  TRights rights;
  // Example: Rights({{&TRights::Credit, "New Credit"}}) gives a TRights whose Credit is "New
  // Credit" and all else empty. The merge tests rely on that meaning "leave the file's own field
  // alone".
  for (const auto& [member, value] : members) rights.*member = value;
  return rights;
}

// The format follows the extension of name, which kTargets relies on to cover JPEG, TIFF and PNG.
// The image is always a fresh 24 x 16 test picture, so only the rights differ between saves.
std::string SaveWithRights(const TTempDir& dir, const std::string& name, const TRights& rights) {
  const std::string path = dir.File(name);
  TIOParams params;
  params.SetRights(rights);
  SaveImageFile(path, MakeTestImage(24, 16), params);
  return path;
}

// Loads a file, lets change adjust its parameters, and saves it under a new name.
template <typename TChange>
std::string Resave(const std::string& source, const std::string& target, TChange change) {
  TImage image;
  TIOParams params;
  LoadImageFile(source, image, params);
  // The change runs after the load, so it sees what the file's metadata put into params and can
  // override it. The save then has to merge the file's fields with what was set.
  change(params);
  SaveImageFile(target, image, params);
  return target;
}

TIOParams ReadParams(const std::string& path) {
  TIOParams params;
  // No image is passed, so only params are filled from the file's bytes. The read tests compare
  // these params alone.
  ReadMetadata(ReadBytes(path), params);
  return params;
}

void Exiv2Modify(const std::string& path, const std::vector<std::string>& commands) {
  std::string command = kExiv2;
  // Every command becomes its own -M argument, and exiv2 applies them in order in one run. Two
  // "set Xmp.dc.creator XmpSeq" commands therefore build a two-item sequence.
  for (const std::string& c : commands) command += " -M" + ShellQuote(c);
  Run(command + " " + ShellQuote(path) + " 2>&1");
}

// exiv2's listing: one "key value" line per datum, the value as stored.
std::string Exiv2Listing(const std::string& path) {
  // "|| true" makes the shell's status zero even when exiv2 fails. A file exiv2 cannot list then
  // yields whatever it printed to stdout, and its stderr is dropped.
  return Run(std::string(kExiv2) + " -q -Pkv " + ShellQuote(path) + " 2>/dev/null || true");
}

// The value of key in the listing, or "(absent)".
std::string ListedValue(const std::string& listing, const std::string& key) {
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    // Matching the key plus a space keeps a key from matching a longer one. "Xmp.plus.Licensor"
    // does not take the line of "Xmp.plus.Licensor[1]/plus:LicensorName".
    if (!line.starts_with(key + " ")) continue;
    // exiv2 pads keys into a column: "Exif.Image.Make      Canon" gives "Canon". A key followed
    // only by spaces gives the empty string, distinct from "(absent)".
    const size_t value = line.find_first_not_of(' ', key.size());
    // Only the first matching line counts, so a repeated IPTC dataset shows its first value alone.
    // The By-line check below lists those values separately.
    return value == std::string::npos ? std::string() : line.substr(value);
  }
  return "(absent)";
}

// std::filesystem::exists checks a path, so kExiftool must name the program's file rather than a
// command found on PATH.
bool ExiftoolMissing() { return !std::filesystem::exists(kExiftool); }

// exiftool's values of the tags, one line each, "-" for a tag the file lacks; -n for the raw
// values, -u for the tags this exiftool does not know by name (plus:DataMining).
std::string ExiftoolValues(const std::string& path, const std::string& tags,
                           const std::string& options = "") {
  // The options come before the tag list, so "-struct" changes how the Licensor structure prints.
  // The output has one newline-ended line per tag, in the order given, which the expected strings
  // concatenate.
  return Run(std::string(kExiftool) + " -f -s3 -n -u " + options + " " + tags + " " +
             ShellQuote(path));
}

// The XMP packet exactly as the file holds it.
std::string RawXmp(const std::string& path) {
  // -b prints the packet as bytes, unparsed, so namespace declarations and attribute forms can be
  // searched for literally.
  return Run(std::string(kExiftool) + " -b -XMP " + ShellQuote(path));
}

// Iptc says whether the format is expected to carry IPTC. For PNG it is false, so By-line and
// Credit are expected "(absent)" there and "-" from exiftool.
struct TTarget {
  const char* Ext;
  bool Iptc;
};
// Every write test loops over these three formats.
const TTarget kTargets[] = {{"jpg", true}, {"tif", true}, {"png", false}};

// ---------------------------------------------------------------------------------------------

TEST(DataMining, TokensAndUrisMapBothWays) {
  struct TCase {
    const char* Token;
    const char* Uri;
  };
  // The six tokens the program writes, each with its vocabulary URI.
  const TCase cases[] = {
      {"unspecified", "http://ns.useplus.org/ldf/vocab/DMI-UNSPECIFIED"},
      {"allowed", "http://ns.useplus.org/ldf/vocab/DMI-ALLOWED"},
      {"prohibited", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED"},
      {"prohibited-ai-training", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING"},
      {"prohibited-genai-training",
       "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-GENAIMLTRAINING"},
      {"prohibited-except-search-engine-indexing",
       "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-EXCEPTSEARCHENGINEINDEXING"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Token);
    // Both directions are checked for every pair, so each token maps to one URI and back. Example:
    // "prohibited-ai-training" maps to the URI ending DMI-PROHIBITED-AIMLTRAINING and returns to
    // the same token.
    EXPECT_EQ(DataMiningUri(c.Token), c.Uri);
    EXPECT_EQ(DataMiningToken(c.Uri), c.Token);
  }
  // Known when read, never written: it needs a constraint text the program does not write.
  EXPECT_EQ(DataMiningToken("http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEECONSTRAINT"),
            "prohibited-see-constraint");
  // An empty URI is the answer for a token that is not written.
  EXPECT_EQ(DataMiningUri("prohibited-see-constraint"), "");
  // Token lookup is exact and case-sensitive. "Prohibited", a bare URI suffix and a token's prefix
  // ("prohibited-ai") all give no URI.
  for (const char* unknown : {"", "Prohibited", "DMI-ALLOWED", "prohibited-ai"})
    EXPECT_EQ(DataMiningUri(unknown), "") << unknown;
  // URI lookup is exact as well. A lower-case suffix, the https scheme and a token in place of a
  // URI are all unknown.
  for (const char* unknown : {"", "http://ns.useplus.org/ldf/vocab/DMI-allowed",
                              "https://ns.useplus.org/ldf/vocab/DMI-ALLOWED", "allowed"})
    EXPECT_EQ(DataMiningToken(unknown), "") << unknown;
}

// ---------------------------------------------------------------------------------------------

TEST(RightsWrite, EveryMemberLandsInItsFieldsAndReadsBack) {
  TTempDir dir;
  const TRights rights = FullRights();
  for (const TTarget& t : kTargets) {
    SCOPED_TRACE(t.Ext);
    const std::string path = SaveWithRights(dir, std::string("rights.") + t.Ext, rights);

    const std::string listing = Exiv2Listing(path);
    // UsageTerms is a language alternative, so exiv2 prints it with its lang prefix. The
    // licensor's name and URL sit in the first struct of the Licensor array. The EXIF Artist is
    // expected in all three formats, PNG included, while IPTC is expected only where t.Iptc holds.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"Xmp.dc.creator", rights.Creator},
        {"Xmp.photoshop.Credit", rights.Credit},
        {"Xmp.xmpRights.WebStatement", rights.WebStatement},
        {"Xmp.xmpRights.UsageTerms", "lang=\"x-default\" " + rights.UsageTerms},
        {"Xmp.xmpRights.Marked", "True"},
        {"Xmp.plus.Licensor[1]/plus:LicensorName", rights.Licensor},
        {"Xmp.plus.Licensor[1]/plus:LicensorURL", rights.LicensorUrl},
        {"Xmp.plus.DataMining", "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING"},
        {"Exif.Image.Artist", rights.Creator},
        {"Iptc.Application2.Byline", t.Iptc ? rights.Creator : "(absent)"},
        {"Iptc.Application2.Credit", t.Iptc ? rights.Credit : "(absent)"},
    };
    for (const auto& [key, value] : fields) EXPECT_EQ(ListedValue(listing, key), value) << key;

    const TIOParams back = ReadParams(path);
    // Reading back gives exactly the rights that were saved, with the data mining URI turned back
    // into its token.
    EXPECT_EQ(back.Rights(), rights);
    // Rights read from a file are not flagged as assigned.
    EXPECT_FALSE(back.RightsAssigned());
  }
}

TEST(RightsWrite, ExiftoolFindsEachFieldInItsNamespace) {
  if (ExiftoolMissing()) GTEST_SKIP() << kExiftool << " is not installed";
  TTempDir dir;
  const TRights rights = FullRights();
  for (const TTarget& t : kTargets) {
    SCOPED_TRACE(t.Ext);
    const std::string path = SaveWithRights(dir, std::string("rights.") + t.Ext, rights);
    // PNG carries no IPTC, so exiftool's -f prints "-" for both IPTC tags.
    const std::string iptc = t.Iptc ? rights.Creator + "\n" + rights.Credit + "\n" : "-\n-\n";
    EXPECT_EQ(ExiftoolValues(path,
                             "-XMP-dc:Creator -XMP-photoshop:Credit -XMP-xmpRights:WebStatement "
                             "-XMP-xmpRights:UsageTerms -XMP-xmpRights:Marked "
                             "-XMP-plus:DataMining -EXIF:Artist -IPTC:By-line -IPTC:Credit"),
              rights.Creator + "\n" + rights.Credit + "\n" + rights.WebStatement + "\n" +
                  rights.UsageTerms + "\nTrue\n" +
                  "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING\n" + rights.Creator +
                  "\n" + iptc);
    // The licensor is one struct, name and URL together.
    EXPECT_EQ(ExiftoolValues(path, "-XMP-plus:Licensor", "-struct"),
              "[{LicensorName=" + rights.Licensor + ",LicensorURL=" + rights.LicensorUrl + "}]\n");
    // The declaration shows the plus prefix bound to the PLUS namespace. The second search shows
    // DataMining written as an attribute holding the full URI.
    const std::string xmp = RawXmp(path);
    EXPECT_NE(xmp.find(kPlusNamespaceDecl), std::string::npos);
    EXPECT_NE(xmp.find("plus:DataMining=\"http://ns.useplus.org/ldf/vocab/"
                       "DMI-PROHIBITED-AIMLTRAINING\""),
              std::string::npos);
  }
}

// The engine merges the file's rights in before it assigns them; what is still empty is not the
// program's to state, so the file's own fields stay, co-authors and other languages included.
TEST(RightsWrite, EmptyMembersLeaveTheFilesFieldsAlone) {
  TTempDir dir;
  const std::string source = dir.File("source.jpg");
  // Empty params give a plain JPEG, and exiv2 then adds the fields the file already holds.
  SaveImageFile(source, MakeTestImage(24, 16), TIOParams());
  Exiv2Modify(
      source,
      {"set Exif.Image.Artist Ascii Old Artist", "set Iptc.Application2.Byline Old Byline",
       "add Iptc.Application2.Byline Second Byline", "set Iptc.Application2.Credit Old Credit",
       "set Xmp.dc.creator XmpSeq Old Creator", "set Xmp.dc.creator XmpSeq Co-Author",
       "set Xmp.xmpRights.UsageTerms lang=de Nur intern",
       "set Xmp.plus.DataMining http://example.com/terms/own-term"});
  // Only Credit and WebStatement are set, so every other rights member stays empty and must not
  // touch the file's fields.
  const std::string saved = Resave(source, dir.File("saved.jpg"), [](TIOParams& params) {
    params.SetRights(Rights(
        {{&TRights::Credit, "New Credit"}, {&TRights::WebStatement, "https://new.example/"}}));
  });
  const std::string listing = Exiv2Listing(saved);
  // The untouched fields keep their old values. The creator keeps both sequence items, the terms
  // keep their German-only entry with no x-default added, and the DataMining URI outside the
  // vocabulary survives.
  EXPECT_EQ(ListedValue(listing, "Exif.Image.Artist"), "Old Artist");
  EXPECT_EQ(ListedValue(listing, "Xmp.dc.creator"), "Old Creator, Co-Author");
  EXPECT_EQ(ListedValue(listing, "Xmp.xmpRights.UsageTerms"), "lang=\"de\" Nur intern");
  EXPECT_EQ(ListedValue(listing, "Xmp.plus.DataMining"), "http://example.com/terms/own-term");
  // A set Credit reaches both XMP and IPTC, replacing the old IPTC Credit.
  EXPECT_EQ(ListedValue(listing, "Xmp.photoshop.Credit"), "New Credit");
  EXPECT_EQ(ListedValue(listing, "Iptc.Application2.Credit"), "New Credit");
  EXPECT_EQ(ListedValue(listing, "Xmp.xmpRights.WebStatement"), "https://new.example/");
  // -K keeps only the By-line and -Pv prints each value on its own line. This shows both repeated
  // datasets, which ListedValue would reduce to the first.
  const std::string bylines =
      ::Run(std::string(kExiv2) + " -q -K Iptc.Application2.Byline -Pv " + ShellQuote(saved));
  EXPECT_EQ(bylines, "Old Byline\nSecond Byline\n");
}

// A licensor already in the file keeps its other fields and a second licensor; a Licensor that
// is no array is replaced by one.
TEST(RightsWrite, LicensorGoesIntoTheFirstStruct) {
  TTempDir dir;
  const std::string source = dir.File("source.jpg");
  SaveImageFile(source, MakeTestImage(24, 16), TIOParams());
  // An existing Licensor array of two structs: the first has an e-mail field that the save must
  // keep.
  TIOParams first;
  first.XmpPacket =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\"><plus:Licensor><rdf:Seq>"
      "<rdf:li rdf:parseType=\"Resource\"><plus:LicensorName>Old Agency</plus:LicensorName>"
      "<plus:LicensorEmail>office@old.example</plus:LicensorEmail></rdf:li>"
      "<rdf:li rdf:parseType=\"Resource\"><plus:LicensorName>Second</plus:LicensorName></rdf:li>"
      "</rdf:Seq></plus:Licensor></rdf:Description></rdf:RDF></x:xmpmeta>";
  // Licensor as a plain attribute string rather than an array of structs.
  TIOParams plainText;
  plainText.XmpPacket =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:plus=\"http://ns.useplus.org/ldf/xmp/1.0/\" plus:Licensor=\"Old Agency\"/>"
      "</rdf:RDF></x:xmpmeta>";
  struct TCase {
    const char* Name;
    TIOParams Params;
    std::vector<std::pair<std::string, std::string>> Expected;
  };
  // For the array, name and URL are replaced in the first struct while its e-mail and the second
  // licensor stay. For plain text, the string gives way to an array holding one struct.
  const TCase cases[] = {
      {"array",
       first,
       {{"Xmp.plus.Licensor[1]/plus:LicensorName", "New Agency"},
        {"Xmp.plus.Licensor[1]/plus:LicensorURL", "https://new.example/"},
        {"Xmp.plus.Licensor[1]/plus:LicensorEmail", "office@old.example"},
        {"Xmp.plus.Licensor[2]/plus:LicensorName", "Second"}}},
      {"plain text",
       plainText,
       {{"Xmp.plus.Licensor[1]/plus:LicensorName", "New Agency"},
        {"Xmp.plus.Licensor[1]/plus:LicensorURL", "https://new.example/"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case's params are copied so each case starts from its own packet. The rights are set on
    // top of it.
    TIOParams params = c.Params;
    params.SetRights(Rights(
        {{&TRights::Licensor, "New Agency"}, {&TRights::LicensorUrl, "https://new.example/"}}));
    // Every case overwrites the same file, so each listing shows only that case's save.
    const std::string path = dir.File("licensor.jpg");
    SaveImageFile(path, MakeTestImage(24, 16), params);
    const std::string listing = Exiv2Listing(path);
    for (const auto& [key, value] : c.Expected) EXPECT_EQ(ListedValue(listing, key), value) << key;
  }
}

// The By-line and Credit hold 32 bytes: longer text is cut before a character that would not
// fit whole, and the envelope says UTF-8, so exiftool reads the same characters back.
TEST(RightsWrite, IptcFieldsAreCutAtACharacterBoundary) {
  if (ExiftoolMissing()) GTEST_SKIP() << kExiftool << " is not installed";
  struct TCase {
    std::string Text;
    std::string Iptc;
  };
  // Each case gives the text and what IPTC should keep. The limit is 32 bytes, and a multibyte
  // character is dropped whole rather than split.
  const TCase cases[] = {
      // 31 bytes, then "ü" over bytes 32 and 33.
      {"Bildagentur Nordlicht GmbH & Co", "Bildagentur Nordlicht GmbH & Co"},
      {"Bildagentur Nordlicht GmbH & Coü", "Bildagentur Nordlicht GmbH & Co"},
      // 30 bytes, then "€" over bytes 31 to 33.
      {"Fotografie Jörg Grüner, Bonn€", "Fotografie Jörg Grüner, Bonn"},
      // Exactly 32 bytes: kept whole.
      {"Grüße aus Köln, München, Dü", "Grüße aus Köln, München, Dü"},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // Guards the case itself: an expected IPTC value over 32 bytes would be a wrong expectation,
    // not a wrong cut.
    ASSERT_LE(c.Iptc.size(), 32u);
    const std::string path = SaveWithRights(
        dir, "long.jpg", Rights({{&TRights::Creator, c.Text}, {&TRights::Credit, c.Text}}));
    // Only the IPTC values are cut; XMP creator, XMP credit and the EXIF Artist keep the whole
    // text.
    EXPECT_EQ(ExiftoolValues(path,
                             "-IPTC:By-line -IPTC:Credit -XMP-dc:Creator "
                             "-XMP-photoshop:Credit -EXIF:Artist"),
              c.Iptc + "\n" + c.Iptc + "\n" + c.Text + "\n" + c.Text + "\n" + c.Text + "\n");
  }
}

// ---------------------------------------------------------------------------------------------

// What a file states, by other tools, becomes the rights: XMP first, IPTC and EXIF where it is
// silent.
TEST(RightsRead, XmpFirstThenIptcThenExif) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Commands;  // for exiv2 -M
    TRights Expected;
  };
  // The cases rise in precedence: IPTC By-line beats EXIF Artist, and XMP beats both. With two XMP
  // creators, the first becomes the creator.
  const TCase cases[] = {
      {"nothing", {}, {}},
      {"EXIF Artist alone",
       {"set Exif.Image.Artist Ascii Ana Núñez"},
       Rights({{&TRights::Creator, "Ana Núñez"}})},
      {"IPTC before EXIF",
       {"set Exif.Image.Artist Ascii Artist", "set Iptc.Application2.Byline Byline",
        "set Iptc.Application2.Credit Iptc Credit"},
       Rights({{&TRights::Creator, "Byline"}, {&TRights::Credit, "Iptc Credit"}})},
      {"XMP before both",
       {"set Exif.Image.Artist Ascii Artist", "set Iptc.Application2.Byline Byline",
        "set Iptc.Application2.Credit Iptc Credit", "set Xmp.dc.creator XmpSeq Creator",
        "set Xmp.dc.creator XmpSeq Co-Author", "set Xmp.photoshop.Credit Xmp Credit"},
       Rights({{&TRights::Creator, "Creator"}, {&TRights::Credit, "Xmp Credit"}})},
      {"terms in the default language",
       {"set Xmp.xmpRights.UsageTerms lang=de Nur intern",
        "set Xmp.xmpRights.UsageTerms lang=x-default Internal use only",
        "set Xmp.xmpRights.WebStatement https://a.example/"},
       Rights({{&TRights::WebStatement, "https://a.example/"},
               {&TRights::UsageTerms, "Internal use only"}})},
      {"a known term",
       {"set Xmp.plus.DataMining http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-GENAIMLTRAINING"},
       Rights({{&TRights::DataMining, "prohibited-genai-training"}})},
      {"a term that defers to a constraint",
       {"set Xmp.plus.DataMining http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-SEECONSTRAINT"},
       Rights({{&TRights::DataMining, "prohibited-see-constraint"}})},
      {"a term outside the vocabulary",
       {"set Xmp.plus.DataMining http://example.com/terms/own-term"},
       Rights({{&TRights::DataMining, "http://example.com/terms/own-term"}})},
  };
  TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File("source.jpg");
    // A fresh file at the same path for each case, so no field from an earlier case remains.
    SaveImageFile(path, MakeTestImage(24, 16), TIOParams());
    // The "nothing" case runs no exiv2 at all and reads the plain saved file.
    if (!c.Commands.empty()) Exiv2Modify(path, c.Commands);
    const TIOParams params = ReadParams(path);
    EXPECT_EQ(params.Rights(), c.Expected);
    // Reading a file's rights neither flags them as assigned nor warns, whichever source they came
    // from.
    EXPECT_FALSE(params.RightsAssigned());
    EXPECT_TRUE(params.Warnings.empty());
  }
}

// A packet may bind the prefix plus to a namespace of its own. Its properties are not PLUS: they
// are not read as the rights, they keep their namespace when written back, and neither this
// file's PLUS fields nor a later file's land in that namespace.
TEST(RightsRead, AnotherNamespaceUnderThePlusPrefixIsNotPlus) {
  if (ExiftoolMissing()) GTEST_SKIP() << kExiftool << " is not installed";
  TTempDir dir;
  const std::string packetFile = dir.File("other.xmp");
  // The prefix plus is bound to a namespace other than PLUS, yet carries names matching PLUS:
  // DataMining and a Licensor struct.
  const std::string packet =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:plus=\"http://example.com/not-plus/\" plus:DataMining=\"http://example.com/x\">"
      "<plus:Licensor><rdf:Seq><rdf:li rdf:parseType=\"Resource\"><plus:LicensorName>Not a "
      "licensor</plus:LicensorName></rdf:li></rdf:Seq></plus:Licensor></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  WriteBytes(packetFile, std::vector<uint8_t>(packet.begin(), packet.end()));
  const std::string source = dir.File("source.jpg");
  SaveImageFile(source, MakeTestImage(24, 16), TIOParams());
  ::Run(std::string(kExiftool) + " -q -overwrite_original " + ShellQuote("-xmp<=" + packetFile) +
      " " + ShellQuote(source));

  // Nothing under the foreign namespace counts as rights, so all members stay empty.
  EXPECT_EQ(ReadParams(source).Rights(), TRights());

  const TRights rights =
      Rights({{&TRights::Licensor, "Nordlicht"}, {&TRights::DataMining, "allowed"}});
  // The marked file re-saves the foreign packet with PLUS rights. The later file is saved
  // afterwards from scratch, to show that the earlier packet's binding of plus does not carry over
  // into a later save.
  const std::string marked =
      Resave(source, dir.File("marked.jpg"), [&](TIOParams& params) { params.SetRights(rights); });
  const std::string later = SaveWithRights(dir, "later.jpg", rights);
  for (const std::string& path : {marked, later}) {
    SCOPED_TRACE(path);
    const std::string xmp = RawXmp(path);
    // Both files declare the prefix plus with the PLUS namespace, and their rights read back
    // exactly as set.
    EXPECT_NE(xmp.find(kPlusNamespaceDecl), std::string::npos) << xmp;
    EXPECT_EQ(ReadParams(path).Rights(), rights);
  }
  const std::string xmp = RawXmp(marked);
  // The foreign namespace is still declared in the marked file, and its Licensor text is kept
  // rather than taken over.
  EXPECT_NE(xmp.find("=\"http://example.com/not-plus/\""), std::string::npos) << xmp;
  EXPECT_NE(xmp.find("Not a licensor"), std::string::npos) << xmp;
  // The later file shows no trace of the foreign namespace.
  EXPECT_EQ(RawXmp(later).find("not-plus"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------

// GPS is left out of both EXIF and XMP, wherever the source had it, into each type that keeps
// metadata; the camera's other data stays. Without the switch it all survives.
TEST(StripGps, NoGpsFieldLeftAndNothingElseLost) {
  const std::vector<std::string> exifGps = {
      "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLatitude 52/1 31/1 0/1",
      "set Exif.GPSInfo.GPSLongitudeRef E", "set Exif.GPSInfo.GPSLongitude 13/1 24/1 0/1",
      "set Exif.GPSInfo.GPSAltitude 34/1"};
  const std::vector<std::string> xmpGps = {
      "set Xmp.exif.GPSLatitude 52,31.0N", "set Xmp.exif.GPSLongitude 13,24.0E",
      "set Xmp.exif.GPSAltitude 34/1", "set Xmp.exif.GPSTimeStamp 2024-05-01T10:00:00Z"};
  const std::vector<std::string> camera = {
      "set Exif.Image.Make Canon", "set Exif.Image.Model EOS R6",
      "set Exif.Photo.DateTimeOriginal 2024:05:01 12:00:00", "set Xmp.dc.subject beach",
      "set Xmp.exif.ExposureTime 1/250"};
  struct TCase {
    const char* Name;
    bool Exif, Xmp;
  };
  // The source holds GPS either in both EXIF and XMP, or in XMP alone.
  const TCase cases[] = {{"EXIF and XMP", true, true}, {"only XMP", false, true}};
  TTempDir dir;
  for (const TCase& c : cases) {
    // The camera fields are always present, so each save can show they survive next to the GPS
    // strip.
    std::vector<std::string> commands = camera;
    if (c.Exif) commands.insert(commands.end(), exifGps.begin(), exifGps.end());
    if (c.Xmp) commands.insert(commands.end(), xmpGps.begin(), xmpGps.end());
    const std::string source = dir.File("gps.jpg");
    SaveImageFile(source, MakeTestImage(24, 16), TIOParams());
    Exiv2Modify(source, commands);
    for (const TTarget& t : kTargets) {
      for (const bool strip : {true, false}) {
        SCOPED_TRACE(std::string(c.Name) + " into " + t.Ext + (strip ? " stripped" : " kept"));
        // Every format and switch setting overwrites the same output path for its extension.
        const std::string saved = Resave(source, dir.File(std::string("out.") + t.Ext),
                                         [strip](TIOParams& params) { params.StripGps = strip; });
        const std::string listing = Exiv2Listing(saved);
        EXPECT_EQ(ListedValue(listing, "Exif.Image.Make"), "Canon");
        EXPECT_EQ(ListedValue(listing, "Exif.Image.Model"), "EOS R6");
        EXPECT_EQ(ListedValue(listing, "Exif.Photo.DateTimeOriginal"), "2024:05:01 12:00:00");
        EXPECT_EQ(ListedValue(listing, "Xmp.dc.subject"), "beach");
        EXPECT_EQ(ListedValue(listing, "Xmp.exif.ExposureTime"), "1/250");
        // Stripped, no "GPS" may appear anywhere in the listing. Kept, it must appear, which holds
        // in both cases because the XMP GPS is always present.
        EXPECT_EQ(listing.find("GPS") == std::string::npos, strip) << listing;
        if (!strip) {
          // EXIF GPS appears only where the source had it, so keeping GPS adds no EXIF GPS to an
          // XMP-only source.
          EXPECT_EQ(ListedValue(listing, "Exif.GPSInfo.GPSLatitudeRef") != "(absent)", c.Exif);
          EXPECT_EQ(ListedValue(listing, "Xmp.exif.GPSLatitude"), "52,31.0N");
          EXPECT_EQ(ListedValue(listing, "Xmp.exif.GPSTimeStamp"), "2024-05-01T10:00:00Z");
        }
        if (strip && !ExiftoolMissing()) {
          // Checked again with exiftool, which must print nothing for either the GPS group or XMP
          // exif GPS tags.
          EXPECT_EQ(::Run(std::string(kExiftool) + " -q -s -a -gps:all -xmp-exif:gps* " +
                          ShellQuote(saved)),
                    "");
        }
      }
    }
  }
}

// A location struct of the IPTC extension holds its coordinates as exif:GPS fields; they go,
// the struct's other fields stay.
TEST(StripGps, CoordinatesInsideAnotherPropertyGoToo) {
  TIOParams params;
  params.XmpPacket =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
      "xmlns:Iptc4xmpExt=\"http://iptc.org/std/Iptc4xmpExt/2008-02-29/\" "
      "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\"><Iptc4xmpExt:LocationCreated><rdf:Bag>"
      "<rdf:li rdf:parseType=\"Resource\"><Iptc4xmpExt:City>Berlin</Iptc4xmpExt:City>"
      "<exif:GPSLatitude>52,31.0N</exif:GPSLatitude><exif:GPSLongitude>13,24.0E"
      "</exif:GPSLongitude></rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  params.StripGps = true;
  TTempDir dir;
  const std::string path = dir.File("location.jpg");
  SaveImageFile(path, MakeTestImage(24, 16), params);
  const std::string listing = Exiv2Listing(path);
  // The struct's City stays; the check below shows the exif:GPS fields nested inside the same
  // struct are gone.
  EXPECT_EQ(ListedValue(listing, "Xmp.iptcExt.LocationCreated[1]/Iptc4xmpExt:City"), "Berlin");
  EXPECT_EQ(listing.find("GPS"), std::string::npos) << listing;
}

}  // namespace
