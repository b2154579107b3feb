#pragma once

#include "base/FileRefusal.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

// How the station reads and replaces its files. Both judge what they opened,
// not the name, so nothing put in its place meanwhile is read or replaced: a
// save replaces only a regular file, and reaches it through a link only
// where no other user could have planted that link.

// The whole regular file, at most maxBytes (std::errc::file_too_large
// beyond); nothing, with the error, when it is not a regular file or cannot be
// read. A FIFO or a device is never opened for reading.
std::optional<std::vector<unsigned char>>
ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes, std::error_code& error);
// The whole file, or nothing when it cannot be read.
std::optional<std::vector<unsigned char>> ReadFileBytes(const std::filesystem::path& path);

// Writes a temporary file beside the file and puts it in its place, so that a
// failed or interrupted write leaves the old file whole; on failure the
// temporary file is removed and the error is returned. Only a regular file is
// replaced, or made where nothing stands: a folder, a FIFO, a socket or a
// device, named directly or through links, is refused (TFileRefusal) and
// nothing is written. A symbolic link is written through (the file it leads
// to is replaced and the link stays), but one in a folder that others may
// write to (sticky or world-writable) only when the caller owns it. A file
// that existed keeps its mode and, where the system allows it, its owner.
std::error_code WriteFileAtomically(const std::filesystem::path& path,
                                    const std::vector<unsigned char>& bytes);

// Why a save should not replace what stands at `path`, asked before the save:
// what the save itself refuses, or ReadOnly and OtherOwner, which a caller may
// choose to override. Nothing standing there is no reason.
std::error_code ReplaceRefusal(const std::filesystem::path& path);
