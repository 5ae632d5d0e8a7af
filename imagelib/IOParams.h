// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TIOParams: what a file says about an image besides its pixels. Loading fills it, saving
// writes it back wherever the target type can hold it, so a photographer's camera data and
// colour profile survive marking.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"

inline constexpr int kDefaultJpegQuality = 80;

class TIOParams {
public:
  // The type the image was loaded from; None for images made in memory.
  TFileTypeId SourceType = TFileTypeId::None;

  // JPEG quality: estimated from the file for a loaded JPEG, 100 for a lossless WebP; used
  // when writing JPEG and WebP (100 writes a lossless WebP).
  int JpegQuality = kDefaultJpegQuality;

  // Resolution in dots per inch; 0 when the file names none. Readers take it from the
  // format's own header, else from the EXIF block (imagelib/Resolution.h has the rule).
  double DpiX = 0;
  double DpiY = 0;

  // The JPEG comment (COM segment) as found, bytes unchanged; written back into JPEG files.
  std::string JpegComment;

  // A PNG's colour chunks as read, written back into PNG files so the picture shows as it
  // did: gAMA (100000 = 1.0; 0 none), cHRM (white point x, y, then red, green, blue x, y,
  // × 100000) and the sRGB rendering intent (-1 none).
  uint32_t PngGamma = 0;
  bool PngHasChromaticities = false;
  std::array<uint32_t, 8> PngChromaticities{};
  int PngSrgbIntent = -1;

  // The source's metadata, kept as found: the EXIF block in TIFF layout (byte order mark,
  // IFD0 and its sub-directories, as Exiv2 encodes it), the IPTC records, the XMP packet and
  // the ICC colour profile. Empty when the source had none. The profile is always one for
  // RGB pixels: a reader converts CMYK and grey through their profile into sRGB and keeps
  // none, since untagged pixels are taken as sRGB.
  std::vector<uint8_t> ExifBlock;
  std::vector<uint8_t> IptcBlock;
  std::string XmpPacket;
  std::vector<uint8_t> IccProfile;

  // The record a marking run leaves in the file's XMP, in the program's own namespace: the
  // program, its version and a digest of the settings that shaped the result. Read from a
  // loaded file; written when set (JPEG, TIFF, PNG and WebP carry XMP). Empty when there is none.
  struct TMarkingRecord {
    std::string Program;
    std::string Version;
    std::string SettingsDigest;
    bool IsEmpty() const { return SettingsDigest.empty(); }
    bool operator==(const TMarkingRecord&) const = default;
  };
  TMarkingRecord Marking;

  // What a reader noticed and read past (a damaged last row, a bad chunk it could skip), in
  // words a user can read. Empty for a sound file.
  std::vector<std::string> Warnings;

  // The copyright as the loaded file states it in XMP (dc:rights) and IPTC (Copyright
  // Notice), UTF-8; empty when it states none there.
  std::string XmpRights;
  std::string IptcCopyright;

  // Who owns the photo and on what terms. Read from the loaded file (XMP first, then IPTC and
  // EXIF where XMP is silent); when assigned, the writer puts every non-empty member into its
  // fields: XMP dc:creator, photoshop:Credit, xmpRights:WebStatement, xmpRights:UsageTerms,
  // xmpRights:Marked, plus:Licensor (name and URL), plus:DataMining; EXIF Artist; IPTC By-line
  // and Credit. DataMining is one of the tokens DataMiningUri knows ("prohibited-ai-training");
  // read from a file it may also be "prohibited-see-constraint" or, for a term outside the PLUS
  // vocabulary, the file's URI itself: the writer leaves those as the file states them.
  struct TRights {
    std::string Creator;
    std::string Credit;
    std::string WebStatement;
    std::string Licensor;
    std::string LicensorUrl;
    std::string UsageTerms;
    std::string DataMining;
    bool IsEmpty() const;
    bool operator==(const TRights&) const = default;
  };
  const TRights& Rights() const { return RightsValue; }
  void SetRights(TRights value);
  // Fills the rights from a loaded file; they count as the file's, not as assigned.
  void LoadRights(TRights value) {
    RightsValue = std::move(value);
    RightsSet = false;
  }
  bool RightsAssigned() const { return RightsSet; }

  // Set: the writer leaves out every GPS field of the EXIF block and the XMP packet.
  bool StripGps = false;

  // The three EXIF members of the program, UTF-8. Every assignment sets the has-EXIF flag.
  const std::string& Copyright() const { return ExifCopyright; }
  const std::string& Software() const { return ExifSoftware; }
  const std::string& XPComment() const { return ExifXPComment; }
  void SetCopyright(std::string value);
  void SetSoftware(std::string value);
  void SetXPComment(std::string value);

  // True when the file states a copyright in any of EXIF, XMP and IPTC.
  bool HasCopyright() const {
    return !ExifCopyright.empty() || !XmpRights.empty() || !IptcCopyright.empty();
  }
  // True once SetCopyright was called: the writer then puts the copyright into XMP and IPTC
  // as well, so a file never states two different ones.
  bool CopyrightAssigned() const { return CopyrightSet; }

  // True when the loaded file carried EXIF or a member was assigned. EXIF is written into
  // JPEG, TIFF, PNG and WebP files only when it is set.
  bool HasExif() const { return ExifFlag; }
  void SetHasExif(bool value) { ExifFlag = value; }

  // Fills the members from a loaded file without touching the flag's meaning: the flag then
  // says whether the file carried EXIF.
  void LoadExifMembers(std::string copyright, std::string software, std::string xpComment,
                       bool fileHadExif);

private:
  std::string ExifCopyright;
  std::string ExifSoftware;
  std::string ExifXPComment;
  bool ExifFlag = false;
  bool CopyrightSet = false;
  TRights RightsValue;
  bool RightsSet = false;
};
