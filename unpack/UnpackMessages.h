// Every text Krmunpack shows its user, and its exit statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "unpack/ContainerReader.h"

namespace krm::unpackmsg {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1;  // the container is invalid or a check failed
inline constexpr int kExitUsage = 2;    // a wrong command line or an I/O error

std::string Help();
std::string Version();

// Standard error. "Krmunpack: WHAT" for the command line, "Krmunpack: FILE:
// WHAT" for a file; each ends in a line feed.
std::string UsageError(std::string_view what);
std::string UnknownOption(std::string_view option);
std::string NoContainer();
std::string TooManyContainers(std::string_view extra);
std::string ConflictingModes();
std::string ExtractOnlyOption(std::string_view option);
std::string BadRecordSize(std::string_view value);
std::string CannotRead(std::string_view file, std::string_view reason);
std::string CannotWrite(std::string_view file, std::string_view reason);
std::string Exists(std::string_view file);
std::string IsTheContainer(std::string_view file);
// After a failed pair: an old file that stays where it was set aside, a new
// one that stays in place; after a good pair, an old file not removed.
std::string OldNotPutBack(std::string_view file, std::string_view reason, std::string_view where);
std::string NewNotTakenOut(std::string_view file, std::string_view reason);
std::string OldNotRemoved(std::string_view file, std::string_view reason, std::string_view where);
std::string Invalid(std::string_view file, const ContainerContents& c);
// What is wrong with the container, without the file name.
std::string FaultText(const ContainerContents& c);
std::string LastByteWarning(std::string_view file, std::uint8_t value);

// Standard output.
std::string Verified(std::string_view file);
std::string Wrote(std::string_view file, int bank, std::size_t length);

}  // namespace krm::unpackmsg
