#include "imagelib/IOParams.h"

#include <utility>

void TIOParams::SetCopyright(std::string value) {
  ExifCopyright = std::move(value);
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
  ExifFlag = fileHadExif;
  CopyrightSet = false;
}
