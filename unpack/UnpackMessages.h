// Every text Krmunpack shows its user, and its exit statuses. Each fact that
// a check finds is worded once here, as a text "FILE: WHAT": standard error
// shows it as a line after "Krmunpack: " (ErrorLine), the JSON objects hold it
// as it is, and the text report takes what it needs of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Manifest.h"
#include "unpack/ContainerReader.h"
#include "unpack/Findings.h"
#include "unpack/ManifestFacts.h"
#include "unpack/Options.h"
#include "unpack/WriteRefusal.h"

namespace krm::unpackmsg {

inline constexpr int kExitOk = 0;
inline constexpr int kExitInvalid = 1;  // the container is invalid or a check failed
inline constexpr int kExitUsage = 2;    // a wrong command line or an I/O error

// Krmunpack's version, the project's, which --version shows and a manifest
// it writes records.
extern const std::string_view kVersion;

std::string Help();
std::string Version();

// A container as the texts name it: as given, but "standard input" for "-".
std::string_view ContainerName(std::string_view path);

// Standard error. "Krmunpack: WHAT" for the command line, "Krmunpack: FILE:
// WHAT" for a file; each ends in a line feed.
// A wrong command line, with where to look for the right one.
std::string CommandLineError(const OptionsFault& fault);
// Why file, a bank file or a manifest, was not written.
std::string Refused(std::string_view file, const WriteRefusal& refusal);
// After a failed pair: an old file that stays where it was set aside, a new
// one that stays in place; after a good pair, an old file not removed.
std::string OldNotPutBack(std::string_view file, std::string_view reason, std::string_view where);
std::string NewNotTakenOut(std::string_view file, std::string_view reason);
std::string OldNotRemoved(std::string_view file, std::string_view reason, std::string_view where);
// Memory ran out reading the command line, or during --verify or --compare,
// which read several files and compare images: a constant text, as nothing
// may need memory then.
std::string_view OutOfMemory();
// A line of standard error around a text the run has at hand (a file name,
// the system's reason), in constant pieces: telling it needs no memory.
struct LineAround {
  std::string_view before;
  std::string_view after;
};
// Memory ran out during --info or extraction, told, around the container's
// name, as the one container that could not be read.
LineAround OutOfMemoryReading();
// Standard output could not be written, around the system's reason. After
// extraction, whose result is the bank files, the line says they are in
// place.
LineAround StandardOutputLost(bool filesInPlace);

// The findings of a run (Findings.h), each as "FILE: WHAT", without the line
// end. A container that cannot be read, or the first fault of an invalid
// one; a source of --verify that cannot be read, or a record of it that
// fails.
std::string ProblemText(const Problem& problem);
std::string WarningText(const FileWarning& warning);
// The standard error line of such a text.
std::string ErrorLine(std::string_view text);
// The findings as standard error shows them: the problems, then the
// warnings, a line each; a file given as a container that looks like a
// source (Intel HEX, S-records, ELF) is said to be one.
std::string ErrorLines(const Findings& findings);

// What is wrong with a container, without the file name: the text report's
// verdict. fileSize is the container file's length.
std::string FaultText(const krmr_fault& f, std::size_t fileSize);
// A warning as the text report shows it under its bank.
std::string WarningInReport(const ContainerWarning& warning);

// Standard output.
// --verify without sources: what it can tell, and what it cannot.
std::string WellFormed(std::string_view file);
// --verify with sources: the image they give is the container's.
std::string Matches(std::string_view file, const std::vector<std::string>& sources);
// --verify --crc32: the image's CRC-32 is the one expected, or is not.
std::string MatchesCrc32(std::string_view file, std::uint32_t expected);
std::string DoesNotMatchCrc32(std::string_view file, std::uint32_t expected, std::uint32_t actual);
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

// The manifest of --manifest FILE. What keeps it from being read, or what is
// wrong with what it holds, as "FILE: WHAT" (for ErrorLine).
std::string ManifestFileText(const ManifestFile& file);
// --verify --manifest, standard output: the container (file) matches the
// manifest; or, for a check that failed, a line that names the file the
// field is of (the container, or the source sources[i]), the field, what was
// found and what the manifest says.
std::string MatchesManifest(std::string_view file, std::string_view manifest);
std::string FailedCheck(std::string_view file, const std::vector<std::string>& sources,
                        const ManifestCheck& check);
// Krmunpack --manifest FILE CONTAINER, standard output: the manifest written,
// of the container (its length, the image's CRC-32).
std::string WroteManifest(std::string_view manifest, std::string_view container, std::size_t length,
                          std::uint32_t imageCrc);

}  // namespace krm::unpackmsg
