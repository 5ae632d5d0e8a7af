#pragma once
// The inner loops of compositing, shared by the overlay blend and the fitted logo. Rows are
// runs of 24-bit pixels; alpha comes per byte so that the blend loop vectorises.

#include <cstddef>
#include <cstdint>

// True when no pixel colour can equal the key: then only the intensity and the weights decide.
inline bool KeyMatchesNothing(int32_t key) { return key < 0 || key > 0xFFFFFF; }

// Alpha for each byte of count overlay pixels: 0 where the pixel's colour is the key, else
// alpha, multiplied by weight / 255 (rounded) when weight is given.
void OverlayAlphaBytes(const uint8_t* pixels, const uint8_t* weight, int count, uint8_t alpha,
                       int32_t key, uint8_t* alphaBytes);

// photo := photo + floor((overlay - photo) × a / 256) for each of n bytes.
void BlendBytes(uint8_t* photo, const uint8_t* overlay, const uint8_t* alphaBytes, size_t n);
void BlendBytesUniform(uint8_t* photo, const uint8_t* overlay, uint8_t alpha, size_t n);

// Two-colour pixels (most significant bit first, 1 white) from pixel first on, as 24-bit.
void ExpandBilevel(const uint8_t* bits, int first, int count, uint8_t* pixels);
