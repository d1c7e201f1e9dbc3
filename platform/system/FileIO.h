// Whole-file reads and writes, with errors that name the file and the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessmaru {

// True for an existing file (symbolic links followed).
bool FileExists(const std::string& path);
// The whole file; EFileError when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
// Creates the file or replaces its content, through a temporary file in the same
// folder that is renamed into place: a failed write leaves no partial file and an
// existing file as it was. EFileError on failure.
void WriteWholeFile(const std::string& path, const void* data, std::size_t size);

} // namespace tessmaru
