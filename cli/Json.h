// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A tiny JSON object writer for the tool's output: one object, members in the order added.

#include <string>
#include <string_view>
#include <vector>

class TJsonObject {
public:
  TJsonObject& Add(std::string_view key, std::string_view value);
  TJsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  TJsonObject& Add(std::string_view key, long long value);
  TJsonObject& Add(std::string_view key, int value) { return Add(key, static_cast<long long>(value)); }
  TJsonObject& Add(std::string_view key, bool value);
  TJsonObject& Add(std::string_view key, const std::vector<std::string>& values);
  // A number with up to three decimals ("2.375").
  TJsonObject& Add(std::string_view key, double value);
  TJsonObject& AddNull(std::string_view key);
  std::string Text() const { return "{" + Body + "}"; }

private:
  void Key(std::string_view key);
  std::string Body;
};

// A JSON string literal with quotes; control characters and invalid UTF-8 bytes escaped.
std::string JsonQuote(std::string_view text);
