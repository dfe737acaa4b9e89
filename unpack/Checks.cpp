/*
 * Carries out the three checking modes on top of Check, BuildImage and CompareImages. The facts go
 * into one result value, from which FindingsOf, StatusOf and the report functions each draw their
 * part, so text, JSON and exit status agree. The optional difference is set only when both images
 * exist; when it is empty, the container's own state or failedSource tells why.
 */
#include "unpack/Checks.h"

#include <algorithm>

#include "platform/platform.h"
#include "unpack/JsonReport.h"
#include "unpack/Report.h"
#include "unpack/UnpackMessages.h"

namespace krm {

VerifyResult Verify(const std::string& container, const std::vector<std::string>& sources) {
  VerifyResult r;
  r.container = Check(container);
  r.sources = sources;
  // Returning here leaves difference and failedSource empty, so the container alone decides the
  // status.
  if (!r.container.Valid() || sources.empty()) return r;
  // Named to be compared with, a source must be there: Krmpack's quiet drop
  // of a missing second source would compare with an erased bank instead.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string reason;
    if (!platform::IsRegularFile(sources[i], reason)) {
      SourceFailure failure;
      // The position in sources serves as the Source value; FindingsOf goes back through BankOf to
      // find the path. The first source that fails ends the loop, so only one is reported.
      failure.source = static_cast<Source>(i);
      failure.error.kind = SourceError::Kind::kUnreadable;
      failure.error.reason = std::move(reason);
      r.failedSource = std::move(failure);
      return r;
    }
  }
  // The image that the sources give, built by Krmpack's own code.
  ImageBuild build = BuildImage(sources[0], sources.size() > 1 ? sources[1] : std::string());
  if (!build.Built()) {
    r.failedSource = std::move(build.failure);
    return r;
  }
  // The image moves into the result because RunVerify shows its bytes beside the container's;
  // build.image must not be used after this.
  r.sourceImage = std::move(build.image);
  r.difference = CompareImages(r.container.contents.image.data(), r.sourceImage.data());
  return r;
}

CompareResult Compare(const std::string& oldPath, const std::string& newPath) {
  CompareResult r;
  r.older = Check(oldPath);
  // The newer container is checked even when the older one fails, so one run can report both
  // problems.
  r.newer = Check(newPath);
  // CompareImages gets bare pointers without sizes, and an invalid container's image may be cut
  // short.
  if (r.older.Valid() && r.newer.Valid()) {
    r.difference = CompareImages(r.older.contents.image.data(), r.newer.contents.image.data());
  }
  return r;
}

namespace {

void AddProblem(const CheckedContainer& k, Findings& f) {
  if (!k.Valid()) f.problems.push_back(unpackmsg::ContainerProblem(k));
}

void AddWarnings(const CheckedContainer& k, Findings& f) {
  // Warnings do not depend on validity: an invalid container can have a problem and warnings
  // together.
  for (const ContainerWarning& w : k.warnings) f.warnings.push_back(unpackmsg::Warning(k.path, w));
}

}  // namespace

std::string Lines(const Findings& f) {
  std::string lines;
  for (const std::string& p : f.problems) lines += unpackmsg::ErrorLine(p);
  for (const std::string& w : f.warnings) lines += unpackmsg::ErrorLine(w);
  return lines;
}

Findings FindingsOf(const CheckedContainer& k) {
  Findings f;
  AddProblem(k, f);
  AddWarnings(k, f);
  return f;
}

Findings FindingsOf(const VerifyResult& r) {
  Findings f = FindingsOf(r.container);
  if (r.failedSource) {
    const std::string& file = r.sources[static_cast<std::size_t>(BankOf(r.failedSource->source))];
    f.problems.push_back(unpackmsg::SourceProblem(file, r.failedSource->error));
  }
  return f;
}

Findings FindingsOf(const CompareResult& r) {
  Findings f;
  // Older goes before newer, so when both fail the first problem is the older container's.
  AddProblem(r.older, f);
  AddProblem(r.newer, f);
  AddWarnings(r.older, f);
  AddWarnings(r.newer, f);
  return f;
}

int StatusOf(const CheckedContainer& k) {
  // This test must come first: the contents of an unread file are still the defaults, whose fault
  // is KRMR_FAULT_NONE, and would pass as valid.
  if (!k.read) return unpackmsg::kExitUsage;
  return k.contents.Valid() ? unpackmsg::kExitOk : unpackmsg::kExitInvalid;
}

int StatusOf(const VerifyResult& r) {
  const int status = StatusOf(r.container);
  if (status != unpackmsg::kExitOk) return status;
  if (r.failedSource) return unpackmsg::kExitUsage;
  // An empty difference at this point means that no sources were named, and a valid container is
  // then enough.
  return r.difference && !r.difference->Same() ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

int StatusOf(const CompareResult& r) {
  // The higher status wins: one invalid container (1) and one unreadable (2) give 2. This relies
  // on the statuses rising with severity.
  const int status = std::max(StatusOf(r.older), StatusOf(r.newer));
  if (status != unpackmsg::kExitOk) return status;
  return r.difference && !r.difference->Same() ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

// Each run words all it shows before it prints any of it, so that memory
// running out leaves no half of a report.

int RunInfo(const Options& o, Console& out, Console& err) {
  const CheckedContainer k = Check(o.container);
  std::string report;
  if (o.json) {
    // JSON is produced even when the container could not be read; the text report then stays empty
    // and only standard error speaks.
    report = report::InfoJson(k);
  } else if (k.read) {
    report = report::InfoReport(k);
  }
  const std::string lines = Lines(FindingsOf(k));
  out.Print(report);
  err.Print(lines);
  return StatusOf(k);
}

int RunVerify(const Options& o, Console& out, Console& err) {
  const VerifyResult r = Verify(o.container, o.sources);
  const int status = StatusOf(r);
  std::string report;
  if (o.json) {
    report = report::VerifyJson(r);
  } else if (status == unpackmsg::kExitOk) {
    report = o.sources.empty() ? unpackmsg::WellFormed(o.container)
                               : unpackmsg::Matches(o.container, o.sources);
  } else if (r.difference) {
    // Equal images have already been taken by the kExitOk branch, so d holds at least one
    // difference. An invalid container or a failed source has no difference and leaves the text
    // report empty.
    const ImageDifference& d = *r.difference;
    report =
        unpackmsg::DoesNotMatch(o.container, o.sources, d.total, d.runs.size()) +
        report::DifferenceReport(d, r.container.contents.image.data(), r.sourceImage.data(), false);
  }
  const std::string lines = Lines(FindingsOf(r));
  out.Print(report);
  err.Print(lines);
  return status;
}

int RunCompare(const Options& o, Console& out, Console& err) {
  const CompareResult r = Compare(o.container, o.other);
  std::string report;
  if (o.json) {
    report = report::CompareJson(r);
  } else if (r.difference && r.difference->Same()) {
    report = unpackmsg::SameImage(o.container, o.other);
  } else if (r.difference) {
    // The older image goes first here, in the same order as in Compare, so that the bytes shown
    // match the sides of the difference.
    const ImageDifference& d = *r.difference;
    report = unpackmsg::ImagesDiffer(o.container, o.other, d.total, d.runs.size()) +
             report::DifferenceReport(d, r.older.contents.image.data(),
                                      r.newer.contents.image.data(), true);
  }
  const std::string lines = Lines(FindingsOf(r));
  out.Print(report);
  err.Print(lines);
  return StatusOf(r);
}

}  // namespace krm
