// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/TextRaster.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

void RequireGuiApplication() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    throw TImageError("text cannot be drawn: the font system has not been started");
}

// What a face's name says of its weight and slant ("Arial Black", "Segoe UI Semibold"): a face
// that is not installed is drawn with the closest installed one of that weight, so a heavy
// default does not come out as a book weight.
struct TNamedStyle {
  int Weight = QFont::Normal;
  bool Italic = false;
};

TNamedStyle StyleInName(const QString& name) {
  static const std::array<std::pair<const char*, int>, 14> kWeights = {{
      {"black", QFont::Black}, {"heavy", QFont::Black}, {"ultrabold", QFont::ExtraBold},
      {"extrabold", QFont::ExtraBold}, {"semibold", QFont::DemiBold}, {"demibold", QFont::DemiBold},
      {"bold", QFont::Bold}, {"medium", QFont::Medium}, {"ultralight", QFont::ExtraLight},
      {"extralight", QFont::ExtraLight}, {"semilight", QFont::Light}, {"light", QFont::Light},
      {"thin", QFont::Thin}, {"hairline", QFont::Thin}}};
  TNamedStyle style;
  // "Extra Bold" and "ExtraBold" alike: the words are compared without blanks or hyphens.
  QString folded = name.toLower();
  folded.remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
  for (const auto& [word, weight] : kWeights)
    if (folded.contains(QLatin1String(word))) {
      style.Weight = weight;
      break;
    }
  style.Italic = folded.contains(QLatin1String("italic")) || folded.contains(QLatin1String("oblique"));
  return style;
}

bool FaceInstalled(const QString& name) { return QFontDatabase::hasFamily(name); }

QFont MakeQFont(const TTextFont& font) {
  const QString name = QString::fromUtf8(font.Name);
  QFont qfont(name);
  // Pixels, not points: a point size would follow the screen's resolution.
  qfont.setPixelSize(TextPixelHeight(font));
  qfont.setBold(font.Style.Bold);
  qfont.setItalic(font.Style.Italic);
  if (!name.isEmpty() && !FaceInstalled(name)) {
    const TNamedStyle named = StyleInName(name);
    qfont.setWeight(static_cast<QFont::Weight>(std::max<int>(qfont.weight(), named.Weight)));
    if (named.Italic) qfont.setItalic(true);
  }
  qfont.setUnderline(font.Style.Underline);
  qfont.setStrikeOut(font.Style.StrikeOut);
  qfont.setStyleStrategy(QFont::PreferAntialias);
  // Pinned, so the platform's default hinting cannot move glyph edges between machines.
  qfont.setHintingPreference(QFont::PreferFullHinting);
  return qfont;
}

// Metrics as drawn into an 8-bit image, the device RasterizeText paints on.
QFontMetrics ImageFontMetrics(const QFont& qfont) {
  static const QImage probe(1, 1, QImage::Format_Alpha8);
  return QFontMetrics(qfont, &probe);
}

}  // namespace

int32_t FontPixelHeight(int32_t points) {
  const int64_t pixels = (static_cast<int64_t>(points) * 96 * 2 + 72) / (72 * 2);
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, 1, kMaxFontPixels));
}

int32_t TextPixelHeight(const TTextFont& font) {
  if (font.PixelSize <= 0) return FontPixelHeight(font.Size);
  return std::min(font.PixelSize, kMaxFontPixels);
}

TTextExtent RotatedExtent(TTextExtent extent, int32_t angle) {
  if (angle % 180 == 0) return extent;
  if (angle % 90 == 0) return {extent.Height, extent.Width};
  const double radians = angle * std::numbers::pi / 180;
  const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
  return {static_cast<int32_t>(std::ceil(extent.Width * c + extent.Height * s)),
          static_cast<int32_t>(std::ceil(extent.Width * s + extent.Height * c))};
}

std::string DrawnFontFace(const TTextFont& font) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return {};
  const QString name = QString::fromUtf8(font.Name);
  if (name.isEmpty() || FaceInstalled(name)) return {};
  const QFontInfo drawn(MakeQFont(font));
  QString face = drawn.family();
  if (face.compare(name, Qt::CaseInsensitive) == 0) return {};
  const QString style = drawn.styleName();
  if (!style.isEmpty()) face += QLatin1Char(' ') + style;
  return face.toStdString();
}

TTextExtent MeasureText(const std::string& text, const TTextFont& font) {
  RequireGuiApplication();
  const QFontMetrics metrics = ImageFontMetrics(MakeQFont(font));
  return {metrics.horizontalAdvance(QString::fromUtf8(text)), metrics.height()};
}

void RasterizeTextInto(const std::string& text, const TTextFont& font, TRect part,
                       int32_t angle, uint8_t* coverage, size_t stride) {
  RequireGuiApplication();
  const int width = part.Right - part.Left;
  const int height = part.Bottom - part.Top;
  CheckImageSize(width, height);

  const QFont qfont = MakeQFont(font);
  // Painted straight into the caller's bytes: a canvas of its own would be one more large
  // buffer to clear and copy on every keystroke.
  QImage canvas(coverage, width, height, static_cast<qsizetype>(stride), QImage::Format_Alpha8);
  if (canvas.isNull()) throw TImageError("not enough memory to draw the text");
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(qfont);
  painter.setPen(QColor(0, 0, 0, 255));
  const QString line = QString::fromUtf8(text);
  const QFontMetrics metrics = ImageFontMetrics(qfont);
  if (angle % 360 == 0) {
    painter.drawText(QPoint(-part.Left, -part.Top + metrics.ascent()), line);
    return;
  }
  // Turned glyphs are filled as outlines; the antialiasing hint keeps their edges soft.
  painter.setRenderHint(QPainter::Antialiasing);
  const TTextExtent box{metrics.horizontalAdvance(line), metrics.height()};
  const TTextExtent turned = RotatedExtent(box, angle);
  painter.translate(turned.Width / 2.0 - part.Left, turned.Height / 2.0 - part.Top);
  painter.rotate(-angle);  // Qt turns clockwise on a canvas whose y runs down
  painter.translate(-box.Width / 2.0, -box.Height / 2.0);
  painter.drawText(QPointF(0, metrics.ascent()), line);
}

std::vector<uint8_t> RasterizeText(const std::string& text, const TTextFont& font, TRect part,
                                   int32_t angle) {
  const int width = part.Right - part.Left;
  CheckImageSize(width, part.Bottom - part.Top);
  std::vector<uint8_t> coverage(static_cast<size_t>(width) * (part.Bottom - part.Top), 0);
  RasterizeTextInto(text, font, part, angle, coverage.data(), static_cast<size_t>(width));
  return coverage;
}

namespace {

// A tool without windows prints its own output and errors only: Qt's notes about the platform
// it runs on ("XDG_RUNTIME_DIR not set", font database remarks) are not for its user.
void DropQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::abort();
  }
}

// Only one session at a time creates the application, so one slot holds what it replaced.
QtMessageHandler previousHandler = nullptr;

}  // namespace

TFontSession::TFontSession() {
  if (QCoreApplication::instance()) return;
  // Nothing is ever shown: the offscreen platform needs no display, unless the caller chose.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  previousHandler = qInstallMessageHandler(DropQtMessages);
  static int argc = 1;
  static char name[] = "vantoria";
  static char* argv[] = {name, nullptr};
  App = std::make_unique<QGuiApplication>(argc, argv);
}

TFontSession::~TFontSession() {
  if (!App) return;
  App.reset();
  qInstallMessageHandler(previousHandler);
}
