// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// TImage: the pixels every part of the program works on.
//
// 24-bit images hold three bytes per pixel in the order blue, green, red; 1-bit images (two
// colours) hold eight pixels per byte, most significant bit first, 1 white and 0 black. Row 0
// is the top row; rows are packed without padding. An optional alpha plane holds one byte per
// pixel (255 opaque).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Images larger than this are refused before anything is allocated for them. Fuzzing builds
// lower it, so the fuzzers spend their time in the parsers rather than clearing gigabytes.
#ifndef VANTORIA_MAX_IMAGE_PIXELS
#define VANTORIA_MAX_IMAGE_PIXELS 400'000'000
#endif
inline constexpr uint64_t kMaxImagePixels = VANTORIA_MAX_IMAGE_PIXELS;

// What kind of failure an image error is, for callers that tell the user in their own words.
// TooLarge carries the size the file declared.
enum class TImageProblem { Other, UnknownType, TooLarge, NoMemory };

// An image could not be read, written or processed; the message says what is wrong.
class TImageError : public std::runtime_error {
public:
  explicit TImageError(const std::string& message, TImageProblem problem = TImageProblem::Other,
                       int64_t width = 0, int64_t height = 0)
      : std::runtime_error(message), Kind(problem), DeclaredWidth(width), DeclaredHeight(height) {}
  // The same failure told with another message (the file's name in front, say).
  TImageError(const std::string& message, const TImageError& cause)
      : std::runtime_error(message), Kind(cause.Kind), DeclaredWidth(cause.DeclaredWidth),
        DeclaredHeight(cause.DeclaredHeight) {}
  TImageProblem Problem() const { return Kind; }
  int64_t Width() const { return DeclaredWidth; }
  int64_t Height() const { return DeclaredHeight; }

private:
  TImageProblem Kind;
  int64_t DeclaredWidth;
  int64_t DeclaredHeight;
};

enum class TPixelFormat { Rgb24, Bit1 };

enum class TCanvasAlign { TopLeft, Center };

// Left and Top are the first column and row covered, Right and Bottom the first not covered.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const TRect&) const = default;
};

// Throws TImageError unless width × height is a positive size within kMaxImagePixels.
void CheckImageSize(int64_t width, int64_t height);
// The same for a size a file of the given format declares; the message names the format.
void CheckImageSize(std::string_view format, int64_t width, int64_t height);

// 16-bit sample to 8 bits, rounded to the nearest value.
inline uint8_t Scale16To8(uint16_t v) {
  return static_cast<uint8_t>((static_cast<uint32_t>(v) * 255u + 32895u) >> 16);
}

class TImage {
public:
  TImage() = default;
  // A black image of the given size. Throws TImageError when the size is not allowed.
  TImage(int width, int height, TPixelFormat format = TPixelFormat::Rgb24);

  // A 24-bit image whose pixels hold whatever bytes happen to be there: only for a caller
  // that writes every byte before anything reads one, or throws the image away. Takes the
  // buffer an active TPixelBufferReuse of this thread keeps when it is large enough, which
  // saves clearing tens of megabytes. Throws TImageError when the size is not allowed.
  static TImage Unfilled(int width, int height);

  // Done with image, which is left empty: an active TPixelBufferReuse of this thread keeps
  // its pixel buffer for the next Unfilled image when it is larger than one of the two it
  // holds; else it is freed.
  static void Recycle(TImage&& image);

  int Width() const { return ImgWidth; }
  int Height() const { return ImgHeight; }
  bool IsEmpty() const { return ImgWidth == 0 || ImgHeight == 0; }
  TPixelFormat PixelFormat() const { return Format; }
  int BitsPerPixel() const { return Format == TPixelFormat::Rgb24 ? 24 : 1; }
  size_t Stride() const { return RowBytes; }

  uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * RowBytes; }
  const uint8_t* Row(int y) const { return Pixels.data() + static_cast<size_t>(y) * RowBytes; }
  std::vector<uint8_t>& Data() { return Pixels; }
  const std::vector<uint8_t>& Data() const { return Pixels; }

  bool HasAlpha() const { return !AlphaPlane.empty(); }
  // Adds an alpha plane filled with the given value, or refills the one there is.
  void AddAlpha(uint8_t fill = 255);
  void RemoveAlpha() { AlphaPlane = {}; }
  uint8_t* AlphaRow(int y) { return AlphaPlane.data() + static_cast<size_t>(y) * ImgWidth; }
  const uint8_t* AlphaRow(int y) const {
    return AlphaPlane.data() + static_cast<size_t>(y) * ImgWidth;
  }

  // A pixel's colour as 0x00BBGGRR (1-bit: white 0xFFFFFF or black 0).
  uint32_t PixelColor(int x, int y) const;
  void SetPixelColor(int x, int y, uint32_t color);

  // Copies the pixels (and the alpha plane) of another image; parameters live in TIOParams
  // and are copied on their own.
  void AssignPixels(const TImage& source) { *this = source; }

  // Turns a 1-bit image into 24 bits; a 24-bit image stays as it is.
  void ConvertTo24Bit();

  // Gives the image a new size. The old content keeps its place at the top-left corner or in
  // the centre (offsets rounded down); the new area gets fillColor (0x00BBGGRR) and, when
  // there is an alpha plane, alpha 255. A 1-bit image is converted to 24 bits first.
  void SetCanvasSize(int width, int height, TCanvasAlign align, uint32_t fillColor);

  // Copies the rectangle rect of source to (destX, destY) of this 24-bit image, clipped to
  // both images. A 1-bit source gives white for 1 and black for 0.
  void CopyRect(const TImage& source, TRect rect, int destX, int destY);

  // Turns the image upright from an EXIF orientation (1-8); 1 and unknown values do nothing.
  void ApplyOrientation(int orientation);

private:
  void SetSize(int width, int height, TPixelFormat format);

  int ImgWidth = 0;
  int ImgHeight = 0;
  TPixelFormat Format = TPixelFormat::Rgb24;
  size_t RowBytes = 0;
  std::vector<uint8_t> Pixels;
  std::vector<uint8_t> AlphaPlane;
};

// Puts the rows of a stored 24-bit image into an image of the upright size (width and height
// swapped for orientations 5 to 8) at their places when turned upright from an EXIF
// orientation (2-8; others keep their places). A reader hands over each band of rows as it
// decodes them, so that a turned photo is never held twice; a turn of a whole image hands its
// rows over band by band. The upright image is filled once every stored row was put.
class TUprightRows {
public:
  TUprightRows(TImage& upright, int orientation, int storedWidth, int storedHeight);
  // Stored rows firstRow to firstRow + count - 1, each storedWidth pixels of three bytes.
  void Put(const uint8_t* const* rows, int firstRow, int count);

  // The upright size of a stored size.
  static int UprightWidth(int orientation, int storedWidth, int storedHeight) {
    return orientation >= 5 && orientation <= 8 ? storedHeight : storedWidth;
  }
  static int UprightHeight(int orientation, int storedWidth, int storedHeight) {
    return orientation >= 5 && orientation <= 8 ? storedWidth : storedHeight;
  }

private:
  uint8_t* Origin;        // where stored pixel (0, 0) goes
  ptrdiff_t StepX;        // from a stored pixel to the next one in its row
  ptrdiff_t StepY;        // from a stored pixel to the one below it
  int StoredWidth;
};

// While one lives, the pixel buffer of an image given to TImage::Recycle on this thread is
// kept for the next TImage::Unfilled there. A batch loads photo after photo of about one size;
// getting each buffer afresh from the system and clearing it costs about a tenth of the
// work. The two largest buffers are kept (an upright photo is turned from one into the other);
// they are freed when the last one on the thread ends.
class TPixelBufferReuse {
public:
  TPixelBufferReuse();
  ~TPixelBufferReuse();
  TPixelBufferReuse(const TPixelBufferReuse&) = delete;
  TPixelBufferReuse& operator=(const TPixelBufferReuse&) = delete;
};
