#include "unpack/Checks.h"

#include <optional>

#include "driver/Krmunit.h"
#include "platform/platform.h"
#include "unpack/ContainerReader.h"
#include "unpack/Difference.h"
#include "unpack/JsonReport.h"
#include "unpack/Report.h"
#include "unpack/UnpackMessages.h"

namespace krm {

int Checked::Status() const {
  return !read ? unpackmsg::kExitUsage : c.Valid() ? unpackmsg::kExitOk : unpackmsg::kExitInvalid;
}

Checked Check(const std::string& path) {
  Checked k;
  std::vector<std::uint8_t> bytes;
  std::size_t fileSize = 0;
  std::string reason;
  if (!LoadContainerFile(path, bytes, fileSize, reason)) {
    k.error = unpackmsg::CannotRead(path, reason);
    return k;
  }
  k.read = true;
  k.c = ReadContainer(bytes.data(), bytes.size(), fileSize);
  if (!k.c.Valid()) k.error = unpackmsg::Invalid(path, k.c);
  if (k.c.decoded) {
    // No Krmpack run sets it; a container that holds it came from elsewhere.
    const std::uint8_t last = k.c.image[kBank1Offset + kBankSize - 1];
    if (last != kErased) k.warnings.push_back(unpackmsg::LastByteWarning(path, last));
  }
  return k;
}

namespace {

// The image that the sources give, built by Krmpack's own code. False with
// the error line when a source is missing, not a file, unreadable, or holds a
// bad Intel HEX record.
bool SourcesImage(const std::vector<std::string>& sources, std::vector<std::uint8_t>& image,
                  std::string& errorLine) {
  // Named to be compared with, a source must be there: Krmpack's quiet drop
  // of a missing second source would compare with an erased bank instead.
  for (const std::string& s : sources) {
    std::string reason;
    if (!platform::IsRegularFile(s, reason)) {
      errorLine = unpackmsg::CannotRead(s, reason);
      return false;
    }
  }
  ImageBuild build = BuildImage(sources[0], sources.size() > 1 ? sources[1] : std::string());
  if (build.Built()) {
    image = std::move(build.image);
    return true;
  }
  const std::string& file = sources[static_cast<std::size_t>(BankOf(build.failure->source))];
  const SourceError& error = build.failure->error;
  errorLine = error.kind == SourceError::Kind::kBadRecord
                  ? unpackmsg::SourceBadRecord(file, error.line, error.reason)
                  : unpackmsg::CannotRead(file, error.reason);
  return false;
}

// What a JSON object starts with, from what standard error shows.
report::JsonHead Head(std::vector<std::pair<std::string, std::string>> files, bool valid,
                      const std::string& errorLine,
                      const std::vector<std::vector<std::string>>& warningLists) {
  report::JsonHead head;
  head.files = std::move(files);
  head.valid = valid;
  head.fault = report::JsonText(errorLine);
  for (const auto& list : warningLists) {
    for (const std::string& w : list) head.warnings.push_back(report::JsonText(w));
  }
  return head;
}

void PrintAll(const std::vector<std::string>& lines, Console& err) {
  for (const std::string& line : lines) err.Print(line);
}

}  // namespace

int RunInfo(const Options& o, Console& out, Console& err) {
  const Checked k = Check(o.container);
  if (o.json) {
    out.Print(report::InfoJson(Head({{"container", o.container}}, k.Valid(), k.error, {k.warnings}),
                               k.read ? &k.c : nullptr));
  } else if (k.read) {
    out.Print(report::InfoReport(o.container, k.c));
  }
  err.Print(k.error);
  PrintAll(k.warnings, err);
  return k.Status();
}

int RunVerify(const Options& o, Console& out, Console& err) {
  const Checked k = Check(o.container);
  int status = k.Status();
  std::string errorLine = k.error;
  std::vector<std::uint8_t> image;
  std::optional<ImageDifference> diff;
  if (status == unpackmsg::kExitOk && !o.sources.empty()) {
    if (!SourcesImage(o.sources, image, errorLine)) {
      status = unpackmsg::kExitUsage;
    } else {
      diff = CompareImages(k.c.image.data(), image.data());
      if (!diff->Same()) status = unpackmsg::kExitInvalid;
    }
  }
  if (o.json) {
    out.Print(
        report::VerifyJson(Head({{"container", o.container}}, k.Valid(), errorLine, {k.warnings}),
                           o.sources, diff ? &*diff : nullptr));
  } else if (status == unpackmsg::kExitOk) {
    out.Print(o.sources.empty() ? unpackmsg::WellFormed(o.container)
                                : unpackmsg::Matches(o.container, o.sources));
  } else if (diff) {
    out.Print(unpackmsg::DoesNotMatch(o.container, o.sources, diff->total, diff->runs.size()));
    out.Print(report::DifferenceReport(*diff, k.c.image.data(), image.data(), false));
  }
  err.Print(errorLine);
  PrintAll(k.warnings, err);
  return status;
}

int RunCompare(const Options& o, Console& out, Console& err) {
  const Checked a = Check(o.container);
  const Checked b = Check(o.other);
  int status = std::max(a.Status(), b.Status());
  std::optional<ImageDifference> diff;
  if (status == unpackmsg::kExitOk) {
    diff = CompareImages(a.c.image.data(), b.c.image.data());
    if (!diff->Same()) status = unpackmsg::kExitInvalid;
  }
  const std::string& errorLine = a.error.empty() ? b.error : a.error;
  if (o.json) {
    out.Print(report::CompareJson(Head({{"old", o.container}, {"new", o.other}},
                                       a.Valid() && b.Valid(), errorLine, {a.warnings, b.warnings}),
                                  diff ? &*diff : nullptr));
  } else if (diff && diff->Same()) {
    out.Print(unpackmsg::SameImage(o.container, o.other));
  } else if (diff) {
    out.Print(unpackmsg::ImagesDiffer(o.container, o.other, diff->total, diff->runs.size()));
    out.Print(report::DifferenceReport(*diff, a.c.image.data(), b.c.image.data(), true));
  }
  err.Print(a.error);
  err.Print(b.error);
  PrintAll(a.warnings, err);
  PrintAll(b.warnings, err);
  return status;
}

}  // namespace krm
