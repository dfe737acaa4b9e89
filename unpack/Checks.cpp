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
  if (!r.container.Valid() || sources.empty()) return r;
  // Named to be compared with, a source must be there: Krmpack's quiet drop
  // of a missing second source would compare with an erased bank instead.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::string reason;
    if (!platform::IsRegularFile(sources[i], reason)) {
      SourceFailure failure;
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
  r.sourceImage = std::move(build.image);
  r.difference = CompareImages(r.container.contents.image.data(), r.sourceImage.data());
  return r;
}

CompareResult Compare(const std::string& oldPath, const std::string& newPath) {
  CompareResult r;
  r.older = Check(oldPath);
  r.newer = Check(newPath);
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
  for (const ContainerWarning& w : k.warnings) f.warnings.push_back(unpackmsg::Warning(k.path, w));
}

// Problems first, then warnings, a line each.
void PrintFindings(const Findings& f, Console& err) {
  for (const std::string& p : f.problems) err.Print(unpackmsg::ErrorLine(p));
  for (const std::string& w : f.warnings) err.Print(unpackmsg::ErrorLine(w));
}

}  // namespace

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
  AddProblem(r.older, f);
  AddProblem(r.newer, f);
  AddWarnings(r.older, f);
  AddWarnings(r.newer, f);
  return f;
}

int StatusOf(const CheckedContainer& k) {
  if (!k.read) return unpackmsg::kExitUsage;
  return k.contents.Valid() ? unpackmsg::kExitOk : unpackmsg::kExitInvalid;
}

int StatusOf(const VerifyResult& r) {
  const int status = StatusOf(r.container);
  if (status != unpackmsg::kExitOk) return status;
  if (r.failedSource) return unpackmsg::kExitUsage;
  return r.difference && !r.difference->Same() ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

int StatusOf(const CompareResult& r) {
  const int status = std::max(StatusOf(r.older), StatusOf(r.newer));
  if (status != unpackmsg::kExitOk) return status;
  return r.difference && !r.difference->Same() ? unpackmsg::kExitInvalid : unpackmsg::kExitOk;
}

int RunInfo(const Options& o, Console& out, Console& err) {
  const CheckedContainer k = Check(o.container);
  if (o.json) {
    out.Print(report::InfoJson(k));
  } else if (k.read) {
    out.Print(report::InfoReport(k));
  }
  PrintFindings(FindingsOf(k), err);
  return StatusOf(k);
}

int RunVerify(const Options& o, Console& out, Console& err) {
  const VerifyResult r = Verify(o.container, o.sources);
  const int status = StatusOf(r);
  if (o.json) {
    out.Print(report::VerifyJson(r));
  } else if (status == unpackmsg::kExitOk) {
    out.Print(o.sources.empty() ? unpackmsg::WellFormed(o.container)
                                : unpackmsg::Matches(o.container, o.sources));
  } else if (r.difference) {
    const ImageDifference& d = *r.difference;
    out.Print(unpackmsg::DoesNotMatch(o.container, o.sources, d.total, d.runs.size()));
    out.Print(report::DifferenceReport(d, r.container.contents.image.data(), r.sourceImage.data(),
                                       false));
  }
  PrintFindings(FindingsOf(r), err);
  return status;
}

int RunCompare(const Options& o, Console& out, Console& err) {
  const CompareResult r = Compare(o.container, o.other);
  if (o.json) {
    out.Print(report::CompareJson(r));
  } else if (r.difference && r.difference->Same()) {
    out.Print(unpackmsg::SameImage(o.container, o.other));
  } else if (r.difference) {
    const ImageDifference& d = *r.difference;
    out.Print(unpackmsg::ImagesDiffer(o.container, o.other, d.total, d.runs.size()));
    out.Print(report::DifferenceReport(d, r.older.contents.image.data(),
                                       r.newer.contents.image.data(), true));
  }
  PrintFindings(FindingsOf(r), err);
  return StatusOf(r);
}

}  // namespace krm
