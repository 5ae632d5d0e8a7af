// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Photo-like test pictures of the kinds a camera brings home: skies and gradients, foliage,
// portraits with a soft background, night scenes, city fronts with repeating windows. Made
// from seeded value noise, so every run and every machine gets the same pixels, and no camera
// file needs to live in the repository.

#include <cstdint>
#include <string>

#include "imagelib/Image.h"

enum class TScene {
  Landscape,  // sky over hills and grass
  Foliage,    // busy leaves from corner to corner
  Portrait,   // a smooth face before a blurred background
  Sky,        // almost all smooth sky over a thin strip of land
  Night,      // dark, noisy, little contrast
  City,       // fronts with a regular grid of windows
  Snow        // bright, partly clipped at white
};

TImage MakePhotoScene(int width, int height, TScene scene, uint32_t seed = 1);

std::string SceneName(TScene scene);
