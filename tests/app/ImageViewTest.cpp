// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The image view, judged by the pixels it paints: grabs of its viewport compared with the
// image's own pixels at 1:1, fitted, zoomed by the wheel, dragged, and after a change of
// pixels seen through the reduced copies.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QScrollBar>
#include <QWheelEvent>

#include <array>
#include <cmath>

#include "app/ImageView.h"

namespace {

// Every pixel of a picture up to 4096 × 4096 a colour of its own, so a grab tells which image
// pixel it shows.
uint32_t UniqueColor(int x, int y) {  // 0x00BBGGRR
  // The red byte holds bits 8 to 11 of x in its low half and of y in its high half. With the low
  // bytes of x and y in blue and green, the three channels tell apart every pixel below 4096 in
  // each direction. For example, at x=300, y=200: red = 1 | 0 << 4 = 1, green = 200 and blue = 44.
  const uint32_t red = static_cast<uint32_t>((x >> 8) | ((y >> 8) << 4)) & 0xFF;
  // Blue takes the low byte of x and green the low byte of y, packed into the same 0x00BBGGRR
  // order that TImage::PixelColor returns, so a grab can be compared with it directly.
  return static_cast<uint32_t>(x & 0xFF) << 16 | static_cast<uint32_t>(y & 0xFF) << 8 | red;
}

TImage MakeUnique(int width, int height) {
  TImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixelColor(x, y, UniqueColor(x, y));
  return image;
}

// The format parameter lets a case build the image in another pixel format, such as Bit1 in the
// changed-rect test; every pixel is written through SetPixelColor in that format.
TImage MakeFilled(int width, int height, uint32_t color, TPixelFormat format = TPixelFormat::Rgb24) {
  TImage image(width, height, format);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.SetPixelColor(x, y, color);
  return image;
}

// A grab's pixel as 0x00BBGGRR, the order of TImage::PixelColor.
uint32_t GrabColor(const QImage& grab, int x, int y) {
  // QRgb holds the channels as 0xAARRGGBB. They are taken apart and rebuilt with blue high and red
  // low, and alpha is dropped.
  const QRgb rgb = grab.pixel(x, y);
  return static_cast<uint32_t>(qBlue(rgb)) << 16 | static_cast<uint32_t>(qGreen(rgb)) << 8 |
         static_cast<uint32_t>(qRed(rgb));
}

// The viewport pixel that shows an image point.
QPoint ViewPixel(const TImageView& view, QPointF imagePoint) {
  // Uses floor rather than a cast toward zero, so a point just left of or above the viewport lands
  // on pixel -1, not pixel 0. For example, -0.5 becomes -1 with floor but 0 with a cast.
  const QPointF at = view.MapToView(imagePoint);
  return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

// Returns the largest absolute difference over the three 8-bit channels. For example, 0x010203
// against 0x030201 gives 2 in the low byte, 0 in the middle and 2 in the high byte, so the result
// is 2.
int ChannelDistance(uint32_t a, uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// A shown top-level view of the given outer size.
struct TShownView {
  TImageView View;
  // The view is resized, given the image and shown before the pending events are processed. This
  // lets show and layout work finish before a test reads Port() or grabs.
  TShownView(int width, int height, const TImage* image) {
    View.resize(width, height);
    View.SetImage(image);
    View.show();
    QCoreApplication::processEvents();
  }
  // Grabs only the viewport, so scroll bars never appear in the picture and grab pixel (0,0) is
  // the viewport's top-left corner.
  QImage Grab() { return View.viewport()->grab().toImage(); }
  // The viewport is smaller than the outer size whenever scroll bars are shown. Scroll ranges and
  // fitted zooms are therefore checked against this size.
  QSize Port() const { return View.viewport()->size(); }
};

void SendWheel(QWidget* target, QPointF pos, int delta) {
  // The vertical angle delta uses Qt's units, where 120 is one notch of a usual wheel. The pixel
  // delta stays empty, and the event is delivered at once, not queued.
  QWheelEvent wheel(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &wheel);
}

void SendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
  // In Qt's convention, a press or release names the button that changed, while a move names none
  // and reports the held buttons in the buttons argument.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent mouse(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &mouse);
}

// At 100 % the grab is the image itself from the scroll position on, with the scroll
// position clamped to what the range allows.
void ExpectOneToOne(TShownView& shown, const TImage& image, const char* what) {
  const QImage grab = shown.Grab();
  const int viewX = shown.View.ViewX();
  const int viewY = shown.View.ViewY();
  // Limits the compared width to the image columns from the scroll position on, so the background
  // beyond the image's right edge is never compared. The next line does the same for rows.
  const int width = std::min(grab.width(), image.Width() - viewX);
  const int height = std::min(grab.height(), image.Height() - viewY);
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      wrong += GrabColor(grab, x, y) != image.PixelColor(viewX + x, viewY + y);
  EXPECT_EQ(wrong, 0) << what << " at " << viewX << "," << viewY;
}

}  // namespace

TEST(ImageView, OneToOneShowsTheImageFromTheClampedScrollPosition) {
  const TImage image = MakeUnique(300, 200);
  TShownView shown(140, 110, &image);
  shown.View.SetZoom(100);
  // Taken after SetZoom, because scroll bars shrink the viewport and with it the range: the
  // largest scroll position is the image size minus the viewport size.
  const int maxX = image.Width() - shown.Port().width();
  const int maxY = image.Height() - shown.Port().height();
  struct TCase {
    int X, Y, ExpectX, ExpectY;
  };
  // Covers the origin, a position inside the range, negative values clamped to 0, the exact
  // maximum, values far beyond the range and one pixel past it. The last case, (maxX+1, 3), shows
  // each axis is clamped on its own and comes back as (maxX, 3).
  const TCase cases[] = {{0, 0, 0, 0},         {57, 31, 57, 31},         {-20, -5, 0, 0},
                         {maxX, maxY, maxX, maxY}, {5000, 4000, maxX, maxY}, {maxX + 1, 3, maxX, 3}};
  for (const TCase& c : cases) {
    shown.View.SetViewXY(c.X, c.Y);
    EXPECT_EQ(shown.View.ViewX(), c.ExpectX) << c.X << "," << c.Y;
    EXPECT_EQ(shown.View.ViewY(), c.ExpectY) << c.X << "," << c.Y;
    ExpectOneToOne(shown, image, "SetViewXY");
    // At 100 %, the clamped scroll position is the image point shown at the viewport's top-left
    // corner, so it must map to (0,0).
    const QPointF corner = shown.View.MapToView(QPointF(c.ExpectX, c.ExpectY));
    EXPECT_NEAR(corner.x(), 0, 1e-9);
    EXPECT_NEAR(corner.y(), 0, 1e-9);
  }
}

TEST(ImageView, MagnifiedPixelsAreWholeBlocksWithoutBlending) {
  const TImage image = MakeUnique(60, 50);
  TShownView shown(200, 160, &image);
  // At 200, 300 and 800 % each image pixel covers 2, 3 or 8 device pixels in each direction.
  // Because every image pixel has its own colour, any blending with a neighbour would make the
  // grab differ from it.
  for (const int zoom : {200, 300, 800}) {
    shown.View.SetZoom(zoom);
    shown.View.SetViewXY(7, 5);
    const QImage grab = shown.Grab();
    const int scale = zoom / 100;
    int wrong = 0;
    for (int y = 0; y < grab.height(); ++y)
      for (int x = 0; x < grab.width(); ++x) {
        // Maps the centre of each viewport pixel back into the image, away from block borders, so
        // truncating the result picks the image pixel that ought to cover it.
        const QPointF at = shown.View.MapToImage(QPointF(x + 0.5, y + 0.5));
        // Viewport pixels outside the image show background and are left out of the count.
        if (at.x() < 0 || at.y() < 0 || at.x() >= image.Width() || at.y() >= image.Height()) continue;
        wrong += GrabColor(grab, x, y) != image.PixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
      }
    EXPECT_EQ(wrong, 0) << zoom << "% (" << scale << " px a pixel)";
  }
}

TEST(ImageView, FitShowsTheWholeImageEnlargedOrReduced) {
  struct TCase {
    int Width, Height;
    double Zoom;  // for a 200 × 150 viewport
    int Block;    // side of the squares of one colour, wide enough to survive the reduction
  };
  // The fitted zoom is the smaller of viewport width over image width and viewport height over
  // image height. For example, 40x30 gives min(5, 5), so 500 %; 20x50 gives min(10, 3), so 300 %;
  // 800x300 gives min(0.25, 0.5), so 25 %; 1000x3000 gives min(0.2, 0.05), so 5 %; and 1001x603
  // gives min(200/1001, 150/603), so 200/1001.
  const TCase cases[] = {{40, 30, 500, 1},
                         {20, 50, 300, 1},
                         {800, 300, 25, 80},
                         {1000, 3000, 5, 80},
                         {1001, 603, 200.0 / 1001 * 100, 80}};  // odd sizes at every level
  for (const TCase& c : cases) {
    TImage image(c.Width, c.Height);
    for (int y = 0; y < c.Height; ++y)
      for (int x = 0; x < c.Width; ++x)
        image.SetPixelColor(x, y, UniqueColor(x / c.Block * 9, y / c.Block * 7));
    TShownView shown(200, 150, &image);
    shown.View.Fit();
    QCoreApplication::processEvents();  // scroll bars come and go through queued signals
    EXPECT_TRUE(shown.View.IsFitted());
    EXPECT_NEAR(shown.View.Zoom(), c.Zoom, 1e-9) << c.Width << "x" << c.Height;
    // ASSERT rather than EXPECT, because the pixel checks below assume the full 200x150 viewport.
    ASSERT_EQ(shown.Port(), QSize(200, 150)) << "a fitted image needs no scroll bars";
    const QRectF onView = shown.View.MapToView(QRectF(0, 0, c.Width, c.Height));
    // The small margin absorbs floating-point error where a side of the image lands exactly on a
    // viewport edge.
    EXPECT_TRUE(QRectF(0, 0, 200, 150).adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(onView)) << c.Width;
    // A fit fills the viewport along at least one axis: the width for a wide image, the height for
    // a tall one.
    EXPECT_TRUE(std::abs(onView.width() - 200) < 1e-9 || std::abs(onView.height() - 150) < 1e-9);

    // The centre of every block shows its colour.
    const QImage grab = shown.Grab();
    // Starts at half a block to sample each square's centre, which is every pixel when Block is 1.
    // The tolerance of 2 allows for rounding in the reduced copies.
    for (int y = c.Block / 2; y < c.Height; y += c.Block)
      for (int x = c.Block / 2; x < c.Width; x += c.Block) {
        const QPoint at = ViewPixel(shown.View, QPointF(x + 0.5, y + 0.5));
        EXPECT_LE(ChannelDistance(GrabColor(grab, at.x(), at.y()), image.PixelColor(x, y)), 2)
            << c.Width << "x" << c.Height << " image pixel " << x << "," << y;
      }
    // The rest of the viewport is window background.
    const QColor background = shown.View.viewport()->palette().color(QPalette::Window);
    // The sample point is on the left edge when the image is narrower than the viewport, and
    // otherwise on the top edge. Thresholds of 199 and 149 rather than 200 and 150 keep a side
    // that only just misses the edge from counting as uncovered. For example, 40x30 fills the
    // viewport exactly, so nothing is checked.
    const QPoint outside = onView.width() < 199 ? QPoint(0, 75) : QPoint(100, 0);
    if (onView.width() < 199 || onView.height() < 149) {
      EXPECT_EQ(grab.pixelColor(outside), background) << c.Width << "x" << c.Height;
    }
  }
}

TEST(ImageView, FitFollowsTheViewportUntilTheZoomIsSet) {
  const TImage image = MakeUnique(400, 300);
  TShownView shown(200, 150, &image);
  shown.View.Fit();
  // 400x300 in a 100x150 viewport gives min(0.25, 0.5), so 25 %, which shows the fit was worked
  // out again from the new size.
  shown.View.resize(100, 150);
  // Lets the queued resize and scroll bar updates run before the zoom is read.
  QCoreApplication::processEvents();
  EXPECT_NEAR(shown.View.Zoom(), 25, 1e-9);
  shown.View.SetZoom(100);
  EXPECT_FALSE(shown.View.IsFitted());
  // Once a zoom has been set, a resize no longer changes it.
  shown.View.resize(300, 150);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.View.Zoom(), 100);
}

TEST(ImageView, WheelZoomsAboutThePointer) {
  const TImage image = MakeUnique(1200, 900);
  TShownView shown(300, 240, &image);
  double signalled = 0;
  // Records the last value emitted, to check that wheel zooms send ZoomChanged and not only change
  // Zoom().
  QObject::connect(&shown.View, &TImageView::ZoomChanged, [&](double zoom) { signalled = zoom; });
  struct TCase {
    double StartZoom;
    int Delta;
    QPointF Pointer;
    double ExpectZoom;
  };
  // Each 120 units multiply or divide the zoom by 1.25. For example, 100 becomes 125 on one notch
  // up and 100 * 1.25² = 156.25 on two, while one notch down takes 200 to 160 and 100 to 80.
  const TCase cases[] = {{100, 120, {40, 30}, 125},
                         {100, 240, {200, 150}, 156.25},
                         {200, -120, {250, 20}, 160},
                         {100, -120, {120, 100}, 80}};
  for (const TCase& c : cases) {
    shown.View.SetZoom(c.StartZoom);
    // Every case starts from the same scroll position, well inside the range at every zoom tried,
    // so the zoom about the pointer is not disturbed by clamping.
    shown.View.SetViewXY(300, 200);
    const QPointF before = shown.View.MapToImage(c.Pointer);
    SendWheel(shown.View.viewport(), c.Pointer, c.Delta);
    EXPECT_NEAR(shown.View.Zoom(), c.ExpectZoom, 1e-9);
    EXPECT_NEAR(signalled, c.ExpectZoom, 1e-9);
    EXPECT_FALSE(shown.View.IsFitted());
    // Scroll positions are whole device pixels: the point stays within one of them.
    const QPointF after = shown.View.MapToImage(c.Pointer);
    // One device pixel in image units: 0.8 at 125 % and 1.25 at 80 %.
    const double tolerance = 1 / (c.ExpectZoom / 100);
    EXPECT_NEAR(after.x(), before.x(), tolerance) << c.Delta << " at " << c.Pointer.x();
    EXPECT_NEAR(after.y(), before.y(), tolerance) << c.Delta << " at " << c.Pointer.y();
    // Only at 100 % or more does a viewport pixel lie inside a single image pixel, so its colour
    // must match exactly. Below that, a reduced copy is painted.
    if (c.ExpectZoom >= 100) {
      // The pointer positions are whole numbers, so rounding gives the pixel whose top-left corner
      // is the pointer.
      const QPoint pixel = c.Pointer.toPoint();
      const QPointF centre = shown.View.MapToImage(c.Pointer + QPointF(0.5, 0.5));
      EXPECT_EQ(GrabColor(shown.Grab(), pixel.x(), pixel.y()),
                image.PixelColor(static_cast<int>(centre.x()), static_cast<int>(centre.y())));
    }
  }
}

TEST(ImageView, DraggingScrollsWithAClosedHand) {
  const TImage image = MakeUnique(500, 400);
  TShownView shown(200, 150, &image);
  QWidget* port = shown.View.viewport();
  shown.View.SetZoom(100);
  shown.View.SetViewXY(100, 100);
  // The open hand shows before any press; a press closes it and a release opens it again.
  EXPECT_EQ(port->cursor().shape(), Qt::OpenHandCursor);
  SendMouse(port, QEvent::MouseButtonPress, {120, 100}, Qt::LeftButton);
  EXPECT_EQ(port->cursor().shape(), Qt::ClosedHandCursor);
  SendMouse(port, QEvent::MouseMove, {100, 90}, Qt::LeftButton);
  SendMouse(port, QEvent::MouseMove, {90, 70}, Qt::LeftButton);
  SendMouse(port, QEvent::MouseButtonRelease, {90, 70}, Qt::NoButton);
  EXPECT_EQ(port->cursor().shape(), Qt::OpenHandCursor);
  // The pointer moved by (-30,-30) in total, and the content follows it, so the scroll position
  // rises from (100,100) to (130,130).
  EXPECT_EQ(shown.View.ViewX(), 130);
  EXPECT_EQ(shown.View.ViewY(), 130);
  ExpectOneToOne(shown, image, "after the drag");
  // Dragging past the edge stops at the edge; moving without a press does nothing.
  SendMouse(port, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  SendMouse(port, QEvent::MouseMove, {190, 140}, Qt::LeftButton);
  SendMouse(port, QEvent::MouseButtonRelease, {190, 140}, Qt::NoButton);
  SendMouse(port, QEvent::MouseMove, {10, 10}, Qt::NoButton);
  EXPECT_EQ(shown.View.ViewX(), 0);
  EXPECT_EQ(shown.View.ViewY(), 0);
}

// The reduced copies were built before the change; only ImageChanged tells them.
TEST(ImageView, ChangedRectShowsThroughTheReducedCopies) {
  struct TCase {
    TPixelFormat Format;
    uint32_t Before, After;
  };
  // The Bit1 case checks that a one-bit image also reaches its reduced copies through
  // ImageChanged.
  const TCase cases[] = {{TPixelFormat::Rgb24, 0x808080, 0x0000FF}, {TPixelFormat::Bit1, 0x000000, 0xFFFFFF}};
  for (const TCase& c : cases) {
    TImage image = MakeFilled(640, 480, c.Before, c.Format);
    TShownView shown(200, 150, &image);
    shown.View.SetZoom(12.5);
    // 12.5 % is 1/8.
    shown.Grab();  // builds the levels down to 1/8
    const TRect changed{160, 120, 240, 200};
    for (int y = changed.Top; y < changed.Bottom; ++y)
      for (int x = changed.Left; x < changed.Right; ++x) image.SetPixelColor(x, y, c.After);
    // Deduces the element type and a count of one, to pass the changed rectangle as a range.
    const std::array rects{changed};
    shown.View.ImageChanged(rects);
    // 50, 25 and 12.5 % step through the reduced copies, halving each time.
    for (const double zoom : {50.0, 25.0, 12.5}) {
      shown.View.SetZoom(zoom);
      shown.View.SetViewXY(100, 80);
      const QImage grab = shown.Grab();
      // The sample points lie inside the changed area, to its right and above it, and far enough
      // from its edges that an exact colour is expected even at 1/8.
      const QPoint inside = ViewPixel(shown.View, QPointF(200, 160));
      const QPoint outside = ViewPixel(shown.View, QPointF(300, 160));
      const QPoint above = ViewPixel(shown.View, QPointF(200, 100));
      EXPECT_EQ(GrabColor(grab, inside.x(), inside.y()), c.After) << zoom << "%";
      EXPECT_EQ(GrabColor(grab, outside.x(), outside.y()), c.Before) << zoom << "%";
      EXPECT_EQ(GrabColor(grab, above.x(), above.y()), c.Before) << zoom << "%";
    }
  }
}

TEST(ImageView, NewSizeEmptyAndNoImage) {
  TImage image = MakeUnique(300, 200);
  TShownView shown(200, 150, &image);
  shown.View.Fit();
  shown.Grab();
  // Assigns new pixels and a new size to the same TImage the view already points to, so only
  // ImageChanged() lets the view learn of them.
  image = MakeFilled(100, 400, 0x3366CC);
  shown.View.ImageChanged();
  // The refit of the new 100x400 image is min(200/100, 150/400), so 37.5 %.
  EXPECT_NEAR(shown.View.Zoom(), 150.0 / 400 * 100, 1e-9);
  const QPoint centre = ViewPixel(shown.View, QPointF(50.5, 200.5));
  EXPECT_EQ(GrabColor(shown.Grab(), centre.x(), centre.y()), 0x3366CCu);

  // Emptied and filled again in place, as a failed and a later good load do.
  image = TImage();
  shown.View.ImageChanged();
  image = MakeFilled(30, 20, 0x112233);
  shown.View.ImageChanged();
  const QPoint middle = ViewPixel(shown.View, QPointF(15, 10));
  EXPECT_EQ(GrabColor(shown.Grab(), middle.x(), middle.y()), 0x112233u);

  // With no image, the viewport shows only its palette's window colour, and neither Fit nor a
  // wheel notch moves the scroll position from 0.
  shown.View.SetImage(nullptr);
  const QImage grab = shown.Grab();
  const QColor background = shown.View.viewport()->palette().color(QPalette::Window);
  EXPECT_EQ(grab.pixelColor(100, 75), background);
  shown.View.Fit();
  SendWheel(shown.View.viewport(), {10, 10}, 120);
  EXPECT_EQ(shown.View.ViewX(), 0);
}

// 100 % is one image pixel per device pixel: under a pixel ratio of 2 the view shows half as
// many logical pixels of the image. Qt takes the ratio from the environment at start, so the
// case runs in a child of this program.
TEST(ImageViewDpr, OneImagePixelPerDevicePixel) {
  // The parent runs this same program again with a scale factor of 2 on the offscreen platform,
  // filtered to this suite. The child then sees the variable set and runs the checks below.
  if (qEnvironmentVariable("QT_SCALE_FACTOR") != "2") {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ImageViewDpr.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Checks the pass line as well as the exit code, because a filter that matches no test also
    // makes googletest exit with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    return;
  }
  const TImage image = MakeUnique(500, 400);
  TShownView shown(200, 150, &image);
  ASSERT_EQ(shown.View.viewport()->devicePixelRatioF(), 2);
  shown.View.SetZoom(100);
  shown.View.SetViewXY(31, 17);
  EXPECT_EQ(shown.View.ViewX(), 31);
  EXPECT_EQ(shown.View.ViewY(), 17);
  const QImage grab = shown.Grab();
  // The grab is in device pixels, twice the logical viewport in each direction. That is why
  // ExpectOneToOne can index it by image pixel at 100 %.
  ASSERT_EQ(grab.size(), shown.Port() * 2);
  ExpectOneToOne(shown, image, "at pixel ratio 2");
  // Image x 41 is 10 image pixels right of ViewX 31. At 100 % that is 10 device pixels, which is 5
  // logical pixels.
  EXPECT_NEAR(shown.View.MapToView(QPointF(41, 17)).x(), 5, 1e-9);

  shown.View.Fit();
  // Fitting is also in device pixels: the 200x150 viewport is 400x300 device pixels, so 500x400
  // gives min(0.8, 0.75), so 75 %.
  EXPECT_NEAR(shown.View.Zoom(), 300.0 / 400 * 100, 1e-9);
}
