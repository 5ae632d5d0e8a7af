// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The HTTP client is a module of its own (libvantoria_http.so), opened at the first request:
// Qt Network brings Kerberos, libproxy and a dozen more libraries with it, which the program
// would otherwise map and relocate at every start for a check that is asked for now and then.
// The module and the programs come from one build; the entry's name carries the number of this
// interface, so a module of another build that disagrees with it is not taken.

#include <cstddef>
#include <string>
#include <vector>

#include <QUrl>

#include "update/VCheck.h"

struct THttpRequest {
  std::string Url;
  std::string User;
  std::string Password;
  int TimeoutSeconds = 0;
  std::string UserAgent;
  std::size_t MaxBodyBytes = 0;
};

inline constexpr const char* kHttpModuleFile = "libvantoria_http.so";
inline constexpr const char* kHttpModuleEntry = "VantoriaHttpGetText1";
// Where a program at programPath looks for the module (common/Module.h).
std::vector<std::string> HttpModuleCandidates(const std::string& programPath);

// HttpGetText's work, as VCheck.h describes it.
using THttpModuleEntry = void (*)(const THttpRequest& request, THttpText& answer);

// Whether the address is one of the web's: the client fetches nothing else.
inline bool IsHttpScheme(const QUrl& url) {
  return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}
