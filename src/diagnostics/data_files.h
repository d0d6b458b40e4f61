#pragma once
// The data files of the capture-image actions: their names, built only from numbers (never
// from text a terminal sent), the trace report text, and writing a file whole or not at all.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "link/records/diagnostic_records.h"

namespace orvane {

// The fixed name of the scanned image in the working directory, as the desktop dialog keeps it.
inline constexpr const char* kTempImageFile = "_temp_finger_image.bmp";
// Save Image copies in blocks of this size.
inline constexpr std::size_t kImageCopyBlock = 16384;

// `name` in `folder`; an empty folder is the current directory.
std::filesystem::path DataFilePath(const std::filesystem::path& folder, const std::string& name);

// "<device>_<user>_<finger>_<template number>.dat": one dumped template.
std::string TemplateFileName(std::uint32_t deviceId, const TemplateRecord& record);

// "<device>_<start time>_<match result>": the stem of a trace result's three files (".dat",
// ".trace", ".bmp"). The start time is shown signed, as the report does.
std::string TraceFileStem(std::uint32_t deviceId, const TraceResult& result);

// "<device>_acInfo.config": the access-control configuration.
std::string AccessControlFileName(std::uint32_t deviceId);

// The ".trace" report of a result: the match result, the number of entries, the elapsed time,
// then one line per match entry.
std::string TraceReportText(const TraceResult& result);

// What the actions wrote, and what they could not write (the files that were skipped).
struct FilesWritten {
    std::vector<std::filesystem::path> written;
    std::vector<std::filesystem::path> skipped;
    std::vector<int> skipCauses; // the errno of each skipped file, in the same order (0: none)
};

// Writes `bytes` as `path`, replacing it only when the whole file is on disk, so a file that
// cannot be written leaves no partial file behind. Records the path in `files`.
void WriteDataFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                   FilesWritten& files);

} // namespace orvane
