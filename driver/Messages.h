// Every text Krmpack shows its user, and the exit status that goes with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Notes.h"
#include "driver/PackOptions.h"
#include "reader/krm_reader.h"

namespace krm::packmsg {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // every error but a wrong command line
inline constexpr int kExitUsage = 2;    // error 001: a wrong command line

inline constexpr std::string_view kBanner = "Krmpack V1.0\n";
// No line break: the next message continues this line.
inline constexpr std::string_view kRights = "Copyright (C) 2026 The Krmpack developers. ";

enum class Error {
  kUsage = 1,          // fewer than two arguments
  kSourceMissing = 2,  // SourceFile1 fails the existence test
  kUnreadable = 3,     // a source cannot be opened or read
  kUnwritable = 4,     // the container cannot be written or put in place
  kBadRecord = 5,      // a record, or an ELF file's headers, that fail
  kOutOfMemory = 6,
  kStrict = 7,  // --strict and a warning: no container written
};

// "Error : 00N.\n". Constant texts: reporting exhausted memory allocates nothing.
std::string_view ErrorLine(Error error);
// The line(s) that follow ErrorLine. arg is the command-line argument as typed.
std::string UsageText();
std::string NotExists(std::string_view arg);
// With NotExists, for standard error: the path that the existence test was
// given, and, for a name that is not a full path, where such names are taken
// from.
std::string LookedFor(std::string_view path, bool fullPath);
std::string CannotRead(std::string_view arg, std::string_view reason);
std::string CannotWrite(std::string_view arg, std::string_view reason);
// A source that fails on what it holds (error.OfContents()): a record (its
// line, or an ELF file's segment) and what is wrong with it, or what is
// wrong with an ELF file's headers; the byte-order mark the file begins with,
// when that is the likely cause; what the file looks like when that is
// something else than its name says; for data beyond the first record's
// 64 KiB window, where the file's data lies and either how to give each
// window its own source or why one container cannot hold it.
std::string BadRecord(std::string_view arg, const SourceError& error);
std::string_view OutOfMemory();
std::string Success(std::string_view objectArg);

// What a note tells the user, for standard error: one line, beginning
// "Krmpack: warning: ". arg is the argument of the source the note concerns,
// objectArg the ObjectFile's.
std::string Warning(const Note& note, std::string_view arg, std::string_view objectArg);
// The same for the count arguments after SourceFile2, the first of which is
// first: they were ignored.
std::string ArgumentsIgnored(std::size_t count, std::string_view first);
// The addresses of bank 0 that bit k of replaced stands for (0xFFF0 + k), as
// ranges: "0xFFF0-0xFFF3, 0xFFF8".
std::string AddressRanges(std::uint16_t replaced);

int ExitStatus(Error error);

// --help: the synopsis, the options, where names are taken from (base, the
// executable's folder), the exit statuses and where the manual is. Printed
// alone, without the banner.
std::string HelpText(std::string_view base);
// --version: "Krmpack 1.0\n", the version of the build, alone.
std::string VersionText();
// With ErrorLine(Error::kUsage), for a command line whose options are wrong:
// what is wrong, and what to do.
std::string OptionFaultText(const OptionFault& fault);

// With NotExists, instead of LookedFor: a relative SourceFile1 that is not in
// the executable's folder (path) but is in the current folder, and the two
// ways to name it.
std::string LookedForButInCurrentFolder(std::string_view path, std::string_view arg);
// The same under --cwd, for a relative name: it was looked for in the current
// folder.
std::string LookedForInCurrentFolder(std::string_view path);

// Under --strict: a line of Warning or ArgumentsIgnored as the error it
// becomes ("Krmpack: error (--strict): " in place of "Krmpack: warning: ").
std::string StrictError(std::string_view warningLine);
// With ErrorLine(Error::kStrict): the container was not written, for count
// warnings.
std::string NotWrittenUnderStrict(std::string_view objectArg, std::size_t count);

// With ErrorLine(Error::kUnwritable), for --manifest FILE. The manifest's
// name leads to the file that role (ObjectFile, SourceFile1, SourceFile2)
// names as arg: nothing was written.
std::string ManifestIsNamedFile(std::string_view manifestArg, std::string_view role,
                                std::string_view arg);
// The manifest could not be written once the container was in place: the
// container stays, and an earlier manifest of that name no longer matches it.
std::string ManifestNotWrittenAfterContainer(std::string_view manifestArg, std::string_view reason,
                                             std::string_view objectArg);
// The same for a manifest whose name turned out, once the container was in
// place, to lead to it.
std::string ManifestLeadsToContainer(std::string_view manifestArg, std::string_view objectArg);
// The container written does not decode to a whole valid image: nothing was
// put in place.
std::string ContainerDoesNotDecode(std::string_view objectArg, const krmr_fault& fault);

}  // namespace krm::packmsg
