// SPDX-FileCopyrightText: 2026 The Vantoria developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One file's whole batch work: load, stamp the visible marks and EXIF with the run's values,
// resize, embed the hidden text, name, convert and write. The dialog's runs and the command
// line both call it.
//
// The hidden text goes in after the resize: resampling would garble it, so only the order
// marks, resize, hidden text lets it survive into lossless output types.

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "batch/BatchPlan.h"
#include "batch/OutputNaming.h"
#include "engine/Marking.h"
#include "engine/TextRaster.h"
#include "engine/WatermarkSettings.h"
#include "imagelib/FileTypes.h"
#include "imagelib/IOParams.h"
#include "imagelib/Image.h"

// The five values a run takes from its own controls instead of the settings.
struct TRunValues {
  int32_t WaterPos = kPosTopCentre;
  int32_t WaterIntensity = 110;
  int32_t LogoPos = kPosFitted;
  int32_t LogoIntensity = 150;
  bool LogoTransparent = false;
};

TRunValues RunValuesFromSettings(const TWatermarkSettings& settings);

struct TBatchRun {
  TWatermarkSettings Settings;  // texts, font, margins, hidden text, EXIF, quality, resizing
  TMarkSwitches Switches;
  const TImage* Logo = nullptr;  // the loaded logo, not owned; null when none
  TFontStyle FontStyle;
  TRunValues Values;
  TOutputOptions Output;
  bool SkipExisting = false;  // leave an existing output alone instead of replacing it
  // A source that carries the record of this run's settings is skipped unless this is set.
  bool Remark = false;
  // What every output records of the run (SetMarkingRecord); the same digest in a source means
  // it was marked with these settings already.
  TIOParams::TMarkingRecord Record;
  // Held while stamping when files run on several threads: the text goes through QtGui's
  // shared font machinery. Null for a run on one thread.
  std::mutex* StampLock = nullptr;
};

// The record of a run: the program, its version, and a digest of every value that shapes the
// outputs (switches, texts, font, positions, intensities, margins, the logo's pixels, hidden
// text, EXIF values, conversion, quality rule and resizing). Set once the run is complete.
void SetMarkingRecord(TBatchRun& run);

// Whether the start of a source file (where JPEG and PNG keep their metadata) holds this run's
// digest: the quick look a dialog takes over its whole list before it asks one question.
// Reads at most a quarter of a megabyte; false when the file cannot be read.
bool SourceCarriesRecord(const std::string& path, const TBatchRun& run);

// The reason given for a source skipped because it carries this run's record.
inline constexpr const char* kAlreadyMarked = "already marked with these settings";

// The output options the settings hold (target folder, conversion) with the file-name option.
TOutputOptions OutputOptionsFromSettings(const TWatermarkSettings& settings, TNameMode mode);

enum class TBatchStatus { Written, Skipped, Failed };

struct TBatchFileResult {
  TBatchStatus Status = TBatchStatus::Failed;
  std::string Output;              // the path written or left alone; empty when there is none
  std::string Reason;              // why a file was skipped or failed
  std::vector<std::string> Notes;  // what a written file lacks (a logo larger than the photo)
};

// The run for one photo: the placeholders of its texts (engine/Placeholders) resolved with the
// facts of the source as loaded. The record keeps the digest of the settings as written.
TBatchRun RunForPhoto(const TBatchRun& run, const std::string& source, const TImage& image,
                      const TIOParams& params);

// The two halves of one file's work; the dialog shows the first half's result before it asks
// for the second.
//
// Stamps the visible marks and the EXIF fields with the run's values; the hidden text waits
// for SaveBatchImage. Adds a note for a switched-on mark that is not on the photo: a logo
// larger than the photo, or a mark its margins or position put outside it.
void StampBatchMarks(TImage& image, TIOParams& params, const TBatchRun& run,
                     std::vector<std::string>& notes);

// Resizes when the run asks for it, embeds the robust code and then the hidden text, and writes
// the result to path atomically with the JPEG quality the run's rule gives and the run's record.
// Adds a note when the hidden text does not fit. Throws when it cannot be written.
void SaveBatchImage(const std::string& path, TImage& image, TIOParams params,
                    const TBatchRun& run, std::vector<std::string>* notes = nullptr);

// One planned file's work in three steps, which the dialog's confirmed run takes one by one
// with its preview between the second and the third; ProcessBatchFile takes them in a row.
//
// The first step: whether the file is to be marked at all and, when it is, its pixels (true).
// False, with the result saying why it is skipped: the source folder as the target and not
// confirmed, an existing output the run leaves alone, a source carrying this run's record
// (looked for before the pixels are decoded). Throws when the source cannot be read.
bool LoadBatchSource(const TPlannedFile& file, const TBatchRun& run,
                     const TSameDirQuestion& sameDir, TImage& image, TIOParams& params,
                     TBatchFileResult& result);
// The second step is StampBatchMarks. The third writes the stamped image to the planned output
// (SaveBatchImage) and marks the result written; what it throws names the output. The image's
// buffer goes back for the next file.
void WriteBatchResult(const TPlannedFile& file, TImage& image, const TIOParams& params,
                      const TBatchRun& run, TBatchFileResult& result);
// What a step threw, as the failed result: the reason never repeats the file's name.
void FailBatchFile(std::exception_ptr error, const TPlannedFile& file, TBatchFileResult& result);

// The whole work for one planned file. An existing output (other than the source itself) is
// skipped without loading the source when the run says so; a source that carries this run's
// record is skipped before its pixels are decoded, unless the run marks again. A file that
// cannot be loaded, stamped or written is reported as failed and nothing is written for it;
// errors never escape. The reason never repeats the file's name: the caller puts it in front.
TBatchFileResult ProcessBatchFile(const TPlannedFile& file, const TBatchRun& run,
                                  const TSameDirQuestion& sameDir);
// The same for one source planned on its own.
TBatchFileResult ProcessBatchFile(const std::string& source, const TBatchRun& run,
                                  const TSameDirQuestion& sameDir);

// Whether files of a type written at a quality (1-100) keep the hidden text's bits: JPEG's
// compression, GIF's palette and WBMP's two colours do not, nor AVIF's; WebP and JPEG XL do
// only at 100, where they are lossless.
bool TypeKeepsHiddenText(TFileTypeId type, int quality);

// The types among the run's outputs for these sources that lose the hidden text, by short name
// ("JPEG"), each once in table order; empty when there is no hidden text or it survives everywhere.
std::vector<std::string> TypesLosingHiddenText(const TBatchRun& run,
                                               const std::vector<std::string>& sources);
