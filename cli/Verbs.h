#pragma once
// The verbs of vantoria-cli. Each group lives in its own file and lists its verbs here.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A wrong call: the message is shown with the usage text, exit status 2.
class TUsageError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TVerb {
  std::string Name;
  std::string Usage;  // "info FILE", the arguments after the verb's name
  std::string Help;   // one line
  std::function<int(const std::vector<std::string>& args)> Run;
};

// A whole number from low to high, or TUsageError naming what.
int ParseIntArgument(const std::string& text, const char* what, int low, int high);

// A --profile must be one: a photo or any other file given by mistake would load as the
// defaults and stamp "Watermark" over every photo. TUsageError otherwise.
void CheckProfileArgument(const std::string& path);

std::vector<TVerb> ImageVerbs();    // info, convert
std::vector<TVerb> MarkVerbs();     // mark, hidden
std::vector<TVerb> ProfileVerbs();  // profile
std::vector<TVerb> BatchVerbs();    // batch
