// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/IOParams.h"

#include <utility>

void TIOParams::SetCopyright(std::string value) {
  ExifCopyright = std::move(value);
  // Setting a member also sets ExifFlag, so it takes effect even when the file had no EXIF.
  ExifFlag = true;
  CopyrightSet = true;
}

void TIOParams::SetSoftware(std::string value) {
  ExifSoftware = std::move(value);
  ExifFlag = true;
}

void TIOParams::SetXPComment(std::string value) {
  ExifXPComment = std::move(value);
  ExifFlag = true;
}

void TIOParams::LoadExifMembers(std::string copyright, std::string software,
                                std::string xpComment, bool fileHadExif) {
  ExifCopyright = std::move(copyright);
  ExifSoftware = std::move(software);
  ExifXPComment = std::move(xpComment);
  // ExifFlag follows the file here, so loading from a file without EXIF clears it.
  ExifFlag = fileHadExif;
  CopyrightSet = false;
}

bool TIOParams::TRights::IsEmpty() const {
  // The rights count as empty only when all seven fields are empty.
  return Creator.empty() && Credit.empty() && WebStatement.empty() && Licensor.empty() &&
         LicensorUrl.empty() && UsageTerms.empty() && DataMining.empty();
}

void TIOParams::SetRights(TRights value) {
  RightsValue = std::move(value);
  RightsSet = true;
  // The Artist member lives in EXIF: a file without EXIF gets a block for it.
  if (!RightsValue.Creator.empty()) ExifFlag = true;
}
