#include "unpack/JsonReport.h"

#include <nlohmann/json.hpp>

#include "unpack/Banks.h"
#include "unpack/TextFormat.h"
#include "unpack/UnpackMessages.h"

namespace krm::report {

namespace {

// Keys in the order written; docs/krmunpack.md lists them all.
using Json = nlohmann::ordered_json;

// Empties every array and object under j, leaves first, so that none holds
// elements when it is destroyed. Allocates nothing.
void TakeApart(Json& j) noexcept {
  if (auto* array = j.get_ptr<Json::array_t*>()) {
    for (Json& element : *array) TakeApart(element);
    array->clear();
  } else if (auto* object = j.get_ptr<Json::object_t*>()) {
    for (auto& member : *object) TakeApart(member.second);
    object->clear();
  }
}

// One report's object. nlohmann-json destroys an array or object that holds
// elements through a heap stack of its own, and ends the process when that
// allocation fails: memory running out while a report is made would crash
// Krmunpack instead of ending the run as out of memory. So a report is built
// in place under its root, whose members have their room before any of them
// holds elements (an object that grows copies its members), and it is taken
// apart here, leaves first, however the build ends. Below the root only the
// last member of an object may hold elements, and no value with elements is
// ever a temporary.
class Report {
 public:
  Report() { root_.get_ref<Json::object_t&>().reserve(kMembers); }
  ~Report() { TakeApart(root_); }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  Json& Root() { return root_; }

  // One object per line; names that are not UTF-8 (a Latin-1 file name, say)
  // have their odd bytes replaced, as JSON holds Unicode text only.
  std::string Text() const {
    return root_.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  }

 private:
  static constexpr std::size_t kMembers = 16;  // more than any report has
  Json root_ = Json::object();
};

// Sets slot to an empty array and returns it.
Json& ArrayAt(Json& slot) {
  slot = Json::array();
  return slot;
}

// Appends an empty object to array and returns it.
Json& NewObjectIn(Json& array) {
  return array.emplace_back(Json::object());
}

// A value that the fault's kind gives, or null where it gives none.
Json Given(bool given, std::uint32_t value) {
  return given ? Json(value) : Json(nullptr);
}

// "container_fault": the values of the fault that "fault" words, when it is
// the fault of container c (which was read): its kind by the reader's name
// for it, and each place the kind has (krm_reader.h); null otherwise.
void PutContainerFault(Json& slot, const CheckedContainer* c) {
  if (c == nullptr) {
    slot = nullptr;
    return;
  }
  const krmr_fault& f = c->contents.fault;
  const bool header = InHeader(f);
  const bool stream = InStream(f);
  const bool signature = f.kind == KRMR_FAULT_SIGNATURE;
  const bool bit = stream && f.kind != KRMR_FAULT_LEFT_OVER;
  Json& values = slot = Json::object();
  values["container"] = c->path;
  values["kind"] = krmr_fault_name(f.kind);
  values["offset"] = Given(header || stream, f.offset);
  values["bit"] = Given(bit, f.bit);
  values["image_offset"] = Given(stream || signature, f.image_offset);
  values["found"] = Given(
      f.kind == KRMR_FAULT_HEADER_BYTE || f.kind == KRMR_FAULT_DEAD_PATTERN || signature, f.found);
  values["expected"] = Given(f.kind == KRMR_FAULT_HEADER_BYTE || signature, f.expected);
  values["block"] = Given(signature, f.block);
}

// files: {"container", name}, or {"old", name} and {"new", name} for --compare.
void Head(Json& j, std::initializer_list<std::pair<const char*, const std::string&>> files,
          bool valid, const Findings& findings) {
  for (const auto& [key, name] : files) j[key] = name;
  j["valid"] = valid;
  const Problem* first = findings.problems.empty() ? nullptr : &findings.problems.front();
  j["fault"] = first != nullptr ? Json(unpackmsg::ProblemText(*first)) : Json(nullptr);
  PutContainerFault(j["container_fault"], first != nullptr ? first->FaultyContainer() : nullptr);
  Json& warnings = ArrayAt(j["warnings"]);
  for (const FileWarning& w : findings.warnings) warnings.push_back(unpackmsg::WarningText(w));
}

std::string Hex32(std::uint32_t value) {
  return text::Hex(value, 8);
}

std::string BlockHex(const SignatureBlock& block) {
  return text::HexBytes(block.data(), block.size(), "");
}

// The images that --compare's differences show the first bytes of.
struct Images {
  const std::uint8_t* older = nullptr;
  const std::uint8_t* newer = nullptr;
};

// "differences": every run of differing bytes, or null when nothing was
// compared; with images, each run's first bytes in each.
void PutDifferences(Json& slot, const ImageDifference* d, Images images = {}) {
  if (d == nullptr) return;
  Json& runs = ArrayAt(slot);
  for (const DifferenceRun& r : d->runs) {
    Json& run = NewObjectIn(runs);
    run["bank"] = r.bank;
    run["first"] = r.first;
    run["last"] = r.last;
    run["bytes"] = r.Bytes();
    if (images.older != nullptr) {
      const std::span<const std::uint8_t> older = RunStart(images.older, r);
      const std::span<const std::uint8_t> newer = RunStart(images.newer, r);
      run["old"] = text::HexBytes(older.data(), older.size(), "");
      run["new"] = text::HexBytes(newer.data(), newer.size(), "");
    }
  }
}

// "manifest": the manifest as named, whether the container matches it (null
// when nothing was checked) and every check: the field, the manifest's value,
// the one found (null when there was nothing to find) and whether they agree.
void PutManifest(Json& slot, const ManifestVerdict& verdict) {
  Json& m = slot = Json::object();
  m["file"] = verdict.file;
  m["matches"] = verdict.checked ? Json(verdict.Passed()) : Json(nullptr);
  Json& checks = ArrayAt(m["checks"]);
  for (const ManifestCheck& c : verdict.checks) {
    Json& check = NewObjectIn(checks);
    check["field"] = c.field;
    check["expected"] = c.expected;
    check["found"] = c.found ? Json(*c.found) : Json(nullptr);
    check["passed"] = c.passed;
  }
}

}  // namespace

std::string InfoJson(const CheckedContainer& container, const Findings& findings) {
  Report report;
  Json& j = report.Root();
  Head(j, {{"container", container.path}}, container.Valid(), findings);
  const ContainerContents* c = container.read ? &container.contents : nullptr;
  j["container_bytes"] = c != nullptr ? Json(c->fileSize) : Json(nullptr);
  j["stream_bytes"] = c != nullptr && c->headerOk ? Json(c->streamSize) : Json(nullptr);
  if (c == nullptr || !c->decoded) {
    j["image_crc32"] = nullptr;
    j["signature"] = nullptr;
    j["banks"] = nullptr;
    return report.Text();
  }
  const std::uint8_t* image = c->image.data();
  j["image_crc32"] = Hex32(c->crc.image);
  Json& signature = j["signature"] = Json::object();
  signature["stored"] = BlockHex(c->stored);
  signature["recomputed"] = BlockHex(c->computed);
  signature["matches"] = c->signatureOk;
  Json& banks = ArrayAt(j["banks"]);
  for (int bank = 0; bank < 2; ++bank) {
    const std::uint8_t* data = image + (bank == 0 ? 0 : kBank1Offset);
    const std::size_t limit = SourceLimit(bank);
    Json& b = NewObjectIn(banks);
    b["bank"] = bank;
    b["crc32"] = Hex32(bank == 0 ? c->crc.bank0 : c->crc.bank1);
    b["used_bytes"] = UsedBytes(data, limit);
    Json& ranges = ArrayAt(b["ranges"]);
    for (const ByteRange& r : UsedRanges(data, limit, kReportGap)) {
      Json& range = NewObjectIn(ranges);
      range["first"] = r.first;
      range["last"] = r.end - 1;
      range["bytes"] = r.end - r.first;
    }
  }
  return report.Text();
}

std::string VerifyJson(const VerifyResult& r, const Findings& findings) {
  Report report;
  Json& j = report.Root();
  Head(j, {{"container", r.container.path}}, r.container.Valid(), findings);
  const ImageDifference* d = r.difference ? &*r.difference : nullptr;
  Json& sources = ArrayAt(j["sources"]);
  for (const std::string& s : r.sources) sources.push_back(s);
  j["matches"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  PutDifferences(j["differences"], d);
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  const ContainerContents& c = r.container.contents;
  j["expected_crc32"] = r.expectedCrc ? Json(Hex32(*r.expectedCrc)) : Json(nullptr);
  j["image_crc32"] = r.container.read && c.decoded ? Json(Hex32(c.crc.image)) : Json(nullptr);
  j["crc32_matches"] = r.crcMatches ? Json(*r.crcMatches) : Json(nullptr);
  // Only with --manifest: without it the report is as it always was.
  if (r.manifest) PutManifest(j["manifest"], *r.manifest);
  return report.Text();
}

std::string CompareJson(const CompareResult& r, const Findings& findings) {
  Report report;
  Json& j = report.Root();
  Head(j, {{"old", r.older.path}, {"new", r.newer.path}}, r.older.Valid() && r.newer.Valid(),
       findings);
  const ImageDifference* d = r.difference ? &*r.difference : nullptr;
  j["same"] = d != nullptr ? Json(d->Same()) : Json(nullptr);
  PutDifferences(j["differences"], d,
                 {r.older.contents.image.data(), r.newer.contents.image.data()});
  j["differences_total"] = d != nullptr ? Json(d->total) : Json(nullptr);
  return report.Text();
}

}  // namespace krm::report
