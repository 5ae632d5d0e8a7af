// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/RobustCode.h"
#include "engine/RobustMark.h"
#include "imagelib/ImageFile.h"
#include "imagelib/Resample.h"
#include "tests/engine/EngineTestUtil.h"
#include "tests/support/PhotoScene.h"
#include "tests/support/TestUtil.h"

namespace {

// --- the code's normal form ---------------------------------------------------------------

struct TNormalCase {
  std::string Code;
  std::optional<std::string> Normal;
};

class NormalRobustCodeTest : public ::testing::TestWithParam<TNormalCase> {};

TEST_P(NormalRobustCodeTest, AcceptsTheAlphabetAndRefusesTheRest) {
  EXPECT_EQ(NormalRobustCode(GetParam().Code), GetParam().Normal);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, NormalRobustCodeTest,
    ::testing::Values(TNormalCase{"VANT-24.", "VANT-24."}, TNormalCase{"vant-24.", "VANT-24."},
                      TNormalCase{"a", "A"}, TNormalCase{"Ab 9", "AB 9"}, TNormalCase{"A B", "A B"},
                      TNormalCase{"AB  ", "AB"}, TNormalCase{" AB", " AB"}, TNormalCase{"12345678", "12345678"},
                      TNormalCase{"-.-.-.-.", "-.-.-.-."}, TNormalCase{"", std::nullopt},
                      TNormalCase{"   ", std::nullopt}, TNormalCase{"123456789", std::nullopt},
                      TNormalCase{"ABCDEFG ", "ABCDEFG"}, TNormalCase{"AB_C", std::nullopt},
                      TNormalCase{"Ä", std::nullopt}, TNormalCase{"A/B", std::nullopt},
                      TNormalCase{std::string("A\0B", 3), std::nullopt}, TNormalCase{"a\tb", std::nullopt}));

// --- the channel coding -------------------------------------------------------------------

// Five codes that hold every character of the alphabet between them.
const std::vector<std::string> kAlphabetCodes = {"ABCDEFGH", "IJKLMNOP", "QRSTUVWX", "YZ012345", "6789 -.Z"};

std::vector<double> CleanSoft(const TRobustCodeword& codeword) {
  std::vector<double> soft(codeword.size());
  for (size_t k = 0; k < codeword.size(); ++k) soft[k] = codeword[k] ? -1.0 : 1.0;
  return soft;
}

TEST(RobustCode, EveryCharacterComesBack) {
  for (const std::string& code : kAlphabetCodes) EXPECT_EQ(DecodeRobustCode(CleanSoft(EncodeRobustCode(code))), code);
}

// The convolutional code's free distance is 18: scattered wrong bits are corrected, and weak
// right bits do not matter.
TEST(RobustCode, ViterbiCorrectsScatteredErrors) {
  std::vector<double> soft = CleanSoft(EncodeRobustCode("VANT-24."));
  for (size_t k = 0; k < soft.size(); k += 12) soft[k] = -soft[k];
  for (size_t k = 5; k < soft.size(); k += 7) soft[k] *= 0.1;
  EXPECT_EQ(DecodeRobustCode(soft), "VANT-24.");
}

// Noise decodes to some path; the CRC and the alphabet must turn it away.
TEST(RobustCode, NoiseGivesNoCode) {
  std::mt19937 random(20240611);
  std::normal_distribution<double> noise;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<double> soft(kRobustCodedBits);
    for (double& v : soft) v = noise(random);
    ASSERT_EQ(DecodeRobustCode(soft), std::nullopt) << "trial " << trial;
  }
  EXPECT_EQ(DecodeRobustCode(std::vector<double>(kRobustCodedBits, 0.0)), std::nullopt);
  EXPECT_EQ(DecodeRobustCode(std::vector<double>(kRobustCodedBits - 1, 1.0)), std::nullopt);
}

// --- photos and what sharing does to them -------------------------------------------------

struct TPhoto {
  const char* Name;
  int Width, Height;
  TScene Scene;
  uint32_t Seed;
  const char* Code;
};

// 2 to 4 megapixels, both orientations, the hard scenes among them: busy foliage, a regular
// grid of windows, a sky over a thin strip of land.
const TPhoto kPhotos[] = {
    {"landscape_2mp", 1732, 1155, TScene::Landscape, 1, "VANT-24."},
    {"foliage_2mp_upright", 1155, 1732, TScene::Foliage, 2, "A1B2C3D4"},
    {"city_3mp", 2121, 1414, TScene::City, 3, "Q.Q-9 Z"},
    {"sky_4mp_upright", 1633, 2449, TScene::Sky, 4, "X"},
};

// Making a photo takes longer than marking it and finding the mark; each is made once.
const TImage& Photo(const TPhoto& photo) {
  static std::map<std::string, TImage> made;
  auto it = made.find(photo.Name);
  if (it == made.end()) it = made.emplace(photo.Name, MakePhotoScene(photo.Width, photo.Height, photo.Scene, photo.Seed)).first;
  return it->second;
}

const TImage& Marked(const TPhoto& photo) {
  static std::map<std::string, TImage> made;
  auto it = made.find(photo.Name);
  if (it == made.end()) {
    TImage image = Photo(photo);
    EmbedRobustCode(image, photo.Code, kDefaultRobustStrength);
    it = made.emplace(photo.Name, std::move(image)).first;
  }
  return it->second;
}

TImage JpegAt(const TImage& image, int quality) {
  TIOParams params;
  params.JpegQuality = quality;
  TImage decoded;
  TIOParams decodedParams;
  DecodeImage(EncodeImage(TFileTypeId::Jpeg, image, params), "jpg", decoded, decodedParams);
  return decoded;
}

TImage Scaled(const TImage& image, double factor) {
  return ResampleLanczos3(image, static_cast<int>(std::lround(image.Width() * factor)),
                          static_cast<int>(std::lround(image.Height() * factor)));
}

// Half size by bilinear sampling: each new pixel sits between four old ones.
TImage BilinearHalf(const TImage& image) {
  TImage half(image.Width() / 2, image.Height() / 2);
  for (int y = 0; y < half.Height(); ++y)
    for (int x = 0; x < 3 * half.Width(); ++x) {
      const int c = x % 3, sx = 2 * (x / 3);
      const uint8_t* a = image.Row(2 * y);
      const uint8_t* b = image.Row(2 * y + 1);
      half.Row(y)[x] = static_cast<uint8_t>((a[3 * sx + c] + a[3 * sx + 3 + c] + b[3 * sx + c] + b[3 * sx + 3 + c] + 2) / 4);
    }
  return half;
}

// The fractions cut from the left, top, right and bottom.
TImage Cropped(const TImage& image, double left, double top, double right, double bottom) {
  const TRect rect{static_cast<int32_t>(std::lround(image.Width() * left)), static_cast<int32_t>(std::lround(image.Height() * top)),
                   image.Width() - static_cast<int32_t>(std::lround(image.Width() * right)),
                   image.Height() - static_cast<int32_t>(std::lround(image.Height() * bottom))};
  TImage out(rect.Right - rect.Left, rect.Bottom - rect.Top);
  out.CopyRect(image, rect, 0, 0);
  return out;
}

// ImageMagick's resize and JPEG encoder, a foreign pair of hands: the photo goes out as BMP
// and comes back through our reader.
TImage ThroughImageMagick(const TImage& image, const std::string& arguments, const std::string& extension) {
  TTempDir dir;
  SaveImageFile(dir.File("in.bmp"), image, TIOParams());
  Run(std::string(kConvert) + " " + ShellQuote(dir.File("in.bmp")) + " " + arguments + " " +
      ShellQuote(dir.File("out." + extension)));
  TImage out;
  TIOParams params;
  LoadImageFile(dir.File("out." + extension), out, params);
  return out;
}

struct TAttack {
  const char* Name;
  bool Foreign;  // needs ImageMagick
  std::function<TImage(const TImage&)> Apply;
};

const std::vector<TAttack>& Attacks() {
  static const std::vector<TAttack> attacks = {
      {"untouched", false, [](const TImage& i) { return i; }},
      {"jpeg50", false, [](const TImage& i) { return JpegAt(i, 50); }},
      {"lanczos_half", false, [](const TImage& i) { return Scaled(i, 0.5); }},
      {"bilinear_half", false, BilinearHalf},
      {"crop5_left", false, [](const TImage& i) { return Cropped(i, 0.05, 0, 0, 0); }},
      {"crop5_top", false, [](const TImage& i) { return Cropped(i, 0, 0.05, 0, 0); }},
      {"crop5_right", false, [](const TImage& i) { return Cropped(i, 0, 0, 0.05, 0); }},
      {"crop5_bottom", false, [](const TImage& i) { return Cropped(i, 0, 0, 0, 0.05); }},
      {"crop5_half_jpeg75", false, [](const TImage& i) { return JpegAt(Scaled(Cropped(i, 0.05, 0.05, 0, 0), 0.5), 75); }},
      {"scale035_jpeg60", false, [](const TImage& i) { return JpegAt(Scaled(i, 0.35), 60); }},
      {"magick_jpeg50", true, [](const TImage& i) { return ThroughImageMagick(i, "-quality 50", "jpg"); }},
      {"magick_bilinear_half", true, [](const TImage& i) { return ThroughImageMagick(i, "-filter Triangle -resize 50%", "bmp"); }},
      {"magick_crop5_half_jpeg75", true,
       [](const TImage& i) {
         return ThroughImageMagick(i, "-gravity southeast -crop 95%x95%+0+0 +repage -resize 50% -quality 75", "jpg");
       }},
      {"magick_scale035_jpeg60", true, [](const TImage& i) { return ThroughImageMagick(i, "-resize 35% -quality 60", "jpg"); }},
  };
  return attacks;
}

using TRoundTrip = std::tuple<size_t, size_t>;  // photo, attack

class RobustRoundTripTest : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RobustRoundTripTest, TheCodeSurvives) {
  const TPhoto& photo = kPhotos[std::get<0>(GetParam())];
  const TAttack& attack = Attacks()[std::get<1>(GetParam())];
  if (attack.Foreign && !std::filesystem::exists(kConvert)) GTEST_SKIP() << kConvert << " is not installed";
  const TRobustDetection found = DetectRobustCode(attack.Apply(Marked(photo)));
  EXPECT_EQ(found.Code, NormalRobustCode(photo.Code));
  EXPECT_GT(found.Confidence, kRobustThreshold);
}

INSTANTIATE_TEST_SUITE_P(Sharing, RobustRoundTripTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kPhotos)),
                                            ::testing::Range<size_t>(0, Attacks().size())),
                         [](const ::testing::TestParamInfo<TRoundTrip>& info) {
                           return std::string(kPhotos[std::get<0>(info.param)].Name) + "_" +
                                  Attacks()[std::get<1>(info.param)].Name;
                         });

// Unmarked photos, shared or not, never give a code, and stay well below the threshold.
class RobustUnmarkedTest : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RobustUnmarkedTest, GivesNoCode) {
  const TAttack& attack = Attacks()[std::get<1>(GetParam())];
  const TRobustDetection found = DetectRobustCode(attack.Apply(Photo(kPhotos[std::get<0>(GetParam())])));
  EXPECT_EQ(found.Code, std::nullopt);
  EXPECT_LT(found.Confidence, kRobustThreshold - 1);
}

INSTANTIATE_TEST_SUITE_P(Sharing, RobustUnmarkedTest,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kPhotos)),
                                            ::testing::Values<size_t>(0, 1, 9)),
                         [](const ::testing::TestParamInfo<TRoundTrip>& info) {
                           return std::string(kPhotos[std::get<0>(info.param)].Name) + "_" +
                                  Attacks()[std::get<1>(info.param)].Name;
                         });

TEST(RobustMark, EveryCharacterSurvivesInAPhoto) {
  const TImage photo = MakePhotoScene(1500, 1000, TScene::Portrait, 9);
  for (const std::string& code : kAlphabetCodes) {
    TImage image = photo;
    EmbedRobustCode(image, code, kDefaultRobustStrength);
    EXPECT_EQ(DetectRobustCode(JpegAt(image, 75)).Code, code);
  }
  // Lower case goes in as upper case.
  TImage image = photo;
  EmbedRobustCode(image, "vant-24.", kDefaultRobustStrength);
  EXPECT_EQ(DetectRobustCode(image).Code, "VANT-24.");
}

// --- what marking does to the pixels ------------------------------------------------------

class RobustStrengthTest : public ::testing::TestWithParam<TScene> {};

// A higher strength changes more; the default keeps at least 42 dB even on busy texture,
// where the mark is strongest.
TEST_P(RobustStrengthTest, PsnrFallsWithStrength) {
  const TImage photo = MakePhotoScene(1600, 1200, GetParam(), 5);
  double previous = 1e9;
  for (int32_t strength : {1, 3, 5, 7, 10}) {
    TImage image = photo;
    EmbedRobustCode(image, "STRENGTH", strength);
    const double psnr = Psnr(photo, image);
    EXPECT_GT(DifferingPixels(photo, image), 0) << "strength " << strength;
    EXPECT_LT(psnr, previous) << "strength " << strength;
    if (strength == kDefaultRobustStrength) {
      EXPECT_GE(psnr, 42.0);
    }
    previous = psnr;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RobustStrengthTest,
                         ::testing::Values(TScene::Foliage, TScene::City, TScene::Landscape, TScene::Sky),
                         [](const ::testing::TestParamInfo<TScene>& info) { return SceneName(info.param); });

TEST(RobustMark, StrengthIsClampedToOneToTen) {
  const TImage photo = MakePhotoScene(800, 600, TScene::Foliage, 6);
  auto marked = [&](int32_t strength) {
    TImage image = photo;
    EmbedRobustCode(image, "CLAMP", strength);
    return image;
  };
  ExpectSameImage(marked(10), marked(99));
  ExpectSameImage(marked(1), marked(-5));
}

// The same change on blue, green and red where none of them clips, nothing outside the colour
// bytes.
TEST(RobustMark, ChangesOnlyTheBrightness) {
  TImage photo = MakePhotoScene(1000, 700, TScene::Landscape, 7);
  photo.AddAlpha(200);
  TImage image = photo;
  EmbedRobustCode(image, "LUMA", kMaxRobustStrength);
  ASSERT_TRUE(image.HasAlpha());
  EXPECT_EQ(AlphaPlane(image), AlphaPlane(photo));
  int changed = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* before = photo.Row(y) + 3 * x;
      const uint8_t* after = image.Row(y) + 3 * x;
      if (std::min({before[0], before[1], before[2]}) < 16 || std::max({before[0], before[1], before[2]}) > 239) continue;
      ASSERT_EQ(after[0] - before[0], after[1] - before[1]) << x << "," << y;
      ASSERT_EQ(after[1] - before[1], after[2] - before[2]) << x << "," << y;
      changed += after[1] != before[1];
    }
  EXPECT_GT(changed, image.Width() * image.Height() / 4);
}

// However the rows are shared out among threads, the same photo gets the same bytes.
TEST(RobustMark, SamePhotoSameBytes) {
  const TImage photo = MakePhotoScene(1201, 803, TScene::Foliage, 9);
  TImage first = photo, second = photo;
  EmbedRobustCode(first, "TWICE", 7);
  EmbedRobustCode(second, "TWICE", 7);
  ExpectSameImage(first, second);
}

TEST(RobustMark, ARefusedCodeLeavesThePhotoAlone) {
  const TImage photo = MakePhotoScene(800, 600, TScene::City, 8);
  for (const std::string code : {"", "TOO LONG CODE", "A_B"}) {
    TImage image = photo;
    EmbedRobustCode(image, code, kDefaultRobustStrength);
    ExpectSameImage(photo, image);
  }
}

// --- hostile sizes ------------------------------------------------------------------------

struct TSizeCase {
  int Width, Height;
  bool Carries;  // large enough for a tile
};

class RobustSizeTest : public ::testing::TestWithParam<TSizeCase> {};

// No size crashes either side; too small a photo is left alone and gives no code.
TEST_P(RobustSizeTest, AnySizeIsSafe) {
  const TSizeCase& size = GetParam();
  TImage photo;
  if (size.Width > 0) photo = MakeTestImage(size.Width, size.Height);
  TImage image = photo;
  EmbedRobustCode(image, "TINY", kDefaultRobustStrength);
  if (!size.Carries) ExpectSameImage(photo, image);
  const TRobustDetection found = DetectRobustCode(image);
  if (!size.Carries) {
    EXPECT_EQ(found.Code, std::nullopt);
  }
  EXPECT_EQ(DetectRobustCode(photo).Code, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RobustSizeTest,
                         ::testing::Values(TSizeCase{0, 0, false}, TSizeCase{1, 1, false}, TSizeCase{3, 3000, false},
                                           TSizeCase{3000, 3, false}, TSizeCase{255, 4000, false},
                                           TSizeCase{256, 256, true}, TSizeCase{257, 8000, true},
                                           TSizeCase{20000, 260, true}, TSizeCase{130, 129, false}));

// A flat picture has no residual at all: every score is nothing, and nothing may break. Marked,
// a flat mid-grey holds the mark as well as anything does.
TEST(RobustMark, FlatPicturesAreSafe) {
  for (const uint32_t colour : {0x000000u, 0xFFFFFFu, 0x808080u}) {
    const TImage flat = SolidImage(1800, 1200, colour);
    EXPECT_EQ(DetectRobustCode(flat).Code, std::nullopt) << std::hex << colour;
    TImage image = flat;
    EmbedRobustCode(image, "FLAT", kDefaultRobustStrength);
    if (colour == 0x808080u) {
      EXPECT_EQ(DetectRobustCode(image).Code, "FLAT");
    }
  }
}

// A two-colour image is marked as 24 bits, as the engine converts it elsewhere (its pixels sit
// at black and white, where half the mark clips away); the detector reads two-colour images as
// they are.
TEST(RobustMark, TwoColourImagesBecome24Bit) {
  const TImage bilevel = MakeBilevel(1200, 900);
  EXPECT_EQ(DetectRobustCode(bilevel).Code, std::nullopt);
  TImage image = bilevel;
  EmbedRobustCode(image, "BW", kDefaultRobustStrength);
  EXPECT_EQ(image.PixelFormat(), TPixelFormat::Rgb24);
  EXPECT_GT(DifferingPixels(image, [&] {
              TImage converted = bilevel;
              converted.ConvertTo24Bit();
              return converted;
            }()),
            0);
}

}  // namespace
