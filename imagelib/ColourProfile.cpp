// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imagelib/ColourProfile.h"
#include "imagelib/LazyLibrary.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <type_traits>
#include <new>
#include <utility>

namespace {

TLazyLibrary kLcms2Library("Colour-profiled", VANTORIA_LCMS2_SONAME);

}  // namespace

// clang-format off
#define cmsCloseProfile VANTORIA_LAZY(kLcms2Library, cmsCloseProfile)
#define cmsCreateContext VANTORIA_LAZY(kLcms2Library, cmsCreateContext)
#define cmsCreateTransformTHR VANTORIA_LAZY(kLcms2Library, cmsCreateTransformTHR)
#define cmsCreate_sRGBProfileTHR VANTORIA_LAZY(kLcms2Library, cmsCreate_sRGBProfileTHR)
#define cmsDeleteContext VANTORIA_LAZY(kLcms2Library, cmsDeleteContext)
#define cmsDeleteTransform VANTORIA_LAZY(kLcms2Library, cmsDeleteTransform)
#define cmsDoTransform VANTORIA_LAZY(kLcms2Library, cmsDoTransform)
#define cmsGetContextUserData VANTORIA_LAZY(kLcms2Library, cmsGetContextUserData)
#define cmsGetHeaderRenderingIntent VANTORIA_LAZY(kLcms2Library, cmsGetHeaderRenderingIntent)
#define cmsOpenProfileFromMemTHR VANTORIA_LAZY(kLcms2Library, cmsOpenProfileFromMemTHR)
#define cmsSetLogErrorHandlerTHR VANTORIA_LAZY(kLcms2Library, cmsSetLogErrorHandlerTHR)
// clang-format on

namespace {

constexpr size_t kIccHeaderBytes = 128;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// lcms reports through a handler per context; ours keeps the first message for our warning and
// prints nothing.
struct TLcmsErrors {
  char Message[256] = {};
};

void OnLcmsError(cmsContext context, cmsUInt32Number, const char* text) {
  auto* errors = static_cast<TLcmsErrors*>(cmsGetContextUserData(context));
  if (errors && !errors->Message[0]) std::snprintf(errors->Message, sizeof errors->Message, "%s", text);
}

struct TContextFree {
  void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct TProfileClose {
  void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct TTransformFree {
  void operator()(void* transform) const { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};
using TLcmsContext = std::unique_ptr<std::remove_pointer_t<cmsContext>, TContextFree>;
using TLcmsProfile = std::unique_ptr<void, TProfileClose>;
using TLcmsTransform = std::unique_ptr<void, TTransformFree>;

// A context of our own, so no message reaches lcms's process-wide handler. `errors` must
// outlive it.
TLcmsContext NewContext(TLcmsErrors& errors) {
  TLcmsContext context(cmsCreateContext(nullptr, &errors));
  if (context) cmsSetLogErrorHandlerTHR(context.get(), OnLcmsError);
  return context;
}

TLcmsProfile OpenProfile(cmsContext context, std::span<const uint8_t> profile) {
  if (IccColourSpace(profile) == TIccSpace::Malformed) return nullptr;
  return TLcmsProfile(
      cmsOpenProfileFromMemTHR(context, profile.data(), static_cast<cmsUInt32Number>(profile.size())));
}

cmsUInt32Number LcmsFormat(TSourcePixels pixels) {
  switch (pixels) {
    case TSourcePixels::Cmyk8: return TYPE_CMYK_8;
    case TSourcePixels::Cmyk8Inverted: return TYPE_CMYK_8_REV;
    case TSourcePixels::Cmyk16: return TYPE_CMYK_16;
    case TSourcePixels::Cmyk16Inverted: return TYPE_CMYK_16_REV;
    case TSourcePixels::Grey8: return TYPE_GRAY_8;
  }
  return TYPE_GRAY_8;
}

// A photo's profile asks for perceptual rendering in its header unless its maker chose
// otherwise. We follow a perceptual (or saturation) request with perceptual and everything else
// with relative colorimetric: absolute colorimetric would tint the picture with the paper's
// white, which is for proofing, not for showing a photo. Black point compensation keeps the
// shadows of a print profile from clipping, as print-to-screen conversions commonly do.
cmsUInt32Number IntentFor(cmsHPROFILE profile) {
  const cmsUInt32Number asked = cmsGetHeaderRenderingIntent(profile);
  return asked == INTENT_PERCEPTUAL || asked == INTENT_SATURATION ? INTENT_PERCEPTUAL
                                                                  : INTENT_RELATIVE_COLORIMETRIC;
}

const char* SpaceName(TIccSpace space) {
  switch (space) {
    case TIccSpace::Rgb: return "RGB";
    case TIccSpace::Grey: return "grey";
    case TIccSpace::Cmyk: return "CMYK";
    case TIccSpace::Lab: return "Lab";
    default: return "other";
  }
}

std::string LcmsDetail(const TLcmsErrors& errors) {
  return errors.Message[0] ? std::string(" (") + errors.Message + ")" : std::string();
}

// Opens a profile that should describe `want` colours, or says why it cannot.
std::string CheckProfile(cmsContext context, const TLcmsErrors& errors, std::span<const uint8_t> profile,
                         TIccSpace want, TLcmsProfile& opened) {
  const TIccSpace space = IccColourSpace(profile);
  if (space == TIccSpace::Malformed) return "is damaged";
  opened = OpenProfile(context, profile);
  if (!opened) return "cannot be read" + LcmsDetail(errors);
  if (space != want)
    return std::string("describes ") + SpaceName(space) + " colours, but the picture holds " + SpaceName(want) + " ones";
  return "";
}

}  // namespace

TIccSpace IccColourSpace(std::span<const uint8_t> profile) {
  if (profile.size() < kIccHeaderBytes) return TIccSpace::Malformed;
  const uint32_t declared = BigEndian32(profile.data());
  if (declared < kIccHeaderBytes || declared > profile.size() ||
      BigEndian32(profile.data() + 36) != cmsMagicNumber)
    return TIccSpace::Malformed;
  switch (BigEndian32(profile.data() + 16)) {
    case cmsSigRgbData: return TIccSpace::Rgb;
    case cmsSigGrayData: return TIccSpace::Grey;
    case cmsSigCmykData: return TIccSpace::Cmyk;
    case cmsSigLabData: return TIccSpace::Lab;
    default: return TIccSpace::Other;
  }
}

// The transform must go before the context it was made in. Grey has one byte per pixel,
// so its 256 results are looked up instead of interpolated for every pixel.
struct TToSrgb::TState {
  TLcmsErrors Errors;
  TLcmsContext Context;
  TLcmsTransform Transform;
  size_t BytesPerPixel = 0;
  bool GreyTable = false;
  std::array<uint8_t, 256 * 3> Grey{};
};

TToSrgb::TToSrgb() = default;
TToSrgb::~TToSrgb() = default;
TToSrgb::TToSrgb(TToSrgb&&) noexcept = default;
TToSrgb& TToSrgb::operator=(TToSrgb&&) noexcept = default;

TToSrgb TToSrgb::FromProfile(std::span<const uint8_t> profile, TSourcePixels pixels, std::string* problem) {
  if (profile.empty()) return {};
  const TIccSpace want = pixels == TSourcePixels::Grey8 ? TIccSpace::Grey : TIccSpace::Cmyk;
  auto state = std::make_unique<TState>();
  state->Context = NewContext(state->Errors);
  if (!state->Context) throw std::bad_alloc();
  cmsContext context = state->Context.get();
  TLcmsProfile source;
  std::string why = CheckProfile(context, state->Errors, profile, want, source);
  TLcmsProfile srgb(why.empty() ? cmsCreate_sRGBProfileTHR(context) : nullptr);
  if (why.empty() && srgb) {
    // No one-pixel cache: it saves nothing on photos and would make the transform stateful.
    state->Transform.reset(cmsCreateTransformTHR(context, source.get(), LcmsFormat(pixels), srgb.get(),
                                                 TYPE_BGR_8, IntentFor(source.get()),
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION));
    if (!state->Transform) why = "cannot be used" + LcmsDetail(state->Errors);
  }
  if (!state->Transform) {
    if (problem) *problem = why.empty() ? "cannot be used" : why;
    return {};
  }
  state->BytesPerPixel = T_BYTES(LcmsFormat(pixels)) * T_CHANNELS(LcmsFormat(pixels));
  if (pixels == TSourcePixels::Grey8) {
    std::array<uint8_t, 256> levels;
    for (int i = 0; i < 256; ++i) levels[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    cmsDoTransform(state->Transform.get(), levels.data(), state->Grey.data(), 256);
    state->GreyTable = true;
  }
  TToSrgb result;
  result.State = std::move(state);
  return result;
}

void TToSrgb::ToBgr(const void* from, uint8_t* bgr, size_t count) const noexcept {
  if (State->GreyTable) {
    const auto* grey = static_cast<const uint8_t*>(from);
    for (size_t i = 0; i < count; ++i, bgr += 3) {
      const uint8_t* c = State->Grey.data() + 3 * size_t{grey[i]};
      bgr[0] = c[0];
      bgr[1] = c[1];
      bgr[2] = c[2];
    }
    return;
  }
  // cmsDoTransform counts pixels in 32 bits.
  constexpr size_t kBatch = size_t{1} << 30;
  const auto* in = static_cast<const uint8_t*>(from);
  while (count > 0) {
    const size_t n = std::min(count, kBatch);
    cmsDoTransform(State->Transform.get(), in, bgr, static_cast<cmsUInt32Number>(n));
    in += n * State->BytesPerPixel;
    bgr += n * 3;
    count -= n;
  }
}

bool ConvertGreyToSrgb(TImage& image, TIOParams& params) {
  if (image.PixelFormat() != TPixelFormat::Rgb24 || params.IccProfile.empty()) return false;
  std::string problem;
  const TToSrgb toSrgb = TToSrgb::FromProfile(params.IccProfile, TSourcePixels::Grey8, &problem);
  if (toSrgb) {
    std::vector<uint8_t> grey(static_cast<size_t>(image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.Row(y);
      for (size_t x = 0; x < grey.size(); ++x) grey[x] = row[3 * x];
      toSrgb.ToBgr(grey.data(), row, grey.size());
    }
  }
  LeaveSourceProfile(params, toSrgb ? "" : problem);
  return static_cast<bool>(toSrgb);
}

void LeaveSourceProfile(TIOParams& params, const std::string& problem) {
  if (params.IccProfile.empty()) return;
  // Untagged pixels are taken as sRGB everywhere; an sRGB profile would only add 3 KB to
  // every file we write.
  params.IccProfile.clear();
  if (!problem.empty())
    params.Warnings.push_back("The embedded colour profile " + problem +
                              "; it was left out and the colours were read without it.");
}

void DropUnfitProfile(const TImage& image, TIOParams& params) {
  if (params.IccProfile.empty()) return;
  if (image.PixelFormat() == TPixelFormat::Bit1) {
    params.IccProfile.clear();
    return;
  }
  TLcmsErrors errors;
  TLcmsContext context = NewContext(errors);
  if (!context) throw std::bad_alloc();
  TLcmsProfile opened;
  const std::string problem = CheckProfile(context.get(), errors, params.IccProfile, TIccSpace::Rgb, opened);
  if (!problem.empty()) LeaveSourceProfile(params, problem);
}

bool ProfileFitsPixels(std::span<const uint8_t> profile, const TImage& image) {
  return image.PixelFormat() == TPixelFormat::Rgb24 && IccColourSpace(profile) == TIccSpace::Rgb;
}
