// Every text Krmunpack shows its user, and its exit statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
std::string TooManySources(std::string_view extra);
std::string CompareNeedsTwo();
std::string CompareTooMany(std::string_view extra);
// The two mode options, in the order given.
std::string ConflictingModes(std::string_view first, std::string_view second);
std::string JsonNeedsAReport();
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
// An Intel HEX record of a source that --verify builds an image from.
std::string SourceBadRecord(std::string_view file, long line, std::string_view what);
// What is wrong with the container, without the file name.
std::string FaultText(const ContainerContents& c);
std::string LastByteWarning(std::string_view file, std::uint8_t value);

// Standard output.
// --verify without sources: what it can tell, and what it cannot.
std::string WellFormed(std::string_view file);
// --verify with sources: the image they give is the container's.
std::string Matches(std::string_view file, const std::vector<std::string>& sources);
// --verify with sources: the image they give is not the container's. What
// differs follows (Report.h).
std::string DoesNotMatch(std::string_view file, const std::vector<std::string>& sources,
                         std::size_t bytes, std::size_t ranges);
// --compare: the images differ; what differs follows.
std::string ImagesDiffer(std::string_view oldFile, std::string_view newFile, std::size_t bytes,
                         std::size_t ranges);
// --compare: the two images are equal.
std::string SameImage(std::string_view oldFile, std::string_view newFile);
std::string Wrote(std::string_view file, int bank, std::size_t length);

}  // namespace krm::unpackmsg
