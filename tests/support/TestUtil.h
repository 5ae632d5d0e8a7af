// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Helpers shared by the image library tests: temporary folders, external tools, test images.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "imagelib/FileTypes.h"
#include "imagelib/Image.h"

// ImageMagick and libjpeg-turbo's tools serve as independent encoders and decoders. They are
// called by full path: another `convert` may come first on PATH.
inline constexpr const char* kConvert = "/usr/bin/convert";
inline constexpr const char* kIdentify = "/usr/bin/identify";
inline constexpr const char* kCjpeg = "/usr/bin/cjpeg";
inline constexpr const char* kDjpeg = "/usr/bin/djpeg";
inline constexpr const char* kExiv2 = "/usr/bin/exiv2";
inline constexpr const char* kExiftool = "/usr/bin/exiftool";
// libwebp's own tools, the reference for WebP files.
inline constexpr const char* kCwebp = "/usr/bin/cwebp";
inline constexpr const char* kDwebp = "/usr/bin/dwebp";
inline constexpr const char* kImg2webp = "/usr/bin/img2webp";
inline constexpr const char* kWebpmux = "/usr/bin/webpmux";

// A folder that is removed with everything in it when the object goes.
class TTempDir {
public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return Dir; }
  std::string File(const std::string& name) const { return (Dir / name).string(); }

private:
  std::filesystem::path Dir;
};

// Runs a shell command; returns its standard output. Fails the test (and throws) when the
// command exits with a status other than 0.
std::string Run(const std::string& command);

// Quotes a string for the shell.
std::string ShellQuote(const std::string& s);

// A colourful 24-bit test picture: gradients in each channel plus some hard edges, so that
// a swapped channel, a flipped axis or an off-by-one row all show.
TImage MakeTestImage(int width, int height);

// A photo-like 24-bit picture: smooth gradients and a gentle texture, as lossy codecs meet them.
TImage MakePhotoLikeImage(int width, int height);

// Reads the first image of a file through ImageMagick into a 24-bit TImage. Its 16-bit samples
// are scaled to 8 bits with rounding, as our readers scale them (ImageMagick's own reduction
// truncates). When alpha is given it receives the alpha plane, 255 where the file has none.
TImage DecodeWithImageMagick(const std::string& path, std::vector<uint8_t>* alpha = nullptr);

// The alpha plane as one array, row after row.
std::vector<uint8_t> AlphaPlane(const TImage& image);

// The image with a gradient alpha plane holding fully transparent and fully opaque pixels.
TImage WithAlpha(TImage image);

// A two-colour image with an irregular pattern.
TImage MakeBilevel(int width, int height);

// Same size, format, pixels and alpha plane.
void ExpectSameImage(const TImage& expected, const TImage& actual);

// The largest difference of one channel; with alpha, only over pixels not fully transparent.
int MaxChannelDifference(const TImage& a, const TImage& b,
                         const std::vector<uint8_t>* alpha = nullptr);

// Peak signal-to-noise ratio in dB over all channels of two 24-bit images of the same size.
double Psnr(const TImage& a, const TImage& b);

// Number of pixels whose colour differs.
int64_t DifferingPixels(const TImage& a, const TImage& b);

// What decoding bytes through the file layer says is wrong with them, or "" when they decode.
// hint is the extension that names the type when the content does not.
std::string DecodeError(const std::vector<uint8_t>& bytes, const std::string& hint);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Appends v as `bytes` little-endian bytes.
void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes);

// count bytes of repeatable noise.
std::vector<uint8_t> Noise(size_t count, uint32_t seed);

// What our reader must make of a file: its type, pixel format, whether it has an alpha plane,
// and for an honest file no warnings.
struct TReadExpectation {
  TFileTypeId Type = TFileTypeId::None;
  TPixelFormat Format = TPixelFormat::Rgb24;
  bool Alpha = false;
  bool Honest = true;
};

// Loads path with our reader and compares it with a reference decoding of the same file: every
// pixel, and the alpha plane when the file has one.
void ExpectReadsLike(const std::string& path, const TReadExpectation& expect,
                     const TImage& reference, const std::vector<uint8_t>& referenceAlpha);

// The same with ImageMagick's decoding as the reference.
void ExpectReadsLikeImageMagick(const std::string& path, const TReadExpectation& expect);

// A well-formed RGB display profile of `size` bytes (at least 132): a header naming D50, no
// tags, then varied bytes. Images keep and write only profiles that fit their RGB pixels.
std::vector<uint8_t> RgbIccProfile(size_t size);
