#include "unpack/Modes.h"

#include <algorithm>

#include "unpack/Compare.h"
#include "unpack/ContainerReader.h"
#include "unpack/Extract.h"
#include "unpack/Findings.h"
#include "unpack/JsonReport.h"
#include "unpack/MakeManifest.h"
#include "unpack/ManifestFacts.h"
#include "unpack/Report.h"
#include "unpack/UnpackMessages.h"
#include "unpack/Verify.h"

namespace krm {

namespace {

// The exit statuses: 0 valid (and the images the same), 1 invalid (or the
// images differ), 2 a file that cannot be read.
int StatusOf(const CheckedContainer& container) {
  // Asked before validity, because a file that was not read has no contents to judge.
  if (!container.read) return unpackmsg::kExitUsage;
  return container.contents.Valid() ? unpackmsg::kExitOk : unpackmsg::kExitInvalid;
}

int StatusOf(const VerifyResult& r) {
  const int status = StatusOf(r.container);
  if (status != unpackmsg::kExitOk) return status;
  if (r.failedSource) return unpackmsg::kExitUsage;
  const bool differs = (r.difference && !r.difference->Same()) || r.crcMatches == false ||
                       (r.manifest && !r.manifest->Passed());
  return differs ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

int StatusOf(const CompareResult& r) {
  // The larger status is the graver one: an invalid old container (1) with an unreadable new one
  // (2) gives 2.
  const int status = std::max(StatusOf(r.older), StatusOf(r.newer));
  if (status != unpackmsg::kExitOk) return status;
  return r.difference && !r.difference->Same() ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

// What a group of bank files left where it should not be, one line each.
std::string StrayLines(const ExtractResult& r) {
  using Kind = platform::FileGroup::Stray::Kind;
  std::string lines;
  for (const platform::FileGroup::Stray& s : r.strays) {
    // s.file is the file's position in the group, which Extract fills in bank order, so it also
    // picks the name.
    const std::string& name = r.names[s.file];
    switch (s.kind) {
      case Kind::kOldSetAside:
        lines += unpackmsg::OldNotPutBack(name, s.reason, s.path);
        break;
      case Kind::kNewLeftBehind:
        lines += unpackmsg::NewNotTakenOut(name, s.reason);
        break;
      case Kind::kOldNotRemoved:
        lines += unpackmsg::OldNotRemoved(name, s.reason, s.path);
        break;
    }
  }
  return lines;
}

}  // namespace

// Each run words all it shows before it prints any of it, so that memory
// running out leaves no half of a report.

int RunInfo(const Options& o, Console& out, Console& err) {
  const CheckedContainer container = CheckContainer(o.container);
  const Findings findings = FindingsOf(container);
  std::string report;
  if (o.json) {
    report = report::InfoJson(container, findings);
  } else if (container.read) {
    report = report::InfoReport(container);
  }
  const std::string lines = unpackmsg::ErrorLines(findings);
  out.Print(report);
  err.Print(lines);
  return StatusOf(container);
}

// What the checks against a manifest found, for standard output: a line
// for each that failed, or the one line that says all passed.
std::string ManifestLines(const Options& o, const ManifestVerdict& verdict) {
  if (!verdict.checked) return "";
  if (verdict.Passed()) return unpackmsg::MatchesManifest(o.container, verdict.file);
  std::string lines;
  for (const ManifestCheck& check : verdict.checks) {
    if (!check.passed) lines += unpackmsg::FailedCheck(o.container, o.sources, check);
  }
  return lines;
}

int RunVerify(const Options& o, Console& out, Console& err) {
  // A manifest that cannot be used ends the run before the container is
  // read: there is nothing to check it against.
  std::optional<ManifestFile> manifest;
  if (o.manifest) {
    manifest = ReadManifestFile(*o.manifest);
    if (!manifest->Usable()) {
      err.Print(unpackmsg::ErrorLine(unpackmsg::ManifestFileText(*manifest)));
      return unpackmsg::kExitUsage;
    }
  }
  const VerifyResult r =
      Verify(o.container, o.sources, o.imageCrc, manifest ? &manifest->parsed.manifest : nullptr,
             manifest ? manifest->path : std::string());
  const Findings findings = FindingsOf(r);
  const int status = StatusOf(r);
  std::string report;
  if (o.json) {
    report = report::VerifyJson(r, findings);
  } else if (r.container.Valid() && !r.failedSource) {
    if (r.difference && r.difference->Same()) {
      report = unpackmsg::Matches(o.container, o.sources);
    } else if (r.difference) {
      const ImageDifference& d = *r.difference;
      report =
          unpackmsg::DoesNotMatch(o.container, o.sources, d.total, d.runs.size()) +
          report::DifferenceReport(d, r.container.contents.image.data(), r.sourceImage.data(), {});
    } else if (!r.expectedCrc && !r.manifest) {
      report = unpackmsg::WellFormed(o.container);
    }
    if (r.crcMatches) {
      report += *r.crcMatches ? unpackmsg::MatchesCrc32(o.container, *r.expectedCrc)
                              : unpackmsg::DoesNotMatchCrc32(o.container, *r.expectedCrc,
                                                             r.container.contents.crc.image);
    }
  }
  if (!o.json && r.manifest) report += ManifestLines(o, *r.manifest);
  const std::string lines = unpackmsg::ErrorLines(findings);
  out.Print(report);
  err.Print(lines);
  return status;
}

int RunCompare(const Options& o, Console& out, Console& err) {
  const CompareResult r = Compare(o.container, o.other);
  const Findings findings = FindingsOf(r);
  std::string report;
  if (o.json) {
    report = report::CompareJson(r, findings);
  } else if (r.difference && r.difference->Same()) {
    report = unpackmsg::SameImage(o.container, o.other);
  } else if (r.difference) {
    const ImageDifference& d = *r.difference;
    report = unpackmsg::ImagesDiffer(o.container, o.other, d.total, d.runs.size()) +
             report::DifferenceReport(d, r.older.contents.image.data(),
                                      r.newer.contents.image.data(), {.bytes = true, .map = true});
  }
  const std::string lines = unpackmsg::ErrorLines(findings);
  out.Print(report);
  err.Print(lines);
  return StatusOf(r);
}

int RunExtract(const Options& o, Console& out, Console& err) {
  const ExtractResult r = Extract(o.container, o.outputDir, o.format, o.force, o.base);
  const Findings findings = FindingsOf(r.container);
  if (!r.container.Valid()) {
    err.Print(unpackmsg::ErrorLines(Findings{findings.problems, {}}));
    return StatusOf(r.container);
  }
  if (r.refusal) {
    err.Print(unpackmsg::Refused(r.names[r.refusedBank], *r.refusal) + StrayLines(r));
    return unpackmsg::kExitUsage;
  }
  std::string wrote;
  for (int bank = 0; bank < 2; ++bank) {
    wrote += unpackmsg::Wrote(r.names[bank], bank, r.lengths[bank]);
  }
  // The warnings are said once the bank files are written: repacking them
  // cannot give back what they tell of.
  const std::string lines = StrayLines(r) + unpackmsg::ErrorLines(Findings{{}, findings.warnings});
  out.Print(wrote);
  err.Print(lines);
  return unpackmsg::kExitOk;
}

int RunManifest(const Options& o, Console& out, Console& err) {
  const MadeManifest r = MakeManifest(o.container, *o.manifest, o.force, o.firmwareVersion,
                                      o.target, unpackmsg::kVersion);
  const Findings findings = FindingsOf(r.container);
  if (!r.container.Valid()) {
    err.Print(unpackmsg::ErrorLines(Findings{findings.problems, {}}));
    return StatusOf(r.container);
  }
  if (r.refusal) {
    err.Print(unpackmsg::Refused(*o.manifest, *r.refusal));
    return unpackmsg::kExitUsage;
  }
  const std::string wrote = unpackmsg::WroteManifest(
      *o.manifest, o.container, r.container.contents.fileSize, r.manifest.image.crc32);
  const std::string lines = unpackmsg::ErrorLines(Findings{{}, findings.warnings});
  out.Print(wrote);
  err.Print(lines);
  return unpackmsg::kExitOk;
}

}  // namespace krm
